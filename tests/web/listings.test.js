'use strict';
// Complete runs of the page, byte for byte against the native program: the
// sample by both routes, random data sets by the folder route, and the file
// route's downloads after runs that end early.
const { test } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, names, browserForFile, markStates, waitForEnd, pageReport, scratchDir, layDown, runNative, diskSnapshot } =
  require('./harness');
const { runBoth, assertSameRun, assertListingStates } = require('./runs');
const { dataSet, sample } = require('./data_sets');
const { assertSameFolder } = require('./compare');

const allComplete = { hall: 'complete', grp: 'complete', room: 'complete', log: 'complete' };
const browser = browserForFile();

test('the sample by the folder route gives the expected listings, progress and previews', async () => {
  const run = await runBoth(browser.page, sample(root), 'sample');
  assertSameRun(run);
  assertListingStates(run, allComplete);
  for (const name of names) {
    const expected = fs.readFileSync(path.join(root, 'examples', 'expected', `${name}.txt`));
    assert.ok(run.web.snapshot[`${name}.txt`].equals(expected), `${name}.txt differs from examples/expected`);
  }

  const shown = await browser.page.evaluate(() => ({
    progress: ['room', 'log'].map((n) => {
      const bar = document.getElementById(`progress-${n}`);
      return { value: bar.value, max: bar.max };
    }),
    previews: ['hall', 'grp', 'room', 'log'].map((n) => document.getElementById(`preview-${n}`).textContent),
  }));
  const files = sample(root);
  assert.deepEqual(shown.progress, [
    { value: files['room.sys'].length, max: files['room.sys'].length },
    { value: files['log.sys'].length, max: files['log.sys'].length },
  ], 'progress bars after a complete run');
  names.forEach((name, i) => {
    assertPreview(shown.previews[i], run.native.snapshot[`${name}.txt`], name);
  });
});

// A preview is the listing's first lines, and no more than about 40 lines or
// 4 KiB of it. Lines with bytes past ASCII are not compared: how they show
// is the page's choice.
function assertPreview(preview, listing, name) {
  const lines = preview.split(/\r?\n/);
  if (lines[lines.length - 1] === '') {
    lines.pop();
  }
  const listed = listing.toString('latin1').split('\r\n');
  assert.ok(lines.length > 0, `#preview-${name} is empty`);
  assert.ok(lines.length <= 48 && preview.length <= 6144,
    `#preview-${name}: ${lines.length} lines, ${preview.length} characters: more than the first lines`);
  lines.forEach((line, i) => {
    if (/^[\x00-\x7f]*$/.test(listed[i]) && i < lines.length - 1) {
      assert.equal(line, listed[i], `#preview-${name}, line ${i + 1}`);
    }
  });
}

test('random data sets by the folder route equal the native listings', async () => {
  for (let seed = 1; seed <= 24; ++seed) {
    const { label, files } = dataSet(seed);
    const run = await runBoth(browser.page, files, label);
    assertSameRun(run);
    assertListingStates(run, allComplete);
  }
});

// The file route: the chosen files, the run, then one download link for each
// listing the run created, and none for the others (nor one left from the run
// before).
const fileRouteCases = [
  { label: 'the sample', drop: [], status: 0, stderr: '', offered: names },
  { label: 'no log.sys chosen', drop: ['log.sys'], status: 1, stderr: 'No log.sys\r\n', offered: ['hall', 'grp', 'room'] },
  { label: 'a room.sys of ten records', cut: { 'room.sys': 6000 }, status: 1, stderr: 'Cannot reade room.sys\r\n',
    offered: ['hall', 'grp', 'room'] },
  { label: 'a short hall.sys', cut: { 'hall.sys': 607 }, status: 1, stderr: 'hall.sys bad\r\n', offered: [] },
  { label: 'the sample again', drop: [], status: 0, stderr: '', offered: names },
];

// Chromium drops, without a word, a frame's download when ten others came
// from that frame within the second before it: a guard against pages that
// fire downloads in bulk. The test clicks the links far faster than a hand
// can, so before each click it waits until the download ten before is more
// than a second old. `arrived` holds when each download of the page reached
// the test, which is after the browser counted it: a wait measured from there
// is long enough whatever the browser's own clock said.
const downloadsPerSecond = 10;
const downloadWindowMs = 1050;

function downloadClicker(page) {
  const arrived = [];
  return async function clickForDownload(link) {
    if (arrived.length >= downloadsPerSecond) {
      const tenBefore = arrived[arrived.length - downloadsPerSecond];
      const wait = tenBefore + downloadWindowMs - performance.now();
      if (wait > 0) {
        await new Promise((resolve) => setTimeout(resolve, wait));
      }
    }
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    arrived.push(performance.now());
    return download;
  };
}

test('the file route offers each listing it created as a download, equal to the native one', async () => {
  const { page } = browser;
  const clickForDownload = downloadClicker(page);
  for (const c of fileRouteCases) {
    const files = sample(root);
    for (const name of c.drop || []) {
      delete files[name];
    }
    for (const [name, size] of Object.entries(c.cut || {})) {
      files[name] = files[name].subarray(0, size);
    }
    const chosen = layDown(files, 'chosen');
    const nativeDir = layDown(files);
    const native = runNative(nativeDir);
    const nativeFiles = diskSnapshot(nativeDir);
    assert.equal(native.status, c.status, `${c.label}: native status`);
    assert.equal(native.stderr, c.stderr, `${c.label}: native standard error`);

    const mark = await markStates(page);
    await page.setInputFiles('#files', Object.keys(files).map((name) => path.join(chosen, name)));
    await waitForEnd(page, mark);
    const report = await pageReport(page);
    assert.equal(report.stderr, native.stderr, `${c.label}: #stderr`);
    assert.equal(report.status, String(native.status), `${c.label}: #status`);

    const offered = [];
    for (const name of names) {
      const link = await page.$(`a#download-${name}`);
      if (link === null || !(await link.isVisible())) {
        continue;
      }
      offered.push(name);
      assert.equal(await link.getAttribute('download'), `${name}.txt`, `${c.label}: a#download-${name}'s file name`);
      const download = await clickForDownload(link);
      const saved = path.join(scratchDir('download'), `${name}.txt`);
      await download.saveAs(saved);
      const bytes = fs.readFileSync(saved);
      fs.rmSync(path.dirname(saved), { recursive: true });
      assertSameFolder({ [`${name}.txt`]: bytes }, { [`${name}.txt`]: nativeFiles[`${name}.txt`] }, c.label);
    }
    assert.deepEqual(offered, c.offered, `${c.label}: the listings offered for download`);
    fs.rmSync(chosen, { recursive: true });
    fs.rmSync(nativeDir, { recursive: true });
  }
});
