'use strict';
// The page fetches its own files from its own origin and nothing else, and
// once they are loaded, makes no request at all: not for a run, a cancel or
// a run after it, by any route, in any browser. Served, the server's own log
// shows every request that reached it; the browsers whose driver shows the
// page's requests (Chromium, Firefox) show those that went elsewhere too,
// and those of the page from disk, which only they can be asked for.
const { test } = require('node:test');
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { root, siteDir, oneFile, siteFiles, names, eachBrowser, markStates, waitForEnd, layDown } = require('./harness');
const { makeFolder, writeRepeated, startFolderRun, removeFolder, duringLog } = require('./folders');
const { sample, logBlock } = require('./data_sets');

// Requests that go to the network: blob: and data: URLs are made from what
// the page holds and never leave the browser.
const fetched = (requests) => requests.filter(({ url }) => !/^(blob|data):/.test(url));

// By the folder route: a full run, a cancel, then a run after the cancel.
async function folderRuns(page) {
  await makeFolder(page, 'full', sample(root));
  let mark = await markStates(page);
  await startFolderRun(page, 'full');
  await waitForEnd(page, mark);

  await makeFolder(page, 'cut', { ...sample(root) });
  await writeRepeated(page, 'cut', 'log.sys', logBlock(9, 50), 2000);
  mark = await markStates(page);
  await startFolderRun(page, 'cut');
  await duringLog(page, 'cancel', mark);
  assert.equal(await waitForEnd(page, mark, ['cancelled', 'done']), 'cancelled', 'the state after a cancel');

  mark = await markStates(page);
  await startFolderRun(page, 'full');
  await waitForEnd(page, mark);
  await removeFolder(page, 'full');
  await removeFolder(page, 'cut');
}

// By the file route: the same, with chosen files.
async function fileRuns(page) {
  const full = layDown(sample(root), 'chosen');
  const cut = layDown({ ...sample(root), 'log.sys': Buffer.concat(Array(2000).fill(logBlock(9, 50))) }, 'chosen');
  const choose = (dir) => page.setInputFiles('#files', names.map((name) => path.join(dir, `${name}.sys`)));
  try {
    let mark = await markStates(page);
    await choose(full);
    await waitForEnd(page, mark);

    mark = await markStates(page);
    await choose(cut);
    await duringLog(page, 'cancel', mark);
    assert.equal(await waitForEnd(page, mark, ['cancelled', 'done']), 'cancelled', 'the state after a cancel');

    mark = await markStates(page);
    await choose(full);
    await waitForEnd(page, mark);
  } finally {
    fs.rmSync(full, { recursive: true });
    fs.rmSync(cut, { recursive: true });
  }
}

eachBrowser((browser) => {
  test('no request outside the page\'s own files', async () => {
    const { page, requests, server, problems } = browser;
    const loaded = fetched(requests);
    if (server) {
      const stray = loaded.filter(({ url }) => {
        const u = new URL(url);
        return u.origin !== server.origin || !siteFiles.includes(u.pathname);
      });
      assert.deepEqual(stray, [], 'requests to another origin or for a file the site does not have');
      assert.ok(server.served.every((p) => siteFiles.includes(p)), `served: ${server.served.join(' ')}`);
      if (page.seesRequests) {
        assert.ok(loaded.some(({ url }) => url === `${server.origin}/sys2txt.wasm`),
          'the driver did not see the page load its program');
      }
      for (const file of ['/row-painter.js', '/viewer.js', '/app.js', '/worker.js', '/view-worker.js', '/sys2txt.js', '/sys2txt.wasm']) {
        assert.ok(server.served.includes(file), `${file} was not loaded with the page (served: ${server.served.join(' ')})`);
      }
    } else {
      const pageUrl = `file://${oneFile}`;
      assert.deepEqual(loaded.filter(({ url }) => url !== pageUrl), [], 'requests of the page from disk');
      // Chromium's driver shows the page's own file: URL, Firefox's only
      // what the page asked for (its data: icon): either shows it looks.
      assert.ok(requests.length > 0, 'the driver saw no request of the page from disk at all');
    }
    const servedOnLoad = server ? server.served.length : 0;
    const seenOnLoad = requests.length;

    if (browser.routes.includes('folder')) {
      await folderRuns(page);
    }
    if (browser.routes.includes('files')) {
      await fileRuns(page);
    }

    assert.deepEqual(fetched(requests.slice(seenOnLoad)), [], 'requests after the page had loaded');
    if (server) {
      assert.deepEqual(server.served.slice(servedOnLoad), [], 'files served after the page had loaded');
    }
    assert.deepEqual(problems, [], 'errors on the page');
  });
}, ({ engine, origin }) => origin === 'served' || engine !== 'webkit');

test('the page declares that it loads nothing from elsewhere', () => {
  const html = fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8');
  const meta = /<meta\s[^>]*http-equiv=["']Content-Security-Policy["'][^>]*>/i.exec(html);
  assert.ok(meta, 'no Content-Security-Policy meta tag in index.html');
  const policy = /content=(?:"([^"]*)"|'([^']*)')/i.exec(meta[0]);
  assert.ok(policy, 'the Content-Security-Policy has no content');
  const rules = policy[1] ?? policy[2];
  assert.match(rules, /default-src 'self'/, 'default-src is not \'self\'');
  assert.doesNotMatch(rules, /https?:|\*|wss?:/, 'the policy lets in another origin');
});
