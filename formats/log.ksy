meta:
  id: log
  title: sys2txt log file (log.sys)
  file-extension: sys
  endian: le
  encoding: ISO-8859-1
doc: |
  log.sys: any number of records of 474 bytes; a trailing part of a record is
  not listed. sys2txt lists it in log.txt, 110 lines a record, each ended by
  CR LF, in an order of its own: the texts, the header numbers with dword_a,
  byte_c, byte_d, the pairs, the word list, the triples.

  Numbers are listed in lowercase hexadecimal with no leading zeros: words and
  dwords as read (u2, u4), and every byte as a signed byte widened to 16 bits,
  so that 0x00-0x7f list as 0-7f and 0x80-0xff as ff80-ffff.

  text_a, text_b and text_c are stored NUL-terminated within their 20 bytes,
  and are read so here. The listing does not stop at a field's end, though: a
  text with no NUL in its field runs on into the bytes after it up to the
  first NUL, and at most to the end of its record.
seq:
  - id: records
    type: log_rec
    size: 474
    repeat: expr
    repeat-expr: _io.size / 474
    doc: Lines 110 × r + 1 to 110 × r + 110 of log.txt for record r.
types:
  log_rec:
    seq:
      - id: word_a
        type: u2
        doc: Line 4 of the record, the first value.
      - id: byte_a
        type: s1
        doc: Line 4 of the record, the second value.
      - id: byte_b
        type: s1
        doc: Line 4 of the record, the third value.
      - id: word_b
        type: u2
        doc: Line 4 of the record, the fourth value.
      - id: word_c
        type: u2
        doc: Line 4 of the record, the fifth value.
      - id: text_a
        type: strz
        size: 20
        doc: Line 1 of the record (run-on as told for the file).
      - id: text_b
        type: strz
        size: 20
        doc: Line 2 of the record (run-on as told for the file).
      - id: text_c
        type: strz
        size: 20
        doc: Line 3 of the record (run-on as told for the file).
      - id: word_list
        type: u2
        repeat: expr
        repeat-expr: 64
        doc: Line 15 + k of the record for word_list[k].
      - id: byte_c
        type: s1
        doc: Line 5 of the record.
      - id: byte_d
        type: s1
        doc: Line 6 of the record.
      - id: pairs
        type: pair_table
        doc: Lines 7 to 14 of the record.
      - id: dword_a
        type: u4
        doc: Line 4 of the record, the sixth and last value (1 to 8 digits).
      - id: entries
        type: triple
        repeat: expr
        repeat-expr: 32
        doc: Line 79 + m of the record for entries[m].
  pair_table:
    doc: |
      Eight lines, j = 0 to 7: first[j], a blank, second[j]. Unlike the pairs
      of hall.txt, the lines have no leading blank.
    seq:
      - id: first
        type: s1
        repeat: expr
        repeat-expr: 8
        doc: Line 7 + j of the record, the first value.
      - id: second
        type: s1
        repeat: expr
        repeat-expr: 8
        doc: Line 7 + j of the record, the second value.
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
