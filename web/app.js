// The page of the browser edition: it loads the program once, then runs it
// on the data files of a folder (written back into that folder) or on four
// chosen files (listings offered as downloads). Each run is a fresh worker
// (worker.js) made from the scripts and the compiled module already loaded,
// so no run and no cancel makes a request. The listings are staged in the
// origin-private file system while the program writes them or, where the
// browser refuses it that (a page opened from disk in Chromium), as Blobs
// that the browser keeps for the page. The page may be the served site or a
// single file that carries the program and the worker inside it.
'use strict';

(() => {
  const LISTINGS = ['hall', 'grp', 'room', 'log'];
  const STAGING_PREFIX = '.sys2txt-staging-';
  // How long the finishing worker may go without a word before it is given
  // up: a little past its own wait for a staged listing (worker.js), which is
  // the longest it stays silent while it still moves.
  const FINISH_SILENCE_MS = 15000;
  const CANCEL_GRACE_MS = 2000;

  const byId = (id) => document.getElementById(id);

  let loaded = null;    // {module, workerUrl} once the program is ready
  let current = null;   // the run in progress
  let runNumber = 0;
  let downloadUrls = [];
  let held = null;      // the staging of the listings offered for download

  // Bytes as text, one character a byte, so that every byte shows as it is.
  function bytesToText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 4096) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 4096));
    }
    return text;
  }

  // Loading ------------------------------------------------------------

  async function fetchText(url) {
    const response = await fetch(url);
    if (!response.ok) {
      throw new Error(`${url}: ${response.status}`);
    }
    return response.text();
  }

  async function compileProgram(url) {
    const response = await fetch(url);
    if (!response.ok) {
      throw new Error(`${url}: ${response.status}`);
    }
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/wasm') && WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  }

  // A part of the page carried inside it as base64.
  function inlineBytes(element) {
    const text = atob(element.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  async function load() {
    const inlineProgram = byId('inline-program');
    if (inlineProgram) {
      const module = await WebAssembly.compile(inlineBytes(inlineProgram));
      const script = new Blob([inlineBytes(byId('inline-worker'))], {type: 'text/javascript'});
      return {module, workerUrl: URL.createObjectURL(script)};
    }
    const [loader, host, viewing, module] = await Promise.all(
      [fetchText('sys2txt.js'), fetchText('worker.js'), fetchText('view-worker.js'), compileProgram('sys2txt.wasm')]);
    const script = new Blob([loader, '\n', host, '\n', viewing], {type: 'text/javascript'});
    return {module, workerUrl: URL.createObjectURL(script)};
  }

  // The view -----------------------------------------------------------

  function setState(state) {
    document.body.dataset.state = state;
    const running = state === 'running';
    const ready = state !== 'loading';
    byId('files').disabled = !ready || running;
    byId('choose-folder').disabled = !ready || running || !('showDirectoryPicker' in window);
    byId('cancel').disabled = !running;
    byId('start-over').disabled = !ready || running;
  }

  function resetView() {
    byId('stderr').textContent = '';
    byId('status').textContent = '';
    byId('summary').textContent = 'Running';
    byId('listing-states').replaceChildren();
    byId('saving').hidden = true;
    for (const base of ['room', 'log']) {
      setProgress(base, 0, 1);
    }
  }

  function setProgress(base, value, max) {
    const bar = byId(`progress-${base}`);
    bar.max = max > 0 ? max : 1;
    bar.value = value;
  }

  function addError(run, text) {
    run.stderr += text;
    byId('stderr').textContent = run.stderr;
  }

  function phrase(names, one, many) {
    const listed = names.map((base) => `${base}.txt`);
    const joined = listed.length === 1 ? listed[0] : `${listed.slice(0, -1).join(', ')} and ${listed[listed.length - 1]}`;
    return `${joined} ${listed.length === 1 ? one : many}`;
  }

  // Why a listing could not be written whole, in plain words: most often
  // the storage that the browser grants this site, which a log of several
  // GiB can outgrow, since its listing is held there while it is written.
  function whyUnwritten(run) {
    const names = LISTINGS.filter((base) => run.unwritten[base]);
    if (!names.length) {
      return '';
    }
    const quota = names.filter((base) => run.unwritten[base] === 'QuotaExceededError');
    const other = names.filter((base) => run.unwritten[base] !== 'QuotaExceededError');
    let why = '';
    if (quota.length) {
      const allowed = run.quota ? ` (about ${Math.floor(run.quota / 1e6)} MB on this device)` : '';
      why += ` ${phrase(quota, 'did not fit', 'did not fit')} in the storage this browser allows the page${allowed}:` +
        ' free some disk space, or list a log this large with the command-line program.';
    }
    const copied = other.filter((base) => run.folderFailed[base]);
    const written = other.filter((base) => !run.folderFailed[base]);
    const said = (names) => names.map((base) => run.unwritten[base]).join(', ');
    if (copied.length) {
      why += ` ${phrase(copied, 'could not be written', 'could not be written')} whole into the folder (the browser ` +
        `said ${said(copied)}): the disk may be full, or the folder not writable.`;
    }
    if (written.length) {
      why += ` ${phrase(written, 'could not be written', 'could not be written')}: the browser said ${said(written)}.`;
    }
    return why;
  }

  function summarize(run) {
    const by = {complete: [], partial: [], untouched: []};
    for (const base of LISTINGS) {
      by[run.states[base]].push(base);
    }
    const parts = [];
    if (by.complete.length === LISTINGS.length) {
      parts.push('all four listings are complete');
    } else {
      if (by.complete.length) {
        parts.push(phrase(by.complete, 'is complete', 'are complete'));
      }
      if (by.partial.length) {
        parts.push(phrase(by.partial, 'is cut short', 'are cut short'));
      }
      if (by.untouched.length) {
        parts.push(phrase(by.untouched, 'was not written', 'were not written'));
      }
    }
    if (run.unreadable) {
      return `Nothing was listed: this browser does not let a page opened from disk read the files you choose ` +
        `(it refused ${run.unreadable}.sys). Open sys2txt.html in Firefox, Chrome or Edge instead.`;
    }
    let lead;
    if (run.cancelled) {
      lead = 'Cancelled';
    } else if (run.failure) {
      lead = `The run failed (${run.failure})`;
    } else {
      lead = run.status === 0 ? 'Done' : `Ended with status ${run.status}`;
    }
    const where = run.route === 'folder' && by.untouched.length < LISTINGS.length ? ' The listings written are in the folder.' : '';
    return `${lead}: ${parts.join('; ')}.${where}${whyUnwritten(run)}`;
  }

  // Each listing's state, in plain words, with the size of what it holds.
  function showListingStates(run) {
    const items = LISTINGS.map((base) => {
      const item = document.createElement('li');
      item.id = `state-${base}`;
      const size = `${run.sizes[base].toLocaleString('en')} bytes`;
      let words;
      if (run.states[base] === 'untouched') {
        words = run.route === 'folder' ? `not written (any ${base}.txt in the folder is left as it was)` : 'not written';
      } else if (run.folderFailed[base]) {
        words = 'cut short: the folder could not take it whole, and holds it empty';
      } else if (run.states[base] === 'partial') {
        words = `cut short, ${size}`;
      } else {
        words = `complete, ${size}`;
      }
      item.textContent = `${base}.txt: ${words}`;
      return item;
    });
    byId('listing-states').replaceChildren(...items);
  }

  // Staging --------------------------------------------------------------

  // A fresh staging folder at the root of the origin-private file system,
  // after removing those of earlier runs. A chosen folder that itself lies in
  // that file system (even at its root) is never one of them, and the
  // listings staged for it sit in a folder of their own, not beside it.
  //
  // Where the browser refuses that file system (Chromium for a page opened
  // from disk, WebKit), the listings are staged as Blobs the worker sends.
  async function prepareStaging(folder) {
    let root;
    try {
      root = await navigator.storage.getDirectory();
    } catch {
      return {blobs: true, root: null, name: null, files: null, token: null, unlock: () => {}};
    }
    const inside = folder ? await root.resolve(folder) : null;
    await removeLeftovers(root, inside ? inside[0] : null);
    const name = `${STAGING_PREFIX}${Date.now().toString(36)}-${++runNumber}`;
    // Held from now until the listings are dropped, so that no other page of
    // the site takes them for leftovers.
    const unlock = await holdLock(name);
    const dir = await root.getDirectoryHandle(name, {create: true});
    const files = {};
    for (const base of LISTINGS) {
      files[base] = await dir.getFileHandle(`${base}.txt`, {create: true});
    }
    const token = await dir.getFileHandle('cancel', {create: true});
    await writeAll(token, 'run');
    return {blobs: false, root, name, files, token, unlock};
  }

  // Holds the Web Lock `name`; resolves with the function that lets it go.
  function holdLock(name) {
    if (!navigator.locks) {
      return Promise.resolve(() => {});
    }
    return new Promise((resolve) => {
      navigator.locks.request(name, () => new Promise((release) => resolve(release)));
    });
  }

  // Removes the staging folders left by earlier pages of the site (closed
  // before they could remove them themselves), but not one that a page
  // still open holds, nor `keep`.
  async function removeLeftovers(root, keep) {
    const names = [];
    for await (const name of root.keys()) {
      if (name.startsWith(STAGING_PREFIX) && name !== keep) {
        names.push(name);
      }
    }
    for (const name of names) {
      const remove = () => root.removeEntry(name, {recursive: true}).catch(() => {
        // still written by a worker that is ending; it goes at a later run
      });
      if (navigator.locks) {
        await navigator.locks.request(name, {ifAvailable: true}, (lock) => (lock ? remove() : null));
      } else {
        await remove();
      }
    }
  }

  // Drops the listings of the last run that the page held for download, and
  // their links: on a new run, on "Start over", and when the page goes.
  async function release() {
    viewer.close();
    const staging = held;
    held = null;
    for (const url of downloadUrls) {
      URL.revokeObjectURL(url);
    }
    downloadUrls = [];
    byId('downloads').replaceChildren();
    byId('held').hidden = true;
    byId('saving').hidden = true;
    if (staging) {
      await dropStaging(staging);
    }
  }

  async function dropStaging(staging) {
    if (!staging.blobs) {
      await staging.root.removeEntry(staging.name, {recursive: true}).catch(() => {});
    }
    staging.unlock();
  }

  // How much the page holds, in plain words.
  function showHeld(run) {
    const bytes = LISTINGS.reduce((sum, base) => sum + run.sizes[base], 0);
    const amount = bytes < 1e6 ? `${Math.max(1, Math.round(bytes / 1e3))} kB` : `${(bytes / 1e6).toFixed(bytes < 1e8 ? 1 : 0)} MB`;
    const where = run.staging.blobs ? 'memory' : 'storage for this page';
    byId('held').textContent = `Until you start over or close the page, these listings take ${amount} of the ` +
      `browser's ${where}.`;
    byId('held').hidden = false;
  }

  async function writeAll(handle, text) {
    const writable = await handle.createWritable();
    await writable.write(text);
    await writable.close();
  }

  // Makes the staged listings final, in a worker of its own since the run's
  // may have been ended: for a folder route, copies them into the folder.
  // Resolves with the listings the folder did not take whole. A copy of a
  // large log takes as long as the disk needs, so the worker is given up only
  // once it has said nothing for FINISH_SILENCE_MS: it speaks after every
  // slice it copies, and the page cannot hang on a worker that is stuck.
  function finishInWorker(run, created) {
    return new Promise((resolve) => {
      const worker = new Worker(loaded.workerUrl);
      let timer = null;
      const done = (failed) => {
        clearTimeout(timer);
        worker.terminate();
        resolve(failed);
      };
      const allFailed = (reason) => ({failed: run.folder ? created.map((base) => ({base, reason})) : [], counted: {}});
      const listen = () => {
        clearTimeout(timer);
        timer = setTimeout(() => done(allFailed('TimeoutError')), FINISH_SILENCE_MS);
      };
      listen();
      worker.onmessage = (event) => {
        if (event.data.type === 'finishing') {
          listen();
        } else {
          done(event.data);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        done(allFailed('UnknownError'));
      };
      const blobs = run.staging.blobs ? Object.fromEntries(created.map((base) => [base, stagedBlob(run, base)])) : null;
      worker.postMessage({type: 'finish', staging: run.staging.files, blobs, sizes: run.sizes, created,
        folder: run.folder});
    });
  }

  // Runs -------------------------------------------------------------------

  // Runs the program in a fresh worker; resolves when it exits, fails or is
  // cancelled.
  function execute(run, files, blocked) {
    return new Promise((resolve) => {
      const worker = new Worker(loaded.workerUrl);
      run.worker = worker;
      run.stop = resolve;
      worker.onmessage = (event) => {
        const message = event.data;
        switch (message.type) {
          case 'progress':
            setProgress(message.name, message.value, message.max);
            break;
          case 'chunk':
            run.parts[message.name].push(message.blob);
            run.sizes[message.name] = message.size;
            run.crcs[message.name] = message.crc;
            break;
          case 'listing':
            run.states[message.name] = message.state;
            run.sizes[message.name] = message.size;
            run.crcs[message.name] = message.crc;
            break;
          case 'unwritten':
            run.unwritten[message.name] = run.unwritten[message.name] || message.reason;
            break;
          case 'stderr':
            addError(run, bytesToText(message.bytes));
            break;
          case 'exit':
            run.status = message.status;
            run.milliseconds = message.milliseconds;
            resolve();
            break;
          case 'cancelled':
            resolve();
            break;
          case 'unreadable':
            run.unreadable = message.name;
            resolve();
            break;
          case 'error':
            run.failure = message.message;
            resolve();
            break;
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        run.failure = event.message || 'the worker stopped';
        resolve();
      };
      run.token = run.staging.blobs ? Promise.resolve(null) : run.staging.token.getFile();
      const fromDisk = location.protocol === 'file:';
      run.token.then((token) => worker.postMessage(
        {type: 'run', module: loaded.module, files, blocked, staging: run.staging.files, token, fromDisk}));
    });
  }

  // Zip archives -----------------------------------------------------------

  const ZIP64_AT = 0xffffffff;

  function littleEndian(size, fill) {
    const bytes = new Uint8Array(size);
    const view = new DataView(bytes.buffer);
    let at = 0;
    fill({
      u16(value) {
        view.setUint16(at, value, true);
        at += 2;
      },
      u32(value) {
        view.setUint32(at, value, true);
        at += 4;
      },
      // Sizes and offsets past 4 GiB, exact up to 2^53.
      u64(value) {
        view.setUint32(at, value % 0x100000000, true);
        view.setUint32(at + 4, Math.floor(value / 0x100000000), true);
        at += 8;
      },
      bytes(values) {
        bytes.set(values, at);
        at += values.length;
      },
    });
    return bytes;
  }

  // The date and time of `when` as zip stores them: local time, two seconds
  // a step, from 1980.
  function dosDateTime(when) {
    const year = Math.max(1980, when.getFullYear());
    return {
      date: ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
      time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
    };
  }

  // A zip of `entries` ({name, blob, size, crc}), each stored as it is. The
  // archive is a Blob made of parts, the headers and the listings' own
  // Blobs, so that no listing is copied into the page's memory. A size or
  // an offset that does not fit in 32 bits goes in a ZIP64 field.
  function zipOf(entries, when) {
    const {date, time} = dosDateTime(when);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const entry of entries) {
      const name = Uint8Array.from(entry.name, (c) => c.charCodeAt(0));
      const bigSize = entry.size >= ZIP64_AT;
      const bigOffset = offset >= ZIP64_AT;
      const version = bigSize || bigOffset ? 45 : 20;
      const small32 = (value) => (value >= ZIP64_AT ? ZIP64_AT : value);
      // The fields that the local and the central header share, in the same
      // order: the version needed to extract through the name's length.
      const sharedFields = (w) => {
        w.u16(version);
        w.u16(0);               // flags
        w.u16(0);               // stored
        w.u16(time);
        w.u16(date);
        w.u32(entry.crc);
        w.u32(small32(entry.size));
        w.u32(small32(entry.size));
        w.u16(name.length);
      };
      const local = littleEndian(30 + name.length + (bigSize ? 20 : 0), (w) => {
        w.u32(0x04034b50);
        sharedFields(w);
        w.u16(bigSize ? 20 : 0);
        w.bytes(name);
        if (bigSize) {
          w.u16(1);             // the ZIP64 field: both sizes
          w.u16(16);
          w.u64(entry.size);
          w.u64(entry.size);
        }
      });
      // The central record's ZIP64 field holds only what did not fit.
      const extra = (bigSize ? 16 : 0) + (bigOffset ? 8 : 0);
      central.push(littleEndian(46 + name.length + (extra ? 4 + extra : 0), (w) => {
        w.u32(0x02014b50);
        w.u16(version);         // made by: MS-DOS attributes
        sharedFields(w);
        w.u16(extra ? 4 + extra : 0);
        w.u16(0);               // comment
        w.u16(0);               // disk
        w.u16(0);               // internal attributes
        w.u32(0);               // external attributes
        w.u32(small32(offset));
        w.bytes(name);
        if (extra) {
          w.u16(1);
          w.u16(extra);
          if (bigSize) {
            w.u64(entry.size);
            w.u64(entry.size);
          }
          if (bigOffset) {
            w.u64(offset);
          }
        }
      }));
      parts.push(local, entry.blob);
      offset += local.length + entry.size;
    }
    const centralSize = central.reduce((sum, record) => sum + record.length, 0);
    const centralAt = offset;
    parts.push(...central);
    if (centralAt + centralSize >= ZIP64_AT) {
      const recordAt = centralAt + centralSize;
      parts.push(littleEndian(56 + 20, (w) => {
        w.u32(0x06064b50);      // the ZIP64 end of central directory
        w.u64(44);
        w.u16(45);
        w.u16(45);
        w.u32(0);
        w.u32(0);
        w.u64(entries.length);
        w.u64(entries.length);
        w.u64(centralSize);
        w.u64(centralAt);
        w.u32(0x07064b50);      // and where it lies
        w.u32(0);
        w.u64(recordAt);
        w.u32(1);
      }));
    }
    parts.push(littleEndian(22, (w) => {
      w.u32(0x06054b50);
      w.u16(0);
      w.u16(0);
      w.u16(entries.length);
      w.u16(entries.length);
      w.u32(Math.min(centralSize, ZIP64_AT));
      w.u32(Math.min(centralAt, ZIP64_AT));
      w.u16(0);
    }));
    return new Blob(parts, {type: 'application/zip'});
  }

  function offerDownload(base, file) {
    const url = URL.createObjectURL(file);
    downloadUrls.push(url);
    const link = document.createElement('a');
    link.id = `download-${base}`;
    link.href = url;
    link.download = `${base}.txt`;
    link.textContent = `${base}.txt (${file.size.toLocaleString('en')} bytes)`;
    byId('downloads').append(link);
  }

  function offerZip(staged, run) {
    const entries = LISTINGS.filter((base) => staged[base]).map((base) => ({
      name: `${base}.txt`, blob: staged[base], size: staged[base].size, crc: run.crcs[base],
    }));
    if (!entries.length) {
      return;
    }
    const zip = zipOf(entries, new Date());
    const url = URL.createObjectURL(zip);
    downloadUrls.push(url);
    const link = document.createElement('a');
    link.id = 'save-all';
    link.href = url;
    link.download = 'listings.zip';
    link.textContent = `Save all: listings.zip (${zip.size.toLocaleString('en')} bytes)`;
    byId('downloads').prepend(link);
  }

  // The listing a run staged as Blobs, whole.
  function stagedBlob(run, base) {
    return new Blob(run.parts[base], {type: 'text/plain'});
  }

  async function finish(run) {
    for (const base of LISTINGS) {
      if (run.states[base] === 'open') {
        run.states[base] = 'partial';
      }
    }
    if (run.staging) {
      const created = LISTINGS.filter((base) => run.states[base] !== 'untouched');
      // A worker that exited closed its staged listings itself: only a copy
      // into a folder, or a run ended early with its listings in files, needs
      // the finishing worker. Blobs are final as the page got them.
      const finishing = run.route === 'folder' || (run.status === null && !run.staging.blobs);
      const {failed, counted} = finishing ? await finishInWorker(run, created) : {failed: [], counted: {}};
      for (const [base, {size, crc}] of Object.entries(counted)) {
        run.sizes[base] = size;
        run.crcs[base] = crc;
      }
      // A listing the folder did not take whole is reported as the program
      // reports a listing it could not write; it is left empty there rather
      // than holding an earlier run's listing.
      for (const {base, reason} of failed) {
        run.states[base] = 'partial';
        run.folderFailed[base] = true;
        run.unwritten[base] = run.unwritten[base] || reason;
        addError(run, `Cannot write ${base}.txt\r\n`);
        if (run.status !== null && run.status !== 1) {
          run.status = 255;
        }
      }
      const staged = {};
      for (const base of created) {
        staged[base] = run.staging.blobs ? stagedBlob(run, base) : await run.staging.files[base].getFile();
      }
      for (const base of LISTINGS) {
        if (staged[base] && run.route === 'files') {
          offerDownload(base, staged[base]);
        }
      }
      if (run.route === 'files' && created.length) {
        offerZip(staged, run);
        held = run.staging;
        showHeld(run);
        byId('saving').hidden = false;
      }
    }
    if (Object.values(run.unwritten).includes('QuotaExceededError')) {
      run.quota = await navigator.storage.estimate().then((estimate) => estimate.quota, () => null);
    }
    if (!run.cancelled && run.status !== null) {
      byId('status').textContent = String(run.status);
    }
  }

  async function start(route, folder, gatherInputs) {
    if (!loaded) {
      await ready;
    }
    if (current) {
      throw new Error('a run is in progress');
    }
    const run = {
      route, folder, staging: null, worker: null, stop: null,
      states: Object.fromEntries(LISTINGS.map((base) => [base, 'untouched'])),
      sizes: Object.fromEntries(LISTINGS.map((base) => [base, 0])),
      crcs: Object.fromEntries(LISTINGS.map((base) => [base, 0])),
      parts: Object.fromEntries(LISTINGS.map((base) => [base, []])),
      folderFailed: {},
      stderr: '', status: null, cancelled: false, failure: null, unwritten: {}, quota: null, milliseconds: null,
      unreadable: null, files: null,
    };
    current = run;
    await release();
    resetView();
    setState('running');
    try {
      run.staging = await prepareStaging(folder);
      const {files, blocked} = await gatherInputs();
      run.files = files;
      if (!run.cancelled) {
        await execute(run, files, blocked);
      }
      if (run.worker) {
        run.worker.terminate();
      }
      await finish(run);
    } catch (error) {
      run.failure = run.failure || String(error && error.message || error);
    }
    if (run.staging && held !== run.staging) {
      // Copied into the folder, or nothing to save: nothing of the run is
      // left outside the folder.
      await dropStaging(run.staging);
    }
    byId('summary').textContent = summarize(run);
    showListingStates(run);
    // How long the program itself ran in the worker, for the benchmark.
    byId('summary').dataset.programMilliseconds = run.milliseconds === null ? '' : run.milliseconds.toFixed(1);
    current = null;
    setState(run.cancelled ? 'cancelled' : 'done');
    if (run.files && !run.unreadable) {
      // Made again from the data files the run read, not from the listings.
      viewer.open(loaded.module, loaded.workerUrl, run.files).catch((error) => {
        byId('viewer-place').textContent = `The listings cannot be shown here: ${error && error.message || error}.`;
      });
    }
    return {status: run.cancelled ? null : run.status, stderr: run.stderr, listings: {...run.states}};
  }

  // The base of a data file's name, 'hall' for hall.sys or HALL.SYS, or ''.
  // The four names are matched without regard to case, as on the system
  // that the data comes from; a name in lower case is taken before others.
  function dataBase(name) {
    const lower = name.toLowerCase();
    const base = lower.endsWith('.sys') ? lower.slice(0, -4) : '';
    return LISTINGS.includes(base) ? base : '';
  }

  function takes(found, base, name) {
    return base !== '' && (!found[base] || name === `${base}.sys`);
  }

  // The folder's data files, and which listings it cannot take because a
  // folder has the listing's name.
  async function folderInputs(folder) {
    const files = {};
    const blocked = {};
    const found = {};
    for await (const [name, handle] of folder.entries()) {
      const base = dataBase(name);
      if (handle.kind === 'file' && takes(found, base, name)) {
        found[base] = handle;
      }
    }
    for (const base of LISTINGS) {
      try {
        files[base] = found[base] ? await found[base].getFile() : null;
      } catch {
        files[base] = null;
      }
      try {
        await folder.getDirectoryHandle(`${base}.txt`);
        blocked[base] = true;
      } catch {
        blocked[base] = false;
      }
    }
    return {files, blocked};
  }

  function chosenInputs(fileList) {
    const files = {};
    const blocked = {};
    for (const base of LISTINGS) {
      files[base] = null;
      blocked[base] = false;
    }
    const found = {};
    for (const file of fileList) {
      const base = dataBase(file.name);
      if (takes(found, base, file.name)) {
        found[base] = file;
        files[base] = file;
      }
    }
    return {files, blocked};
  }

  function runFolder(folder) {
    return start('folder', folder, () => folderInputs(folder));
  }

  function runFiles(fileList) {
    const chosen = Array.from(fileList);
    return start('files', null, async () => chosenInputs(chosen));
  }

  // Ends the run where it is, as a killed process would stop: what the
  // program wrote stays, the listing it was writing is cut short. The worker
  // learns it from the token file it watches; one that does not stop soon
  // is ended.
  function cancel() {
    const run = current;
    if (!run || run.cancelled) {
      return;
    }
    run.cancelled = true;
    const stop = () => {
      if (run.worker) {
        run.worker.terminate();
      }
      if (run.stop) {
        run.stop();
      }
    };
    if (!run.worker || (run.staging && run.staging.blobs)) {
      // Listings staged as Blobs are what the page got before the cancel:
      // nothing the worker sends after it is taken.
      if (run.worker) {
        run.worker.onmessage = null;
      }
      stop();
      return;
    }
    const timer = setTimeout(stop, CANCEL_GRACE_MS);
    run.token.then(() => writeAll(run.staging.token, 'cancelled')).catch(() => {
      clearTimeout(timer);
      stop();
    });
  }

  // Wiring ---------------------------------------------------------------

  // Dropped files and folders -------------------------------------------

  // The files of a dropped folder, at its top level.
  function filesIn(directory) {
    const reader = directory.createReader();
    const files = [];
    return new Promise((resolve, reject) => {
      const next = () => reader.readEntries((batch) => {
        if (!batch.length) {
          resolve(Promise.all(files));
          return;
        }
        for (const entry of batch.filter((e) => e.isFile)) {
          files.push(new Promise((done, fail) => entry.file(done, fail)));
        }
        next();
      }, reject);
      next();
    });
  }

  // The files of a dropped folder's handle, at its top level.
  async function filesOfHandle(directory) {
    const files = [];
    for await (const child of directory.values()) {
      if (child.kind === 'file') {
        files.push(await child.getFile());
      }
    }
    return files;
  }

  // One dropped item's files: itself, or a folder's. Chromium gives a handle
  // too, and reads a folder through it from a page opened from disk, where its
  // directory entry fails with EncodingError; the other browsers have entries
  // alone.
  async function filesOfItem({ handle, entry, file }) {
    const opened = handle ? await handle.catch(() => null) : null;
    if (opened) {
      return opened.kind === 'directory' ? filesOfHandle(opened) : [file];
    }
    return entry && entry.isDirectory ? filesIn(entry) : [file];
  }

  // The files dropped, those of dropped folders among them. The handles and
  // entries are taken during the drop event, after which the browser lets
  // them go.
  function takeDrop(dataTransfer) {
    const items = Array.from(dataTransfer.items || []).filter((item) => item.kind === 'file');
    if (!items.length) {
      return Promise.resolve(Array.from(dataTransfer.files || []));
    }
    const taken = items.map((item) => ({
      handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null,
      entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
      file: item.getAsFile(),
    }));
    return Promise.all(taken.map(filesOfItem)).then((lists) => lists.flat().filter(Boolean));
  }

  function wireDrop() {
    const body = document.body;
    let inside = 0;
    const accepts = (event) => event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
    document.addEventListener('dragenter', (event) => {
      if (accepts(event)) {
        inside += 1;
        body.classList.add('dragging');
      }
    });
    document.addEventListener('dragleave', () => {
      inside = Math.max(0, inside - 1);
      if (!inside) {
        body.classList.remove('dragging');
      }
    });
    document.addEventListener('dragover', (event) => {
      if (accepts(event)) {
        event.preventDefault();
        event.dataTransfer.dropEffect = current || !loaded ? 'none' : 'copy';
      }
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      inside = 0;
      body.classList.remove('dragging');
      if (current || !loaded) {
        return;
      }
      takeDrop(event.dataTransfer).then((files) => {
        if (files.length && !current) {
          return runFiles(files);
        }
        return null;
      }).catch(reportFailure);
    });
  }

  // What to do, in a browser that can write into a folder or one that cannot.
  function invitation() {
    return 'showDirectoryPicker' in window ? 'Choose a folder or the four data files, or drop them here.' :
      'Choose the four data files, or drop them or their folder here.';
  }

  async function startOver() {
    await release();
    resetView();
    byId('summary').textContent = invitation();
    setState('idle');
  }

  function reportFailure(error) {
    byId('summary').textContent = `The run failed (${error && error.message || error}).`;
  }

  const ready = load().then((program) => {
    loaded = program;
  });

  const viewer = new window.Sys2txtViewer();
  window.sys2txt = {runFolder, runFiles, cancel, viewer: viewer.hooks()};

  function wire() {
    const canPickFolder = 'showDirectoryPicker' in window;
    byId('folder-choice').hidden = !canPickFolder;
    byId('folder-note').hidden = canPickFolder;
    byId('files').addEventListener('change', (event) => {
      const input = event.target;
      const chosen = Array.from(input.files);
      input.value = '';
      if (chosen.length) {
        runFiles(chosen).catch(reportFailure);
      }
    });
    byId('choose-folder').addEventListener('click', async () => {
      let folder;
      try {
        folder = await window.showDirectoryPicker({mode: 'readwrite'});
      } catch {
        return;  // no folder chosen
      }
      runFolder(folder).catch(reportFailure);
    });
    byId('cancel').addEventListener('click', cancel);
    wireDrop();
    byId('start-over').addEventListener('click', () => {
      if (!current) {
        startOver().catch(reportFailure);
      }
    });
    // Closed or reloaded, the page lets go of what it held; what a closing
    // page cannot finish removing, the next page of the site removes.
    window.addEventListener('pagehide', () => {
      cancel();
      release();
    });
    // A page brought back from the browser's history cache has let go of
    // its listings: it shows the choice again.
    window.addEventListener('pageshow', (event) => {
      if (event.persisted && !current && loaded) {
        startOver().catch(reportFailure);
      }
    });
    // What earlier pages of the site left behind goes first. Where the
    // browser refuses the page its private storage, listings will be staged
    // as Blobs, which the page then says.
    const cleaned = Promise.resolve().then(() => navigator.storage.getDirectory()).then(
      (root) => removeLeftovers(root, null),
      () => {
        byId('storage-note').hidden = false;
      });
    ready.then(() => cleaned).then(() => {
      byId('summary').textContent = invitation();
      setState('idle');
    }, (error) => {
      byId('summary').textContent = `The program could not be loaded (${error && error.message || error}).`;
    });
  }

  wire();
})();
