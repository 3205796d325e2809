'use strict';
// Nothing left behind in the site's storage: the listings staged for a file
// route are held, and the page says how much, only until "Start over", a new
// run, or the page going; a reload finds the storage empty; leftovers of a
// page gone are removed at the next load, but not what an open page holds;
// and the folder route keeps nothing outside the folder. In each browser
// that gives the page its private storage: Chromium served, and Firefox
// served and from disk; the cases of a second page, and of the folder route,
// in Chromium.
const { test } = require('node:test');
const assert = require('assert/strict');
const { root, eachBrowser, watchStates, markStates, waitForEnd } = require('./harness');
const { runChosen, assertSameChosenRun } = require('./chosen');
const { makeFolder, startFolderRun, removeFolder } = require('./folders');
const { dataSet, sample, logBlock } = require('./data_sets');

const STAGING = '.sys2txt-staging-';

// The entries at the top of the site's private file system, and under each
// staging folder its files and sizes.
async function privateStorage(page) {
  return page.evaluate(async () => {
    const top = await navigator.storage.getDirectory();
    const found = {};
    for await (const [name, handle] of top.entries()) {
      found[name] = {};
      if (handle.kind === 'directory') {
        for await (const [inner, file] of handle.entries()) {
          found[name][inner] = file.kind === 'file' ? (await file.getFile()).size : 'dir';
        }
      }
    }
    return { entries: found, usage: (await navigator.storage.estimate()).usage };
  });
}

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.state === 'idle', null, { timeout: 30000 });
  await watchStates(page);
}

// The sample with a log of 20,000 records, 9.5 MB, so that what is held
// shows in the storage's usage.
function largerSet() {
  return { ...sample(root), 'log.sys': Buffer.concat(Array(400).fill(logBlock(4, 50))) };
}

eachBrowser((browser) => {
  test('the file route holds its listings, says how much, and a reload leaves the storage empty', async () => {
    const { page } = browser;
    const before = await privateStorage(page);
    assert.deepEqual(before.entries, {}, 'the storage before the run');
    const run = await runChosen(page, largerSet(), { links: false });
    assertSameChosenRun(run, 'larger log');

    const during = await privateStorage(page);
    const staged = Object.keys(during.entries);
    assert.equal(staged.length, 1, `entries while the listings are held: ${staged}`);
    assert.ok(staged[0].startsWith(STAGING), staged[0]);
    const sizes = during.entries[staged[0]];
    let total = 0;
    for (const name of ['hall.txt', 'grp.txt', 'room.txt', 'log.txt']) {
      assert.equal(sizes[name], run.native.snapshot[name].length, `the staged ${name}`);
      total += sizes[name];
    }
    assert.ok(during.usage >= before.usage + total, `usage ${during.usage} while ${total} bytes are held`);
    const heldText = await page.evaluate(() => {
      const held = document.getElementById('held');
      return held.hidden ? '' : held.textContent;
    });
    assert.match(heldText, new RegExp(`${(total / 1e6).toFixed(1).replace('.', '\\.')} MB`), '#held');

    await reload(page);
    const after = await privateStorage(page);
    assert.deepEqual(after.entries, {}, 'the storage after a reload');
    assert.ok(after.usage < before.usage + total / 10, `usage ${after.usage} after a reload, ${before.usage} before the run`);
  });

  test('"Start over" drops the listings and their links, and shows the choice again', async () => {
    const { page } = browser;
    const run = await runChosen(page, dataSet(2).files, { links: false });
    assertSameChosenRun(run, 'seed 2');
    assert.equal(Object.keys((await privateStorage(page)).entries).length, 1, 'the staging folder after the run');
    await page.click('#start-over');
    await page.waitForFunction(() => document.body.dataset.state === 'idle');
    assert.deepEqual((await privateStorage(page)).entries, {}, 'the storage after "Start over"');
    const view = await page.evaluate(() => ({
      links: document.querySelectorAll('#downloads a').length,
      held: document.getElementById('held').hidden,
      status: document.getElementById('status').textContent,
    }));
    assert.deepEqual(view, { links: 0, held: true, status: '' }, 'the page after "Start over"');
  });

  if (browser.routes.includes('folder')) {
    test('a closed page\'s listings go, at its close or the next load; an open page keeps its own', async () => {
      const { page, server } = browser;
      // A second page of the site holds the listings of its run.
      const other = await page.openTab(`${server.origin}/index.html`);
      await other.waitForFunction(() => document.body.dataset.state === 'idle', null, { timeout: 30000 });
      await reload(other);
      await runChosen(other, dataSet(5).files, { links: false });
      const [held] = Object.keys((await privateStorage(page)).entries);
      assert.ok(held && held.startsWith(STAGING), `the other page's staging folder: ${held}`);
      // A leftover of a page that ended before it could remove it.
      await page.evaluate(async (name) => {
        const top = await navigator.storage.getDirectory();
        const dir = await top.getDirectoryHandle(name, { create: true });
        const writable = await (await dir.getFileHandle('log.txt', { create: true })).createWritable();
        await writable.write('a listing left behind\r\n');
        await writable.close();
      }, `${STAGING}left-1`);

      await reload(page);
      assert.deepEqual(Object.keys((await privateStorage(page)).entries), [held], 'after a load beside an open page');
      await other.close();
      await reload(page);
      assert.deepEqual((await privateStorage(page)).entries, {}, 'after the other page closed and a load');
    });

    test('the folder route keeps nothing outside the folder', async () => {
      const { page } = browser;
      await makeFolder(page, 'kept', sample(root));
      const mark = await markStates(page);
      await startFolderRun(page, 'kept');
      await waitForEnd(page, mark);
      const { entries } = await privateStorage(page);
      assert.deepEqual(Object.keys(entries), ['kept'], 'the storage after a folder run');
      assert.deepEqual(Object.keys(entries.kept).sort(),
        ['grp.sys', 'grp.txt', 'hall.sys', 'hall.txt', 'log.sys', 'log.txt', 'room.sys', 'room.txt'], 'the folder');
      await removeFolder(page, 'kept');
    });
  }
}, ({ engine, origin }) => engine === 'firefox' || (engine === 'chromium' && origin === 'served'));
