'use strict';
// The file route: data files chosen in #files, the run, then what the page
// offers, saved as a person saves it (each listing's link, and the one zip of
// "Save all", unpacked with unzip), against what the native program left in
// a directory holding the same files.
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { names, scratchDir, layDown, runNative, diskSnapshot, markStates, waitForEnd, pageReport } = require('./harness');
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

// Saves what the link `selector` offers, as `name` in a fresh directory.
async function saveLink(page, selector, name) {
  const saved = path.join(scratchDir('download'), name);
  fs.renameSync(await page.download(selector), saved);
  return saved;
}

// The download links the page shows, by listing: {base: file name}; and
// whether it shows "Save all".
async function offeredLinks(page) {
  return page.evaluate((bases) => {
    const shown = (element) => element !== null && element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== 'hidden';
    const links = {};
    for (const base of bases) {
      const link = document.querySelector(`a#download-${base}`);
      if (shown(link)) {
        links[base] = link.getAttribute('download');
      }
    }
    return { links, saveAll: shown(document.querySelector('a#save-all')) };
  }, names);
}

// The members of a zip as unzip reads them, {name: Buffer}, once `unzip -t`
// has found every member's CRC-32 right.
function zipMembers(zip) {
  const tested = spawnSync('unzip', ['-tq', zip], { encoding: 'latin1' });
  assert.equal(tested.status, 0, `unzip -t ${zip}: ${tested.stdout}${tested.stderr}`);
  const listed = spawnSync('unzip', ['-Z1', zip], { encoding: 'latin1' });
  assert.equal(listed.status, 0, `unzip -Z1 ${zip}: ${listed.stderr}`);
  const members = {};
  for (const name of listed.stdout.split('\n').filter(Boolean)) {
    const member = spawnSync('unzip', ['-p', zip, name], { maxBuffer: 1 << 30 });
    assert.equal(member.status, 0, `unzip -p ${zip} ${name}`);
    members[name] = member.stdout;
  }
  return members;
}

// Chooses `files` ({name: Buffer}) in the page and runs the native program on
// the same files. With `links`, each listing's own link is saved too.
// `whileChosen(page)`, when given, runs once the run has ended, while the
// chosen files are still on disk: what the page shows from them then.
async function runChosen(page, files, { links = true, whileChosen = null } = {}) {
  const nativeDir = layDown(files);
  const native = runNative(nativeDir);
  native.snapshot = diskSnapshot(nativeDir);
  fs.rmSync(nativeDir, { recursive: true });

  const chosen = layDown(files, 'chosen');
  const mark = await markStates(page);
  await page.setInputFiles('#files', Object.keys(files).map((name) => path.join(chosen, name)));
  await waitForEnd(page, mark);
  try {
    if (whileChosen) {
      await whileChosen(page);
    }
  } finally {
    fs.rmSync(chosen, { recursive: true });
  }
  const report = await pageReport(page);

  const { links: shown, saveAll } = await offeredLinks(page);
  const offered = names.filter((base) => base in shown);
  const saved = {};
  for (const base of offered) {
    assert.equal(shown[base], `${base}.txt`, `a#download-${base}'s file name`);
    if (links) {
      saved[`${base}.txt`] = await page.downloadBytes(`a#download-${base}`);
    }
  }
  let zip = null;
  if (saveAll) {
    const file = await saveLink(page, 'a#save-all', 'listings.zip');
    zip = zipMembers(file);
    fs.rmSync(path.dirname(file), { recursive: true });
  }
  return { native, report, offered, saved, zip };
}

// The page's run said and offered what the native program did and left: the
// listings it created, each by its own link and all in the zip, with no zip
// when it created none.
function assertSameChosenRun(run, label) {
  const { native, report } = run;
  assert.equal(native.stdout, '', `${label}: the native program wrote to standard output`);
  assert.equal(report.state, 'done', `${label}: state`);
  assert.equal(report.stderr, native.stderr, `${label}: #stderr`);
  assert.equal(report.status, String(native.status), `${label}: #status`);
  const listings = Object.fromEntries(Object.entries(native.snapshot).filter(([name]) => name.endsWith('.txt')));
  assert.deepEqual(run.offered.map((name) => `${name}.txt`), Object.keys(listings).sort(
    (a, b) => names.indexOf(a.slice(0, -4)) - names.indexOf(b.slice(0, -4))), `${label}: the listings offered`);
  if (Object.keys(run.saved).length) {
    assertSameFolder(run.saved, listings, `${label}: the listings saved by their links`);
  }
  if (run.offered.length) {
    assert.ok(run.zip, `${label}: no "Save all" zip`);
    assertSameFolder(run.zip, listings, `${label}: the "Save all" zip`);
  } else {
    assert.equal(run.zip, null, `${label}: a "Save all" zip of no listing`);
  }
}

// Drops `files` ({name: Buffer}) onto the page as a person drops files from
// a file manager; resolves when the run they start has ended.
async function dropFiles(page, files) {
  const mark = await markStates(page);
  await page.evaluate((entries) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of entries) {
      const text = atob(base64);
      transfer.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
    }
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, Object.entries(files).map(([name, bytes]) => [name, bytes.toString('base64')]));
  await waitForEnd(page, mark);
}

// Drops the folder `dir` of the disk onto the page, as a person drops a
// folder from a file manager: the browser hands the page a directory entry,
// not files. Only Chromium's own protocol can drag a real folder in; a page's
// own DataTransfer can hold files alone. Resolves when the run has ended.
async function dropFolder(page, dir) {
  const mark = await markStates(page);
  const { context, page: tab } = page.playwright;
  const cdp = await context.newCDPSession(tab);
  try {
    const data = { items: [], files: [dir], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', { type, x: 20, y: 20, data });
    }
  } finally {
    await cdp.detach();
  }
  await waitForEnd(page, mark);
}

module.exports = {
  fileRouteCases, changedSample, saveLink, offeredLinks, zipMembers, runChosen, assertSameChosenRun, dropFiles,
  dropFolder,
};
