'use strict';
// Complete runs of the page, byte for byte against the native program, in
// every browser by every route it has: the sample, random data sets, and the
// file route's downloads, alone and zipped, after runs that end early; after
// the sample, the listing viewer's first rows.
const { test } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, names, eachBrowser, markStates, waitForEnd, layDown, runNative, diskSnapshot } = require('./harness');
const { runBoth, collectRun, assertSameRun, assertListingStates } = require('./runs');
const { makeFolder, startFolderRun } = require('./folders');
const { assertSameFolder } = require('./compare');
const { fileRouteCases, changedSample, runChosen, assertSameChosenRun } = require('./chosen');
const { dataSet, sample } = require('./data_sets');
const { listingLines, assertFirstRows } = require('./viewer');

const allComplete = { hall: 'complete', grp: 'complete', room: 'complete', log: 'complete' };
// Two data sets of each shape by the file route, whose listings are saved in
// one zip; all of them twice by the folder route.
const fileRouteSeeds = 12;
const folderRouteSeeds = 24;

// The page after a complete run of the sample, while its data files are
// there to be read: full progress bars, and the viewer's first rows of each
// listing equal to its first lines.
async function assertShownAfterSample(page) {
  const progress = await page.evaluate(() => ['room', 'log'].map((n) => {
    const bar = document.getElementById(`progress-${n}`);
    return { value: bar.value, max: bar.max };
  }));
  const files = sample(root);
  assert.deepEqual(progress, [
    { value: files['room.sys'].length, max: files['room.sys'].length },
    { value: files['log.sys'].length, max: files['log.sys'].length },
  ], 'progress bars after a complete run');
  const lines = {};
  for (const name of names) {
    const expected = fs.readFileSync(path.join(root, 'examples', 'expected', `${name}.txt`));
    lines[name] = listingLines(name, files[`${name}.sys`], expected, `the sample's ${name}.txt`);
  }
  await assertFirstRows(page, lines, 'the sample');
}

eachBrowser((browser) => {
  if (browser.routes.includes('folder')) {
    test('the sample by the folder route gives the expected listings, progress and first rows', async () => {
      const run = await runBoth(browser.page, sample(root), 'sample', assertShownAfterSample);
      assertSameRun(run);
      assertListingStates(run, allComplete);
      for (const name of names) {
        const expected = fs.readFileSync(path.join(root, 'examples', 'expected', `${name}.txt`));
        assert.ok(run.web.snapshot[`${name}.txt`].equals(expected), `${name}.txt differs from examples/expected`);
      }
    });

    test('random data sets by the folder route equal the native listings', async () => {
      for (let seed = 1; seed <= folderRouteSeeds; ++seed) {
        const { label, files } = dataSet(seed);
        const run = await runBoth(browser.page, files, label);
        assertSameRun(run);
        assertListingStates(run, allComplete);
      }
    });

    // A folder whose data files are named in upper case, as the data's own
    // system names them: the page matches the names without regard to case
    // (the command-line program keeps its exact names) and writes the listings
    // beside them under their usual names.
    test('a folder of HALL.SYS, GRP.SYS, ROOM.SYS and LOG.SYS gives the listings of the lower-case names', async () => {
      const { page } = browser;
      const files = sample(root);
      const upper = Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name.toUpperCase(), bytes]));
      await makeFolder(page, 'upper', upper);
      const mark = await markStates(page);
      await startFolderRun(page, 'upper');
      await waitForEnd(page, mark);
      const { outcome, report, snapshot } = await collectRun(page, 'upper');
      assert.equal(report.stderr, '', '#stderr');
      assert.equal(report.status, '0', '#status');
      assert.deepEqual(outcome.result.listings, allComplete);
      const expected = { ...upper };
      for (const name of names) {
        expected[`${name}.txt`] = fs.readFileSync(path.join(root, 'examples', 'expected', `${name}.txt`));
      }
      assertSameFolder(snapshot, expected, 'upper-case names');
    });

    // The folder route where the browser refuses the page its private storage
    // (Chromium, for a page opened from disk): the listings are staged as Blobs,
    // then copied into the folder. The refusal is made here for the page's one
    // call at the start of the run; the folder itself is an origin-private one.
    test('the folder route with its listings staged as Blobs equals the native program', async () => {
      const { page } = browser;
      const old = Buffer.from('OLD\r\n');
      const cases = [
        { label: 'the sample over earlier listings', files: { ...sample(root), 'log.txt': old, 'room.txt': old } },
        { label: 'a room.sys of ten records and a half', files: { ...dataSet(4).files, 'log.txt': old },
          cut: { 'room.sys': 6300 }, status: 1 },
      ];
      for (const c of cases) {
        const files = { ...c.files };
        for (const [name, size] of Object.entries(c.cut || {})) {
          files[name] = files[name].subarray(0, size);
        }
        const dir = layDown(files);
        const native = runNative(dir);
        native.snapshot = diskSnapshot(dir);
        fs.rmSync(dir, { recursive: true });
        assert.equal(native.status, c.status || 0, `${c.label}: native status`);

        await makeFolder(page, 'blobs', files);
        const mark = await markStates(page);
        await page.evaluate(async () => {
          const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('blobs');
          const real = StorageManager.prototype.getDirectory;
          StorageManager.prototype.getDirectory = function refuse() {
            StorageManager.prototype.getDirectory = real;
            return Promise.reject(new DOMException('refused, as to a page from disk', 'SecurityError'));
          };
          window.__run = window.sys2txt.runFolder(folder).then((result) => ({ result }), (error) => ({ error: String(error) }));
        });
        await waitForEnd(page, mark);
        const run = { label: c.label, native, web: await collectRun(page, 'blobs') };
        assertSameRun(run);
        const staged = await page.evaluate(async () => {
          const names = [];
          for await (const name of (await navigator.storage.getDirectory()).keys()) {
            names.push(name);
          }
          return names;
        });
        assert.deepEqual(staged, [], `${c.label}: the private storage after the run`);
      }
    });
  }

  if (browser.routes.includes('files')) {
    // The chosen files, the run, then one download link for each listing the
    // run created, and none for the others (nor one left from the run before),
    // and "Save all", a zip of those listings.
    test('the file route offers each listing it created, alone and in one zip, equal to the native one', async () => {
      for (const c of fileRouteCases) {
        const run = await runChosen(browser.page, changedSample(sample(root), c),
          { whileChosen: c.label === 'the sample' ? assertShownAfterSample : null });
        assert.equal(run.native.status, c.status, `${c.label}: native status`);
        assert.equal(run.native.stderr, c.stderr, `${c.label}: native standard error`);
        assert.deepEqual(run.offered, c.offered, `${c.label}: the listings offered for download`);
        assertSameChosenRun(run, c.label);
      }
    });

    test('random data sets by the file route equal the native listings', async () => {
      for (let seed = 1; seed <= fileRouteSeeds; ++seed) {
        const { label, files } = dataSet(seed);
        const run = await runChosen(browser.page, files, { links: false });
        assert.deepEqual(run.offered, names, `${label}: the listings offered`);
        assertSameChosenRun(run, label);
      }
    });
  }
});
