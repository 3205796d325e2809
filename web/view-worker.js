// The listing viewer's worker: it makes any line of a listing again, when
// the page asks for it, from the data file, by the program's own code (its
// traced listing, which the WebAssembly module exports). A block (the table
// of hall.sys or grp.sys, one record of room.sys or log.sys) is read from the
// chosen File when one of its lines is wanted, so that a listing of any size
// needs neither the listing nor memory to match. The page sends:
//   view-open   {module, files}            the compiled program, the data files
//   view-lines  {id, base, from, count}    lines to show
//   view-trace  {id, base, line}           a line's block, bytes and trace
//   view-find   {id, base, needle, from}   the next line that holds the bytes
//   view-find-cancel {id}
// and hears back under the same type (view-opened for view-open), with the
// request's id, so that it keeps only the answer to its latest request.
'use strict';

// Each data file: the size of the block that is traced at a time, and the
// most blocks the program lists of it. hall.sys and grp.sys are each one
// table read whole; room.sys has 64 records; a log has as many as it holds.
const VIEW_BLOCKS = {
  hall: {size: 608, most: 1},
  grp: {size: 320, most: 1},
  room: {size: 600, most: 64},
  log: {size: 474, most: Infinity},
};
const VIEW_KINDS = ['word', 'sbyte', 'dword', 'text'];
// Blocks whose lines are kept, for scrolling back and forth over a few
// records.
const VIEW_CACHED = 16;
// Find reads this much of a data file at a time, and gives the page's
// messages (a cancel) a turn and a progress report this often.
const FIND_READ_BYTES = 1 << 20;
const FIND_TURN_MS = 50;

// The size sys2txt_lines writes before each line's bytes, at `at` in
// `heap`: a little-endian u32 that counts the line's CR LF.
function lineSizeAt(heap, at) {
  return (heap[at] | heap[at + 1] << 8 | heap[at + 2] << 16 | heap[at + 3] << 24) >>> 0;
}

class ListingView {
  constructor(program, files) {
    this.program = program;
    this.files = files;
    this.reader = new FileReaderSync();
    this.area = program._sys2txt_trace_area();
    this.areaSize = program._sys2txt_trace_area_size();
    this.cache = new Map();          // `${base}:${block}` -> its lines' bytes, oldest first
    this.names = {};                 // base -> the listing's name, NUL-ended, in the area
    this.listings = {};
    for (const base of Object.keys(VIEW_BLOCKS)) {
      const file = files[base];
      const {size, most} = VIEW_BLOCKS[base];
      const blocks = file ? Math.min(most, Math.floor(file.size / size)) : 0;
      // Every block of a listing has the same lines, whatever its bytes.
      const linesPerBlock = this.traceBytes(base, new Uint8Array(size), 0).lines.length;
      this.listings[base] = {blocks, linesPerBlock, total: blocks * linesPerBlock, blockSize: size};
    }
  }

  // Traces `bytes`, one block of `base` at `offset` in its file, in the
  // module's trace area: the block first, then the listing's name, then the
  // lines. Returns where the lines lie in HEAPU8. With `bytesOnly`, the
  // lines are their bytes alone (sys2txt_lines), much quicker to make.
  traceInArea(base, bytes, offset, bytesOnly = false) {
    const heap = this.program.HEAPU8;
    heap.set(bytes, this.area);
    const nameAt = this.area + bytes.length;
    for (let i = 0; i < base.length; ++i) {
      heap[nameAt + i] = base.charCodeAt(i);
    }
    heap[nameAt + base.length] = 0;
    const out = nameAt + base.length + 1;
    const room = this.areaSize - (out - this.area);
    const written = bytesOnly ? this.program._sys2txt_lines(nameAt, this.area, bytes.length, out, room) :
      this.program._sys2txt_trace(nameAt, this.area, bytes.length, offset % 0x100000000,
        Math.floor(offset / 0x100000000), out, room);
    if (written < 0) {
      throw new Error(`the trace of ${base} failed (${written})`);
    }
    return {heap, at: out, end: out + written};
  }

  // The lines of one block decoded: each line's text (without its CR LF,
  // a character a byte) and its values.
  traceBytes(base, bytes, offset) {
    const {heap, at: start, end} = this.traceInArea(base, bytes, offset);
    const view = new DataView(heap.buffer);
    const lines = [];
    let at = start;
    while (at < end) {
      const size = view.getUint32(at + 8, true);
      const count = view.getUint32(at + 12, true);
      at += 16;
      const text = String.fromCharCode.apply(null, heap.subarray(at, at + size - 2));
      at += size;
      const values = [];
      for (let v = 0; v < count; ++v) {
        const valueOffset = view.getUint32(at, true) + view.getUint32(at + 4, true) * 0x100000000;
        const length = view.getUint32(at + 8, true);
        const fieldSize = view.getUint32(at + 12, true);
        const kind = VIEW_KINDS[heap[at + 16]];
        const nameSize = heap[at + 17];
        const name = String.fromCharCode.apply(null, heap.subarray(at + 18, at + 18 + nameSize));
        at += 18 + nameSize;
        values.push({name, kind, offset: valueOffset, length, fieldSize});
      }
      lines.push({text, values});
    }
    return {offset, bytes, lines};
  }

  // Blocks `first` to `first + count - 1` of a data file, read whole.
  readBlocks(base, first, count) {
    const {blockSize} = this.listings[base];
    const offset = first * blockSize;
    const bytes = new Uint8Array(this.reader.readAsArrayBuffer(
      this.files[base].slice(offset, offset + count * blockSize)));
    if (bytes.length !== count * blockSize) {
      throw new Error(`${base}.sys changed since it was chosen`);
    }
    return {bytes, offset};
  }

  // A block's lines as sys2txt_lines makes them, kept as bytes: `text`,
  // their bytes one after another, each without its CR LF, and `ends`, where
  // each ends in it. A screenful needs no more than the lines' bytes, and
  // they are quicker to make and far smaller to keep than a trace, whose
  // values every line would carry for nothing.
  blockLines(base, block) {
    const key = `${base}:${block}`;
    let kept = this.cache.get(key);
    if (kept) {
      this.cache.delete(key);
    } else {
      const {bytes, offset} = this.readBlocks(base, block, 1);
      const {heap, at: start, end} = this.traceInArea(base, bytes, offset, true);
      const text = new Uint8Array(end - start);
      const ends = [];
      let length = 0;
      for (let at = start; at < end;) {
        const size = lineSizeAt(heap, at);
        text.set(heap.subarray(at + 4, at + 4 + size - 2), length);
        length += size - 2;
        ends.push(length);
        at += 4 + size;
      }
      kept = {text: text.slice(0, length), ends};
    }
    this.cache.set(key, kept);
    if (this.cache.size > VIEW_CACHED) {
      this.cache.delete(this.cache.keys().next().value);
    }
    return kept;
  }

  // Lines `from` to `from + count - 1` (those the listing has), as the page
  // takes them: `text`, their bytes one after another, each without its
  // CR LF, and `ends`, where each ends in it. Two typed arrays, moved to the
  // page, rather than a string and an object for each line: Firefox let
  // those pile up, copied into the page once a frame, for minutes after the
  // page had let go of them.
  lines(base, from, count) {
    const {linesPerBlock, total} = this.listings[base];
    const first = Math.max(0, from);
    const last = Math.min(total, from + count);
    const shown = [];
    let length = 0;
    for (let line = first; line < last; ++line) {
      const {text, ends} = this.blockLines(base, Math.floor(line / linesPerBlock));
      const number = line % linesPerBlock;
      const bytes = text.subarray(number ? ends[number - 1] : 0, ends[number]);
      shown.push(bytes);
      length += bytes.length;
    }
    const text = new Uint8Array(length);
    const ends = new Uint32Array(shown.length);
    length = 0;
    shown.forEach((bytes, i) => {
      text.set(bytes, length);
      length += bytes.length;
      ends[i] = length;
    });
    return {text, ends};
  }

  // A line's block traced whole: its bytes and every line's values.
  trace(base, line) {
    const {linesPerBlock} = this.listings[base];
    const block = Math.floor(line / linesPerBlock);
    const {bytes, offset} = this.readBlocks(base, block, 1);
    const traced = this.traceBytes(base, bytes, offset);
    return {record: block, firstLine: block * linesPerBlock, offset, bytes, lines: traced.lines};
  }

  // The first of lines `first` to `last` of a block, as sys2txt_lines put
  // them in HEAPU8 from `at` to `end`, that holds `needle`: its place in
  // the block, or -1.
  static findIn(heap, at, end, needle, first, last) {
    const lead = needle[0];
    for (let number = 0; at < end && number <= last; ++number) {
      const size = lineSizeAt(heap, at);
      const text = at + 4;
      at = text + size;
      if (number < first) {
        continue;
      }
      const stop = text + size - 2 - needle.length;
      for (let i = text; i <= stop; ++i) {
        if (heap[i] !== lead) {
          continue;
        }
        let k = 1;
        while (k < needle.length && heap[i + k] === needle[k]) {
          ++k;
        }
        if (k === needle.length) {
          return number;
        }
      }
    }
    return -1;
  }

  // The first line at or after `from`, wrapping past the end to the start,
  // that holds `needle`, or null; `turn` is awaited now and then, and says
  // whether to go on.
  async find(base, needle, from, turn) {
    const {blocks, linesPerBlock, blockSize} = this.listings[base];
    if (!blocks || !needle.length) {
      return null;
    }
    const start = Math.floor(Math.min(from, blocks * linesPerBlock - 1) / linesPerBlock);
    const firstLine = from - start * linesPerBlock;
    const perRead = Math.max(1, Math.floor(FIND_READ_BYTES / blockSize));
    let lastTurn = performance.now();
    // Blocks start..blocks-1, then 0..start: the start block twice, its
    // lines from `from` on first and those before it last.
    for (let done = 0; done <= blocks;) {
      const block = (start + done) % blocks;
      const run = Math.min(perRead, blocks - block, blocks + 1 - done);
      const chunk = this.readBlocks(base, block, run).bytes;
      for (let k = 0; k < run; ++k, ++done) {
        const b = block + k;
        const wrapped = done === blocks;
        const {heap, at, end} = this.traceInArea(base, chunk.subarray(k * blockSize, (k + 1) * blockSize),
          b * blockSize, true);
        const first = b === start && !wrapped ? firstLine : 0;
        const last = b === start && wrapped ? firstLine - 1 : linesPerBlock - 1;
        const number = ListingView.findIn(heap, at, end, needle, first, last);
        if (number >= 0) {
          return b * linesPerBlock + number;
        }
      }
      if (performance.now() - lastTurn >= FIND_TURN_MS) {
        if (!(await turn(Math.min(done, blocks), blocks))) {
          return undefined;
        }
        lastTurn = performance.now();
      }
    }
    return null;
  }
}

let listingView = null;
let finding = null;                  // {id, cancelled} of the find under way

async function openView(message) {
  const program = await createSys2txt({
    host: {},
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(message.module, imports).then((instance) => receive(instance));
      return {};
    },
  });
  listingView = new ListingView(program, message.files);
  return {listings: listingView.listings};
}

async function findLine(message) {
  const search = {id: message.id, cancelled: false};
  finding = search;
  const turn = (done, total) => new Promise((resolve) => {
    postMessage({type: 'view-find-progress', id: message.id, done, total});
    setTimeout(() => resolve(!search.cancelled), 0);
  });
  const line = await listingView.find(message.base, message.needle, message.from, turn);
  if (finding === search) {
    finding = null;
  }
  return line === undefined ? {cancelled: true, line: null} : {cancelled: false, line};
}

const VIEW_REQUESTS = {
  'view-open': openView,
  'view-lines': (m) => ({base: m.base, from: m.from, ...listingView.lines(m.base, m.from, m.count)}),
  'view-trace': (m) => ({base: m.base, line: m.line, block: listingView.trace(m.base, m.line)}),
  'view-find': findLine,
};

self.addEventListener('message', (event) => {
  const message = event.data;
  if (message.type === 'view-find-cancel') {
    if (finding && finding.id === message.id) {
      finding.cancelled = true;
    }
    return;
  }
  const handle = VIEW_REQUESTS[message.type];
  if (!handle) {
    return;  // a run's job, for worker.js
  }
  const type = message.type === 'view-open' ? 'view-opened' : message.type;
  Promise.resolve().then(() => handle(message)).then(
    // An answer's typed arrays are its own, and are moved, not copied.
    (answer) => postMessage({type, id: message.id, ...answer},
      Object.values(answer).filter(ArrayBuffer.isView).map((array) => array.buffer)),
    (error) => postMessage({type: 'view-error', id: message.id, message: String(error && error.message || error)}));
});
