'use strict';
// Complete runs of the page, byte for byte against the native program, in
// every browser by every route it has: the sample, random data sets, and the
// file route's downloads after runs that end early.
const { test } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, names, eachBrowser } = require('./harness');
const { runBoth, assertSameRun, assertListingStates } = require('./runs');
const { fileRouteCases, changedSample, runChosen, assertSameChosenRun } = require('./chosen');
const { dataSet, sample } = require('./data_sets');

const allComplete = { hall: 'complete', grp: 'complete', room: 'complete', log: 'complete' };
// Two data sets of each shape by the file route, whose every listing is a
// download; all of them twice by the folder route.
const fileRouteSeeds = 12;
const folderRouteSeeds = 24;

// The page after a complete run of the sample: full progress bars, and each
// listing's first lines as its preview.
async function assertShownAfterSample(page, listings) {
  const shown = await page.evaluate(() => ({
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
    assertPreview(shown.previews[i], listings[`${name}.txt`], name);
  });
}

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

eachBrowser((browser) => {
  if (browser.routes.includes('folder')) {
    test('the sample by the folder route gives the expected listings, progress and previews', async () => {
      const run = await runBoth(browser.page, sample(root), 'sample');
      assertSameRun(run);
      assertListingStates(run, allComplete);
      for (const name of names) {
        const expected = fs.readFileSync(path.join(root, 'examples', 'expected', `${name}.txt`));
        assert.ok(run.web.snapshot[`${name}.txt`].equals(expected), `${name}.txt differs from examples/expected`);
      }
      await assertShownAfterSample(browser.page, run.native.snapshot);
    });

    test('random data sets by the folder route equal the native listings', async () => {
      for (let seed = 1; seed <= folderRouteSeeds; ++seed) {
        const { label, files } = dataSet(seed);
        const run = await runBoth(browser.page, files, label);
        assertSameRun(run);
        assertListingStates(run, allComplete);
      }
    });
  }

  if (browser.routes.includes('files')) {
    // The chosen files, the run, then one download link for each listing the
    // run created, and none for the others (nor one left from the run before).
    test('the file route offers each listing it created as a download, equal to the native one', async () => {
      for (const c of fileRouteCases) {
        const run = await runChosen(browser.page, changedSample(sample(root), c));
        assert.equal(run.native.status, c.status, `${c.label}: native status`);
        assert.equal(run.native.stderr, c.stderr, `${c.label}: native standard error`);
        assert.deepEqual(run.offered, c.offered, `${c.label}: the listings offered for download`);
        assertSameChosenRun(run, c.label);
        if (c.label === 'the sample') {
          await assertShownAfterSample(browser.page, run.native.snapshot);
        }
      }
    });

    test('random data sets by the file route equal the native listings', async () => {
      for (let seed = 1; seed <= fileRouteSeeds; ++seed) {
        const { label, files } = dataSet(seed);
        const run = await runChosen(browser.page, files);
        assert.deepEqual(run.offered, names, `${label}: the listings offered`);
        assertSameChosenRun(run, label);
      }
    });
  }
});
