'use strict';
// The listing viewer, as the tests see it: where each value of each line lies
// in its data file, worked out here from the four layouts and nothing of the
// page's; and the viewer driven as a person drives it (its buttons, the jump
// and find forms, clicks on rows and bytes, keys), each step awaited until
// the page shows its result.
const assert = require('assert/strict');
const { whereTheyDiffer } = require('./compare');

const names = ['hall', 'grp', 'room', 'log'];

// A word, an sbyte, a dword: the bytes a number reads.
const numberSizes = { word: 2, sbyte: 1, dword: 4 };

// A table's or record's size, and each line of its listing as the values it
// shows, in the order the line shows them: [name, kind, offset in the block,
// the field's width]. Written out from the record layouts, line by line.
function hallLines() {
  const lines = [];
  for (let i = 0; i < 16; ++i) {
    const at = 38 * i;
    lines.push([['text_a', 'text', at, 20]]);
    lines.push([['word_a', 'word', at + 20, 2]]);
    for (let j = 0; j < 8; ++j) {
      lines.push([[`pairs.first[${j}]`, 'sbyte', at + 22 + j, 1], [`pairs.second[${j}]`, 'sbyte', at + 30 + j, 1]]);
    }
  }
  return lines;
}

function grpLines() {
  return Array.from({ length: 16 }, (_, i) => [[`entries[${i}]`, 'text', 20 * i, 20]]);
}

function triples(at, count) {
  return Array.from({ length: count }, (_, n) => [
    [`entries[${n}].word_a`, 'word', at + 8 * n, 2],
    [`entries[${n}].dword_a`, 'dword', at + 8 * n + 2, 4],
    [`entries[${n}].word_b`, 'word', at + 8 * n + 6, 2],
  ]);
}

function roomLines() {
  return [
    [['text_a', 'text', 3, 20]],
    [['text_b', 'text', 24, 64]],
    [['word_a', 'word', 0, 2], ['byte_a', 'sbyte', 2, 1], ['byte_b', 'sbyte', 23, 1]],
    ...triples(88, 64),
  ];
}

function logLines() {
  const pairs = Array.from({ length: 8 }, (_, j) =>
    [[`pairs.first[${j}]`, 'sbyte', 198 + j, 1], [`pairs.second[${j}]`, 'sbyte', 206 + j, 1]]);
  const words = Array.from({ length: 64 }, (_, k) => [[`word_list[${k}]`, 'word', 68 + 2 * k, 2]]);
  return [
    [['text_a', 'text', 8, 20]],
    [['text_b', 'text', 28, 20]],
    [['text_c', 'text', 48, 20]],
    [['word_a', 'word', 0, 2], ['byte_a', 'sbyte', 2, 1], ['byte_b', 'sbyte', 3, 1], ['word_b', 'word', 4, 2],
      ['word_c', 'word', 6, 2], ['dword_a', 'dword', 214, 4]],
    [['byte_c', 'sbyte', 196, 1]],
    [['byte_d', 'sbyte', 197, 1]],
    ...pairs,
    ...words,
    ...triples(218, 32),
  ];
}

const layouts = {
  hall: { blockSize: 608, lines: hallLines(), blocks: (size) => (size >= 608 ? 1 : 0) },
  grp: { blockSize: 320, lines: grpLines(), blocks: (size) => (size >= 320 ? 1 : 0) },
  room: { blockSize: 600, lines: roomLines(), blocks: (size) => Math.min(64, Math.floor(size / 600)) },
  log: { blockSize: 474, lines: logLines(), blocks: (size) => Math.floor(size / 474) },
};

// The lines of a listing of a data file of `size` bytes.
function totalLines(base, size) {
  return layouts[base].blocks(size) * layouts[base].lines.length;
}

// The record (the table: 0) that line `line` of a listing belongs to, and its
// first line.
function recordOf(base, line) {
  const record = Math.floor(line / layouts[base].lines.length);
  return { record, firstLine: record * layouts[base].lines.length };
}

// The values that line `line` of the listing of `data` (the data file's
// bytes) reads: {name, kind, offset, length, fieldSize}, offsets from the
// start of the file. A number reads its own bytes; a text reads from its
// first byte up to and including its NUL, or, with no NUL, to the end of its
// table or record.
function valuesOf(base, data, line) {
  const layout = layouts[base];
  const { record } = recordOf(base, line);
  const blockStart = record * layout.blockSize;
  const blockEnd = blockStart + layout.blockSize;
  return layout.lines[line % layout.lines.length].map(([name, kind, at, fieldSize]) => {
    const offset = blockStart + at;
    let length = numberSizes[kind];
    if (kind === 'text') {
      const nul = data.subarray(offset, blockEnd).indexOf(0);
      length = nul < 0 ? blockEnd - offset : nul + 1;
    }
    return { name, kind, offset, length, fieldSize };
  });
}

// Line `line` as it reads from the values above: numbers in lowercase hex
// (an sbyte widened to 16 bits), a text up to its NUL. Kept beside the table
// so that a wrong row of it shows as a line unlike the native program's
// before it is used to judge the page.
function lineFromValues(base, data, values) {
  const shown = values.map(({ kind, offset, length }) => {
    switch (kind) {
      case 'word': return data.readUInt16LE(offset).toString(16);
      case 'dword': return data.readUInt32LE(offset).toString(16);
      case 'sbyte': return (data.readInt8(offset) & 0xffff).toString(16);
      default: return data.subarray(offset, offset + length).toString('latin1').replace(/\0$/, '');
    }
  });
  const pairLine = base === 'hall' && values.length === 2;
  return (pairLine ? ' ' : '') + shown.join(' ');
}

// The block (table or record) that holds line `line`: [first offset, end).
function blockRange(base, line) {
  const { record } = recordOf(base, line);
  const size = layouts[base].blockSize;
  return [record * size, (record + 1) * size];
}

// The lines of the block of `line` whose values read the byte at `offset`.
function linesReading(base, data, line, offset) {
  const { firstLine } = recordOf(base, line);
  const found = [];
  for (let n = firstLine; n < firstLine + layouts[base].lines.length; ++n) {
    if (valuesOf(base, data, n).some((v) => offset >= v.offset && offset < v.offset + v.length)) {
      found.push(n);
    }
  }
  return found;
}

// The lines of records `from` to `to` (not included) of the listing of
// `data`, read by the table above.
function linesOf(base, data, from, to) {
  const perRecord = layouts[base].lines.length;
  const lines = [];
  for (let line = from * perRecord; line < to * perRecord; ++line) {
    lines.push(lineFromValues(base, data, valuesOf(base, data, line)));
  }
  return lines;
}

// The lines of records `from` to `to` (not included) of a listing, each
// without its CR LF, one character a byte, read from the data file by the
// table above; `listing` is what the native program wrote for those records,
// which they must make byte for byte. A listing is not split on CR LF: a
// text may hold CR LF (the sample's room.sys has one).
function listingLines(base, data, listing, label, from = 0, to = layouts[base].blocks(data.length)) {
  const lines = linesOf(base, data, from, to);
  const made = Buffer.from(lines.map((l) => `${l}\r\n`).join(''), 'latin1');
  if (!made.equals(listing)) {
    assert.fail(`${label}: the lines read by the tests' table of the layout differ from the native listing: ` +
      whereTheyDiffer(made, listing));
  }
  return lines;
}

// ---------------------------------------------------------------------------
// The page.

// A line as a row shows it to a person: each control byte as its picture,
// LF as U+240A, DEL as U+2421, so that no text breaks its row.
function pictured(text) {
  return text.replace(/[\x00-\x1f\x7f]/g, (c) => String.fromCharCode(c === '\x7f' ? 0x2421 : 0x2400 + c.charCodeAt(0)));
}

// What #viewer-lines says and shows: its rows, each with its label, the line
// of the row the list names as its active one (a screen reader's cursor), and
// what the canvas over them shows, read cell by cell: for each row, a
// fingerprint of each cell's pixels ('' for a cell with none), the numbers'
// cells ending where the numbers end, and the lines' cells from where they
// start, as many as fit.
async function viewerShows(page) {
  return page.evaluate(() => {
    const list = document.getElementById('viewer-lines');
    const { base, total, top, cursor, state } = list.dataset;
    const canvas = document.getElementById('viewer-paint');
    const at = Object.fromEntries(['cell', 'row', 'numbersEnd', 'linesStart', 'fit'].map((k) => [k, Number(canvas.dataset[k])]));
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // FNV-1a of a cell's coverage, its pixels' alpha.
    const fingerprint = (x, y) => {
      let hash = 0x811c9dc5;
      let ink = false;
      for (let dy = 0; dy < at.row; ++dy) {
        for (let dx = 0; dx < at.cell; ++dx) {
          const alpha = pixels[((y + dy) * canvas.width + x + dx) * 4 + 3];
          ink = ink || alpha > 0;
          hash = Math.imul(hash ^ alpha, 0x01000193) >>> 0;
        }
      }
      return ink ? hash.toString(16) : '';
    };
    const numberCells = Math.floor(at.numbersEnd / at.cell);
    const rows = Array.from(list.querySelectorAll('.line'), (row, i) => {
      const y = i * at.row;
      return {
        line: Number(row.dataset.line),
        record: Number(row.dataset.record),
        text: row.dataset.text,
        label: row.getAttribute('aria-label'),
        cursor: row.getAttribute('aria-selected') === 'true',
        numberCells: Array.from({ length: numberCells }, (_, k) => fingerprint(at.numbersEnd - (numberCells - k) * at.cell, y)),
        lineCells: Array.from({ length: at.fit }, (_, k) => fingerprint(at.linesStart + k * at.cell, y)),
      };
    });
    const activeId = document.getElementById('viewer-scroll').getAttribute('aria-activedescendant');
    const active = activeId && document.getElementById(activeId);
    const activeLine = active && list.contains(active) ? Number(active.dataset.line) : null;
    return { base, total: Number(total), top: Number(top), cursor: Number(cursor), state, rows, activeLine };
  });
}

// The canvas shows each row's number and line a character a cell: a space
// and the cells past the end blank, a line too long ending in an ellipsis,
// every cell of one character alike and, among printable ASCII, no two
// characters alike.
function assertPainted(shown, label) {
  const glyphs = new Map();  // character -> its cells' fingerprint
  const see = (character, fingerprint, where) => {
    if (!glyphs.has(character)) {
      glyphs.set(character, fingerprint);
    }
    assert.equal(fingerprint, glyphs.get(character), `${label}: ${where}: ${JSON.stringify(character)} painted unlike elsewhere`);
  };
  for (const row of shown.rows) {
    const number = String(row.line + 1);
    const cells = row.numberCells;
    cells.forEach((fingerprint, k) => {
      const character = number[number.length - cells.length + k] || ' ';
      see(character, fingerprint, `line ${row.line}'s number, cell ${k}`);
    });
    const text = pictured(row.text);
    const fit = row.lineCells.length;
    const cut = text.length > fit;
    row.lineCells.forEach((fingerprint, k) => {
      const character = cut && k === fit - 1 ? '\u2026' : text[k] || ' ';
      see(character, fingerprint, `line ${row.line}, cell ${k}`);
    });
  }
  assert.equal(glyphs.get(' ') || '', '', `${label}: a space painted`);
  const printable = [...glyphs].filter(([c]) => c > ' ' && c <= '~');
  for (const [character, fingerprint] of printable) {
    assert.notEqual(fingerprint, '', `${label}: ${JSON.stringify(character)} not painted`);
  }
  assert.equal(new Set(printable.map(([, f]) => f)).size, printable.length,
    `${label}: two characters painted alike: ${printable.map(([c, f]) => `${c}=${f}`).join(' ')}`);
}

// Waits until the viewer is ready on `base` with `want` ({top, cursor}) as
// its dataset says.
async function viewerReady(page, base, want = {}, timeout = 30000) {
  try {
    await waitViewer(page, base, want, timeout);
  } catch (error) {
    const seen = await page.evaluate(() => {
      const list = document.getElementById('viewer-lines');
      return { ...(list ? list.dataset : {}), rows: list ? list.children.length : 0,
        place: (document.getElementById('viewer-place') || {}).textContent };
    });
    throw new Error(`the viewer not ready on ${base} with ${JSON.stringify(want)}: ${JSON.stringify(seen)} (${error.message})`);
  }
}

async function waitViewer(page, base, want, timeout) {
  await page.waitForFunction(([b, w]) => {
    const list = document.getElementById('viewer-lines');
    if (!list) {
      return false;
    }
    const d = list.dataset;
    return d.state === 'ready' && d.base === b &&
      (w.top === undefined || Number(d.top) === w.top) &&
      (w.cursor === undefined || Number(d.cursor) === w.cursor);
  }, [base, want], { timeout, polling: 20 });
}

// The buttons of the four listings: {base: {pressed, disabled}}.
async function listingButtons(page) {
  return page.evaluate(() => Object.fromEntries(['hall', 'grp', 'room', 'log'].map((base) => {
    const button = document.getElementById(`view-${base}`);
    return [base, { pressed: button.getAttribute('aria-pressed') === 'true', disabled: button.disabled }];
  })));
}

// Waits until the line above the list says where the cursor is: it is
// written once the list has been still for a moment.
async function placeSaid(page, base, line, linesPerRecord, total) {
  const n = (value) => value.toLocaleString('en');
  const want = `${base}.txt: line ${n(line + 1)} of ${n(total)}; record ${n(Math.floor(line / linesPerRecord))}, ` +
    `its line ${line % linesPerRecord + 1} of ${linesPerRecord}.`;
  try {
    await page.waitForFunction((w) => document.getElementById('viewer-place').textContent === w, want,
      { timeout: 5000, polling: 20 });
  } catch (error) {
    const said = await page.evaluate(() => document.getElementById('viewer-place').textContent);
    throw new Error(`#viewer-place says ${JSON.stringify(said)}, not ${JSON.stringify(want)} (${error.message})`);
  }
}

// Shows listing `base` by its button.
async function showListing(page, base) {
  await page.click(`#view-${base}`);
  await page.waitForFunction((b) => document.getElementById(`view-${b}`).getAttribute('aria-pressed') === 'true',
    base, { polling: 20 });
  await viewerReady(page, base);
}

// Jumps to `record` through the form; resolves once its first line is the
// cursor and the rows are ready.
async function jumpTo(page, base, record, timeout = 30000) {
  const firstLine = record * layouts[base].lines.length;
  // The cursor on that line already says nothing of the jump: then the top
  // line must be it too.
  const before = await viewerShows(page);
  const want = before.cursor === firstLine ? { cursor: firstLine, top: firstLine } : { cursor: firstLine };
  await page.evaluate((n) => {
    const input = document.getElementById('jump-record');
    input.value = String(n);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, record);
  await page.click('#jump');
  await viewerReady(page, base, want, timeout);
  return firstLine;
}

// The rows shown, each against the native line of its number: rows one after
// another from the top, each numbered and in its record, the text equal.
function assertRowsAre(shown, lines, base, label) {
  assert.ok(shown.rows.length > 0, `${label}: no rows shown`);
  assert.equal(shown.rows[0].line, shown.top, `${label}: the first row is not the top line`);
  shown.rows.forEach((row, i) => {
    const line = shown.top + i;
    assert.equal(row.line, line, `${label}: row ${i} is line ${row.line}, not ${line}`);
    assert.ok(line < lines.length, `${label}: row of line ${line} past the listing's ${lines.length}`);
    assert.equal(row.record, recordOf(base, line).record, `${label}: line ${line}'s record`);
    assert.equal(row.text, lines[line], `${label}: line ${line}`);
    assert.equal(row.label, `${line + 1}: ${pictured(lines[line])}`, `${label}: line ${line} as a screen reader has it`);
  });
  assertPainted(shown, label);
}

// Once a run has ended: each listing that has lines, shown by its button,
// starts at its first line with rows equal to `listings[base]` (its lines
// from the start), and the others' buttons are disabled.
async function assertFirstRows(page, listings, label) {
  const withLines = names.filter((base) => listings[base].length > 0);
  await viewerReady(page, withLines[0]);
  const buttons = await listingButtons(page);
  for (const base of names) {
    assert.equal(buttons[base].disabled, !withLines.includes(base), `${label}: #view-${base} disabled`);
  }
  for (const base of withLines) {
    await showListing(page, base);
    const shown = await viewerShows(page);
    assert.equal(shown.top, 0, `${label}: ${base}.txt shown from line`);
    assertRowsAre(shown, listings[base], base, `${label}: ${base}.txt at first`);
  }
}

// Counts changes under `selector` from now on, so that a wait can tell the
// page's answer to the next step from what it showed before.
async function watchChanges(page, selector) {
  await page.evaluate((s) => {
    window.__watched = window.__watched || {};
    if (window.__watched[s]) {
      window.__watched[s].observer.disconnect();
    }
    const watch = { changes: 0, last: 0 };
    watch.observer = new MutationObserver(() => {
      watch.changes += 1;
      watch.last = performance.now();
    });
    watch.observer.observe(document.querySelector(s),
      { subtree: true, childList: true, attributes: true, characterData: true });
    window.__watched[s] = watch;
  }, selector);
}

// Waits until `selector` has changed since watchChanges, the viewer is ready,
// and nothing under it has changed for a while.
async function changesSettled(page, selector, timeout = 30000) {
  await page.waitForFunction((s) => {
    const watch = window.__watched[s];
    return watch.changes > 0 && document.getElementById('viewer-lines').dataset.state === 'ready' &&
      performance.now() - watch.last > 150;
  }, selector, { timeout, polling: 30 });
}

// What #bytes shows: whether it is hidden, the values listed, the offsets of
// the block's bytes in order, and the marked bytes as [offset, value index].
async function bytesShown(page) {
  return page.evaluate(() => {
    const section = document.getElementById('bytes');
    const fields = Array.from(document.querySelectorAll('#bytes-fields li'), (li) => ({
      name: li.dataset.name, kind: li.dataset.kind, offset: Number(li.dataset.offset),
      length: Number(li.dataset.length), fieldSize: Number(li.dataset.fieldSize),
    }));
    const spans = Array.from(document.querySelectorAll('#bytes-hex span.byte'));
    return {
      hidden: section.hidden || getComputedStyle(section).display === 'none',
      fields,
      offsets: spans.map((s) => Number(s.dataset.offset)),
      texts: spans.map((s) => s.textContent.trim()),
      marked: spans.filter((s) => s.classList.contains('marked')).map((s) => [Number(s.dataset.offset), Number(s.dataset.value)]),
    };
  });
}

// Selects line `line` by a click on its row and waits for its bytes. The row
// must be shown.
async function clickLine(page, line) {
  // The list in the window first, as a person sees it before a click: a
  // driver that scrolls a row into view itself would scroll the list, which
  // then shows other lines under the pointer.
  await page.evaluate(() => document.getElementById('viewer-scroll').scrollIntoView({ block: 'nearest' }));
  await watchChanges(page, '#bytes');
  const row = `#viewer-lines .line[data-line="${line}"]`;
  try {
    await page.click(row);
  } catch (error) {
    const box = await page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height, viewport: [innerWidth, innerHeight], scrollY };
    }, row);
    // The driver's first line, and the one that names what took the click.
    const why = error.message.split('\n').filter((l, i) => i === 0 || /intercept/.test(l)).slice(0, 2)
      .map((l) => l.replace(/\x1b\[\d+m/g, '').trim()).join(' ');
    throw new Error(`a click on the row of line ${line}, at ${JSON.stringify(box)}: ${error.name}: ${why}`);
  }
  await changesSettled(page, '#bytes');
  await page.waitForFunction(() => document.querySelectorAll('#bytes-fields li').length > 0, null, { polling: 20 });
}

// #bytes against the values of `line` worked out from `data`: the fields, the
// whole block in hex, and exactly the bytes the values read marked, each with
// its value's index.
function assertBytesOf(shown, base, data, line, label) {
  const values = valuesOf(base, data, line);
  assert.equal(shown.hidden, false, `${label}: #bytes is hidden after a line was selected`);
  assert.deepEqual(shown.fields, values, `${label}: #bytes-fields`);
  const [start, end] = blockRange(base, line);
  assert.deepEqual(shown.offsets, Array.from({ length: end - start }, (_, i) => start + i),
    `${label}: #bytes-hex holds the block's bytes, from offset ${start} to ${end - 1}`);
  const hex = Array.from(data.subarray(start, end), (b) => b.toString(16).padStart(2, '0'));
  assert.deepEqual(shown.texts.map((t) => t.toLowerCase()), hex, `${label}: the bytes shown in #bytes-hex`);
  const marked = values.flatMap((v, index) => Array.from({ length: v.length }, (_, i) => [v.offset + i, index]));
  marked.sort((a, b) => a[0] - b[0]);
  assert.deepEqual(shown.marked, marked, `${label}: the marked bytes`);
}

// Clicks the byte at `offset` in #bytes-hex; returns what #byte-lines then
// shows: its offset, the lines listed and its text.
async function clickByte(page, offset) {
  await watchChanges(page, '#byte-lines');
  await page.click(`#bytes-hex span.byte[data-offset="${offset}"]`);
  await changesSettled(page, '#byte-lines');
  return page.evaluate(() => {
    const list = document.getElementById('byte-lines');
    return {
      offset: Number(list.dataset.offset),
      lines: Array.from(list.querySelectorAll('li'), (li) => Number(li.dataset.line)),
      text: list.textContent.trim(),
    };
  });
}

// Finds `text` through the form; resolves with #find-status's state and text
// once it has one of `ends`.
async function find(page, text, ends = ['found', 'not-found', 'cancelled'], timeout = 60000) {
  await watchChanges(page, '#find-status');
  await page.evaluate((t) => {
    const input = document.getElementById('find-text');
    input.value = t;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
  await page.click('#find');
  return page.waitForFunction((wanted) => {
    const status = document.getElementById('find-status');
    const watch = window.__watched['#find-status'];
    return watch.changes > 0 && performance.now() - watch.last > 100 && wanted.includes(status.dataset.state) &&
      { state: status.dataset.state, text: status.textContent.trim() };
  }, ends, { timeout, polling: 20 });
}

module.exports = {
  layouts, totalLines, recordOf, valuesOf, lineFromValues, blockRange, linesReading, linesOf, listingLines,
  assertFirstRows, viewerShows, viewerReady, placeSaid, listingButtons, showListing, jumpTo, assertRowsAre, watchChanges, changesSettled,
  bytesShown, clickLine, assertBytesOf, clickByte, find,
};
