'use strict';
// The single-file page, sys2txt.html, and what the page does by the file
// route in every browser, whether the browser gives it its private storage
// or not (Chromium refuses it a page from disk, WebKit has none under
// automation): the page says where it keeps the listings; files dropped onto
// it with names in any case, and a folder dropped whole (in Chromium, whose
// protocol alone can drag one in); a cancel during a large log; and where no chosen
// file can be read (WebKit from disk), what to do instead. Then the single
// file's own policy, which lets in nothing. Its runs on the sample, their
// failures and random data sets are those of listings.test.js, which runs
// them from disk too.
const { test } = require('node:test');
const assert = require('assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { root, oneFile, names, eachBrowser, layDown, runNative, diskSnapshot, markStates, waitForEnd, pageReport } =
  require('./harness');
const { saveLink, offeredLinks, zipMembers, dropFiles, dropFolder } = require('./chosen');
const { duringLog } = require('./folders');
const { dataSet, sample, logBlock } = require('./data_sets');
const { assertSameFolder, assertCutShort } = require('./compare');

// The run the page has just made ended with status 0 and no message, and
// its "Save all" zip holds the listings the native program makes of `files`.
async function assertCompleteAsNative(page, files, label) {
  const report = await pageReport(page);
  assert.equal(report.stderr, '', `${label}: #stderr`);
  assert.equal(report.status, '0', `${label}: #status`);
  const file = await saveLink(page, 'a#save-all', 'listings.zip');
  const zip = zipMembers(file);
  fs.rmSync(path.dirname(file), { recursive: true });
  const nativeDir = layDown(files);
  assert.equal(runNative(nativeDir).status, 0);
  const { 'hall.sys': _h, 'grp.sys': _g, 'room.sys': _r, 'log.sys': _l, ...listings } = diskSnapshot(nativeDir);
  fs.rmSync(nativeDir, { recursive: true });
  assertSameFolder(zip, listings, label);
}

eachBrowser((browser) => {
  test('the page says where it keeps the listings when the browser refuses it its private storage', async () => {
    const { page } = browser;
    const refused = await page.evaluate(async () => {
      try {
        await navigator.storage.getDirectory();
        return null;
      } catch (error) {
        return error.name || String(error);
      }
    });
    const note = await page.evaluate(() => {
      const element = document.getElementById('storage-note');
      return element && !element.hidden ? element.textContent : '';
    });
    if (refused) {
      assert.match(note, /memory/, `#storage-note, where the private storage is refused (${refused})`);
    } else {
      assert.equal(note, '', '#storage-note, where the page has the private storage');
    }
  });

  // WebKit lets no worker of a page opened from disk read a chosen file: the
  // page must not take that for bad data, but say what to do.
  if (!browser.routes.includes('files')) {
    test('where chosen files cannot be read, the page says plainly what to do and lists nothing', async () => {
      const { page } = browser;
      const chosen = layDown(sample(root), 'chosen');
      try {
        const mark = await markStates(page);
        await page.setInputFiles('#files', names.map((name) => path.join(chosen, `${name}.sys`)));
        await waitForEnd(page, mark);
      } finally {
        fs.rmSync(chosen, { recursive: true });
      }
      const report = await pageReport(page);
      assert.match(report.summary, /does not let a page opened from disk read the files you choose/, '#summary');
      assert.match(report.summary, /Open sys2txt\.html in Firefox, Chrome or Edge instead\./, '#summary');
      assert.equal(report.stderr, '', '#stderr: no message of the program, which did not run');
      assert.equal(report.status, '', '#status: no status of the program, which did not run');
      const { links, saveAll } = await offeredLinks(page);
      assert.deepEqual({ links, saveAll }, { links: {}, saveAll: false }, 'what the page offers to save');
    });
  }

  if (browser.routes.includes('files')) {
    // Files dropped onto the page, named as the data's own system names them:
    // matched without regard to case, a lower-case name taken first, and any
    // other file passed over.
    test('data files dropped with names in any case are listed as the native program lists them', async () => {
      const { page } = browser;
      const files = sample(root);
      const dropped = {
        'HALL.SYS': files['hall.sys'].subarray(0, 100), 'hall.sys': files['hall.sys'], 'GRP.SYS': files['grp.sys'],
        'Room.Sys': files['room.sys'], 'LOG.SYS': files['log.sys'], 'NOTES.TXT': Buffer.from('not a data file'),
      };
      await dropFiles(page, dropped);
      await assertCompleteAsNative(page, files, 'dropped files');
      const said = await page.evaluate(() => document.getElementById('choose').textContent);
      assert.match(said, /without regard to case/, 'the page says how names are matched');
    });

    // A folder dropped whole: the page takes the data files at its top level,
    // in any case, and passes over what lies in folders below it (here a
    // second, broken data set, which would fail the run if it were taken).
    if (browser.engine === 'chromium') {
      test('a folder dropped onto the page is listed as the native program lists it', async () => {
        const { page } = browser;
        const files = dataSet(7).files;
        const dir = layDown({
          'HALL.SYS': files['hall.sys'], 'GRP.SYS': files['grp.sys'], 'ROOM.SYS': files['room.sys'],
          'LOG.SYS': files['log.sys'], 'README.TXT': Buffer.from('not a data file'),
        }, 'dropped');
        fs.mkdirSync(path.join(dir, 'old'));
        fs.writeFileSync(path.join(dir, 'old', 'hall.sys'), Buffer.alloc(3));
        try {
          await dropFolder(page, dir);
        } finally {
          fs.rmSync(dir, { recursive: true });
        }
        await assertCompleteAsNative(page, files, 'a dropped folder');
      });
    }

    // A cancel ends the worker at once: what it had sent stays, so the listing
    // it was writing is cut short, the ones before it complete.
    test('a cancel during a large log leaves the listings so far, log.txt cut short', async () => {
      const { page } = browser;
      const files = { ...dataSet(3).files, 'log.sys': Buffer.concat(Array(2000).fill(logBlock(5, 50))) };
      const nativeDir = layDown(files);
      const native = runNative(nativeDir);
      const nativeSnapshot = diskSnapshot(nativeDir);
      fs.rmSync(nativeDir, { recursive: true });
      assert.equal(native.status, 0);

      const chosen = layDown(files, 'chosen');
      const mark = await markStates(page);
      await page.setInputFiles('#files', names.map((name) => path.join(chosen, `${name}.sys`)));
      await duringLog(page, 'cancel', mark);
      assert.equal(await waitForEnd(page, mark, ['done', 'cancelled']), 'cancelled');
      fs.rmSync(chosen, { recursive: true });
      const report = await pageReport(page);
      assert.equal(report.status, '', '#status after a cancel');
      assert.match(report.summary, /log\.txt is cut short/, '#summary');

      const file = await saveLink(page, 'a#save-all', 'listings.zip');
      const { 'log.txt': partLog, ...rest } = zipMembers(file);
      fs.rmSync(path.dirname(file), { recursive: true });
      const { 'log.txt': wholeLog, 'hall.txt': hall, 'grp.txt': grp, 'room.txt': room } = nativeSnapshot;
      assertSameFolder(rest, { 'hall.txt': hall, 'grp.txt': grp, 'room.txt': room }, 'cancelled');
      assertCutShort(partLog, wholeLog, 'log.txt');
    });
  }
});

// Its requests, in each browser, are looked at by network.test.js.
test('the single file declares that it loads nothing: a policy that lets in no URL', () => {
  const html = fs.readFileSync(oneFile, 'utf8');
  const meta = /<meta\s[^>]*http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i.exec(html);
  assert.ok(meta, 'no Content-Security-Policy in sys2txt.html');
  const rules = Object.fromEntries(meta[1].split(/;\s*/).map((rule) => {
    const [name, ...values] = rule.trim().split(/\s+/);
    return [name, values];
  }));
  assert.deepEqual(rules['default-src'], ["'none'"], 'default-src');
  assert.doesNotMatch(meta[1], /'self'|https?:|\*|'unsafe-/, 'the policy lets in a URL or any inline part');
  // The one script and the one style it allows are the page's own.
  const sha = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => sha(m[1]));
  const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => sha(m[1]));
  assert.equal(scripts.length, 1, 'inline scripts');
  assert.equal(styles.length, 1, 'inline styles');
  assert.deepEqual(rules['script-src'], [scripts[0], "'wasm-unsafe-eval'"], 'script-src');
  assert.deepEqual(rules['style-src'], [styles[0]], 'style-src');
  assert.doesNotMatch(html, /<(link|script)\s[^>]*(href|src)="(?!data:)/i, 'a part of the page loaded from elsewhere');
});
