// The page of the browser edition: it loads the program once, then runs it
// on the data files of a folder (written back into that folder) or on four
// chosen files (listings offered as downloads). Each run is a fresh worker
// (worker.js) made from the scripts and the compiled module already loaded,
// so no run and no cancel makes a request. The listings are staged in the
// origin-private file system while the program writes them.
'use strict';

(() => {
  const LISTINGS = ['hall', 'grp', 'room', 'log'];
  const STAGING_PREFIX = '.sys2txt-staging-';
  const PREVIEW_BYTES = 4096;
  const PREVIEW_LINES = 40;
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

  async function load() {
    const [loader, host, module] = await Promise.all(
      [fetchText('sys2txt.js'), fetchText('worker.js'), compileProgram('sys2txt.wasm')]);
    const script = new Blob([loader, '\n', host], {type: 'text/javascript'});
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
  }

  function resetView() {
    byId('stderr').textContent = '';
    byId('status').textContent = '';
    byId('summary').textContent = 'Running';
    for (const base of LISTINGS) {
      byId(`preview-${base}`).textContent = '';
    }
    for (const base of ['room', 'log']) {
      setProgress(base, 0, 1);
    }
    for (const url of downloadUrls) {
      URL.revokeObjectURL(url);
    }
    downloadUrls = [];
    byId('downloads').replaceChildren();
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
    if (other.length) {
      why += ` ${phrase(other, 'could not be written', 'could not be written')}: the browser said ` +
        `${other.map((base) => run.unwritten[base]).join(', ')}.`;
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
        parts.push(phrase(by.untouched, 'is untouched', 'are untouched'));
      }
    }
    let lead;
    if (run.cancelled) {
      lead = 'Cancelled';
    } else if (run.failure) {
      lead = `The run failed (${run.failure})`;
    } else {
      lead = run.status === 0 ? 'Done' : `Ended with status ${run.status}`;
    }
    const where = run.route === 'folder' ? ' in the folder' : '';
    return `${lead}: ${parts.join('; ')}${where}.${whyUnwritten(run)}`;
  }

  // Staging --------------------------------------------------------------

  // A fresh staging folder at the root of the origin-private file system,
  // after removing those of earlier runs. A chosen folder that itself lies in
  // that file system (even at its root) is never one of them, and the
  // listings staged for it sit in a folder of their own, not beside it.
  async function prepareStaging(folder) {
    const root = await navigator.storage.getDirectory();
    const inside = folder ? await root.resolve(folder) : null;
    for await (const name of root.keys()) {
      if (name.startsWith(STAGING_PREFIX) && !(inside && inside[0] === name)) {
        try {
          await root.removeEntry(name, {recursive: true});
        } catch {
          // still held by a page in another tab; it goes at a later run
        }
      }
    }
    const name = `${STAGING_PREFIX}${Date.now().toString(36)}-${++runNumber}`;
    const dir = await root.getDirectoryHandle(name, {create: true});
    const files = {};
    for (const base of LISTINGS) {
      files[base] = await dir.getFileHandle(`${base}.txt`, {create: true});
    }
    const token = await dir.getFileHandle('cancel', {create: true});
    await writeAll(token, 'run');
    return {root, name, files, token};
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
      const allFailed = (reason) => (run.folder ? created.map((base) => ({base, reason})) : []);
      const listen = () => {
        clearTimeout(timer);
        timer = setTimeout(() => done(allFailed('TimeoutError')), FINISH_SILENCE_MS);
      };
      listen();
      worker.onmessage = (event) => {
        if (event.data.type === 'finishing') {
          listen();
        } else {
          done(event.data.failed);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        done(allFailed('UnknownError'));
      };
      worker.postMessage({type: 'finish', staging: run.staging.files, created, folder: run.folder});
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
          case 'listing':
            run.states[message.name] = message.state;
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
      run.token = run.staging.token.getFile();
      run.token.then((token) => worker.postMessage(
        {type: 'run', module: loaded.module, files, blocked, staging: run.staging.files, token}));
    });
  }

  // The first lines of a listing, read from its start alone.
  async function previewOf(file) {
    const bytes = new Uint8Array(await file.slice(0, PREVIEW_BYTES).arrayBuffer());
    let end = 0;
    for (let lines = 0; lines < PREVIEW_LINES; ++lines) {
      const newline = bytes.indexOf(10, end);
      if (newline < 0) {
        if (file.size <= PREVIEW_BYTES) {
          end = bytes.length;
        }
        break;
      }
      end = newline + 1;
    }
    return bytesToText(bytes.subarray(0, end));
  }

  function offerDownload(base, file) {
    const url = URL.createObjectURL(file);
    downloadUrls.push(url);
    const link = document.createElement('a');
    link.id = `download-${base}`;
    link.href = url;
    link.download = `${base}.txt`;
    link.textContent = `${base}.txt (${file.size} bytes)`;
    byId('downloads').append(link);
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
      // into a folder, or a run ended early, needs the finishing worker.
      const finishing = run.route === 'folder' || run.status === null;
      // A listing the folder did not take whole is reported as the program
      // reports a listing it could not write; it is left empty there rather
      // than holding an earlier run's listing.
      for (const {base, reason} of finishing ? await finishInWorker(run, created) : []) {
        run.states[base] = 'partial';
        run.unwritten[base] = run.unwritten[base] || reason;
        addError(run, `Cannot write ${base}.txt\r\n`);
        if (run.status !== null && run.status !== 1) {
          run.status = 255;
        }
      }
      const staged = {};
      for (const base of created) {
        staged[base] = await run.staging.files[base].getFile();
      }
      for (const base of LISTINGS) {
        if (staged[base]) {
          byId(`preview-${base}`).textContent = await previewOf(staged[base]);
          if (run.route === 'files') {
            offerDownload(base, staged[base]);
          }
        }
      }
      if (run.route === 'folder') {
        // Nothing of the run is left outside the folder.
        await run.staging.root.removeEntry(run.staging.name, {recursive: true}).catch(() => {});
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
      stderr: '', status: null, cancelled: false, failure: null, unwritten: {}, quota: null, milliseconds: null,
    };
    current = run;
    resetView();
    setState('running');
    try {
      run.staging = await prepareStaging(folder);
      const {files, blocked} = await gatherInputs();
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
    byId('summary').textContent = summarize(run);
    // How long the program itself ran in the worker, for the benchmark.
    byId('summary').dataset.programMilliseconds = run.milliseconds === null ? '' : run.milliseconds.toFixed(1);
    current = null;
    setState(run.cancelled ? 'cancelled' : 'done');
    return {status: run.cancelled ? null : run.status, stderr: run.stderr, listings: {...run.states}};
  }

  // The folder's data files, and which listings it cannot take because a
  // folder has the listing's name.
  async function folderInputs(folder) {
    const files = {};
    const blocked = {};
    for (const base of LISTINGS) {
      try {
        files[base] = await (await folder.getFileHandle(`${base}.sys`)).getFile();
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
    for (const file of fileList) {
      const base = file.name.endsWith('.sys') ? file.name.slice(0, -4) : '';
      if (LISTINGS.includes(base) && files[base] === null) {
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
    if (!run.worker) {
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

  function reportFailure(error) {
    byId('summary').textContent = `The run failed (${error && error.message || error}).`;
  }

  const ready = load().then((program) => {
    loaded = program;
  });

  window.sys2txt = {runFolder, runFiles, cancel};

  function wire() {
    const canPickFolder = 'showDirectoryPicker' in window;
    byId('choose-folder').hidden = !canPickFolder;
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
    ready.then(() => {
      byId('summary').textContent = 'Choose a folder or the four data files.';
      setState('idle');
    }, (error) => {
      byId('summary').textContent = `The program could not be loaded (${error && error.message || error}).`;
    });
  }

  wire();
})();
