'use strict';
// A log of 200,000 records (95 MB). In Chromium, by the folder route: listed
// byte for byte with the renderer's memory no higher than on the sample, and
// its viewer's first rows, last record and a find cancelled part-way;
// log.sys replaced while it is read; and a cancel during the log, then a
// second run without reloading. In Firefox, by the file route: listed byte
// for byte, each listing downloaded, with the memory of its content processes
// no higher than on the sample, and its viewer's first rows and last record.
const { test, before } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, names, eachBrowser, layDown, runNative, diskSnapshot, markStates, waitForEnd, pageReport, sampleMemory } =
  require('./harness');
const { runChosen, assertSameChosenRun } = require('./chosen');
const { makeFolder, writeRepeated, folderSnapshot, startFolderRun, prepareReplacement, duringLog } = require('./folders');
const { runBoth, collectRun, assertSameRun } = require('./runs');
const { dataSet, sample, logBlock, logRecord } = require('./data_sets');
const { assertSameFolder, assertCutShort, recordEnds } = require('./compare');
const { linesOf, viewerShows, showListing, jumpTo, assertRowsAre, watchChanges } = require('./viewer');

const blockRecords = 50;
const records = 200000;
const tail = Buffer.from('a trailing part of a record');
const old = Buffer.from('OLD\r\n');
const earlier = { 'hall.txt': old, 'grp.txt': old, 'room.txt': old, 'log.txt': old };
const memorySlackKiB = 50 * 1024;

let small;   // the other three data files
let block;   // the log's repeated records
let native;  // the native run on the whole data set: {status, stderr, snapshot}

// Writes the large log.sys into `dir`, a block at a time.
function writeLargeLog(dir) {
  const out = fs.openSync(path.join(dir, 'log.sys'), 'w');
  for (let i = 0; i < records / blockRecords; ++i) {
    fs.writeSync(out, block);
  }
  fs.writeSync(out, tail);
  fs.closeSync(out);
}

before(() => {
  small = dataSet(3).files;
  delete small['log.sys'];
  block = logBlock(5, blockRecords);
  const dir = layDown({ ...small, ...earlier });
  writeLargeLog(dir);
  native = runNative(dir);
  fs.rmSync(path.join(dir, 'log.sys'));
  native.snapshot = diskSnapshot(dir);
  fs.rmSync(dir, { recursive: true });
  assert.equal(native.status, 0, 'the native run on the large log');
});

// A folder with the large data set and listings from an earlier run.
async function largeFolder(page, folder) {
  await makeFolder(page, folder, { ...small, ...earlier });
  await writeRepeated(page, folder, 'log.sys', block, records / blockRecords, tail);
}

// Keeps every value and maximum that #progress-log shows from now on in
// window.__logProgress: a bar seen part-way at some moment of the run, which
// a look from node every few milliseconds could miss on a busy machine.
async function watchLogProgress(page) {
  await page.evaluate(() => {
    const bar = document.getElementById('progress-log');
    window.__logProgress = [];
    new MutationObserver(() => window.__logProgress.push({ value: bar.value, max: bar.max }))
      .observe(bar, { attributes: true, attributeFilter: ['value', 'max'] });
  });
}

eachBrowser((browser) => {
  if (browser.engine === 'chromium') {
    declareFolderTests(browser);
  } else {
    declareFileRouteTest(browser);
  }
}, ({ engine, origin }) => origin === 'served' && ['chromium', 'firefox'].includes(engine));

function declareFolderTests(browser) {
  test('a log of 200,000 records equals the native listing, in no more memory than the sample', async () => {
    const { page } = browser;
    const baseline = sampleMemory(browser);
    let sampleRun;
    try {
      sampleRun = await runBoth(page, sample(root), 'sample');
    } finally {
      baseline.stop();
    }
    const samplePeak = baseline.stop();
    assertSameRun(sampleRun);

    await largeFolder(page, 'large');
    const mark = await markStates(page);
    const sampler = sampleMemory(browser);
    const started = Date.now();
    try {
      await watchLogProgress(page);
      await startFolderRun(page, 'large');
      await waitForEnd(page, mark);
    } finally {
      sampler.stop();
    }
    const shown = await page.evaluate(() => window.__logProgress);
    const seconds = (Date.now() - started) / 1000;
    const largePeak = sampler.stop();
    await assertLargeLogViewer(page, { find: true });
    const { outcome, report, snapshot } = await collectRun(page, 'large');
    delete snapshot['log.sys'];

    assert.ok(outcome.result, `runFolder did not resolve: ${JSON.stringify(outcome)}`);
    assert.equal(report.stderr, native.stderr, '#stderr');
    assert.equal(report.status, String(native.status), '#status');
    const size = records * logRecord + tail.length;
    assert.ok(shown.some(({ value, max }) => value > 0 && value < max && max === size),
      `#progress-log never showed the log part-way: ${JSON.stringify(shown.slice(0, 5))}`);
    assert.deepEqual(shown[shown.length - 1], { value: size, max: size }, "#progress-log at the end: the size of log.sys");
    assertSameFolder(snapshot, native.snapshot, 'large log');
    const rise = largePeak.peakKiB - samplePeak.peakKiB;
    console.log(`large log: ${seconds.toFixed(1)} s in the page; renderer peak ${(largePeak.peakKiB / 1024).toFixed(0)} MiB ` +
      `(${largePeak.samples} samples) against ${(samplePeak.peakKiB / 1024).toFixed(0)} MiB on the sample`);
    assert.ok(rise <= memorySlackKiB, `the renderers' peak rose by ${(rise / 1024).toFixed(0)} MiB over the sample run's`);
  });

  test('log.sys replaced while it is read gives Cannot read log.sys and whole records in log.txt', async () => {
    const { page } = browser;
    await largeFolder(page, 'replaced');
    const mark = await markStates(page);
    await prepareReplacement(page, 'replaced', 'log.sys', block);
    await startFolderRun(page, 'replaced');
    await duringLog(page, 'replace', mark);
    await waitForEnd(page, mark);
    const { outcome, report, snapshot } = await collectRun(page, 'replaced');

    assert.equal(report.stderr, 'Cannot read log.sys\r\n', '#stderr');
    assert.equal(report.status, '1', '#status');
    assert.ok(outcome.result, `runFolder did not resolve: ${JSON.stringify(outcome)}`);
    assert.deepEqual(outcome.result.listings, { hall: 'complete', grp: 'complete', room: 'complete', log: 'partial' });
    const { 'log.txt': partLog, 'log.sys': replacedLog, ...rest } = snapshot;
    const { 'log.txt': wholeLog, ...nativeRest } = native.snapshot;
    assert.ok(replacedLog.equals(block), 'log.sys holds what replaced it');
    assertSameFolder(rest, nativeRest, 'log.sys replaced');
    assertCutShort(partLog, wholeLog, 'log.txt');
    assert.ok(recordEnds(wholeLog).includes(partLog.length), `log.txt ends within a record, at byte ${partLog.length}`);
  });

  test('a cancel during the log leaves the listings so far, and a second run completes', async () => {
    const { page } = browser;
    await largeFolder(page, 'cancelled');
    let mark = await markStates(page);
    await startFolderRun(page, 'cancelled');
    await duringLog(page, 'cancel', mark);
    const end = await waitForEnd(page, mark, ['done', 'cancelled']);
    assert.equal(end, 'cancelled', 'the state after a cancel');
    const report = await pageReport(page);
    const snapshot = await folderSnapshot(page, 'cancelled');

    const { 'log.txt': partLog, 'log.sys': log, ...rest } = snapshot;
    const { 'log.txt': wholeLog, ...nativeRest } = native.snapshot;
    assert.equal(log.length, records * logRecord + tail.length, 'log.sys is left as it was');
    assertSameFolder(rest, nativeRest, 'cancelled');
    assertCutShort(partLog, wholeLog, 'log.txt');
    assertSummary(report.summary, { complete: ['hall.txt', 'grp.txt', 'room.txt'], cut: ['log.txt'] });

    // The same folder again, now with the cut log.txt in it.
    mark = await markStates(page);
    await startFolderRun(page, 'cancelled');
    await waitForEnd(page, mark);
    const { outcome, report: again, snapshot: second } = await collectRun(page, 'cancelled');
    delete second['log.sys'];
    assert.ok(outcome.result, `runFolder did not resolve: ${JSON.stringify(outcome)}`);
    assert.equal(again.stderr, native.stderr, '#stderr on the second run');
    assert.equal(again.status, String(native.status), '#status on the second run');
    assertSameFolder(second, native.snapshot, 'the run after the cancel');
  });
}

function declareFileRouteTest(browser) {
  test('a log of 200,000 records by the file route equals the native listing, in no more memory than the sample',
    async () => {
      const { page } = browser;
      const baseline = sampleMemory(browser);
      let sampleRun;
      try {
        sampleRun = await runChosen(page, sample(root));
      } finally {
        baseline.stop();
      }
      const samplePeak = baseline.stop();
      assertSameChosenRun(sampleRun, 'sample');

      const dir = layDown(small, 'chosen');
      writeLargeLog(dir);
      const sampler = sampleMemory(browser);
      const started = Date.now();
      let report;
      let seconds;
      let largePeak;
      try {
        await watchLogProgress(page);
        const mark = await markStates(page);
        await page.setInputFiles('#files', names.map((name) => path.join(dir, `${name}.sys`)));
        await waitForEnd(page, mark);
        seconds = (Date.now() - started) / 1000;
        largePeak = sampler.stop();
        report = await pageReport(page);
        // The viewer reads the chosen files: before they go.
        await assertLargeLogViewer(page, { find: false });
      } finally {
        sampler.stop();
        fs.rmSync(dir, { recursive: true });
      }
      const shown = await page.evaluate(() => window.__logProgress);
      assert.equal(report.stderr, native.stderr, '#stderr');
      assert.equal(report.status, String(native.status), '#status');
      const size = records * logRecord + tail.length;
      assert.deepEqual(shown[shown.length - 1], { value: size, max: size }, "#progress-log at the end: the size of log.sys");
      for (const name of names) {
        const saved = await page.downloadBytes(`a#download-${name}`);
        assertSameFolder({ [`${name}.txt`]: saved }, { [`${name}.txt`]: native.snapshot[`${name}.txt`] }, 'large log');
      }
      const rise = largePeak.peakKiB - samplePeak.peakKiB;
      console.log(`large log in ${browser.engine}: ${seconds.toFixed(1)} s in the page; content processes' peak ` +
        `${(largePeak.peakKiB / 1024).toFixed(0)} MiB (${largePeak.samples} samples) against ` +
        `${(samplePeak.peakKiB / 1024).toFixed(0)} MiB on the sample`);
      assert.ok(rise <= memorySlackKiB, `the content processes' peak rose by ${(rise / 1024).toFixed(0)} MiB over the sample run's`);
    });
}

// The viewer on the large log, its data files still there: the first rows,
// and a jump to the last record, equal to the native listing there; with
// `find`, a search for a text in no line shows its progress through the
// records and stops at #find-cancel.
async function assertLargeLogViewer(page, { find }) {
  const wholeLog = native.snapshot['log.txt'];
  const total = records * 110;
  // Record r's lines, read by the tests' table from its bytes in the block.
  const recordLines = (r) => {
    const at = (r % blockRecords) * logRecord;
    const lines = linesOf('log', block.subarray(at, at + logRecord), 0, 1);
    return { lines, bytes: Buffer.from(lines.map((l) => `${l}\r\n`).join(''), 'latin1') };
  };
  const first = recordLines(0);
  const last = recordLines(records - 1);
  assert.ok(wholeLog.subarray(0, first.bytes.length).equals(first.bytes), 'the first record is not the native one');
  assert.ok(wholeLog.subarray(wholeLog.length - last.bytes.length).equals(last.bytes),
    'the last record is not the native one');
  // The lines by their number in the listing, for those two records.
  const lines = { length: total };
  first.lines.forEach((l, i) => {
    lines[i] = l;
  });
  last.lines.forEach((l, i) => {
    lines[total - 110 + i] = l;
  });

  await showListing(page, 'log');
  let shown = await viewerShows(page);
  assert.equal(shown.total, total, "the log's lines in the viewer");
  assertRowsAre(shown, lines, 'log', 'the large log at first');
  await jumpTo(page, 'log', records - 1, 60000);
  shown = await viewerShows(page);
  assert.equal(shown.top, total - 110, 'the top line after a jump to the last record');
  assertRowsAre(shown, lines, 'log', 'the large log after a jump to its last record');

  if (find) {
    const absent = '\x7f~not in any line~\x7f';
    assert.ok(wholeLog.indexOf(Buffer.from(absent, 'latin1')) < 0, 'the text to find is in the log');
    await page.evaluate((text) => {
      const bar = document.getElementById('find-progress');
      window.__findProgress = [];
      new MutationObserver(() => window.__findProgress.push({ value: bar.value, max: bar.max, shown: !bar.hidden }))
        .observe(bar, { attributes: true, attributeFilter: ['value', 'max', 'hidden'] });
      document.getElementById('find-text').value = text;
    }, absent);
    await watchChanges(page, '#find-status');
    await page.click('#find');
    await page.waitForFunction(() => window.__findProgress.some(({ value, max, shown }) => shown && value > 0 && value < max),
      null, { timeout: 60000, polling: 20 });
    await page.click('#find-cancel');
    const status = await page.waitForFunction(() => {
      const s = document.getElementById('find-status');
      return s.dataset.state !== 'searching' && { state: s.dataset.state, text: s.textContent.trim() };
    }, null, { timeout: 30000, polling: 20 });
    assert.equal(status.state, 'cancelled', `#find-status after #find-cancel: ${JSON.stringify(status)}`);
    assert.match(status.text, /^Cancelled/, '#find-status after #find-cancel');
    assert.equal((await viewerShows(page)).cursor, total - 110, 'the cursor after a cancelled find');
  }
}

// The summary names each listing in a sentence that says how it was left.
function assertSummary(summary, { complete, cut }) {
  const sentences = summary.split(/[.;!\n](?=\s|$)/);
  const about = (name) => sentences.filter((s) => s.includes(name)).join(' | ');
  for (const name of complete) {
    assert.match(about(name), /(?<!in)complete/i, `#summary on ${name}: ${JSON.stringify(summary)}`);
  }
  for (const name of cut) {
    assert.match(about(name), /cut short|partial|incomplete/i, `#summary on ${name}: ${JSON.stringify(summary)}`);
  }
}
