'use strict';
// The four listings rendered from parsed records, line by line as sys2txt
// writes them: numbers in lowercase hexadecimal, texts as stored, CR LF ends.
const { KaitaiStream } = require('kaitai-struct');

const crlf = Buffer.from('\r\n', 'latin1');

// The descriptions decode texts as ISO-8859-1: one character a byte. The
// runtime decodes through the platform's TextDecoder, so the way back to the
// bytes is taken from the decoder itself, one byte at a time.
const byteOfChar = new Map();
for (let b = 0; b < 256; ++b) {
  byteOfChar.set(KaitaiStream.bytesToStr(Uint8Array.of(b), 'ISO-8859-1'), b);
}
if (byteOfChar.size !== 256) {
  throw new Error(`ISO-8859-1 decodes 256 bytes to only ${byteOfChar.size} characters`);
}
function bytesOfText(text) {
  return Buffer.from(Array.from(text, (c) => byteOfChar.get(c)));
}

// Each value is checked against the range of its kind first: a description
// that reads a field with the wrong type must not pass because the rendering
// happens to wrap its value into place.
function inRange(kind, v, least, most) {
  if (!Number.isInteger(v) || v < least || v > most) {
    throw new Error(`${kind} value ${v} outside ${least}..${most}`);
  }
  return v;
}
// word and dword as read; a signed byte widened to 16 bits, then unsigned.
const word = (v) => inRange('u2', v, 0, 0xffff).toString(16);
const dword = (v) => inRange('u4', v, 0, 0xffffffff).toString(16);
const sbyte = (v) => (inRange('s1', v, -128, 127) & 0xffff).toString(16);

function line(text) {
  return Buffer.concat([Buffer.from(text, 'latin1'), crlf]);
}

// The block that bounds a run-on text: a stream and the range of it that the
// record or table takes.
function blockOf(io, start, end) {
  return { io, start, end };
}

// A text field listed from its parsed value; when the value fills the field
// (no NUL in it), the line runs on with the raw bytes of the block after the
// field, up to the first NUL or the block's end.
function textLine(value, width, block, at) {
  const bytes = bytesOfText(value);
  if (bytes.length < width) {
    return Buffer.concat([bytes, crlf]);
  }
  block.io.seek(at + width);
  const rest = Buffer.from(block.io.readBytes(block.end - at - width));
  const nul = rest.indexOf(0);
  return Buffer.concat([bytes, nul < 0 ? rest : rest.subarray(0, nul), crlf]);
}

// A text field of a parsed object, by its name in the generated parser.
function fieldText(owner, field, width, block) {
  return textLine(owner[field], width, block, owner._debug[field].start);
}

// A record read through a substream of its own size is its own block.
function recordBlock(record) {
  return blockOf(record._io, 0, record._io.size);
}

function triple(entry) {
  return line(`${word(entry.wordA)} ${dword(entry.dwordA)} ${word(entry.wordB)}`);
}

function hall(table) {
  const block = blockOf(table._io, table._debug.entries.start, table._debug.entries.end);
  const lines = [];
  for (const entry of table.entries) {
    lines.push(fieldText(entry, 'textA', 20, block));
    lines.push(line(word(entry.wordA)));
    for (let j = 0; j < 8; ++j) {
      lines.push(line(` ${sbyte(entry.pairs.first[j])} ${sbyte(entry.pairs.second[j])}`));
    }
  }
  return lines;
}

function grp(table) {
  const block = blockOf(table._io, table._debug.entries.start, table._debug.entries.end);
  return table.entries.map((text, i) => textLine(text, 20, block, table._debug.entries.arr[i].start));
}

function room(file) {
  const lines = [];
  for (const record of file.records) {
    const block = recordBlock(record);
    lines.push(fieldText(record, 'textA', 20, block), fieldText(record, 'textB', 64, block));
    lines.push(line(`${word(record.wordA)} ${sbyte(record.byteA)} ${sbyte(record.byteB)}`));
    lines.push(...record.entries.map(triple));
  }
  return lines;
}

function log(file) {
  const lines = [];
  for (const r of file.records) {
    const block = recordBlock(r);
    lines.push(...['textA', 'textB', 'textC'].map((field) => fieldText(r, field, 20, block)));
    lines.push(line(`${word(r.wordA)} ${sbyte(r.byteA)} ${sbyte(r.byteB)} ${word(r.wordB)} ${word(r.wordC)} ${dword(r.dwordA)}`));
    lines.push(line(sbyte(r.byteC)));
    lines.push(line(sbyte(r.byteD)));
    for (let j = 0; j < 8; ++j) {
      lines.push(line(`${sbyte(r.pairs.first[j])} ${sbyte(r.pairs.second[j])}`));
    }
    lines.push(...r.wordList.map((v) => line(word(v))));
    lines.push(...r.entries.map(triple));
  }
  return lines;
}

module.exports = { hall, grp, room, log };
