#!/usr/bin/env node
'use strict';
// A log.sys just past 4 GiB listed by the page, whole: log.txt, some 4.4 GB,
// must be byte for byte the native program's, saved by its own link and in
// the "Save all" zip, which then needs ZIP64 (unzip tests and unpacks it). Positions in a data file and
// in a listing pass between the program, its worker and the browser's
// storage; none of them may be 32 bits wide. The log is sparse, all zero
// records but its last (the first record of the sample log), so it takes
// next to nothing on disk; the native listing, the page's staged listing, its
// download and the zip take about 18 GB in all. With less free under the temporary
// directory, the check says so and is skipped.
//
//   node tests/web/past_4gib.js [SITE_DIR [NATIVE_PROGRAM]]
// Defaults: build/web/site and build/default/src/sys2txt, as tests/web/run.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
process.env.SYS2TXT_SITE = path.resolve(root, process.argv[2] || 'build/web/site');
process.env.SYS2TXT_NATIVE = path.resolve(root, process.argv[3] || 'build/default/src/sys2txt');
const harness = require('./harness');

const record = 474;
// The first count of records whose log passes 4 GiB: 9,061,113 of them.
const records = Math.floor(2 ** 32 / record) + 1;
const needed = 22e9;

function layDownSparse(dir) {
  fs.mkdirSync(dir);
  for (const [name, size] of [['hall.sys', 608], ['grp.sys', 320], ['room.sys', 64 * 600]]) {
    fs.writeFileSync(path.join(dir, name), Buffer.alloc(size));
  }
  const log = path.join(dir, 'log.sys');
  fs.writeFileSync(log, '');
  fs.truncateSync(log, (records - 1) * record);
  const last = fs.readFileSync(path.join(root, 'examples', 'log.sys')).subarray(0, record);
  fs.appendFileSync(log, last);
}

// Whether two files hold the same bytes; cmp reads them without holding
// either in memory.
function sameBytes(a, b) {
  return spawnSync('cmp', ['--silent', a, b]).status === 0;
}

async function main() {
  const free = fs.statfsSync(os.tmpdir());
  const available = free.bavail * free.bsize;
  if (available < needed) {
    console.log(`past-4-GiB browser check skipped: ${(available / 1e9).toFixed(0)} GB free under ${os.tmpdir()}, ` +
      `${needed / 1e9} GB needed`);
    return;
  }
  const work = harness.scratchDir('past-4gib');
  let browser = null;
  try {
    const data = path.join(work, 'data');
    layDownSparse(data);
    const size = fs.statSync(path.join(data, 'log.sys')).size;
    // The native program writes its listings beside its data files: a
    // second sparse data set of its own, rather than a copy that might not
    // keep the holes.
    const native = path.join(work, 'native');
    layDownSparse(native);
    const nativeRun = harness.runNative(native);
    if (nativeRun.status !== 0 || nativeRun.stderr !== '') {
      throw new Error(`the native program: status ${nativeRun.status}, ${JSON.stringify(nativeRun.stderr)}`);
    }
    const nativeLog = path.join(native, 'log.txt');

    browser = await harness.openPage();
    const { page } = browser;
    const mark = await harness.markStates(page);
    await page.setInputFiles('#files', harness.names.map((name) => path.join(data, `${name}.sys`)));
    await harness.waitForEnd(page, mark, ['done'], 900000);
    const report = await harness.pageReport(page);
    if (report.status !== '0' || report.stderr !== '') {
      throw new Error(`the page's run: status ${report.status}, ${JSON.stringify(report.stderr)}; ${report.summary}`);
    }
    const pageLog = await page.download('#download-log');
    const listed = fs.statSync(pageLog).size;
    if (!sameBytes(nativeLog, pageLog)) {
      throw new Error(`log.txt from the page (${listed} bytes) differs from the native one ` +
        `(${fs.statSync(nativeLog).size} bytes)`);
    }
    const zip = await page.download('#save-all');
    const tested = spawnSync('unzip', ['-tq', zip], { encoding: 'latin1' });
    if (tested.status !== 0) {
      throw new Error(`unzip -t on the page's zip: ${tested.stdout}${tested.stderr}`);
    }
    for (const name of harness.names) {
      const unpacked = spawnSync('sh', ['-c', 'unzip -p "$1" "$2" | cmp -s - "$3"', 'sh', zip, `${name}.txt`,
        path.join(native, `${name}.txt`)]);
      if (unpacked.status !== 0) {
        throw new Error(`${name}.txt in the page's zip differs from the native one`);
      }
    }
    console.log(`past-4-GiB browser check: log.sys of ${records} records (${size} bytes) listed by the page, ` +
      `log.txt of ${listed} bytes equal to the native one, alone and in a zip of ${fs.statSync(zip).size} bytes`);
  } finally {
    if (browser) {
      await browser.close();
    }
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`past-4-GiB browser check failed: ${error.stack || error}`);
  process.exitCode = 1;
});
