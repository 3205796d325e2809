'use strict';
// What every browser test stands on: a static server for the built site on
// 127.0.0.1 (or the single-file page opened from disk), headless Chromium on a fresh profile with every request it makes
// logged, the native program run on the same files in a scratch directory,
// and the resident memory of the browser's renderer processes.
//
// The site and the native program come from the environment:
//   SYS2TXT_SITE    the static site (default build/web/site)
//   SYS2TXT_NATIVE  the native program (default build/default/src/sys2txt)
//   SYS2TXT_ONE_FILE the single-file page (default sys2txt.html beside the site)
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const siteDir = path.resolve(root, process.env.SYS2TXT_SITE || 'build/web/site');
const nativeProgram = path.resolve(root, process.env.SYS2TXT_NATIVE || 'build/default/src/sys2txt');
const oneFile = path.resolve(root, process.env.SYS2TXT_ONE_FILE || path.join(siteDir, '..', 'sys2txt.html'));

const names = ['hall', 'grp', 'room', 'log'];
// The files a run of the page may fetch: nothing else, and nothing from
// another origin.
const siteFiles = ['/', '/index.html', '/app.css', '/app.js', '/worker.js', '/sys2txt.js', '/sys2txt.wasm'];

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

function scratchDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `sys2txt-web-${label}-`));
}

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

const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
  '--disable-extensions',
];

// Launches Chromium on a fresh profile, opens the page and waits until it is
// ready: the served site, or with {oneFile: true} the single-file page from
// disk (no server then). Every request seen by the page, its workers, the
// context or a service worker lands in `requests` as {url, from}.
async function openPage({ oneFile: fromDisk = false } = {}) {
  if (fromDisk && !fs.existsSync(oneFile)) {
    throw new Error(`no ${oneFile}: build it with cmake --workflow --preset web, or set SYS2TXT_ONE_FILE`);
  }
  const server = fromDisk ? null : await startServer();
  const profile = scratchDir('profile');
  const downloads = scratchDir('downloads');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.SYS2TXT_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    acceptDownloads: true,
    downloadsPath: downloads,
    serviceWorkers: 'allow',
  });
  const requests = [];
  const log = (from) => (request) => requests.push({ url: request.url(), from });
  context.on('request', log('context'));
  context.on('serviceworker', (worker) => {
    requests.push({ url: worker.url(), from: 'service worker started' });
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on('request', log('page'));
  page.on('worker', (worker) => requests.push({ url: worker.url(), from: 'worker started' }));
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('crash', () => problems.push('the page crashed'));

  await page.goto(fromDisk ? `file://${oneFile}` : `${server.origin}/index.html`);
  await page.waitForFunction(() => document.body && document.body.dataset.state === 'idle', null, { timeout: 30000 });
  await watchStates(page);

  async function close() {
    await context.close();
    if (server) {
      await server.close();
    }
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  return { page, context, server, requests, problems, profile, close };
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
  const handle = await page.waitForFunction(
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
  return handle.jsonValue();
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
// Resident memory of the renderer processes of the browser started on
// `profile`. Chromium rewrites its processes' titles, so a command line is
// read as one string: a renderer of this browser is a process whose command
// line says --type=renderer and names the profile.

function rendererRssKiB(profile) {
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
      const rss = /^VmRSS:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${name}/status`, 'latin1'));
      total += rss ? Number(rss[1]) : 0;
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

// Samples the renderers' resident memory every `interval` ms until stop()
// is called; stop() returns the peak in KiB and the number of samples.
function sampleMemory(profile, interval = 25) {
  let peak = rendererRssKiB(profile);
  let samples = 1;
  const timer = setInterval(() => {
    peak = Math.max(peak, rendererRssKiB(profile));
    samples += 1;
  }, interval);
  // A test that fails before stop() must not keep node running.
  timer.unref();
  return {
    stop() {
      clearInterval(timer);
      peak = Math.max(peak, rendererRssKiB(profile));
      return { peakKiB: peak, samples: samples + 1 };
    },
  };
}

// The browser of a test file: opened before its first test and closed after
// its last. The object is filled in by then: use browser.page and the rest
// inside the tests.
function browserForFile(options) {
  const { before, after } = require('node:test');
  const browser = {};
  before(async () => {
    Object.assign(browser, await openPage(options));
  });
  after(async () => {
    if (browser.close) {
      await browser.close();
    }
  });
  return browser;
}

module.exports = {
  browserForFile,
  root,
  siteDir,
  nativeProgram,
  oneFile,
  names,
  siteFiles,
  scratchDir,
  openPage,
  watchStates,
  markStates,
  waitForEnd,
  runMilliseconds,
  pageReport,
  layDown,
  runNative,
  diskSnapshot,
  rendererRssKiB,
  sampleMemory,
};
