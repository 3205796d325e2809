// The traced listing as the browser edition's worker reaches it: the
// program's WebAssembly module, loaded by node with no host (a trace reads
// and writes no file), its block and name put in sys2txt_trace_area's memory,
// the lines read back from HEAPU8 in the form that src/trace_entry.h gives.
// For each block of the sample data set: the traced lines, one after
// another, are the sample's expected listing; every value lies in its block
// and its bytes are those that the line shows; offsets past 4 GiB are exact.
//
//   node trace_entry_test.js BUILD/src/sys2txt.js EXAMPLES_DIR
//   node trace_entry_test.js build/web/site/sys2txt.js examples   (the page's own)
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const KINDS = ['word', 'sbyte', 'dword', 'text'];
const BLOCKS = {hall: 608, grp: 320, room: 600, log: 474};

// The lines of one block, traced by the module.
function traced(program, listing, block, offset) {
  const area = program._sys2txt_trace_area();
  const areaSize = program._sys2txt_trace_area_size();
  const name = Buffer.from(`${listing}\0`, 'latin1');
  program.HEAPU8.set(block, area);
  program.HEAPU8.set(name, area + block.length);
  const out = area + block.length + name.length;
  const offsetLow = Number(offset & 0xffffffffn);
  const offsetHigh = Number(offset >> 32n);
  const written = program._sys2txt_trace(area + block.length, area, block.length, offsetLow, offsetHigh, out,
    areaSize - (out - area));
  assert.ok(written > 0, `${listing}: sys2txt_trace gave ${written}`);
  return decode(new DataView(program.HEAPU8.buffer, out, written));
}

// The same lines as sys2txt_lines gives them: their bytes alone.
function linesOnly(program, listing, block) {
  const area = program._sys2txt_trace_area();
  const name = Buffer.from(`${listing}\0`, 'latin1');
  program.HEAPU8.set(block, area);
  program.HEAPU8.set(name, area + block.length);
  const out = area + block.length + name.length;
  const written = program._sys2txt_lines(area + block.length, area, block.length, out,
    program._sys2txt_trace_area_size() - (out - area));
  assert.ok(written > 0, `${listing}: sys2txt_lines gave ${written}`);
  const bytes = Buffer.from(program.HEAPU8.subarray(out, out + written));
  const lines = [];
  for (let at = 0; at < bytes.length;) {
    const size = bytes.readUInt32LE(at);
    lines.push(bytes.subarray(at + 4, at + 4 + size));
    at += 4 + size;
  }
  return lines;
}

function decode(view) {
  const lines = [];
  let at = 0;
  const u32 = () => { const value = view.getUint32(at, true); at += 4; return value; };
  const bytes = (size) => {
    const taken = Buffer.from(view.buffer, view.byteOffset + at, size);
    at += size;
    return Buffer.from(taken);
  };
  while (at < view.byteLength) {
    const line = {number: u32(), unit: u32(), values: []};
    const size = u32();
    const count = u32();
    line.bytes = bytes(size);
    for (let v = 0; v < count; v++) {
      const offset = view.getBigUint64(at, true);
      at += 8;
      const length = u32();
      const fieldSize = u32();
      const kind = KINDS[view.getUint8(at++)];
      const name = bytes(view.getUint8(at++)).toString('latin1');
      line.values.push({offset, length, fieldSize, kind, name});
    }
    lines.push(line);
  }
  return lines;
}

// The hex of a number as the listing writes it, from its stored bytes.
function numberText(kind, stored) {
  if (kind === 'sbyte') {
    const value = stored[0] < 0x80 ? stored[0] : stored[0] | 0xff00;
    return value.toString(16);
  }
  return (kind === 'word' ? stored.readUInt16LE(0) : stored.readUInt32LE(0)).toString(16);
}

async function main() {
  const [programPath, examples] = process.argv.slice(2);
  const createSys2txt = require(path.resolve(programPath));
  // Instantiated, as the worker does it, from a module compiled once from
  // the .wasm beside the .js (here at once, so that the exports are there
  // when the factory settles, whether the build compiles synchronously, as
  // the wasm preset's does, or not, as the web build's does).
  const compiled = new WebAssembly.Module(fs.readFileSync(programPath.replace(/\.js$/, '.wasm')));
  const program = await createSys2txt({
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      const instance = new WebAssembly.Instance(compiled, imports);
      receive(instance);
      return instance.exports;
    },
  });

  for (const [listing, size] of Object.entries(BLOCKS)) {
    const data = fs.readFileSync(path.join(examples, `${listing}.sys`));
    const expected = fs.readFileSync(path.join(examples, 'expected', `${listing}.txt`));
    // The sample's records from the start of its file, and the same bytes
    // as if they lay just below 4 GiB and far past it.
    for (const base of [0n, 0xffffff00n, (1n << 40n) + 3n]) {
      const listed = [];
      for (let start = 0; start + size <= data.length; start += size) {
        const block = data.subarray(start, start + size);
        const offset = base + BigInt(start);
        let number = 0;
        const lines = traced(program, listing, block, offset);
        assert.deepEqual(linesOnly(program, listing, block), lines.map((line) => line.bytes),
          `${listing}: sys2txt_lines and sys2txt_trace give different lines`);
        for (const line of lines) {
          assert.equal(line.number, number++);
          listed.push(line.bytes);
          let shown = line.bytes.toString('latin1');
          for (const value of line.values) {
            assert.ok(value.offset >= offset && value.offset + BigInt(value.length) <= offset + BigInt(size),
              `${listing} ${value.name} reads outside its block`);
            const at = Number(value.offset - offset);
            const stored = block.subarray(at, at + value.length);
            // Each value's bytes are on the line, in the order of the line.
            const text = value.kind === 'text'
              ? stored.subarray(0, stored.indexOf(0) < 0 ? stored.length : stored.indexOf(0)).toString('latin1')
              : numberText(value.kind, stored);
            const found = shown.indexOf(text);
            assert.ok(found >= 0, `${listing} line ${line.number}: ${value.name} (${text}) is not on it`);
            shown = shown.slice(found + text.length);
          }
        }
      }
      assert.ok(Buffer.concat(listed).equals(expected), `${listing}: the traced lines are not the expected listing`);
    }
  }

  // A line's values by name: the log's numbers line of its second record,
  // its block past 4 GiB.
  const log = fs.readFileSync(path.join(examples, 'log.sys')).subarray(474, 948);
  const numbers = traced(program, 'log', log, (1n << 32n) + 474n)[3];
  assert.deepEqual(numbers.values.map((v) => [v.name, v.kind, v.offset - (1n << 32n), v.length]), [
    ['word_a', 'word', 474n, 2], ['byte_a', 'sbyte', 476n, 1], ['byte_b', 'sbyte', 477n, 1],
    ['word_b', 'word', 478n, 2], ['word_c', 'word', 480n, 2], ['dword_a', 'dword', 688n, 4]]);
  const triple = traced(program, 'log', log, 0n)[109];
  assert.deepEqual(triple.values.map((v) => v.name), ['entries[31].word_a', 'entries[31].dword_a', 'entries[31].word_b']);

  // An unknown listing, or a block of the wrong size, gives -1.
  const area = program._sys2txt_trace_area();
  program.HEAPU8.set(Buffer.from('halls\0', 'latin1'), area + 608);
  assert.equal(program._sys2txt_trace(area + 608, area, 608, 0, 0, area + 700, 1000), -1);
  program.HEAPU8.set(Buffer.from('hall\0', 'latin1'), area + 608);
  assert.equal(program._sys2txt_trace(area + 608, area, 607, 0, 0, area + 700, 1000), -1);
  assert.equal(program._sys2txt_lines(area + 608, area, 607, area + 700, 1000), -1);
  // Lines that do not fit give -2, whichever form they take.
  assert.equal(program._sys2txt_trace(area + 608, area, 608, 0, 0, area + 700, 1000), -2);
  assert.equal(program._sys2txt_lines(area + 608, area, 608, area + 700, 100), -2);
  console.log('trace entry: the sample traced through the WebAssembly module, as expected');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
