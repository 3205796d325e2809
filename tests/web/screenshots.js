#!/usr/bin/env node
'use strict';
// Screenshots of every state of the page, to look at as a person would: the
// served page and the single-file page from disk, in each browser that can
// run it (those of SYS2TXT_BROWSERS, as for the tests), 1000 and 390 pixels
// wide: before a run, while one runs, after a complete run (and the viewer
// on a selected line), a failed one and a cancelled one, after a folder run,
// and after "Start over". Not a test.
//
//   node tests/web/screenshots.js OUTPUT_DIR [SITE_DIR [NATIVE_PROGRAM]]
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');
const output = path.resolve(process.argv[2] || 'screenshots');
process.env.SYS2TXT_SITE = path.resolve(root, process.argv[3] || 'build/web/site');
process.env.SYS2TXT_NATIVE = path.resolve(root, process.argv[4] || 'build/default/src/sys2txt');
const harness = require('./harness');
const { makeFolder, writeRepeated, startFolderRun, removeFolder } = require('./folders');
const { sample, logBlock } = require('./data_sets');

async function shoot(page, width, name) {
  await page.screenshot(path.join(output, `${name}-${width}.png`), width);
}

async function choose(page, files) {
  const dir = harness.layDown(files, 'shots');
  const mark = await harness.markStates(page);
  await page.setInputFiles('#files', Object.keys(files).map((n) => path.join(dir, n)));
  return { mark, dir };
}

async function states(engine, origin) {
  const label = `${engine}-${origin === 'served' ? 'served' : 'one-file'}`;
  const browser = await harness.openPage(engine, origin);
  const { page } = browser;
  try {
    for (const width of [1000, 390]) {
      await shoot(page, width, `${label}-1-before`);
    }
    const big = { ...sample(root), 'log.sys': Buffer.concat(Array(2000).fill(logBlock(5, 50))) };
    let { mark, dir } = await choose(page, big);
    await page.waitForFunction(() => document.getElementById('progress-log').value > 0, null, { polling: 10 });
    await shoot(page, 390, `${label}-2-running`);
    await page.click('#cancel');
    await harness.waitForEnd(page, mark, ['cancelled', 'done']);
    for (const width of [1000, 390]) {
      await shoot(page, width, `${label}-3-cancelled`);
    }
    fs.rmSync(dir, { recursive: true });

    ({ mark, dir } = await choose(page, sample(root)));
    await harness.waitForEnd(page, mark);
    for (const width of [1000, 390]) {
      await shoot(page, width, `${label}-4-done`);
    }
    // The viewer on the log, a line of numbers selected and one of its
    // bytes clicked.
    await page.waitForFunction(() => document.getElementById('viewer-lines').dataset.state === 'ready');
    await page.evaluate(async () => {
      await window.sys2txt.viewer.open('log');
      await window.sys2txt.viewer.selectLine(3);
      document.querySelector('#bytes-hex .byte.marked').click();
    });
    for (const width of [1000, 390]) {
      await shoot(page, width, `${label}-4-viewer`);
    }
    fs.rmSync(dir, { recursive: true });

    const { 'log.sys': _, ...noLog } = sample(root);
    ({ mark, dir } = await choose(page, noLog));
    await harness.waitForEnd(page, mark);
    for (const width of [1000, 390]) {
      await shoot(page, width, `${label}-5-failed`);
    }
    fs.rmSync(dir, { recursive: true });

    await page.click('#start-over');
    await page.waitForFunction(() => document.body.dataset.state === 'idle');
    await shoot(page, 390, `${label}-6-start-over`);

    if (browser.routes.includes('folder')) {
      await makeFolder(page, 'shots', sample(root));
      await writeRepeated(page, 'shots', 'log.sys', logBlock(5, 50), 10);
      mark = await harness.markStates(page);
      await startFolderRun(page, 'shots');
      await harness.waitForEnd(page, mark);
      for (const width of [1000, 390]) {
        await shoot(page, width, `${label}-7-folder-done`);
      }
      await removeFolder(page, 'shots');
    }
  } finally {
    await browser.close();
  }
}

async function main() {
  fs.mkdirSync(output, { recursive: true });
  for (const { engine, origin } of harness.browsersToTest()) {
    if (harness.routesOf(engine, origin).includes('files')) {
      await states(engine, origin);
    }
  }
  console.log(`screenshots in ${output}`);
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exitCode = 1;
});
