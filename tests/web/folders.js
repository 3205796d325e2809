'use strict';
// Folders in the page's origin-private file system: laid down from node,
// handed to window.sys2txt.runFolder as the folder route hands a chosen
// folder, and read back to compare with what the native program left on disk.
// Bytes cross between node and the page as base64, a few MiB at a time.
const piece = 4 << 20;

// A fresh folder `folder` at the top of the origin-private file system,
// holding `files` ({name: Buffer | 'dir'}).
async function makeFolder(page, folder, files) {
  await page.evaluate(async (name) => {
    const top = await navigator.storage.getDirectory();
    await top.removeEntry(name, { recursive: true }).catch(() => {});
    await top.getDirectoryHandle(name, { create: true });
  }, folder);
  for (const [name, bytes] of Object.entries(files)) {
    if (bytes === 'dir') {
      await page.evaluate(async ([f, n]) => {
        const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
        await dir.getDirectoryHandle(n, { create: true });
      }, [folder, name]);
    } else {
      await writeFile(page, folder, name, bytes);
    }
  }
}

// Writes `bytes` as `folder`/`name`, replacing what was there: the way a
// program other than the page's would rewrite the file.
async function writeFile(page, folder, name, bytes) {
  const pieces = [];
  for (let at = 0; at < bytes.length || pieces.length === 0; at += piece) {
    pieces.push(bytes.subarray(at, at + piece).toString('base64'));
  }
  await page.evaluate(async ([f, n, parts]) => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
    const writable = await (await dir.getFileHandle(n, { create: true })).createWritable();
    for (const part of parts) {
      const text = atob(part);
      const chunk = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) {
        chunk[i] = text.charCodeAt(i);
      }
      await writable.write(chunk);
    }
    await writable.close();
  }, [folder, name, pieces]);
}

// Writes `folder`/`name` as `block` repeated `count` times, then `tail`: a big
// file made in the page without sending its bytes, so that the renderer holds
// no copy of it.
async function writeRepeated(page, folder, name, block, count, tail = Buffer.alloc(0)) {
  await page.evaluate(async ([f, n, blockText, times, tailText]) => {
    const decode = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    const one = decode(atob(blockText));
    const perChunk = Math.max(1, Math.floor((1 << 20) / one.length));
    const chunk = new Uint8Array(one.length * perChunk);
    for (let i = 0; i < perChunk; ++i) {
      chunk.set(one, i * one.length);
    }
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
    const writable = await (await dir.getFileHandle(n, { create: true })).createWritable();
    for (let left = times; left > 0; left -= perChunk) {
      await writable.write(left >= perChunk ? chunk : chunk.subarray(0, left * one.length));
    }
    await writable.write(decode(atob(tailText)));
    await writable.close();
  }, [folder, name, block.toString('base64'), count, tail.toString('base64')]);
}

// What lies in `folder`: {name: Buffer | 'dir'}, as harness.diskSnapshot.
async function folderSnapshot(page, folder) {
  const listing = await page.evaluate(async (f) => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
    const found = [];
    for await (const [name, handle] of dir.entries()) {
      found.push({ name, kind: handle.kind, size: handle.kind === 'file' ? (await handle.getFile()).size : 0 });
    }
    return found;
  }, folder);
  const entries = {};
  for (const { name, kind, size } of listing) {
    entries[name] = kind === 'directory' ? 'dir' : await readFile(page, folder, name, size);
  }
  return entries;
}

async function readFile(page, folder, name, size) {
  const parts = [];
  for (let at = 0; at < size; at += piece) {
    const text = await page.evaluate(async ([f, n, from, to]) => {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
      const blob = (await (await dir.getFileHandle(n)).getFile()).slice(from, to);
      const url = await new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(blob);
      });
      return url.slice(url.indexOf(',') + 1);
    }, [folder, name, at, Math.min(size, at + piece)]);
    parts.push(Buffer.from(text, 'base64'));
  }
  return Buffer.concat(parts);
}

async function removeFolder(page, folder) {
  await page.evaluate(async (f) => {
    await (await navigator.storage.getDirectory()).removeEntry(f, { recursive: true });
  }, folder);
}

// Starts the folder route on `folder` without waiting for it: its promise's
// outcome lands in window.__run.
async function startFolderRun(page, folder) {
  await page.evaluate(async (f) => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
    window.__run = window.sys2txt.runFolder(dir).then(
      (result) => ({ result }),
      (error) => ({ error: String(error && error.stack ? error.stack : error) }),
    );
  }, folder);
}

// The outcome of the run started last: {result} or {error}.
async function runOutcome(page) {
  return page.evaluate(() => window.__run);
}

// Writes `bytes` to a writable of `folder`/`name` and leaves it open: the
// file keeps its content until duringLog(page, 'replace') closes it.
async function prepareReplacement(page, folder, name, bytes) {
  await page.evaluate(async ([f, n, text]) => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle(f);
    const writable = await (await dir.getFileHandle(n)).createWritable();
    await writable.write(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    window.__replacement = { writable, closed: null };
  }, [folder, name, bytes.toString('base64')]);
}

// Looks, every few milliseconds, whether the running page has listed part of
// the log and not all of it; when it has, acts in that same turn of the page's
// event loop, so that the run cannot end between the look and the act, as it
// can between a look from node and what node does next. The acts:
//   'cancel'   clicks #cancel;
//   'replace'  closes the writable of prepareReplacement, which replaces the
//              file then, as a program that rewrites it would.
// Returns the log's progress when it acted, once the act has taken effect;
// fails at once if the run, the first that began after `mark`
// (harness.markStates), ended before any part of the log was seen. A run
// started by chosen files begins a moment after the change event, while the
// page still shows the run before it: that one's end is not this one's.
async function duringLog(page, act, mark, timeout = 60000) {
  const seen = await page.waitForFunction(([what, from]) => {
    const state = document.body.dataset.state;
    const bar = document.getElementById('progress-log');
    if (state !== 'running') {
      return window.__states.slice(from).includes('running') ? { ended: state } : false;
    }
    if (!(bar.value > 0 && bar.value < bar.max)) {
      return false;
    }
    if (what === 'cancel') {
      const button = document.getElementById('cancel');
      if (button.disabled) {
        return { ended: 'running with #cancel disabled' };
      }
      button.click();
    } else {
      window.__replacement.closed = window.__replacement.writable.close();
    }
    return { value: bar.value, max: bar.max };
  }, [act, mark], { timeout, polling: 10 });
  if (seen.ended) {
    throw new Error(`${act}: the run ended (${seen.ended}) before the page was seen listing the log`);
  }
  if (act === 'replace') {
    await page.evaluate(() => window.__replacement.closed);
  }
  return seen;
}

module.exports = {
  makeFolder, writeFile, writeRepeated, folderSnapshot, removeFolder, startFolderRun, runOutcome, prepareReplacement,
  duringLog,
};
