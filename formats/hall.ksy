meta:
  id: hall
  title: sys2txt hall table (hall.sys)
  file-extension: sys
  endian: le
  encoding: ISO-8859-1
doc: |
  hall.sys: one table of 16 entries of 38 bytes (608 bytes); bytes after the
  608th are not part of it. sys2txt lists it in hall.txt, ten lines an entry,
  each ended by CR LF.

  Numbers are listed in lowercase hexadecimal with no leading zeros: word_a as
  read (u2), and every byte as a signed byte widened to 16 bits, so that
  0x00-0x7f list as 0-7f and 0x80-0xff as ff80-ffff.

  text_a is stored NUL-terminated within its 20 bytes, and is read so here.
  The listing does not stop at the field's end, though: a text with no NUL in
  its 20 bytes runs on into the bytes after it (word_a, the pairs, the next
  entries) up to the first NUL, and at most to the end of the table.
seq:
  - id: entries
    type: hall_rec
    repeat: expr
    repeat-expr: 16
    doc: Lines 10 × i + 1 to 10 × i + 10 of hall.txt for entry i.
types:
  hall_rec:
    seq:
      - id: text_a
        type: strz
        size: 20
        doc: Line 1 of the entry (run-on as told for the file).
      - id: word_a
        type: u2
        doc: Line 2 of the entry.
      - id: pairs
        type: pair_table
        doc: Lines 3 to 10 of the entry.
  pair_table:
    doc: |
      Eight lines, j = 0 to 7: a blank, first[j], a blank, second[j]. The
      lines begin with their blank.
    seq:
      - id: first
        type: s1
        repeat: expr
        repeat-expr: 8
        doc: Line 3 + j of the entry, the first value, after a leading blank.
      - id: second
        type: s1
        repeat: expr
        repeat-expr: 8
        doc: Line 3 + j of the entry, the second value.
