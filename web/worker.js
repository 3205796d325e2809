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
const CANCEL_POLL_MS = 20;
// Thrown through the program when the page cancels the run: it stops where
// it is, as a killed process does, with nothing more written.
const CANCELLED = new Error('cancelled');
const SHOWN_PROGRESS = new Set(['room', 'log']);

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
    heap.set(new Uint8Array(bytes), at);
    data.position += bytes.byteLength;
    this.progress(data, false);
    return bytes.byteLength;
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
    } catch {
      // a full disk or a quota: the listing is short, as the program learns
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
  try {
    status = program.callMain([]);
  } catch (error) {
    if (error !== CANCELLED) {
      throw error;
    }
  }
  host.settle();
  return status;
}

// A worker that was ended keeps its sync access handles a moment after the
// page ends it, and may write until then: the staged listings are final once
// each can be opened again.
async function waitUntilFree(staging) {
  for (const handle of Object.values(staging)) {
    for (;;) {
      try {
        (await handle.createSyncAccessHandle()).close();
        break;
      } catch {
        await new Promise((resolve) => setTimeout(resolve, FREE_POLL_MS));
      }
    }
  }
}

self.onmessage = (event) => {
  const job = event.data;
  if (job.type === 'wait-until-free') {
    waitUntilFree(job.staging).then(() => postMessage({type: 'free'}));
    return;
  }
  run(job).then(
    (status) => postMessage(status === null ? {type: 'cancelled'} : {type: 'exit', status}),
    (error) => postMessage({type: 'error', message: String(error && error.message || error)}));
};
