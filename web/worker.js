// The host of one run of the program: the page starts this worker (from a
// blob: URL that holds the program's loader followed by this file) and sends
// it one job. The worker supplies the program's file services:
//   - data files are File objects, read piecewise through FileReaderSync, a
//     slice of a few MiB at a time as the program asks, so a log of any size
//     never sits in memory whole;
//   - listings go to staging files in the origin-private file system through
//     sync access handles, written where the program's last write ended;
//   - standard error goes to the page byte for byte.
// It reports each listing's state as it changes, so that a page that ends
// the worker early still knows which listings were created and closed.
'use strict';

const LISTINGS = ['hall', 'grp', 'room', 'log'];
const PROGRESS_MS = 50;
const FREE_POLL_MS = 20;
const FREE_WAIT_MS = 10000;
const COPY_BYTES = 4 << 20;
const CANCEL_POLL_MS = 20;
// Thrown through the program when the page cancels the run: it stops where
// it is, as a killed process does, with nothing more written.
const CANCELLED = new Error('cancelled');
const SHOWN_PROGRESS = new Set(['room', 'log']);
const DISCARD = (() => {
  const channel = new MessageChannel();
  channel.port2.close();
  return channel.port1;
})();

// A NUL-ended ASCII name in the program's memory.
function nameAt(heap, at) {
  let name = '';
  for (let i = at; heap[i] !== 0; ++i) {
    name += String.fromCharCode(heap[i]);
  }
  return name;
}

// The base of a file name, 'hall' for 'hall.sys', if it is one of the four.
function baseOf(name, extension) {
  const base = name.endsWith(extension) ? name.slice(0, -extension.length) : '';
  return LISTINGS.includes(base) ? base : null;
}

class Host {
  constructor(job) {
    this.files = job.files;          // base -> File, or null when missing
    this.blocked = job.blocked;      // base -> true when a directory has the listing's name
    this.access = job.access;        // base -> FileSystemSyncAccessHandle of its staging file
    this.token = job.token;          // a File the page changes to cancel the run
    this.lastCancelCheck = 0;
    this.reader = new FileReaderSync();
    this.data = [];                  // open data files, by handle
    this.texts = [];                 // listings, by handle
    this.lastProgress = 0;
  }

  // Data files --------------------------------------------------------

  openData(heap, at) {
    const base = baseOf(nameAt(heap, at), '.sys');
    const file = base === null ? null : this.files[base];
    if (!file) {
      return -1;
    }
    const handle = this.data.length;
    this.data.push({base, file, position: 0});
    this.progress(this.data[handle], true);
    return handle;
  }

  // The page cannot reach a worker busy in the program, but it can change a
  // file: reading the snapshot taken before the change then fails.
  checkCancelled() {
    const time = performance.now();
    if (time - this.lastCancelCheck < CANCEL_POLL_MS) {
      return;
    }
    this.lastCancelCheck = time;
    try {
      this.reader.readAsArrayBuffer(this.token);
    } catch {
      throw CANCELLED;
    }
  }

  read(handle, heap, at, count) {
    this.checkCancelled();
    const data = this.data[handle];
    if (!data) {
      return -1;
    }
    if (data.position >= data.file.size) {
      return 0;
    }
    let bytes;
    try {
      bytes = this.reader.readAsArrayBuffer(data.file.slice(data.position, data.position + count));
    } catch {
      return -1;  // the file changed or went away since it was chosen
    }
    const got = bytes.byteLength;
    heap.set(new Uint8Array(bytes), at);
    // Each slice is a new buffer of a few MiB, which only a full collection
    // would free; a long log would pile its slices up as garbage between
    // two. Sent down a channel whose other end is closed, the bytes leave
    // the buffer at once and are dropped with the message.
    DISCARD.postMessage(null, [bytes]);
    data.position += got;
    this.progress(data, false);
    return got;
  }

  closeData(handle) {
    const data = this.data[handle];
    if (data) {
      this.progress(data, true);
      this.data[handle] = null;
    }
  }

  progress(data, now) {
    if (!SHOWN_PROGRESS.has(data.base)) {
      return;
    }
    const time = performance.now();
    if (now || time - this.lastProgress >= PROGRESS_MS) {
      this.lastProgress = time;
      postMessage({type: 'progress', name: data.base, value: data.position, max: data.file.size});
    }
  }

  // Listings ----------------------------------------------------------

  createText(heap, at) {
    const base = baseOf(nameAt(heap, at), '.txt');
    if (base === null || this.blocked[base]) {
      return -1;
    }
    const access = this.access[base];
    try {
      access.truncate(0);
    } catch {
      return -1;
    }
    const handle = this.texts.length;
    this.texts.push({base, access, size: 0, failed: false, open: true});
    this.report(this.texts[handle], 'open');
    return handle;
  }

  write(handle, heap, at, count) {
    this.checkCancelled();
    const text = this.texts[handle];
    if (!text || !text.open) {
      return -1;
    }
    let taken = -1;
    try {
      taken = text.access.write(heap.subarray(at, at + count), {at: text.size});
      text.size += taken;
    } catch (error) {
      // A full disk or a quota: the listing is short, as the program learns;
      // the page also learns why, to say it in plain words.
      if (!text.failed) {
        postMessage({type: 'unwritten', name: text.base, reason: error.name});
      }
    }
    if (taken !== count) {
      text.failed = true;
    }
    return taken;
  }

  closeText(handle) {
    const text = this.texts[handle];
    if (!text || !text.open) {
      return -1;
    }
    text.open = false;
    this.report(text, text.failed ? 'partial' : 'complete');
    return 0;
  }

  report(text, state) {
    postMessage({type: 'listing', name: text.base, state, size: text.size});
  }

  // What the system does for a process that ends: the bytes it wrote are in
  // its files, whether or not it closed them.
  settle() {
    for (const text of this.texts) {
      if (text.open) {
        text.open = false;
        this.report(text, 'partial');
      }
    }
    for (const base of LISTINGS) {
      try {
        this.access[base].flush();
      } catch {
        // nothing more can be done for it; its size is what it holds
      }
      this.access[base].close();
    }
  }

  // Standard error ----------------------------------------------------

  writeError(heap, at, count) {
    postMessage({type: 'stderr', bytes: heap.slice(at, at + count)});
  }
}

// Every call from the program returns; a failure of the host is a failure
// of the service, never an exception through the program.
function guarded(host) {
  const services = {};
  for (const name of ['openData', 'read', 'closeData', 'createText', 'write', 'closeText', 'writeError']) {
    const method = host[name].bind(host);
    services[name] = (...args) => {
      try {
        return method(...args);
      } catch (error) {
        if (error === CANCELLED) {
          throw error;
        }
        return -1;  // ignored by the calls that return nothing
      }
    };
  }
  return services;
}

async function run(job) {
  const access = {};
  for (const base of LISTINGS) {
    access[base] = await job.staging[base].createSyncAccessHandle();
  }
  const host = new Host({...job, access});
  const program = await createSys2txt({
    host: guarded(host),
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(job.module, imports).then((instance) => receive(instance));
      return {};
    },
  });
  let status = null;
  const started = performance.now();
  try {
    status = program.callMain([]);
  } catch (error) {
    if (error !== CANCELLED) {
      throw error;
    }
  }
  const milliseconds = performance.now() - started;
  host.settle();
  return {status, milliseconds};
}

// What the finishing worker says after each step, so that the page, which
// gives it up once it falls silent, knows it still moves.
function stillFinishing() {
  postMessage({type: 'finishing'});
}

// A worker that was ended keeps its sync access handles a moment after the
// page ends it, and may write until then: a staged listing is final once it
// can be opened again. Never longer than FREE_WAIT_MS, so no page hangs.
async function openWhenFree(handle) {
  const until = performance.now() + FREE_WAIT_MS;
  for (;;) {
    try {
      return await handle.createSyncAccessHandle();
    } catch (error) {
      if (performance.now() > until) {
        throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, FREE_POLL_MS));
    }
  }
}

// One staged listing into the chosen folder, through one buffer that every
// slice reuses, so that a listing of any size leaves no garbage behind.
async function copyListing(access, folder, name, buffer) {
  const target = await folder.getFileHandle(name, {create: true});
  const writable = await target.createWritable();
  try {
    const size = access.getSize();
    for (let at = 0; at < size;) {
      const got = access.read(buffer, {at});
      if (got <= 0) {
        throw new Error(`${name}: the staged listing ended early`);
      }
      await writable.write(buffer.subarray(0, got));
      at += got;
      stillFinishing();
    }
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    // Not left holding an earlier run's listing: the run wrote this one.
    await (await target.createWritable()).close().catch(() => {});
    throw error;
  }
}

// After a run, once the staged listings are final: copies each listing the
// program created into the folder of a folder route (none for the file
// route). Returns the listings that the folder did not take whole.
async function finish(job) {
  const failed = [];
  const buffer = new Uint8Array(COPY_BYTES);
  for (const base of job.created) {
    let access = null;
    try {
      access = await openWhenFree(job.staging[base]);
      stillFinishing();
      if (job.folder) {
        await copyListing(access, job.folder, `${base}.txt`, buffer);
      }
    } catch (error) {
      failed.push({base, reason: error.name});
    } finally {
      if (access) {
        access.close();
      }
    }
  }
  return failed;
}

self.onmessage = (event) => {
  const job = event.data;
  if (job.type === 'finish') {
    finish(job).then((failed) => postMessage({type: 'finished', failed}));
    return;
  }
  run(job).then(
    ({status, milliseconds}) => postMessage(status === null ? {type: 'cancelled'} : {type: 'exit', status, milliseconds}),
    (error) => postMessage({type: 'error', message: String(error && error.message || error)}));
};
