'use strict';
// Runs that fail, in every browser by every route it has. By the folder
// route, each in a folder that holds listings from an earlier run, so that
// what is left untouched shows: the message on #stderr, #status and every
// entry of the folder as the native program leaves its directory; then a
// storage quota that the log listing outgrows, and one that the copy into the
// folder outgrows. By the file route, the cases
// of the same table that chosen files can make: the message, the status and
// a download of each listing the native program made, and of no other.
const { test } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const { eachBrowser, layDown, runNative, diskSnapshot, markStates, waitForEnd } = require('./harness');
const { runBoth, collectRun, assertSameRun, assertListingStates } = require('./runs');
const { makeFolder, startFolderRun, writeRepeated } = require('./folders');
const { runChosen, assertSameChosenRun } = require('./chosen');
const { dataSet, logBlock } = require('./data_sets');
const { assertSameFolder, assertCutShort } = require('./compare');

const old = Buffer.from('OLD\r\n');
const earlier = { 'hall.txt': old, 'grp.txt': old, 'room.txt': old, 'log.txt': old };

const C = 'complete';
const P = 'partial';
const U = 'untouched';
const states = (hall, grp, room, log) => ({ hall, grp, room, log });

// Each case changes the good data set: a file taken away, cut short or made
// a directory, or a listing's name taken by a directory.
const failures = [
  { label: 'no hall.sys', change: { 'hall.sys': null }, message: 'No hall.sys', listings: states(U, U, U, U) },
  { label: 'hall.sys a directory', change: { 'hall.sys': 'dir' }, message: 'No hall.sys', listings: states(U, U, U, U) },
  { label: 'hall.sys one byte short', change: { 'hall.sys': 607 }, message: 'hall.sys bad', listings: states(U, U, U, U) },
  { label: 'hall.txt a directory', change: { 'hall.txt': 'dir' }, message: 'Cannot create hall.txt', listings: states(U, U, U, U) },
  { label: 'no grp.sys', change: { 'grp.sys': null }, message: 'No grp.sys', listings: states(C, U, U, U) },
  { label: 'grp.sys empty', change: { 'grp.sys': 0 }, message: 'grp.sys bad', listings: states(C, U, U, U) },
  { label: 'grp.txt a directory', change: { 'grp.txt': 'dir' }, message: 'Cannot create grp.txt', listings: states(C, U, U, U) },
  { label: 'no room.sys', change: { 'room.sys': null }, message: 'No room.sys', listings: states(C, C, U, U) },
  { label: 'room.txt a directory', change: { 'room.txt': 'dir' }, message: 'Cannot create room.txt', listings: states(C, C, U, U) },
  { label: 'room.sys of ten records and a half', change: { 'room.sys': 6300 }, message: 'Cannot reade room.sys',
    listings: states(C, C, P, U) },
  { label: 'room.sys empty', change: { 'room.sys': 0 }, message: 'Cannot reade room.sys', listings: states(C, C, P, U) },
  { label: 'no log.sys', change: { 'log.sys': null }, message: 'No log.sys', listings: states(C, C, C, U) },
  { label: 'log.sys a directory', change: { 'log.sys': 'dir' }, message: 'No log.sys', listings: states(C, C, C, U) },
  { label: 'log.txt a directory', change: { 'log.txt': 'dir' }, message: 'Cannot create log.txt', listings: states(C, C, C, U) },
  { label: 'no data file and no earlier listing', change: Object.fromEntries(
    ['hall.sys', 'grp.sys', 'room.sys', 'log.sys', 'hall.txt', 'grp.txt', 'room.txt', 'log.txt'].map((n) => [n, null])),
  message: 'No hall.sys', listings: states(U, U, U, U) },
];

function changed(files, change) {
  const result = { ...files };
  for (const [name, how] of Object.entries(change)) {
    if (how === null) {
      delete result[name];
    } else if (how === 'dir') {
      result[name] = 'dir';
    } else {
      result[name] = result[name].subarray(0, how);
    }
  }
  return result;
}

// A file that is chosen is a file, and chosen files have no listing beside
// them: the cases with a directory, or that change a listing, have no
// file-route form.
const chosenFailures = failures.filter(({ change }) =>
  Object.entries(change).every(([name, how]) => name.endsWith('.sys') && how !== 'dir'));

function dataFiles(files) {
  return Object.fromEntries(Object.entries(files).filter(([name]) => name.endsWith('.sys')));
}

// Runs the folder route in `folder` with the site's storage quota set to
// `quota` bytes (Chromium's own protocol), and gives the quota back after,
// whatever the run did.
async function runFolderUnderQuota(browser, folder, quota) {
  const { page } = browser;
  const { origin } = browser.server;
  const cdp = await page.playwright.context.newCDPSession(page.playwright.page);
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: quota });
  try {
    const mark = await markStates(page);
    await startFolderRun(page, folder);
    await waitForEnd(page, mark);
    return await collectRun(page, folder);
  } finally {
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
  }
}

eachBrowser((browser) => {
  if (browser.routes.includes('folder')) {
    declareFolderTests(browser);
  }
  if (browser.routes.includes('files')) {
    test('every failure of chosen files gives the native message and status, and no other listing', async () => {
      const good = dataFiles(dataSet(7).files);
      for (const c of chosenFailures) {
        const run = await runChosen(browser.page, changed(good, c.change));
        assert.equal(run.native.stderr, `${c.message}\r\n`, `${c.label}: the native program's message`);
        assert.equal(run.native.status, 1, `${c.label}: the native program's status`);
        assertSameChosenRun(run, c.label);
        assert.deepEqual(run.offered, Object.keys(c.listings).filter((base) => c.listings[base] !== U),
          `${c.label}: the listings offered`);
      }
    });
  }
});

function declareFolderTests(browser) {
  test('every failure gives the native message, status and folder, earlier listings untouched', async () => {
    const good = { ...dataSet(7).files, ...earlier };
    for (const c of failures) {
      const run = await runBoth(browser.page, changed(good, c.change), c.label);
      assert.equal(run.native.stderr, `${c.message}\r\n`, `${c.label}: the native program's message`);
      assert.equal(run.native.status, 1, `${c.label}: the native program's status`);
      assertSameRun(run);
      assertListingStates(run, c.listings);
    }
  });

  test('a storage quota too small for the log listing gives Cannot write log.txt and status 255', async () => {
    const { page } = browser;
    const { files } = dataSet(12);
    const records = 24000;
    const block = logBlock(12, 40);
    const log = Buffer.concat(Array(records / 40).fill(block));

    const dir = layDown({ ...files, 'log.sys': log, ...earlier });
    fs.symlinkSync('/dev/full', `${dir}/log.txt.full`);
    fs.rmSync(`${dir}/log.txt`);
    fs.renameSync(`${dir}/log.txt.full`, `${dir}/log.txt`);
    const native = runNative(dir);
    fs.rmSync(`${dir}/log.txt`);
    fs.writeFileSync(`${dir}/log.txt`, old);
    const fullRun = runNative(dir);
    const nativeSnapshot = diskSnapshot(dir);
    fs.rmSync(dir, { recursive: true });
    assert.equal(native.stderr, 'Cannot write log.txt\r\n', 'the native program on a full disk');
    assert.equal(native.status, 255, 'the native program on a full disk');
    assert.equal(fullRun.status, 0);

    await makeFolder(page, 'quota', { ...files, ...earlier });
    await writeRepeated(page, 'quota', 'log.sys', block, records / 40);
    const { usage } = await page.evaluate(() => navigator.storage.estimate());
    // Room for the three small listings and part of the log's, which needs
    // about 16 MiB. Chromium refuses even hall.txt when the quota lies 512 KiB
    // above the usage: it grants a file's room in large steps.
    const quota = usage + (4 << 20);
    assert.ok(nativeSnapshot['log.txt'].length > 4 * (quota - usage), 'the log listing outgrows the quota');
    const { outcome, report, snapshot } = await runFolderUnderQuota(browser, 'quota', quota);
    assert.equal(report.stderr, native.stderr, '#stderr');
    assert.equal(report.status, String(native.status), '#status');
    assert.ok(outcome.result, `runFolder did not resolve: ${JSON.stringify(outcome)}`);
    assert.equal(outcome.result.listings.log, 'partial', "runFolder's log listing");
    // The page says why, in plain words, and names only the listing that failed.
    assert.match(report.summary, /log\.txt did not fit in the storage this browser allows the page/, '#summary');
    assert.doesNotMatch(report.summary, /(hall|grp|room)\.txt did not fit/, '#summary');
    const { 'log.txt': partLog, ...rest } = snapshot;
    const { 'log.txt': wholeLog, ...nativeRest } = nativeSnapshot;
    assertSameFolder(rest, nativeRest, 'quota');
    assertCutShort(partLog, wholeLog, 'log.txt');
  });

  // The folder route's own failure: the run writes its listings whole into the
  // staging, but the folder cannot take log.txt whole when they are copied
  // there. The page reports it as the program reports a listing it could not
  // write, and log.txt is left cut short (empty), never the earlier run's.
  test('a folder that cannot take log.txt whole gives Cannot write log.txt, status 255 and a cut log.txt', async () => {
    const { page } = browser;
    const { files } = dataSet(12);
    const records = 24000;
    const block = logBlock(12, 40);
    const dir = layDown({ ...files, 'log.sys': Buffer.concat(Array(records / 40).fill(block)), ...earlier });
    const native = runNative(dir);
    const nativeSnapshot = diskSnapshot(dir);
    fs.rmSync(dir, { recursive: true });
    assert.equal(native.status, 0, 'the native program');

    await makeFolder(page, 'copy', { ...files, ...earlier });
    await writeRepeated(page, 'copy', 'log.sys', block, records / 40);
    const { usage } = await page.evaluate(() => navigator.storage.estimate());
    // Room for the four listings staged and the three small ones copied, and
    // for half of log.txt again.
    const listings = ['hall.txt', 'grp.txt', 'room.txt', 'log.txt'].map((name) => nativeSnapshot[name].length);
    const logSize = listings[3];
    const quota = usage + listings.reduce((a, b) => a + b, 0) + (listings[0] + listings[1] + listings[2]) + logSize / 2;
    const { outcome, report, snapshot } = await runFolderUnderQuota(browser, 'copy', quota);
    assert.equal(report.stderr, 'Cannot write log.txt\r\n', '#stderr');
    assert.equal(report.status, '255', '#status');
    assert.ok(outcome.result, `runFolder did not resolve: ${JSON.stringify(outcome)}`);
    assert.equal(outcome.result.status, 255, "runFolder's status");
    assert.deepEqual(outcome.result.listings, states(C, C, C, P), "runFolder's listings");
    // Why, in the browser's words: the storage's refusal shows at a write or
    // only when the copy is closed, by another name.
    assert.match(report.summary, /log\.txt is cut short.* log\.txt (did not fit|could not be written)/, '#summary');
    assert.doesNotMatch(report.summary, /(hall|grp|room)\.txt (did not fit|could not be written)/, '#summary');
    const state = await page.evaluate(() => document.getElementById('state-log').textContent);
    assert.match(state, /cut short: the folder could not take it whole/, '#state-log');
    const { 'log.txt': partLog, ...rest } = snapshot;
    const { 'log.txt': wholeLog, ...nativeRest } = nativeSnapshot;
    delete rest['log.sys'];
    delete nativeRest['log.sys'];
    assertSameFolder(rest, nativeRest, 'the folder');
    assertCutShort(partLog, wholeLog, 'log.txt');
  });
}
