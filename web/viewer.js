// The listing viewer: after a run, the whole of each listing, made again a
// screenful at a time from the data files by the program's own code in a
// worker of its own (view-worker.js), however large the log. A line selected
// shows the bytes of its table or record in hex, those of each value on it
// marked and named; a byte selected shows the lines that read it.
//
// The list is a fixed number of rows that stay in view while the scroll bar
// beneath them moves. The rows hold no text: they take the clicks and carry
// the cursor, the choice, each line's bytes and its label; the numbers and
// the lines are painted over them (row-painter.js says why). A listing short
// enough scrolls a row a line; a longer one (a log of a million records has
// 110 million lines, past the height a browser lets an element have) maps
// the scroll bar's travel onto the lines, and the wheel and the keys still
// move it a line at a time.
'use strict';

window.Sys2txtViewer = (() => {
  const LISTINGS = ['hall', 'grp', 'room', 'log'];
  const ROWS = 24;
  const ROW_PX = 20;
  // The most height the scrolled area is given. The scroll bar's travel
  // maps onto the first lines that can be at the top, which in a list short
  // enough comes to a row's height a line; past it, the wheel moves lines.
  const MOST_PX = 4000000;
  const BYTES_PER_ROW = 16;
  const MARKS = 6;
  // How long the list must be still before its place is written in words.
  const PLACE_MS = 150;

  const byId = (id) => document.getElementById(id);
  const hex = (value, digits) => value.toString(16).padStart(digits, '0');
  const clamp = (value, low, high) => Math.max(low, Math.min(high, value));

  // An element's attribute `name` set to `value`, or removed for null, and
  // its class `name` set or cleared: each written only when it changes, for
  // a write that changes nothing still has the browser work out the
  // element's style, and a move of the list writes them on every row.
  function changeAttribute(element, name, value) {
    if (element.getAttribute(name) !== value) {
      if (value === null) {
        element.removeAttribute(name);
      } else {
        element.setAttribute(name, value);
      }
    }
  }

  function changeClass(element, name, on) {
    if (element.classList.contains(name) !== on) {
      element.classList.toggle(name, on);
    }
  }

  // A line as a row shows it: each control byte as its picture.
  const {pictured} = window.Sys2txtRowPainter;

  // A screenful's lines as the view worker sends them (`text`, their bytes
  // one after another, and `ends`, where each ends), each a character a
  // byte.
  function textsOf({text, ends}) {
    const texts = [];
    let start = 0;
    for (const end of ends) {
      texts.push(String.fromCharCode.apply(null, text.subarray(start, end)));
      start = end;
    }
    return texts;
  }

  // The bytes of a typed text, a character a byte as the rows show them; null
  // when a character is not one byte, so no line can hold it.
  function needleOf(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code > 0xff) {
        return null;
      }
      bytes[i] = code;
    }
    return bytes;
  }

  // What a value read, in words.
  function describe(value, blockEnd) {
    const at = `0x${value.offset.toString(16)}`;
    if (value.kind !== 'text') {
      return `${value.kind}, ${value.length} ${value.length === 1 ? 'byte' : 'bytes'} at ${at}`;
    }
    const field = `text, its ${value.fieldSize}-byte field at ${at}`;
    const end = value.offset + value.length;
    if (end === blockEnd && value.length > 0) {
      return `${field}: ${value.length} bytes read, with no NUL, to the end of the block`;
    }
    if (value.length > value.fieldSize) {
      return `${field}: runs on ${value.length - value.fieldSize} bytes past its field, ${value.length} bytes ` +
        'read up to and including its NUL';
    }
    return `${field}: ${value.length} ${value.length === 1 ? 'byte' : 'bytes'} read, up to and including its NUL`;
  }

  class Viewer {
    constructor() {
      this.worker = null;
      this.listings = null;
      this.base = null;
      this.top = 0;
      this.shownTop = 0;             // the top line of the rows shown
      this.cursor = 0;
      this.placeTimer = 0;
      this.placeDue = 0;
      this.nextId = 0;
      this.rowsId = 0;              // the latest request for rows
      this.traceId = 0;
      this.findId = 0;
      this.pending = new Map();     // id -> {resolve, reject}
      this.expectedScroll = null;   // a scroll position the viewer set itself
      this.wheelLines = 0;
      this.shownBlock = null;       // the traced block of the selected line
      this.selected = null;
      this.waiting = [];            // resolvers for "the rows match top and base"
      this.rows = [];               // the row elements, made once
      this.painter = new window.Sys2txtRowPainter(byId('viewer-paint'), {
        rows: ROWS, rowPx: ROW_PX, numbersEndEm: 6.5, linesStartEm: 7.25,
        numberColour: [0x66, 0x66, 0x66], lineColour: [0, 0, 0],
      });
      this.wire();
    }

    // Lifetime -----------------------------------------------------------

    async open(module, workerUrl, files) {
      this.close();
      const worker = new Worker(workerUrl);
      this.worker = worker;
      worker.onmessage = (event) => this.answer(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        this.failAll(event.message || 'the viewer stopped');
      };
      const {listings} = await this.ask({type: 'view-open', module, files});
      if (this.worker !== worker) {
        return;
      }
      this.listings = listings;
      for (const base of LISTINGS) {
        byId(`view-${base}`).disabled = !listings[base].total;
      }
      const first = LISTINGS.find((base) => listings[base].total);
      byId('viewer').hidden = !first;
      if (first) {
        await this.show(first);
      }
    }

    close() {
      if (this.worker) {
        this.worker.terminate();
        this.worker = null;
      }
      this.failAll('closed');
      this.stopPlace();
      this.listings = null;
      this.base = null;
      byId('viewer').hidden = true;
      byId('viewer-rows').replaceChildren();
      this.painter.paint([]);
      byId('viewer-lines').dataset.state = 'closed';
      this.clearBytes();
      this.setFindState('', '');
    }

    ask(message) {
      const id = ++this.nextId;
      return new Promise((resolve, reject) => {
        this.pending.set(id, {resolve, reject});
        this.worker.postMessage({...message, id});
      });
    }

    answer(message) {
      if (message.type === 'view-find-progress') {
        if (message.id === this.findId) {
          const bar = byId('find-progress');
          bar.max = message.total;
          bar.value = message.done;
          byId('find-status').textContent = `Searching: ${message.done.toLocaleString('en')} of ` +
            `${message.total.toLocaleString('en')} records`;
        }
        return;
      }
      const waiting = this.pending.get(message.id);
      if (!waiting) {
        return;
      }
      this.pending.delete(message.id);
      if (message.type === 'view-error') {
        waiting.reject(new Error(message.message));
      } else {
        waiting.resolve(message);
      }
    }

    failAll(why) {
      for (const {reject} of this.pending.values()) {
        reject(new Error(why));
      }
      this.pending.clear();
    }

    // The list -------------------------------------------------------------

    get total() {
      return this.base ? this.listings[this.base].total : 0;
    }

    get linesPerRecord() {
      return this.listings[this.base].linesPerBlock;
    }

    // The rows wholly in view.
    get visible() {
      return clamp(Math.floor(byId('viewer-scroll').clientHeight / ROW_PX), 1, ROWS);
    }

    // The scroll bar moves a row a line, or scales when that is too tall.
    get scaled() {
      return this.total * ROW_PX > MOST_PX;
    }

    async show(base) {
      this.cancelFind();  // a search of the listing shown before
      this.base = base;
      for (const other of LISTINGS) {
        byId(`view-${other}`).setAttribute('aria-pressed', String(other === base));
      }
      const records = this.listings[base].blocks;
      const jump = byId('jump-record');
      jump.max = String(records - 1);
      jump.value = '0';
      byId('jump-range').textContent = records === 1 ? '(the table is record 0)' :
        `(0 to ${(records - 1).toLocaleString('en')})`;
      byId('viewer-spacer').style.height = `${Math.max(0, Math.min(this.total * ROW_PX, MOST_PX) - ROWS * ROW_PX)}px`;
      byId('viewer-lines').dataset.base = base;
      byId('viewer-lines').dataset.total = String(this.total);
      this.clearBytes();
      this.setFindState('', '');
      this.cursor = 0;
      await this.scrollTo(0);
    }

    // Shows lines from `top` on, and moves the scroll bar there.
    scrollTo(top) {
      this.top = clamp(top, 0, Math.max(0, this.total - this.visible));
      const scroller = byId('viewer-scroll');
      const travel = scroller.scrollHeight - scroller.clientHeight;
      const wanted = Math.round(this.top / Math.max(1, this.total - this.visible) * travel);
      if (Math.abs(scroller.scrollTop - wanted) >= 1) {
        this.expectedScroll = wanted;
        scroller.scrollTop = wanted;
      }
      return this.requestRows();
    }

    // Follows the scroll bar, when a person moved it.
    scrolled() {
      const scroller = byId('viewer-scroll');
      if (this.expectedScroll !== null && Math.abs(scroller.scrollTop - this.expectedScroll) < 2) {
        this.expectedScroll = null;
        return;
      }
      this.expectedScroll = null;
      if (!this.base) {
        return;
      }
      const travel = scroller.scrollHeight - scroller.clientHeight;
      const top = clamp(Math.round(scroller.scrollTop / Math.max(1, travel) * (this.total - this.visible)), 0,
        Math.max(0, this.total - this.visible));
      if (top === this.top) {
        return;  // scrolled by less than a line
      }
      this.top = top;
      this.requestRows();
    }

    async requestRows() {
      const lines = byId('viewer-lines');
      const started = performance.now();
      const base = this.base;
      const top = this.top;
      lines.dataset.state = 'busy';
      const id = this.nextId + 1;
      this.rowsId = id;
      let answer;
      try {
        answer = await this.ask({type: 'view-lines', base, from: top, count: ROWS});
      } catch (error) {
        if (this.rowsId === id) {
          lines.dataset.state = 'failed';
          this.stopPlace();
          byId('viewer-place').textContent = `The lines could not be made: ${error.message}.`;
        }
        return;
      }
      if (this.rowsId !== id) {
        return;  // a later request is on its way
      }
      this.renderRows(textsOf(answer), top);
      lines.dataset.top = String(top);
      lines.dataset.renderMs = (performance.now() - started).toFixed(1);
      lines.dataset.state = 'ready';
      const done = this.waiting;
      this.waiting = [];
      for (const resolve of done) {
        resolve();
      }
    }

    // The rows are made once and written over for each screenful, and their
    // lines painted: nothing a move writes is laid out as text, so a log
    // scrolled through leaves little behind for the collector.
    renderRows(texts, top) {
      while (this.rows.length < texts.length) {
        const row = document.createElement('div');
        row.className = 'line';
        row.setAttribute('role', 'option');
        row.setAttribute('aria-selected', 'false');
        this.rows.push(row);
      }
      const chosen = this.selected !== null && this.selected.base === this.base ? this.selected.line : -1;
      texts.forEach((text, i) => {
        const line = top + i;
        const row = this.rows[i];
        row.dataset.line = String(line);
        row.dataset.record = String(Math.floor(line / this.linesPerRecord));
        row.dataset.text = text;  // the line's bytes, a character a byte
        row.setAttribute('aria-label', `${line + 1}: ${pictured(text)}`);
        changeClass(row, 'chosen', line === chosen);
      });
      const rows = byId('viewer-rows');
      if (rows.children.length !== texts.length) {
        rows.replaceChildren(...this.rows.slice(0, texts.length));
      }
      this.shownTop = top;
      this.painter.paint(texts.map((text, i) => ({number: String(top + i + 1), text})));
      this.showCursor();
    }

    // Marks the cursor's row, for the eye and for a screen reader, writing
    // only the rows whose mark changes, and has its place said in words once
    // the list is still. The cursor's row alone has an id, its line's, which
    // the list names as its active one: a screen reader says the line anew
    // whenever the cursor moves to another, even when it stays on one row.
    showCursor() {
      byId('viewer-lines').dataset.cursor = String(this.cursor);
      const at = this.cursor - this.shownTop;
      const rows = byId('viewer-rows').children;
      const id = `line-${this.cursor}`;
      for (let i = 0; i < rows.length; ++i) {
        changeAttribute(rows[i], 'aria-selected', String(i === at));
        changeAttribute(rows[i], 'id', i === at ? id : null);
      }
      changeAttribute(byId('viewer-scroll'), 'aria-activedescendant', at >= 0 && at < rows.length ? id : null);
      this.placeWhenStill();
    }

    // The cursor's place in words (#viewer-place), written once the list has
    // not moved for PLACE_MS. A text laid out anew leaves behind what Chromium
    // keeps until a full collection (row-painter.js says more), and a long
    // browse at a hundred moves a second piled it up by the megabyte; the
    // rows' numbers show where the list is meanwhile. One timer at a time:
    // each move only pushes back when it is due.
    placeWhenStill() {
      this.placeDue = performance.now() + PLACE_MS;
      if (!this.placeTimer) {
        this.placeTimer = setTimeout(() => this.placeIfStill(), PLACE_MS);
      }
    }

    stopPlace() {
      clearTimeout(this.placeTimer);
      this.placeTimer = 0;
    }

    placeIfStill() {
      const wait = this.placeDue - performance.now();
      if (wait > 0) {
        this.placeTimer = setTimeout(() => this.placeIfStill(), wait);
        return;
      }
      this.placeTimer = 0;
      if (!this.base) {
        return;
      }
      const record = Math.floor(this.cursor / this.linesPerRecord);
      const inRecord = this.cursor % this.linesPerRecord;
      const place = `${this.base}.txt: line ${(this.cursor + 1).toLocaleString('en')} of ` +
        `${this.total.toLocaleString('en')}; record ${record.toLocaleString('en')}, its line ${inRecord + 1} of ` +
        `${this.linesPerRecord}.`;
      const shown = byId('viewer-place');
      if (shown.textContent !== place) {
        shown.textContent = place;
      }
    }

    // Puts the cursor on `line`, scrolling only as far as it needs.
    moveCursor(line) {
      this.cursor = clamp(line, 0, this.total - 1);
      if (this.cursor < this.top) {
        return this.scrollTo(this.cursor);
      }
      if (this.cursor >= this.top + this.visible) {
        return this.scrollTo(this.cursor - this.visible + 1);
      }
      this.showCursor();
      return Promise.resolve();
    }

    rowsShown() {
      const lines = byId('viewer-lines');
      if (lines.dataset.state === 'ready' && Number(lines.dataset.top) === this.top) {
        return Promise.resolve();
      }
      return new Promise((resolve) => this.waiting.push(resolve));
    }

    async jumpToRecord(record) {
      const records = this.listings[this.base].blocks;
      const shown = clamp(Math.floor(record), 0, records - 1);
      const input = byId('jump-record');
      if (input.value !== String(shown)) {
        input.value = String(shown);  // a number past the last record shows as the last
      }
      const line = shown * this.linesPerRecord;
      this.cursor = line;
      await this.scrollTo(line);
      await this.rowsShown();
    }

    // The bytes of a line -----------------------------------------------

    async selectLine(line) {
      await this.moveCursor(line);
      const base = this.base;
      const id = this.nextId + 1;
      this.traceId = id;
      const answer = await this.ask({type: 'view-trace', base, line: this.cursor});
      if (this.traceId !== id || this.base !== base) {
        return;
      }
      this.selected = {base, line: answer.line};
      for (const row of byId('viewer-rows').children) {
        changeClass(row, 'chosen', Number(row.dataset.line) === answer.line);
      }
      this.showBytes(answer.block, answer.line);
    }

    clearBytes() {
      this.selected = null;
      this.shownBlock = null;
      byId('bytes').hidden = true;
      byId('bytes-hex').replaceChildren();
      byId('bytes-fields').replaceChildren();
      byId('bytes-line').textContent = '';
      byId('byte-lines').replaceChildren();
      delete byId('byte-lines').dataset.offset;
    }

    showBytes(block, line) {
      this.shownBlock = block;
      const values = block.lines[line - block.firstLine].values;
      const start = block.offset;
      const end = start + block.bytes.length;
      const what = this.base === 'hall' || this.base === 'grp' ? `the table of ${this.base}.sys` :
        `record ${block.record.toLocaleString('en')} of ${this.base}.sys`;
      byId('bytes-title').textContent = `Line ${(line + 1).toLocaleString('en')}: ${what}, bytes ` +
        `0x${start.toString(16)} to 0x${(end - 1).toString(16)}`;
      byId('bytes-line').textContent = pictured(block.lines[line - block.firstLine].text);
      const fields = values.map((value, i) => {
        const item = document.createElement('li');
        item.dataset.name = value.name;
        item.dataset.kind = value.kind;
        item.dataset.offset = String(value.offset);
        item.dataset.length = String(value.length);
        item.dataset.fieldSize = String(value.fieldSize);
        const swatch = document.createElement('span');
        swatch.className = `swatch mark-${i % MARKS}`;
        const name = document.createElement('code');
        name.textContent = value.name;
        item.append(swatch, name, ` ${describe(value, end)}`);
        return item;
      });
      if (!fields.length) {
        const item = document.createElement('li');
        item.textContent = 'This line holds no value of the data file.';
        fields.push(item);
      }
      byId('bytes-fields').replaceChildren(...fields);
      // Which value of the line read each byte of the block.
      const reader = new Int16Array(block.bytes.length).fill(-1);
      values.forEach((value, i) => {
        for (let at = value.offset; at < value.offset + value.length; ++at) {
          if (reader[at - start] < 0) {
            reader[at - start] = i;
          }
        }
      });
      const digits = Math.max(8, (end - 1).toString(16).length);
      const rows = [];
      for (let row = 0; row < block.bytes.length; row += BYTES_PER_ROW) {
        const div = document.createElement('div');
        div.className = 'hex-row';
        const offset = document.createElement('span');
        offset.className = 'hex-offset';
        offset.textContent = hex(start + row, digits);
        div.append(offset);
        for (let i = row; i < Math.min(row + BYTES_PER_ROW, block.bytes.length); ++i) {
          const byte = document.createElement('span');
          byte.className = 'byte';
          byte.dataset.offset = String(start + i);
          byte.textContent = hex(block.bytes[i], 2);
          if (reader[i] >= 0) {
            const value = values[reader[i]];
            byte.classList.add('marked', `mark-${reader[i] % MARKS}`);
            if (i + start >= value.offset + value.fieldSize) {
              byte.classList.add('run-on');
            }
            byte.dataset.value = String(reader[i]);
            byte.title = value.name;
          }
          div.append(byte);
        }
        // The row's printable ASCII, so that texts can be read beside it.
        const ascii = document.createElement('span');
        ascii.className = 'hex-ascii';
        ascii.textContent = Array.from(block.bytes.subarray(row, row + BYTES_PER_ROW),
          (b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
        div.append(ascii);
        rows.push(div);
      }
      byId('bytes-hex').replaceChildren(...rows);
      byId('byte-lines').replaceChildren();
      delete byId('byte-lines').dataset.offset;
      byId('bytes').hidden = false;
    }

    // The lines of the shown block that read the byte at `offset`.
    showByteLines(offset) {
      const block = this.shownBlock;
      if (!block) {
        return;
      }
      const place = byId('byte-lines');
      place.dataset.offset = String(offset);
      const value = block.bytes[offset - block.offset];
      const intro = document.createElement('p');
      const using = [];
      let field = null;
      block.lines.forEach((line, i) => {
        for (const v of line.values) {
          if (offset >= v.offset && offset < v.offset + v.length) {
            using.push({line: block.firstLine + i, text: line.text, name: v.name});
            return;
          }
          if (offset >= v.offset && offset < v.offset + v.fieldSize) {
            field = v;
          }
        }
      });
      const at = `The byte at 0x${offset.toString(16)} (${hex(value, 2)})`;
      if (using.length) {
        intro.textContent = `${at} is read by ${using.length === 1 ? 'this line' : `these ${using.length} lines`}:`;
      } else if (field) {
        intro.textContent = `${at} lies in ${field.name} after the NUL that ends its text: no line reads it.`;
      } else {
        intro.textContent = `${at}: no line reads it.`;
      }
      const list = document.createElement('ul');
      for (const use of using) {
        const item = document.createElement('li');
        item.dataset.line = String(use.line);
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'link';
        button.textContent = `line ${(use.line + 1).toLocaleString('en')}`;
        button.addEventListener('click', () => this.selectLine(use.line).catch(() => {}));
        const text = document.createElement('code');
        text.textContent = pictured(use.text);
        item.append(button, ` (${use.name}): `, text);
        list.append(item);
      }
      place.replaceChildren(intro, ...(using.length ? [list] : []));
    }

    // Find -----------------------------------------------------------------

    setFindState(state, words) {
      const status = byId('find-status');
      status.dataset.state = state;
      status.textContent = words;
      byId('find-progress').hidden = state !== 'searching';
      byId('find-cancel').hidden = state !== 'searching';
      byId('find').disabled = state === 'searching';
    }

    async find(text) {
      if (!this.base) {
        return;
      }
      const needle = needleOf(text);
      if (!text.length) {
        this.setFindState('', 'Type the text to find.');
        return;
      }
      if (!needle) {
        this.setFindState('not-found', 'Not found: the listings hold one byte a character, and this text has ' +
          'a character that is not.');
        return;
      }
      const base = this.base;
      const id = this.nextId + 1;
      this.findId = id;
      const bar = byId('find-progress');
      bar.value = 0;
      bar.max = 1;
      this.setFindState('searching', 'Searching…');
      let answer;
      try {
        answer = await this.ask({type: 'view-find', base, needle, from: this.cursor + 1});
      } catch (error) {
        if (this.findId === id) {
          this.setFindState('failed', `The search failed: ${error.message}.`);
        }
        return;
      }
      if (this.findId !== id || this.base !== base) {
        return;
      }
      if (answer.cancelled) {
        this.setFindState('cancelled', 'Cancelled.');
      } else if (answer.line === null) {
        this.setFindState('not-found', `Not found in ${base}.txt.`);
      } else {
        this.setFindState('found', `Found on line ${(answer.line + 1).toLocaleString('en')}.`);
        await this.moveCursor(answer.line);
        await this.rowsShown();
      }
    }

    cancelFind() {
      if (this.worker && byId('find-status').dataset.state === 'searching') {
        this.worker.postMessage({type: 'view-find-cancel', id: this.findId});
      }
    }

    // Wiring -----------------------------------------------------------------

    keyed(event) {
      if (!this.base || !this.total) {
        return;
      }
      const moves = {
        ArrowDown: 1, ArrowUp: -1, PageDown: this.visible - 1, PageUp: -(this.visible - 1),
        Home: -Infinity, End: Infinity,
      };
      if (event.key === 'Enter') {
        event.preventDefault();
        this.selectLine(this.cursor).catch(() => {});
      } else if (event.key in moves) {
        event.preventDefault();
        const step = moves[event.key];
        const to = step === Infinity ? this.total - 1 : step === -Infinity ? 0 : this.cursor + step;
        this.moveCursor(to);
      }
    }

    // The wheel in a scaled list moves lines, as it does in a short one.
    wheeled(event) {
      if (!this.base || !this.scaled || event.ctrlKey) {
        return;
      }
      event.preventDefault();
      const perUnit = event.deltaMode === 1 ? 1 : event.deltaMode === 2 ? this.visible : 1 / ROW_PX;
      this.wheelLines += event.deltaY * perUnit;
      const whole = Math.trunc(this.wheelLines);
      if (whole) {
        this.wheelLines -= whole;
        this.scrollTo(this.top + whole);
      }
    }

    wire() {
      for (const base of LISTINGS) {
        byId(`view-${base}`).addEventListener('click', () => {
          if (this.listings && base !== this.base) {
            this.show(base).catch(() => {});
          }
        });
      }
      const scroller = byId('viewer-scroll');
      scroller.addEventListener('scroll', () => this.scrolled());
      scroller.addEventListener('keydown', (event) => this.keyed(event));
      scroller.addEventListener('wheel', (event) => this.wheeled(event), {passive: false});
      byId('viewer-lines').addEventListener('click', (event) => {
        const row = event.target.closest('.line');
        if (row) {
          scroller.focus({preventScroll: true});
          this.selectLine(Number(row.dataset.line)).catch(() => {});
        }
      });
      byId('bytes-hex').addEventListener('click', (event) => {
        const byte = event.target.closest('.byte');
        if (byte) {
          for (const other of byId('bytes-hex').querySelectorAll('.byte.picked')) {
            other.classList.remove('picked');
          }
          byte.classList.add('picked');
          this.showByteLines(Number(byte.dataset.offset));
        }
      });
      byId('jump-form').addEventListener('submit', (event) => {
        event.preventDefault();
        if (this.base) {
          this.jumpToRecord(Number(byId('jump-record').value) || 0).catch(() => {});
        }
      });
      byId('find-form').addEventListener('submit', (event) => {
        event.preventDefault();
        this.find(byId('find-text').value).catch(() => {});
      });
      byId('find-cancel').addEventListener('click', () => this.cancelFind());
    }

    // For the tests and the benchmark: each resolves once the page shows it.
    hooks() {
      return {
        open: async (base) => {
          await this.show(base);
          await this.rowsShown();
        },
        jumpToRecord: (record) => this.jumpToRecord(record),
        selectLine: async (line) => {
          await this.selectLine(line);
          await this.rowsShown();
        },
      };
    }
  }

  return Viewer;
})();
