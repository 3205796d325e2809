// The host of one run of the program: the page starts this worker (from a
// blob: URL that holds the program's loader followed by this file) and sends
// it one job. The worker supplies the program's file services:
//   - data files are File objects, read piecewise through FileReaderSync, a
//     slice of a few MiB at a time as the program asks, so a log of any size
//     never sits in memory whole;
//   - listings go to staging files in the origin-private file system through
//     sync access handles, written where the program's last write ended; or,
//     where the browser refuses that file system (a page opened from disk in
//     Chromium, WebKit), to the page as Blobs of up to a MiB each, which the
//     browser keeps outside the page's memory;
//   - standard error goes to the page byte for byte.
// It reports each listing's state as it changes, with its size and CRC-32 so
// far (for the page's zip of the listings), so that a page that ends the
// worker early still knows which listings were created and closed.
'use strict';

const LISTINGS = ['hall', 'grp', 'room', 'log'];
const PROGRESS_MS = 50;
const FREE_POLL_MS = 20;
const FREE_WAIT_MS = 10000;
const COPY_BYTES = 4 << 20;
const CANCEL_POLL_MS = 20;
// A listing staged as Blobs is sent on a MiB at a time, and at least this
// often, so that a page that ends the run has what the program wrote up to
// a moment before.
const CHUNK_BYTES = 1 << 20;
const CHUNK_MS = 100;
// Thrown through the program when the page cancels the run: it stops where
// it is, as a killed process does, with nothing more written.
const CANCELLED = new Error('cancelled');
const SHOWN_PROGRESS = new Set(['room', 'log']);
const DISCARD = (() => {
  const channel = new MessageChannel();
  channel.port2.close();
  return channel.port1;
})();

// CRC-32 (the polynomial of zip and gzip), eight bytes a step: the table of
// each byte's remainder, and seven more tables for that remainder shifted on
// by one to seven bytes.
const CRC_TABLES = (() => {
  const tables = new Int32Array(8 * 256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    tables[n] = c;
  }
  for (let n = 0; n < 256; ++n) {
    for (let t = 1; t < 8; ++t) {
      const previous = tables[(t - 1) * 256 + n];
      tables[t * 256 + n] = tables[previous & 0xff] ^ (previous >>> 8);
    }
  }
  return tables;
})();

// The CRC-32 of the bytes so far, `crc`, carried on over bytes[from, to).
function crc32(crc, bytes, from, to) {
  const t = CRC_TABLES;
  let c = ~crc;
  let i = from;
  for (; i + 8 <= to; i += 8) {
    const low = c ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24);
    c = t[1792 + (low & 0xff)] ^ t[1536 + (low >>> 8 & 0xff)] ^ t[1280 + (low >>> 16 & 0xff)] ^ t[1024 + (low >>> 24)] ^
      t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
  }
  for (; i < to; ++i) {
    c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return ~c >>> 0;
}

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

// Listings staged in the origin-private file system, each through the sync
// access handle of its staging file, written where the last write ended.
class AccessStore {
  constructor(access) {
    this.access = access;            // base -> FileSystemSyncAccessHandle
  }

  begin(text) {
    this.access[text.base].truncate(0);
  }

  write(text, bytes) {
    return this.access[text.base].write(bytes, {at: text.size});
  }

  wrote() {}

  end() {}

  settle() {
    for (const base of LISTINGS) {
      try {
        this.access[base].flush();
      } catch {
        // nothing more can be done for it; its size is what it holds
      }
      this.access[base].close();
    }
  }
}

// Listings staged as Blobs sent to the page, which the browser keeps out of
// the page's memory (on disk when they grow large). The program's writes
// gather in one buffer per listing that each Blob copies, so the buffer
// serves the whole run. Each Blob goes with the listing's size and CRC-32
// once it holds it, so that the page has a consistent listing whatever
// message it stops at.
class BlobStore {
  constructor() {
    this.chunks = {};                // base -> {buffer, used, sent}
  }

  begin(text) {
    const chunk = this.chunks[text.base];
    this.chunks[text.base] = {buffer: chunk ? chunk.buffer : new Uint8Array(CHUNK_BYTES), used: 0,
      sent: performance.now()};
  }

  write(text, bytes) {
    let chunk = this.chunks[text.base];
    if (chunk.used + bytes.length > chunk.buffer.length) {
      this.send(text, chunk);
      if (bytes.length > chunk.buffer.length) {
        chunk.buffer = new Uint8Array(bytes.length);
      }
    }
    chunk.buffer.set(bytes, chunk.used);
    chunk.used += bytes.length;
    return bytes.length;
  }

  // After the listing's size and CRC-32 took in the last write.
  wrote(text) {
    const chunk = this.chunks[text.base];
    if (performance.now() - chunk.sent >= CHUNK_MS) {
      this.send(text, chunk);
    }
  }

  end(text) {
    this.send(text, this.chunks[text.base]);
  }

  send(text, chunk) {
    if (chunk.used > 0) {
      const blob = new Blob([chunk.buffer.subarray(0, chunk.used)]);
      postMessage({type: 'chunk', name: text.base, blob, size: text.size, crc: text.crc});
      chunk.used = 0;
    }
    chunk.sent = performance.now();
  }

  settle() {}
}

class Host {
  constructor(job) {
    this.files = job.files;          // base -> File, or null when missing
    this.blocked = job.blocked;      // base -> true when a directory has the listing's name
    this.store = job.store;          // where the listings are staged
    this.token = job.token;          // a File the page changes to cancel the run, or null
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
    if (!this.token) {
      return;  // the page ends the worker itself
    }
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
    const text = {base, size: 0, crc: 0, failed: false, open: true};
    try {
      this.store.begin(text);
    } catch {
      return -1;
    }
    const handle = this.texts.length;
    this.texts.push(text);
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
      taken = this.store.write(text, heap.subarray(at, at + count));
      text.crc = crc32(text.crc, heap, at, at + taken);
      text.size += taken;
      this.store.wrote(text);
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
    try {
      this.store.end(text);
    } catch {
      text.failed = true;
    }
    this.report(text, text.failed ? 'partial' : 'complete');
    return 0;
  }

  report(text, state) {
    postMessage({type: 'listing', name: text.base, state, size: text.size, crc: text.crc});
  }

  // What the system does for a process that ends: the bytes it wrote are in
  // its files, whether or not it closed them.
  settle() {
    for (const text of this.texts) {
      if (text.open) {
        text.open = false;
        this.store.end(text);
        this.report(text, 'partial');
      }
    }
    this.store.settle();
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

// The first chosen data file that this worker may not read at all. Some
// browsers (WebKit's) let no worker of a page opened from disk read the files
// a person chose: every read fails at once. The program would take that for
// a bad data file, so the page is told instead, and says what to do.
function unreadableFile(files) {
  const reader = new FileReaderSync();
  for (const base of LISTINGS) {
    const file = files[base];
    if (file && file.size > 0) {
      try {
        reader.readAsArrayBuffer(file.slice(0, 1));
      } catch (error) {
        if (error.name === 'NotReadableError') {
          return base;
        }
      }
    }
  }
  return null;
}

async function run(job) {
  if (job.fromDisk) {
    const unreadable = unreadableFile(job.files);
    if (unreadable) {
      return {status: null, unreadable};
    }
  }
  let store;
  if (job.staging) {
    const access = {};
    for (const base of LISTINGS) {
      access[base] = await job.staging[base].createSyncAccessHandle();
    }
    store = new AccessStore(access);
  } else {
    store = new BlobStore();
  }
  const host = new Host({...job, store});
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

// Each slice of a staged listing, through one buffer that every slice
// reuses, so that a listing of any size leaves no garbage behind. The page
// hears after each one that the finishing worker still moves.
async function eachSlice(access, buffer, use) {
  const size = access.getSize();
  for (let at = 0; at < size;) {
    const got = access.read(buffer, {at});
    if (got <= 0) {
      throw new Error('the staged listing ended early');
    }
    await use(buffer.subarray(0, got));
    at += got;
    stillFinishing();
  }
}

// One staged listing into the chosen folder: `source` is its sync access
// handle, or the Blob it was staged as, which the browser copies itself.
async function copyListing(source, folder, name, buffer) {
  const target = await folder.getFileHandle(name, {create: true});
  const writable = await target.createWritable();
  try {
    if (source instanceof Blob) {
      await writable.write(source);
    } else {
      await eachSlice(source, buffer, (slice) => writable.write(slice));
    }
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    // Not left holding an earlier run's listing: the run wrote this one. The
    // file is made anew, empty: a storage that is full may grant no room to
    // a fresh writable, even one that writes nothing.
    await folder.removeEntry(name).catch(() => {});
    await folder.getFileHandle(name, {create: true}).catch(() => {});
    throw error;
  }
}

// After a run, once the staged listings are final: copies each listing the
// program created into the folder of a folder route (none for the file
// route). A staged file that holds more or less than the run last reported
// (a worker ended while it wrote) has its size and CRC-32 counted again.
// Returns the listings that the folder did not take whole, and those counts.
async function finish(job) {
  const failed = [];
  const counted = {};
  const buffer = new Uint8Array(COPY_BYTES);
  for (const base of job.created) {
    let access = null;
    try {
      if (job.blobs) {
        if (job.folder) {
          await copyListing(job.blobs[base], job.folder, `${base}.txt`, buffer);
        }
        continue;
      }
      access = await openWhenFree(job.staging[base]);
      stillFinishing();
      const size = access.getSize();
      if (size !== job.sizes[base]) {
        let crc = 0;
        await eachSlice(access, buffer, async (slice) => {
          crc = crc32(crc, slice, 0, slice.length);
        });
        counted[base] = {size, crc};
      }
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
  return {failed, counted};
}

// The same worker script carries the listing viewer (view-worker.js), whose
// messages are its own.
self.addEventListener('message', (event) => {
  const job = event.data;
  if (typeof job.type === 'string' && job.type.startsWith('view')) {
    return;
  }
  if (job.type === 'finish') {
    finish(job).then(({failed, counted}) => postMessage({type: 'finished', failed, counted}));
    return;
  }
  run(job).then(
    ({status, milliseconds, unreadable}) => postMessage(unreadable ? {type: 'unreadable', name: unreadable} :
      status === null ? {type: 'cancelled'} : {type: 'exit', status, milliseconds}),
    (error) => postMessage({type: 'error', message: String(error && error.message || error)}));
});
