meta:
  id: room
  title: sys2txt room file (room.sys)
  file-extension: sys
  endian: le
  encoding: ISO-8859-1
doc: |
  room.sys: 64 records of 600 bytes (38,400 bytes); bytes after the 38,400th
  are not part of it. sys2txt lists it in room.txt, 67 lines a record, each
  ended by CR LF; the texts come first although the numbers precede them in
  the record.

  Numbers are listed in lowercase hexadecimal with no leading zeros: words and
  dwords as read (u2, u4), and every byte as a signed byte widened to 16 bits,
  so that 0x00-0x7f list as 0-7f and 0x80-0xff as ff80-ffff.

  text_a and text_b are stored NUL-terminated within their 20 and 64 bytes,
  and are read so here. The listing does not stop at a field's end, though: a
  text with no NUL in its field runs on into the bytes after it up to the
  first NUL, and at most to the end of its record (a full text_a runs on
  through byte_b into text_b).
seq:
  - id: records
    type: room_rec
    size: 600
    repeat: expr
    repeat-expr: 64
    doc: Lines 67 × r + 1 to 67 × r + 67 of room.txt for record r.
types:
  room_rec:
    seq:
      - id: word_a
        type: u2
        doc: Line 3 of the record, the first value.
      - id: byte_a
        type: s1
        doc: Line 3 of the record, the second value.
      - id: text_a
        type: strz
        size: 20
        doc: Line 1 of the record (run-on as told for the file).
      - id: byte_b
        type: s1
        doc: Line 3 of the record, the third value.
      - id: text_b
        type: strz
        size: 64
        doc: Line 2 of the record (run-on as told for the file).
      - id: entries
        type: triple
        repeat: expr
        repeat-expr: 64
        doc: Line 4 + n of the record for entries[n].
  triple:
    doc: One line, its three values separated by blanks.
    seq:
      - id: word_a
        type: u2
        doc: The line's first value.
      - id: dword_a
        type: u4
        doc: The line's second value (1 to 8 digits).
      - id: word_b
        type: u2
        doc: The line's third value.
