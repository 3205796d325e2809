'use strict';
// What every browser test stands on: the page opened in one of the three
// browser engines (browsers.js), served from 127.0.0.1 by a static server of
// the built site or opened from disk as the single file sys2txt.html; the
// native program run on the same files in a scratch directory; and the
// memory held by Chromium's renderer processes and Firefox's content ones.
//
// The site, the single file and the native program come from the
// environment:
//   SYS2TXT_SITE      the static site (default build/web/site)
//   SYS2TXT_ONE_FILE  the single-file page (default sys2txt.html beside the site)
//   SYS2TXT_NATIVE    the native program (default build/default/src/sys2txt)
//   SYS2TXT_BROWSERS  the browsers to test in, e.g. "chromium" or
//                     "firefox/served webkit": an engine, or an engine and an
//                     origin (served or disk); every engine by both origins
//                     when unset
const fs = require('fs');
const http = require('http');
const path = require('path');
const { spawnSync } = require('child_process');
const { engines, openBrowser, scratchDir } = require('./browsers');

const root = path.resolve(__dirname, '..', '..');
const siteDir = path.resolve(root, process.env.SYS2TXT_SITE || 'build/web/site');
const oneFile = path.resolve(root, process.env.SYS2TXT_ONE_FILE || path.join(siteDir, '..', 'sys2txt.html'));
const nativeProgram = path.resolve(root, process.env.SYS2TXT_NATIVE || 'build/default/src/sys2txt');

const names = ['hall', 'grp', 'room', 'log'];
// The files a run of the page may fetch: nothing else, and nothing from
// another origin.
const siteFiles = ['/', '/index.html', '/app.css', '/row-painter.js', '/viewer.js', '/app.js', '/worker.js',
  '/view-worker.js', '/sys2txt.js', '/sys2txt.wasm'];

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves siteDir and nothing else; every request it gets is kept in `served`.
async function startServer() {
  if (!fs.existsSync(path.join(siteDir, 'index.html'))) {
    throw new Error(`no site in ${siteDir}: build it with cmake --workflow --preset web, or set SYS2TXT_SITE`);
  }
  const served = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    served.push(url.pathname);
    const relative = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(siteDir, relative);
    if (!file.startsWith(siteDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, served, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The routes a browser gives the page. The folder route writes into a folder
// the person picks: only Chromium can, and the tests hand it folders of the
// origin-private file system, which Chromium refuses a page from disk. The
// file route reads chosen files, in every engine but WebKit from disk, which
// lets no worker read a chosen file.
function routesOf(engine, origin) {
  const routes = [];
  if (engine === 'chromium' && origin === 'served') {
    routes.push('folder');
  }
  if (!(engine === 'webkit' && origin === 'disk')) {
    routes.push('files');
  }
  return routes;
}

// Opens the page in `engine`, served or from disk, and waits until it is
// ready. The browser is `page` (browsers.js says what it offers), with
// `server` when served: every request the server got is in server.served.
async function openPage(engine = 'chromium', origin = 'served') {
  if (origin === 'disk' && !fs.existsSync(oneFile)) {
    throw new Error(`no ${oneFile}: build it with cmake --workflow --preset web, or set SYS2TXT_ONE_FILE`);
  }
  const server = origin === 'served' ? await startServer() : null;
  let page = null;
  async function close() {
    if (page) {
      await page.close();
    }
    if (server) {
      await server.close();
    }
  }
  try {
    page = await openBrowser(engine);
    await page.goto(server ? `${server.origin}/index.html` : `file://${oneFile}`);
    await page.waitForFunction(() => document.body && document.body.dataset.state === 'idle', null, { timeout: 30000 });
    await watchStates(page);
  } catch (error) {
    await close();
    throw error;
  }
  return {
    engine, origin, routes: routesOf(engine, origin), page, server, close,
    requests: page.requests, problems: page.problems, profile: page.profile,
  };
}

// Keeps every value body[data-state] takes in window.__states, so that a run
// that goes from running to done between two looks is still seen, and when
// it took it (performance.now()) in window.__stateTimes.
async function watchStates(page) {
  await page.evaluate(() => {
    window.__states = [];
    window.__stateTimes = [];
    new MutationObserver((changes) => {
      // Each change carries the value before it: the value after it is the
      // next one's old value, or the current one.
      changes.forEach((change, i) => {
        window.__states.push(i + 1 < changes.length ? changes[i + 1].oldValue : document.body.dataset.state);
        window.__stateTimes.push(performance.now());
      });
    }).observe(document.body, { attributes: true, attributeOldValue: true, attributeFilter: ['data-state'] });
  });
}

// Marks where the next run's states begin.
async function markStates(page) {
  return page.evaluate(() => window.__states.length);
}

// Waits until, after `mark`, the page has been running and then reached one of
// `ends`; returns the state it reached.
async function waitForEnd(page, mark, ends = ['done'], timeout = 120000) {
  return page.waitForFunction(
    ([from, wanted]) => {
      const seen = window.__states.slice(from);
      const running = seen.indexOf('running');
      if (running < 0) {
        return false;
      }
      const end = seen.slice(running + 1).find((s) => wanted.includes(s));
      return end || false;
    },
    [mark, ends],
    { timeout, polling: 20 },
  );
}

// The milliseconds from the first 'running' after `mark` to the state that
// followed it.
async function runMilliseconds(page, mark) {
  return page.evaluate((from) => {
    const running = window.__states.indexOf('running', from);
    return window.__stateTimes[running + 1] - window.__stateTimes[running];
  }, mark);
}

// The page's report of a run: what the contract puts on it.
async function pageReport(page) {
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    stderr: document.getElementById('stderr').textContent,
    status: document.getElementById('status').textContent.trim(),
    summary: document.getElementById('summary').textContent,
  }));
}

// ---------------------------------------------------------------------------
// The native program.

// Lays `files` ({name: Buffer | 'dir'}) down in a fresh directory.
function layDown(files, label = 'native') {
  const dir = scratchDir(label);
  for (const [name, bytes] of Object.entries(files)) {
    if (bytes === 'dir') {
      fs.mkdirSync(path.join(dir, name));
    } else {
      fs.writeFileSync(path.join(dir, name), bytes);
    }
  }
  return dir;
}

// Runs the native program in `dir`; returns its status and standard error.
function runNative(dir) {
  const run = spawnSync(nativeProgram, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 1 << 20 });
  if (run.error) {
    throw new Error(`cannot run ${nativeProgram}: ${run.error.message}`);
  }
  return { status: run.status, stderr: run.stderr.toString('latin1'), stdout: run.stdout.toString('latin1') };
}

// What lies in a directory: {name: Buffer | 'dir'}.
function diskSnapshot(dir) {
  const entries = {};
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    entries[entry.name] = entry.isDirectory() ? 'dir' : fs.readFileSync(path.join(dir, entry.name));
  }
  return entries;
}

// ---------------------------------------------------------------------------
// The memory a process holds, in KiB, from its /proc status: what is resident
// of its anonymous and shared memory. The pages of the browser's program and
// libraries, mapped from disk, are left out: they are the same code whatever
// the page does, shared by every process of the browser, and a run touches
// more or fewer of them by chance (VmRSS, which counts them, differed by up to
// 30 MiB from one start of Chromium to the next at the same step).
function heldKiB(status) {
  const field = (name) => Number((new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status) || [0, 0])[1]);
  return field('RssAnon') + field('RssShmem');
}

// The memory held by the renderer processes of the browser started on
// `profile`. Chromium rewrites its processes' titles, so a command line is
// read as one string: a renderer of this browser is a process whose command
// line says --type=renderer and names the profile.

function rendererHeldKiB(profile) {
  const ownProfile = `--user-data-dir=${profile}`;
  let total = 0;
  let renderers = 0;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) {
      continue;
    }
    try {
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'latin1').replace(/\0/g, ' ');
      if (!/--type=renderer(\s|$)/.test(cmdline) || !cmdline.includes(ownProfile)) {
        continue;
      }
      total += heldKiB(fs.readFileSync(`/proc/${name}/status`, 'latin1'));
      renderers += 1;
    } catch {
      // The process ended while it was being looked at.
    }
  }
  if (renderers === 0) {
    throw new Error(`no renderer process of the browser on ${profile}`);
  }
  return total;
}

// The memory held by the web content processes of the Firefox whose main
// process is `pid`: its descendants that run with -isForBrowser, the page's
// among them (browsers.js keeps Firefox from starting spare ones ahead).
function firefoxContentHeldKiB(pid) {
  const processes = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) {
      continue;
    }
    try {
      const status = fs.readFileSync(`/proc/${name}/status`, 'latin1');
      // Firefox rewrites its processes' titles as Chromium does: the command
      // line is read as one string.
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'latin1').replace(/\0/g, ' ');
      processes.push({
        pid: Number(name), parent: Number(/^PPid:\s+(\d+)/m.exec(status)[1]),
        content: /\s-isForBrowser(\s|$)/.test(cmdline), heldKiB: heldKiB(status),
      });
    } catch {
      // The process ended while it was being looked at.
    }
  }
  const ours = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const p of processes) {
      if (!ours.has(p.pid) && ours.has(p.parent)) {
        ours.add(p.pid);
        grown = true;
      }
    }
  }
  const content = processes.filter((p) => p.content && ours.has(p.pid));
  if (content.length === 0) {
    throw new Error(`no web content process of the Firefox of process ${pid}`);
  }
  return content.reduce((total, p) => total + p.heldKiB, 0);
}

// The memory held by what runs a browser's pages, in KiB: Chromium's
// renderers, Firefox's content processes.
function pageProcessesHeldKiB(browser) {
  if (browser.engine === 'chromium') {
    return rendererHeldKiB(browser.profile);
  }
  if (browser.engine === 'firefox') {
    return firefoxContentHeldKiB(browser.page.pid);
  }
  throw new Error(`no way to see the memory of ${browser.engine}'s pages`);
}

// Samples the memory held by a browser's pages every `interval` ms until
// stop() is called; stop() returns the peak in KiB and the number of
// samples. `source` is a browser from openPage, or the profile of a Chromium
// one.
function sampleMemory(source, interval = 25) {
  const measure = typeof source === 'string' ? () => rendererHeldKiB(source) : () => pageProcessesHeldKiB(source);
  let peak = measure();
  let samples = 1;
  const timer = setInterval(() => {
    peak = Math.max(peak, measure());
    samples += 1;
  }, interval);
  // A test that fails before stop() must not keep node running.
  timer.unref();
  return {
    stop() {
      clearInterval(timer);
      peak = Math.max(peak, measure());
      return { peakKiB: peak, samples: samples + 1 };
    },
  };
}

// The browsers a test file runs in: each engine, served and from disk, less
// those SYS2TXT_BROWSERS leaves out.
function browsersToTest() {
  const wanted = (process.env.SYS2TXT_BROWSERS || '').split(/[\s,]+/).filter(Boolean);
  const all = engines.flatMap((engine) => ['served', 'disk'].map((origin) => ({ engine, origin })));
  if (wanted.length === 0) {
    wanted.push(...engines);
  }
  for (const name of wanted) {
    if (!all.some(({ engine, origin }) => name === engine || name === `${engine}/${origin}`)) {
      throw new Error(`SYS2TXT_BROWSERS: no browser ${name}: an engine (${engines.join(', ')}), or one and /served or /disk`);
    }
  }
  return all.filter(({ engine, origin }) => wanted.includes(engine) || wanted.includes(`${engine}/${origin}`));
}

// Declares a test file's tests once for each browser in which it runs: a
// suite per engine and origin, whose browser is opened before its first test
// and closed after its last. `body(browser)` declares the tests; it may look
// at browser.engine, browser.origin and browser.routes to declare only what
// that browser can run, and the tests use browser.page and the rest, which
// openPage has filled in by then. `which({engine, origin, routes})` narrows
// the browsers, so that none is opened for nothing.
function eachBrowser(body, which = () => true) {
  const { describe, before, after } = require('node:test');
  for (const { engine, origin } of browsersToTest()) {
    const routes = routesOf(engine, origin);
    if (!which({ engine, origin, routes })) {
      continue;
    }
    describe(`${engine}, ${origin === 'served' ? 'served' : 'from disk'}`, () => {
      const browser = { engine, origin, routes };
      before(async () => {
        Object.assign(browser, await openPage(engine, origin));
      });
      after(async () => {
        if (browser.close) {
          await browser.close();
        }
      });
      body(browser);
    });
  }
}

module.exports = {
  eachBrowser,
  browsersToTest,
  routesOf,
  root,
  siteDir,
  oneFile,
  nativeProgram,
  names,
  siteFiles,
  scratchDir,
  openPage,
  markStates,
  waitForEnd,
  runMilliseconds,
  pageReport,
  layDown,
  runNative,
  diskSnapshot,
  heldKiB,
  rendererHeldKiB,
  sampleMemory,
  watchStates,
};
