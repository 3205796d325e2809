'use strict';
// The file route: data files chosen in #files, the run, then each listing the
// page offers, saved as a person saves it by its link, against what the
// native program left in a directory holding the same files.
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { names, layDown, runNative, diskSnapshot, markStates, waitForEnd, pageReport } = require('./harness');
const { assertSameFolder } = require('./compare');

// The sample's four data files, some left out or cut short.
const fileRouteCases = [
  { label: 'the sample', drop: [], status: 0, stderr: '', offered: names },
  { label: 'no log.sys chosen', drop: ['log.sys'], status: 1, stderr: 'No log.sys\r\n', offered: ['hall', 'grp', 'room'] },
  { label: 'a room.sys of ten records', cut: { 'room.sys': 6000 }, status: 1, stderr: 'Cannot reade room.sys\r\n',
    offered: ['hall', 'grp', 'room'] },
  { label: 'a short hall.sys', cut: { 'hall.sys': 607 }, status: 1, stderr: 'hall.sys bad\r\n', offered: [] },
  { label: 'the sample again', drop: [], status: 0, stderr: '', offered: names },
];

function changedSample(files, c) {
  const result = { ...files };
  for (const name of c.drop || []) {
    delete result[name];
  }
  for (const [name, size] of Object.entries(c.cut || {})) {
    result[name] = result[name].subarray(0, size);
  }
  return result;
}

// The download links the page shows, by listing: {base: file name}.
async function offeredLinks(page) {
  return page.evaluate((bases) => {
    const shown = {};
    for (const base of bases) {
      const link = document.querySelector(`a#download-${base}`);
      if (link && link.getClientRects().length > 0 && getComputedStyle(link).visibility !== 'hidden') {
        shown[base] = link.getAttribute('download');
      }
    }
    return shown;
  }, names);
}

// Chooses `files` ({name: Buffer}) in the page and runs the native program on
// the same files; then saves each listing the page offers.
async function runChosen(page, files) {
  const nativeDir = layDown(files);
  const native = runNative(nativeDir);
  native.snapshot = diskSnapshot(nativeDir);
  fs.rmSync(nativeDir, { recursive: true });

  const chosen = layDown(files, 'chosen');
  const mark = await markStates(page);
  await page.setInputFiles('#files', Object.keys(files).map((name) => path.join(chosen, name)));
  await waitForEnd(page, mark);
  fs.rmSync(chosen, { recursive: true });
  const report = await pageReport(page);

  const links = await offeredLinks(page);
  const offered = names.filter((base) => base in links);
  const saved = {};
  for (const base of offered) {
    assert.equal(links[base], `${base}.txt`, `a#download-${base}'s file name`);
    saved[`${base}.txt`] = await page.downloadBytes(`a#download-${base}`);
  }
  return { native, report, offered, saved };
}

// The page's run said and offered what the native program did and left: the
// listings it created, each by its own link.
function assertSameChosenRun(run, label) {
  const { native, report } = run;
  assert.equal(native.stdout, '', `${label}: the native program wrote to standard output`);
  assert.equal(report.state, 'done', `${label}: state`);
  assert.equal(report.stderr, native.stderr, `${label}: #stderr`);
  assert.equal(report.status, String(native.status), `${label}: #status`);
  const listings = Object.fromEntries(Object.entries(native.snapshot).filter(([name]) => name.endsWith('.txt')));
  assert.deepEqual(run.offered, names.filter((base) => `${base}.txt` in listings), `${label}: the listings offered`);
  assertSameFolder(run.saved, listings, `${label}: the listings saved by their links`);
}

module.exports = { fileRouteCases, changedSample, offeredLinks, runChosen, assertSameChosenRun };
