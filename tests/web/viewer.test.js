'use strict';
// The listing viewer after a run by the file route, in every browser that has
// that route: the rows it shows against the native program's listings, at the
// start and after jumps through its form; the bytes a selected line marks
// (by a click and by the keys) against where this file puts each field of the
// four layouts; the lines that read a byte; and find.
const { test, after } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, names, eachBrowser, layDown, runNative, markStates, waitForEnd } = require('./harness');
const { dataSet, sample } = require('./data_sets');
const { generator } = require('../../formats/check/data_sets');
const {
  layouts, totalLines, recordOf, valuesOf, linesReading, listingLines, viewerShows, viewerReady, placeSaid,
  listingButtons, showListing, jumpTo, assertRowsAre, watchChanges, changesSettled, bytesShown, clickLine,
  assertBytesOf, clickByte, find,
} = require('./viewer');

// The sample, and a data set of each shape (texts with no NUL that run on to
// the end of their block, trailing parts of a record, an empty log, a log
// shorter than a record).
const dataSets = [{ label: 'the sample', files: sample(root) }, ...[1, 2, 3, 4, 5, 6].map(dataSet)];
const runOn = dataSet(6);
const jumpsPerListing = 4;

let chosenBefore = null;
after(() => {
  if (chosenBefore) {
    fs.rmSync(chosenBefore, { recursive: true, force: true });
  }
});

// Runs `files` by the file route and by the native program; resolves once the
// viewer shows its first listing. Returns, by listing, the data file's bytes
// and the native listing's lines.
async function runAndView(page, { label, files }) {
  const dir = layDown(files);
  const native = runNative(dir);
  const listings = {};
  for (const base of names) {
    const data = files[`${base}.sys`];
    const total = totalLines(base, data.length);
    const listing = path.join(dir, `${base}.txt`);
    listings[base] = {
      data, total,
      lines: listingLines(base, data, fs.existsSync(listing) ? fs.readFileSync(listing) : Buffer.alloc(0),
        `${label}, ${base}.txt`),
    };
  }
  fs.rmSync(dir, { recursive: true });
  assert.equal(native.status, 0, `${label}: the native run`);

  // The viewer reads the chosen files as it goes, as the browser hands them
  // over: they stay on disk until the next run has replaced them.
  const chosen = layDown(files, 'chosen');
  const mark = await markStates(page);
  await page.setInputFiles('#files', names.map((base) => path.join(chosen, `${base}.sys`)));
  await waitForEnd(page, mark);
  if (chosenBefore) {
    fs.rmSync(chosenBefore, { recursive: true });
  }
  chosenBefore = chosen;
  const first = names.find((base) => listings[base].total > 0);
  await viewerReady(page, first);
  return { label, listings, first };
}

// Selects line `line` of the listing shown: by a click on its row when it is
// shown or a jump to its record shows it, else by the page's hook, which
// moves the list to it. Returns #bytes then.
async function selectLine(page, base, line) {
  if (!(await viewerShows(page)).rows.some((row) => row.line === line)) {
    await jumpTo(page, base, recordOf(base, line).record);
  }
  if ((await viewerShows(page)).rows.some((row) => row.line === line)) {
    await clickLine(page, line);
  } else {
    await watchChanges(page, '#bytes');
    await page.evaluate((n) => window.sys2txt.viewer.selectLine(n), line);
    await changesSettled(page, '#bytes');
  }
  return bytesShown(page);
}

// Lines of each listing worth selecting: each kind of value, each line of
// several values, texts that may run on to the end of their block (the last
// entry of a table, the last text of a record), first and last lines.
function linesToSelect(base, total, random) {
  const perRecord = layouts[base].lines.length;
  const lastRecord = total / perRecord - 1;
  const within = {
    hall: [0, 1, 2, 9, 150, 151, 159],
    grp: [0, 7, 15],
    room: [0, 1, 2, 3, 66],
    log: [0, 1, 2, 3, 4, 5, 6, 13, 14, 77, 78, 109],
  }[base];
  const records = [...new Set([0, lastRecord, Math.floor(random() * (lastRecord + 1))])];
  return records.flatMap((record) => within.map((n) => record * perRecord + n));
}

eachBrowser((browser) => {
  test('the rows shown at first and after each jump equal the native listing there', async () => {
    const { page } = browser;
    const random = generator(7);
    for (const set of dataSets) {
      const { label, listings, first } = await runAndView(page, set);
      const buttons = await listingButtons(page);
      for (const base of names) {
        assert.equal(buttons[base].disabled, listings[base].total === 0, `${label}: #view-${base} disabled`);
        assert.equal(buttons[base].pressed, base === first, `${label}: #view-${base} pressed at first`);
      }
      for (const base of names.filter((b) => listings[b].total > 0)) {
        const { lines, total } = listings[base];
        if (base !== first) {
          await showListing(page, base);
        }
        let shown = await viewerShows(page);
        assert.equal(shown.total, total, `${label}: ${base}'s total`);
        assert.equal(shown.top, 0, `${label}: ${base} shown at first from`);
        assert.equal(shown.cursor, 0, `${label}: ${base}'s cursor at first`);
        assert.ok(shown.rows.length >= Math.min(total, 10), `${label}: ${base} shows ${shown.rows.length} rows at first`);
        assertRowsAre(shown, lines, base, `${label}, ${base} at first`);

        const records = total / layouts[base].lines.length;
        const jumps = [records - 1, 0];
        for (let i = 0; i < jumpsPerListing; ++i) {
          jumps.push(Math.floor(random() * records));
        }
        for (const record of jumps) {
          const firstLine = await jumpTo(page, base, record);
          shown = await viewerShows(page);
          const where = `${label}, ${base} after a jump to record ${record}`;
          assert.equal(shown.top, firstLine, `${where}: the top line`);
          assert.deepEqual(shown.rows.filter((row) => row.cursor).map((row) => row.line), [firstLine],
            `${where}: the cursor row`);
          assert.equal(shown.activeLine, firstLine, `${where}: the list's active row`);
          assertRowsAre(shown, lines, base, where);
        }
      }
    }
  });

  for (const set of [dataSets[0], runOn, dataSet(3)]) {
    test(`a selected line marks the bytes its values read, as the layouts place them: ${set.label}`, async () => {
      const { page } = browser;
      const random = generator(11);
      const { label, listings } = await runAndView(page, set);
      for (const base of names.filter((b) => listings[b].total > 0)) {
        const { data, total } = listings[base];
        await showListing(page, base);
        for (const line of linesToSelect(base, total, random)) {
          const where = `${label}, ${base} line ${line}`;
          assertBytesOf(await selectLine(page, base, line), base, data, line, where);
        }
      }
    });
  }

  test('the keys move the cursor and Enter shows the bytes of its line', async () => {
    const { page } = browser;
    const { label, listings } = await runAndView(page, dataSets[0]);
    const base = 'log';
    const { data, total } = listings[base];
    await showListing(page, base);
    const start = await jumpTo(page, base, 1);
    // Each step: keys pressed in #viewer-scroll, the line the cursor must then
    // be on (from the line before), Enter, and that line's bytes.
    const steps = [
      { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown'], to: (at) => at + 3 },
      { keys: ['ArrowUp'], to: (at) => at - 1 },
      { keys: ['End'], to: () => total - 1 },
      { keys: ['ArrowDown', 'ArrowUp', 'ArrowUp'], to: () => total - 3 },
      { keys: ['Home', 'ArrowUp'], to: () => 0 },
      { keys: ['PageDown'], to: null },
    ];
    let at = start;
    for (const { keys, to } of steps) {
      for (const key of keys) {
        await page.press('#viewer-scroll', key);
      }
      const where = `${label}, ${base}: ${keys.join(' ')} from line ${at}`;
      if (to) {
        at = to(at);
        await viewerReady(page, base, { cursor: at });
      } else {
        // A page down moves the cursor forward by some rows, and shows it.
        await page.waitForFunction((from) => Number(document.getElementById('viewer-lines').dataset.cursor) > from + 1,
          at, { polling: 20 });
        await viewerReady(page, base);
        at = (await viewerShows(page)).cursor;
      }
      const shown = await viewerShows(page);
      assert.equal(shown.cursor, at, `${where}: the cursor`);
      assert.deepEqual(shown.rows.filter((row) => row.cursor).map((row) => row.line), [at], `${where}: the cursor row`);
      assert.equal(shown.activeLine, at, `${where}: the list's active row`);
      assertRowsAre(shown, listings[base].lines, base, where);
      await placeSaid(page, base, at, layouts[base].lines.length, total);
      await watchChanges(page, '#bytes');
      await page.press('#viewer-scroll', 'Enter');
      await changesSettled(page, '#bytes');
      assertBytesOf(await bytesShown(page), base, data, at, `${where}, then Enter`);
    }
  });

  for (const set of [dataSets[0], runOn]) {
    test(`a byte shows the lines that read it, and none for a byte after a NUL: ${set.label}`, async () => {
      const { page } = browser;
      const { label, listings } = await runAndView(page, set);
      // Lines with several values, and texts, of the last record or table.
      const picks = [['log', 3], ['log', 0], ['room', 2], ['room', 0], ['hall', 150], ['grp', 3]];
      for (const [base, inBlock] of picks) {
        const { data, total } = listings[base];
        if (total === 0) {
          continue;
        }
        const perRecord = layouts[base].lines.length;
        const line = total - perRecord + inBlock;
        await showListing(page, base);
        await selectLine(page, base, line);
        const values = valuesOf(base, data, line);
        // The first and last byte of each value read.
        const offsets = [...new Set(values.flatMap((v) => [v.offset, v.offset + v.length - 1]))];
        for (const offset of offsets) {
          const where = `${label}, ${base} line ${line}, the byte at ${offset}`;
          const shown = await clickByte(page, offset);
          assert.equal(shown.offset, offset, `${where}: #byte-lines' offset`);
          const expected = linesReading(base, data, line, offset);
          assert.ok(expected.includes(line), `${where}: the test's table has the line read its own byte`);
          assert.deepEqual(shown.lines, expected, `${where}: the lines listed`);
        }
        // A text's bytes after its NUL, within its field, which no line reads.
        for (const v of values.filter((value) => value.kind === 'text' && value.length < value.fieldSize)) {
          const offset = v.offset + v.length;
          const where = `${label}, ${base} line ${line}, the byte after ${v.name}'s NUL`;
          assert.deepEqual(linesReading(base, data, line, offset), [], `${where}: the test's table has it read`);
          const shown = await clickByte(page, offset);
          assert.equal(shown.offset, offset, `${where}: #byte-lines' offset`);
          assert.deepEqual(shown.lines, [], `${where}: the lines listed`);
          assert.notEqual(shown.text, '', `${where}: #byte-lines says nothing`);
        }
      }
      // A listed line, clicked, goes there: the first line that reads the
      // first byte of text_b in the log's last record (text_a's line, where
      // text_a runs on), from the record's numbers line.
      const { data, total } = listings.log;
      if (total > 0) {
        const line = total - 110;
        await showListing(page, 'log');
        await selectLine(page, 'log', line + 3);
        const shown = await clickByte(page, valuesOf('log', data, line + 1)[0].offset);
        assert.ok(shown.lines.length > 0, `${label}: no line listed for text_b's first byte`);
        const target = shown.lines[0];
        await watchChanges(page, '#bytes');
        const item = `#byte-lines li[data-line="${target}"]`;
        const hasButton = await page.evaluate((s) => document.querySelector(`${s} button`) !== null, item);
        await page.click(hasButton ? `${item} button` : item);
        await changesSettled(page, '#bytes');
        await viewerReady(page, 'log', { cursor: target });
        assertBytesOf(await bytesShown(page), 'log', data, target, `${label}: line ${target} from #byte-lines`);
      }
    });
  }

  test('find goes to the next line holding the text, wrapping, and says when none does', async () => {
    const { page } = browser;
    for (const set of [dataSets[0], dataSet(1)]) {
      const { label, listings } = await runAndView(page, set);
      const base = 'log';
      const { lines, total } = listings[base];
      await showListing(page, base);
      const lastRecord = total / 110 - 1;
      // The first line after `from` holding `text`, wrapping to the start.
      const nextHolding = (text, from) => {
        for (let i = 1; i <= total; ++i) {
          const line = (from + i) % total;
          if (lines[line].includes(text)) {
            return line;
          }
        }
        return null;
      };
      // Texts from the listing itself: a text of the last record, found
      // forward; one of the first record from the last, found by wrapping; a
      // number line's end; and bytes past ASCII where the data has them.
      const highByteLine = lines.findIndex((l) => /[\x80-\xff]{2}/.test(l));
      const cases = [
        { from: 0, text: lines[lastRecord * 110 + 1].slice(0, 6) },
        { from: lastRecord * 110 + 50, text: lines[2].slice(-5) },
        { from: 5, text: lines[lastRecord * 110 + 3] },
        ...(highByteLine >= 0 ? [{ from: 0, text: /[\x80-\xff]{2}/.exec(lines[highByteLine])[0] }] : []),
      ].filter(({ text }) => text.length > 0);
      // Never found: a text in no line, and the end of one line with the
      // start of the next, which only the listing's bytes hold.
      const absent = ['\x7f~not in any line~\x7f'];
      const joined = lines[3].slice(-3) + lines[4].slice(0, 2);
      if (!lines.some((l) => l.includes(joined))) {
        absent.push(joined);
      }
      for (const { from, text } of cases) {
        await jumpTo(page, base, recordOf(base, from).record);
        if (from % 110 !== 0) {
          await page.evaluate((n) => window.sys2txt.viewer.selectLine(n), from);
        }
        await viewerReady(page, base, { cursor: from });
        const where = `${label}: find ${JSON.stringify(text)} from line ${from}`;
        const expected = nextHolding(text, from);
        const status = await find(page, text);
        assert.equal(status.state, 'found', `${where}: #find-status ${JSON.stringify(status)}`);
        const said = /^Found on line ([\d,]+)/.exec(status.text);
        assert.ok(said, `${where}: #find-status says ${JSON.stringify(status.text)}`);
        assert.equal(Number(said[1].replace(/,/g, '')), expected + 1, `${where}: the line #find-status names`);
        await viewerReady(page, base, { cursor: expected });
        const shown = await viewerShows(page);
        assert.deepEqual(shown.rows.filter((row) => row.cursor).map((row) => row.line), [expected],
          `${where}: the cursor row`);
        assertRowsAre(shown, lines, base, where);
      }
      for (const text of absent) {
        const before = (await viewerShows(page)).cursor;
        const where = `${label}: find ${JSON.stringify(text)}`;
        assert.ok(!lines.some((l) => l.includes(text)), `${where}: the text is in the listing`);
        const status = await find(page, text);
        assert.equal(status.state, 'not-found', `${where}: #find-status ${JSON.stringify(status)}`);
        assert.match(status.text, /^Not found/, `${where}: #find-status`);
        assert.equal((await viewerShows(page)).cursor, before, `${where}: the cursor moved`);
      }
    }
  });
}, ({ routes }) => routes.includes('files'));
