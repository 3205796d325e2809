// The host of one run of the program: the page starts this worker (from a
// blob: URL that holds the program's loader followed by this file) and sends
// it one job. The worker supplies the program's file services:
//   - data files are File objects, read piecewise through FileReaderSync in
//     read-ahead slices, so a log of any size never sits in memory whole;
//   - listings go to staging files in the origin-private file system through
//     sync access handles, gathered in one chunk of memory between writes;
//   - standard error goes to the page byte for byte.
// It reports each listing's state as it changes, so that a page that ends
// the worker early still knows which listings were created and closed.
'use strict';

const LISTINGS = ['hall', 'grp', 'room', 'log'];
const SLICE_BYTES = 4 << 20;
const CHUNK_BYTES = 1 << 20;
const PROGRESS_MS = 50;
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
    this.reader = new FileReaderSync();
    this.chunk = new Uint8Array(CHUNK_BYTES);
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
    this.data.push({base, file, position: 0, cache: new Uint8Array(0), cacheStart: 0});
    this.progress(this.data[handle], true);
    return handle;
  }

  read(handle, heap, at, count) {
    const data = this.data[handle];
    if (!data) {
      return -1;
    }
    let offset = data.position - data.cacheStart;
    if (offset >= data.cache.length) {
      if (data.position >= data.file.size) {
        return 0;
      }
      try {
        const slice = data.file.slice(data.position, data.position + SLICE_BYTES);
        data.cache = new Uint8Array(this.reader.readAsArrayBuffer(slice));
      } catch {
        return -1;  // the file changed or went away since it was chosen
      }
      data.cacheStart = data.position;
      offset = 0;
      if (data.cache.length === 0) {
        return 0;
      }
    }
    const delivered = Math.min(count, data.cache.length - offset);
    heap.set(data.cache.subarray(offset, offset + delivered), at);
    data.position += delivered;
    this.progress(data, false);
    return delivered;
  }

  closeData(handle) {
    const data = this.data[handle];
    if (data) {
      this.progress(data, true);
      data.cache = new Uint8Array(0);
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
    this.texts.push({base, access, size: 0, used: 0, failed: false, open: true});
    this.report(this.texts[handle], 'open');
    return handle;
  }

  write(handle, heap, at, count) {
    const text = this.texts[handle];
    if (!text || !text.open) {
      return -1;
    }
    if (text.used + count > CHUNK_BYTES && !this.flush(text)) {
      return -1;
    }
    if (count > CHUNK_BYTES) {
      return this.put(text, heap.subarray(at, at + count)) ? count : -1;
    }
    this.chunk.set(heap.subarray(at, at + count), text.used);
    text.used += count;
    return count;
  }

  closeText(handle) {
    const text = this.texts[handle];
    if (!text || !text.open) {
      return -1;
    }
    const flushed = this.flush(text);
    text.open = false;
    const whole = flushed && !text.failed;
    this.report(text, whole ? 'complete' : 'partial');
    return flushed ? 0 : -1;
  }

  // Writes out what the chunk holds; false when the file did not take it all.
  flush(text) {
    const used = text.used;
    text.used = 0;
    return used === 0 || this.put(text, this.chunk.subarray(0, used));
  }

  put(text, bytes) {
    try {
      const taken = text.access.write(bytes, {at: text.size});
      text.size += taken;
      if (taken === bytes.length) {
        return true;
      }
    } catch {
      // a full disk or a quota: the listing is short, as the program learns
    }
    text.failed = true;
    return false;
  }

  report(text, state) {
    postMessage({type: 'listing', name: text.base, state, size: text.size});
  }

  // What the system does for a process that ends: the bytes it wrote are in
  // its files, whether or not it closed them.
  settle() {
    for (const text of this.texts) {
      if (text.open) {
        this.flush(text);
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
      } catch {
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
  postMessage({type: 'started'});
  const status = program.callMain([]);
  host.settle();
  return status;
}

self.onmessage = (event) => {
  run(event.data).then(
    (status) => postMessage({type: 'exit', status}),
    (error) => postMessage({type: 'error', message: String(error && error.message || error)}));
};
