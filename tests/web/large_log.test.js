'use strict';
// A log of 200,000 records (95 MB). In Chromium, by the folder route: listed
// byte for byte with the renderer's memory no higher than on the sample;
// log.sys replaced while it is read; and a cancel during the log, then a
// second run without reloading. In Firefox, by the file route: listed byte
// for byte, each listing downloaded, with the memory of its content processes
// no higher than on the sample.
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
    const preview = await page.evaluate(() => document.getElementById('preview-log').textContent);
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
    assert.ok(preview.length > 0 && preview.length <= 6144, `#preview-log holds ${preview.length} characters`);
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
      try {
        await watchLogProgress(page);
        const mark = await markStates(page);
        await page.setInputFiles('#files', names.map((name) => path.join(dir, `${name}.sys`)));
        await waitForEnd(page, mark);
        report = await pageReport(page);
      } finally {
        sampler.stop();
        fs.rmSync(dir, { recursive: true });
      }
      const seconds = (Date.now() - started) / 1000;
      const largePeak = sampler.stop();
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
