'use strict';
// One case run twice: by the page's folder route on an origin-private folder,
// and by the native program in a directory holding the same files; then the
// two compared: standard error byte for byte, the exit status, and every
// entry of the folder.
const assert = require('assert/strict');
const fs = require('fs');
const { layDown, runNative, diskSnapshot, markStates, waitForEnd, pageReport } = require('./harness');
const { makeFolder, folderSnapshot, removeFolder, startFolderRun, runOutcome } = require('./folders');
const { assertSameFolder } = require('./compare');

let folders = 0;

// `files`: {name: Buffer | 'dir'}, data files and what an earlier run left.
// `whileThere(page)`, when given, runs once the run has ended, before the
// folder goes: what the page shows from the data files then.
async function runBoth(page, files, label, whileThere = null) {
  const dir = layDown(files);
  const native = runNative(dir);
  native.snapshot = diskSnapshot(dir);
  fs.rmSync(dir, { recursive: true, force: true });

  folders += 1;
  const folder = `case-${folders}`;
  await makeFolder(page, folder, files);
  const mark = await markStates(page);
  await startFolderRun(page, folder);
  await waitForEnd(page, mark);
  if (whileThere) {
    await whileThere(page);
  }
  return { label, native, web: await collectRun(page, folder) };
}

// What a folder run that has ended left: runFolder's outcome, the page's
// report and the folder's entries. The folder is removed.
async function collectRun(page, folder) {
  const outcome = await runOutcome(page);
  const report = await pageReport(page);
  const snapshot = await folderSnapshot(page, folder);
  await removeFolder(page, folder);
  return { outcome, report, snapshot };
}

// The page did what the native program did, and says so on the page and in
// runFolder's result.
function assertSameRun({ label, native, web }) {
  assert.equal(native.stdout, '', `${label}: the native program wrote to standard output`);
  assert.ok(web.outcome && web.outcome.result, `${label}: runFolder did not resolve: ${JSON.stringify(web.outcome)}`);
  const { result } = web.outcome;
  assert.equal(web.report.state, 'done', `${label}: state`);
  assert.equal(web.report.stderr, native.stderr, `${label}: #stderr`);
  assert.equal(web.report.status, String(native.status), `${label}: #status`);
  assert.equal(result.stderr, native.stderr, `${label}: runFolder's stderr`);
  assert.equal(String(result.status), String(native.status), `${label}: runFolder's status`);
  assertSameFolder(web.snapshot, native.snapshot, label);
}

// The state runFolder reports for each listing.
function assertListingStates({ label, web }, expected) {
  assert.deepEqual(web.outcome.result.listings, expected, `${label}: runFolder's listings`);
}

module.exports = { runBoth, collectRun, assertSameRun, assertListingStates };
