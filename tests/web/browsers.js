'use strict';
// The three browser engines the page is tested in, each behind the same small
// interface, so that a test says what a user does and not how one driver
// does it:
//   chromium  Debian's /usr/bin/chromium, headless, driven by playwright-core;
//   firefox   Debian's /usr/bin/firefox-esr, headless, driven by puppeteer-core
//             over WebDriver BiDi;
//   webkit    Debian's WebKitWebDriver and its MiniBrowser, on the X display
//             that tests/web/run starts with xvfb-run, driven by
//             selenium-webdriver.
// Every driver is pinned in package.json and none downloads a browser.
//
// A browser from openBrowser(engine) has:
//   goto(url)                       opens a page, on a fresh profile
//   reload()                        loads the page again
//   evaluate(fn, arg)               fn(arg) in the page, its promise awaited; a
//                                   value that JSON carries
//   waitForFunction(fn, arg, {timeout, polling})
//                                   fn(arg) in the page every `polling` ms
//                                   until it is truthy; that value
//   setInputFiles(selector, paths)  the files chosen in an <input type=file>,
//                                   as by a person (a change event follows)
//   click(selector)                 a click, as by a person
//   press(selector, key)            the element focused, then a key pressed
//                                   and released, as by a person: a key
//                                   name as the DOM's KeyboardEvent.key has
//                                   it (ArrowDown, Enter, End, ...)
//   download(selector)              clicks a link and waits for the file it
//                                   saves: its path, in a folder of the
//                                   browser's own (gone with close())
//   downloadBytes(selector)         the same file's bytes, the file removed
//   screenshot(file, width)         a PNG of the whole page, the window
//                                   `width` pixels wide
//   requests                        [{url, from}] of every request the driver
//                                   sees the page make
//   seesRequests                    false where the driver shows none (webkit)
//   problems                        errors the page threw
//   close()
// and, for chromium only, `playwright` ({page, context}) and `profile`, for
// what only Chromium's own protocol can do: a storage quota, its renderers'
// memory; and openTab(url), a second page beside the first.
const fs = require('fs');
const os = require('os');
const path = require('path');

const engines = ['chromium', 'firefox', 'webkit'];

const executables = {
  chromium: process.env.SYS2TXT_CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.SYS2TXT_FIREFOX || '/usr/bin/firefox-esr',
  webkitDriver: process.env.SYS2TXT_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
  miniBrowser: process.env.SYS2TXT_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};

function scratchDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `sys2txt-web-${label}-`));
}

// The interface's calls that every driver makes alike from its own.
function withCommonCalls(browser) {
  return {
    ...browser,
    async downloadBytes(selector) {
      const file = await browser.download(selector);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return bytes;
    },
  };
}

// ---------------------------------------------------------------------------
// Chromium.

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

// Chromium drops, without a word, a frame's download when ten others came
// from that frame within the second before it: a guard against pages that
// fire downloads in bulk. A test clicks links far faster than a hand can, so
// before each click it waits until the download ten before is more than a
// second old. `arrived` holds when each download of the page reached the
// test, which is after the browser counted it: a wait measured from there is
// long enough whatever the browser's own clock said.
const downloadsPerSecond = 10;
const downloadWindowMs = 1050;

async function paceDownloads(arrived) {
  if (arrived.length >= downloadsPerSecond) {
    const tenBefore = arrived[arrived.length - downloadsPerSecond];
    const wait = tenBefore + downloadWindowMs - performance.now();
    if (wait > 0) {
      await new Promise((resolve) => setTimeout(resolve, wait));
    }
  }
}

// One tab of Chromium's, as the interface has it.
function chromiumTab(page, context, requests, problems) {
  const arrived = [];
  page.on('request', (request) => requests.push({ url: request.url(), from: 'page' }));
  page.on('worker', (worker) => requests.push({ url: worker.url(), from: 'worker started' }));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('crash', () => problems.push('the page crashed'));
  return {
    engine: 'chromium',
    requests,
    seesRequests: true,
    problems,
    playwright: { page, context },
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async waitForFunction(fn, arg, { timeout = 30000, polling = 20 } = {}) {
      return (await page.waitForFunction(fn, arg, { timeout, polling })).jsonValue();
    },
    async screenshot(file, width) {
      await page.setViewportSize({ width, height: 900 });
      await page.screenshot({ path: file, fullPage: true });
    },
    setInputFiles: (selector, paths) => page.setInputFiles(selector, paths),
    click: (selector) => page.click(selector),
    press: (selector, key) => page.press(selector, key),
    async download(selector) {
      await paceDownloads(arrived);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
      arrived.push(performance.now());
      const failure = await download.failure();
      if (failure) {
        throw new Error(`${selector}: the download failed: ${failure}`);
      }
      return download.path();
    },
    // As a person closes a tab: the page hears that it goes.
    close: () => page.close({ runBeforeUnload: true }),
  };
}

async function openChromium() {
  const { chromium } = require('playwright-core');
  const profile = scratchDir('profile');
  const downloads = scratchDir('downloads');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: executables.chromium,
    headless: true,
    args: chromiumArgs,
    acceptDownloads: true,
    downloadsPath: downloads,
    serviceWorkers: 'allow',
  });
  const requests = [];
  const problems = [];
  const log = (from) => (request) => requests.push({ url: request.url(), from });
  context.on('request', log('context'));
  context.on('serviceworker', (worker) => requests.push({ url: worker.url(), from: 'service worker started' }));
  const tab = chromiumTab(context.pages()[0] || (await context.newPage()), context, requests, problems);
  return {
    ...tab,
    profile,
    // A second tab of the same browser, on `url`, with the same interface
    // (and its own requests and problems).
    async openTab(url) {
      const other = withCommonCalls(chromiumTab(await context.newPage(), context, [], []));
      await other.goto(url);
      return other;
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// ---------------------------------------------------------------------------
// Firefox, over WebDriver BiDi. A download goes to a folder of the test's
// own, and the driver says when it has ended and where it lies.

async function openFirefox() {
  const puppeteer = require('puppeteer-core');
  const downloads = scratchDir('downloads');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: executables.firefox,
    headless: true,
    // No spare content process started ahead: the page's is then the only
    // one, and its memory is what a test measures.
    extraPrefsFirefox: { 'dom.ipc.processPrelaunch.enabled': false },
  });
  const bidi = browser.connection;
  await bidi.send('browser.setDownloadBehavior', {
    downloadBehavior: { type: 'allowed', destinationFolder: downloads },
  });
  await bidi.send('session.subscribe', { events: ['browsingContext.downloadEnd'] });
  // Ended downloads by URL, and the waits for those yet to end.
  const ended = new Map();
  const waiting = new Map();
  bidi.on('browsingContext.downloadEnd', (event) => {
    const wait = waiting.get(event.url);
    if (wait) {
      waiting.delete(event.url);
      wait(event);
    } else {
      ended.set(event.url, event);
    }
  });
  const downloadEnd = (url) => new Promise((resolve) => {
    if (ended.has(url)) {
      resolve(ended.get(url));
      ended.delete(url);
    } else {
      waiting.set(url, resolve);
    }
  });

  const requests = [];
  const problems = [];
  const page = (await browser.pages())[0] || (await browser.newPage());
  page.on('request', (request) => requests.push({ url: request.url(), from: 'page' }));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message || error}`));
  // The driver's own default for a wait, which every wait here sets anyway.
  page.setDefaultTimeout(30000);

  return {
    engine: 'firefox',
    requests,
    seesRequests: true,
    problems,
    pid: browser.process().pid,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async waitForFunction(fn, arg, { timeout = 30000, polling = 20 } = {}) {
      return (await page.waitForFunction(fn, { timeout, polling }, arg)).jsonValue();
    },
    async screenshot(file, width) {
      await page.setViewport({ width, height: 900 });
      await page.screenshot({ path: file, fullPage: true });
    },
    async setInputFiles(selector, paths) {
      const input = await page.$(selector);
      await input.uploadFile(...paths);
    },
    click: (selector) => page.click(selector),
    async press(selector, key) {
      await page.focus(selector);
      await page.keyboard.press(key);
    },
    async download(selector) {
      const url = await page.$eval(selector, (link) => link.href);
      const end = downloadEnd(url);
      await page.click(selector);
      const { status, filepath } = await end;
      if (status !== 'complete' || !filepath) {
        throw new Error(`${selector}: the download ended ${status}`);
      }
      return filepath;
    },
    async close() {
      await browser.close();
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// ---------------------------------------------------------------------------
// WebKit: MiniBrowser under WebKitWebDriver. Its driver runs a script and
// returns what the script hands to the callback it is given; a promise is
// awaited inside the page. MiniBrowser has no download folder that a driver
// can set, so a download is the link's own bytes: the blob its href names,
// read in the page as the browser would save it.

const webkitScript = `
  const done = arguments[arguments.length - 1];
  Promise.resolve(arguments[0]).then((arg) => (FUNCTION)(arg)).then(
    (value) => done({ value: value === undefined ? null : value }),
    (error) => done({ error: String(error && error.stack || error) }));
`;
// The longest any one script may take: a folder of 100 MB is written by one.
const webkitScriptMs = 600000;
// The longest MiniBrowser may take to start and reach its driver.
const webkitStartMs = 60000;
const piece = 4 << 20;

async function openWebKit() {
  if (!process.env.DISPLAY) {
    throw new Error('WebKit needs an X display: run the tests with tests/web/run, which starts one with xvfb-run');
  }
  const { Builder, Capabilities, By, Key } = require('selenium-webdriver');
  const { DriverService } = require('selenium-webdriver/remote');
  const service = new DriverService.Builder(executables.webkitDriver).setLoopback(true).build();
  const capabilities = new Capabilities();
  capabilities.setBrowserName('MiniBrowser');
  // StorageAPI gives the page navigator.storage, as Safari has it.
  capabilities.set('webkitgtk:browserOptions', {
    binary: executables.miniBrowser,
    args: ['--automation', '--features=+StorageAPI'],
  });
  // A MiniBrowser that dies before it reaches its driver leaves the driver
  // waiting for it, and the session's request unanswered, for ever: its
  // start is bounded, as Chromium's and Firefox's launches are.
  const starting = new Builder().withCapabilities(capabilities).usingServer(await service.start()).build();
  let late;
  const driver = await Promise.race([starting, new Promise((resolve, reject) => {
    late = setTimeout(() => reject(new Error(`WebKitWebDriver had no MiniBrowser session within ${webkitStartMs} ms`)),
      webkitStartMs);
  })]).catch(async (error) => {
    starting.catch(() => {});  // it fails too, once its driver has gone
    await service.kill();
    throw error;
  }).finally(() => clearTimeout(late));
  await driver.manage().setTimeouts({ script: webkitScriptMs });
  const downloads = scratchDir('downloads');
  let saved = 0;

  async function evaluate(fn, arg) {
    // A function, not a string, as the replacement: a page function may hold $.
    const script = webkitScript.replace('FUNCTION', () => fn.toString());
    const outcome = await driver.executeAsyncScript(script, arg === undefined ? null : arg);
    if (outcome.error !== undefined) {
      throw new Error(`in the page: ${outcome.error}`);
    }
    return outcome.value;
  }

  return {
    engine: 'webkit',
    requests: [],
    seesRequests: false,
    problems: [],
    goto: (url) => driver.get(url),
    reload: () => driver.navigate().refresh(),
    evaluate,
    // MiniBrowser's window is sized to the page's height, so that the
    // screenshot holds all of it.
    async screenshot(file, width) {
      await driver.manage().window().setRect({ width, height: 900 });
      const height = await evaluate(() => document.documentElement.scrollHeight);
      await driver.manage().window().setRect({ width, height: Math.max(900, height) });
      // Two frames, so that what is shot is the page laid out at that size.
      await evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
    },
    async waitForFunction(fn, arg, { timeout = 30000, polling = 20 } = {}) {
      const until = Date.now() + timeout;
      for (;;) {
        const value = await evaluate(fn, arg);
        if (value) {
          return value;
        }
        if (Date.now() > until) {
          throw new Error(`waitForFunction: not true within ${timeout} ms: ${fn.toString().slice(0, 200)}`);
        }
        await new Promise((resolve) => setTimeout(resolve, polling));
      }
    },
    async setInputFiles(selector, paths) {
      await driver.findElement(By.css(selector)).sendKeys(paths.join('\n'));
    },
    async click(selector) {
      await driver.findElement(By.css(selector)).click();
    },
    // WebDriver names keys by code points of its own: the DOM's name is
    // turned into the Key constant that stands for it.
    async press(selector, key) {
      const name = key.replace(/^Arrow/, 'Arrow_').replace(/(?<=[a-z])(?=[A-Z])/g, '_').toUpperCase();
      if (!(name in Key)) {
        throw new Error(`press: no WebDriver key for ${key}`);
      }
      await driver.findElement(By.css(selector)).sendKeys(Key[name]);
    },
    async download(selector) {
      const { size, name } = await evaluate(async (s) => {
        const link = document.querySelector(s);
        window.__download = await (await fetch(link.href)).blob();
        return { size: window.__download.size, name: link.download };
      }, selector);
      const file = path.join(downloads, `${++saved}-${name}`);
      const out = fs.openSync(file, 'w');
      try {
        for (let at = 0; at < size; at += piece) {
          const text = await evaluate(([from, to]) => new Promise((resolve, reject) => {
            const reader = new FileReader();
            reader.onload = () => resolve(reader.result.slice(reader.result.indexOf(',') + 1));
            reader.onerror = () => reject(reader.error);
            reader.readAsDataURL(window.__download.slice(from, to));
          }), [at, Math.min(size, at + piece)]);
          fs.writeSync(out, Buffer.from(text, 'base64'));
        }
      } finally {
        fs.closeSync(out);
      }
      await evaluate(() => {
        delete window.__download;
      });
      return file;
    },
    async close() {
      await driver.quit();
      await service.kill();
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

const openers = { chromium: openChromium, firefox: openFirefox, webkit: openWebKit };

async function openBrowser(engine) {
  if (!openers[engine]) {
    throw new Error(`no browser engine ${engine}: one of ${engines.join(', ')}`);
  }
  return withCommonCalls(await openers[engine]());
}

module.exports = { engines, openBrowser, scratchDir };
