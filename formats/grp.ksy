meta:
  id: grp
  title: sys2txt group table (grp.sys)
  file-extension: sys
  endian: le
  encoding: ISO-8859-1
doc: |
  grp.sys: one table of 16 texts of 20 bytes (320 bytes); bytes after the
  320th are not part of it. sys2txt lists it in grp.txt, one line a text, each
  ended by CR LF.

  A text is stored NUL-terminated within its 20 bytes, and is read so here.
  The listing does not stop at the field's end, though: a text with no NUL in
  its 20 bytes runs on into the next text, up to the first NUL and at most to
  the end of the table, so a full text is followed on its line by the next
  one, which then shows twice.
seq:
  - id: entries
    type: strz
    size: 20
    repeat: expr
    repeat-expr: 16
    doc: grp.txt, line i + 1 for the text at 20 × i (run-on as told above).
