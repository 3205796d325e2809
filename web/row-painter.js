// Paints the listing viewer's screenful into one canvas over its rows: the
// lines' numbers, right-aligned, and the lines, each byte of a line as its
// glyph in a cell of its own. The glyphs of the 256 byte values (and of the
// ellipsis that ends a line too long for the list) are drawn by the browser
// once; a screenful is those glyphs' pixels copied into place.
//
// Why not text in the page: a browser lays out and shapes every new text it
// is given, and Chromium keeps what that leaves behind until its next full
// collection, which browsing a log does not bring on. A screenful of text a
// move added some 60 KB a move, 90 MB over a thousand moves of a million-
// record log; copied pixels add nothing. The rows beneath keep what a person
// and a screen reader use: the clicks, the cursor and the choice, and each
// line as its label.
'use strict';

window.Sys2txtRowPainter = (() => {
  const ELLIPSIS = 256;
  const GLYPHS = 257;

  // A byte as a row shows it: a control byte as its picture (LF as ␊, DEL as
  // ␡), so that a line of text stays on its row and shows it; any other byte
  // as the character of its value.
  function glyphOf(code) {
    if (code < 0x20) {
      return String.fromCharCode(0x2400 + code);
    }
    return code === 0x7f ? '\u2421' : String.fromCharCode(code);
  }

  // A line, a character a byte, as a row shows it.
  function pictured(text) {
    return text.replace(/[\x00-\x1f\x7f]/g, (c) => glyphOf(c.charCodeAt(0)));
  }

  class RowPainter {
    // `canvas` lies over the rows, as wide as they are; `layout` gives the
    // row height in CSS pixels, where the numbers end and where the lines
    // start, in ems of the canvas's font, and the numbers' and the lines'
    // colours.
    constructor(canvas, layout) {
      this.canvas = canvas;
      this.layout = layout;
      this.context = canvas.getContext('2d');
      this.shown = [];
      this.scale = 0;      // the device pixels a CSS pixel had when the glyphs were drawn
      this.glyphs = null;  // their coverage, GLYPHS cells of cell x row device pixels
      this.metrics = null; // the cells' size and places, in device pixels
      this.image = null;   // the screenful, reused while its size stays
      // Painted again when the list's width changes, and when the window
      // moves to a screen of another density, which changes no size.
      new ResizeObserver(() => this.paint(this.shown)).observe(canvas);
      this.watchScale();
    }

    watchScale() {
      const scale = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
      scale.addEventListener('change', () => {
        this.watchScale();
        this.paint(this.shown);
      }, {once: true});
    }

    // Paints `shown`, [{number, text}], a row each from the top; the text a
    // character a byte.
    paint(shown) {
      this.shown = shown;
      if (!shown.length) {
        // Nothing to show (the page's start, the viewer closed): no glyphs
        // drawn for it.
        this.context.clearRect(0, 0, this.canvas.width, this.canvas.height);
        return;
      }
      const {rowPx, rows} = this.layout;
      const scale = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(this.canvas.clientWidth * scale));
      const height = Math.max(1, Math.round(rows * rowPx * scale));
      let moved = false;
      if (scale !== this.scale) {
        this.drawGlyphs(scale);
        moved = true;
      }
      if (!this.image || this.image.width !== width || this.image.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
        this.image = this.context.createImageData(width, height);
        moved = true;
      }
      const {cell, row, numbersEnd, linesStart} = this.metrics;
      const fit = Math.max(0, Math.floor((width - linesStart) / cell));
      if (moved) {
        // Where the cells lie, in device pixels, for the tests to read the
        // canvas by.
        Object.assign(this.canvas.dataset, {cell: String(cell), row: String(row), numbersEnd: String(numbersEnd),
          linesStart: String(linesStart), fit: String(fit)});
      }
      const pixels = this.image.data;
      pixels.fill(0);
      shown.forEach(({number, text}, i) => {
        const top = Math.round(i * rowPx * scale);
        if (top + row > height) {
          return;
        }
        const from = numbersEnd - number.length * cell;
        for (let k = 0; k < number.length; ++k) {
          this.copyGlyph(number.charCodeAt(k), from + k * cell, top, this.layout.numberColour);
        }
        const cut = text.length > fit;
        const count = cut ? fit - 1 : text.length;
        for (let k = 0; k < count; ++k) {
          this.copyGlyph(text.charCodeAt(k) & 0xff, linesStart + k * cell, top, this.layout.lineColour);
        }
        if (cut && fit > 0) {
          this.copyGlyph(ELLIPSIS, linesStart + count * cell, top, this.layout.lineColour);
        }
      });
      this.context.putImageData(this.image, 0, 0);
    }

    // The glyph `index` in `colour` ([r, g, b]) with its top left at `x`, `y`.
    copyGlyph(index, x, y, colour) {
      const {cell, row} = this.metrics;
      const {width} = this.image;
      if (x < 0 || x + cell > width) {
        return;  // a number wider than its column: its leading digits
      }
      const pixels = this.image.data;
      const glyph = this.glyphs;
      const [red, green, blue] = colour;
      let from = index * cell * row;
      for (let dy = 0; dy < row; ++dy) {
        let to = ((y + dy) * width + x) * 4;
        for (let dx = 0; dx < cell; ++dx, ++from, to += 4) {
          const coverage = glyph[from];
          if (coverage) {
            pixels[to] = red;
            pixels[to + 1] = green;
            pixels[to + 2] = blue;
            pixels[to + 3] = coverage;
          }
        }
      }
    }

    // Draws each glyph once, in the canvas's font at `scale`, clipped to its
    // cell, and keeps how much of each device pixel it covers.
    drawGlyphs(scale) {
      const style = getComputedStyle(this.canvas);
      const fontPx = parseFloat(style.fontSize) * scale;
      const scratch = document.createElement('canvas').getContext('2d', {willReadFrequently: true});
      scratch.font = `${fontPx}px ${style.fontFamily}`;
      const cell = Math.max(1, Math.round(scratch.measureText('0').width));
      const row = Math.max(1, Math.round(this.layout.rowPx * scale));
      scratch.canvas.width = cell * GLYPHS;
      scratch.canvas.height = row;
      scratch.font = `${fontPx}px ${style.fontFamily}`;
      scratch.textBaseline = 'middle';
      for (let index = 0; index < GLYPHS; ++index) {
        scratch.save();
        scratch.beginPath();
        scratch.rect(index * cell, 0, cell, row);
        scratch.clip();
        scratch.fillText(index === ELLIPSIS ? '\u2026' : glyphOf(index), index * cell, row / 2);
        scratch.restore();
      }
      const drawn = scratch.getImageData(0, 0, cell * GLYPHS, row).data;
      const glyphs = new Uint8Array(cell * row * GLYPHS);
      for (let index = 0, at = 0; index < GLYPHS; ++index) {
        for (let y = 0; y < row; ++y) {
          for (let x = 0; x < cell; ++x, ++at) {
            glyphs[at] = drawn[((y * cell * GLYPHS) + index * cell + x) * 4 + 3];
          }
        }
      }
      this.glyphs = glyphs;
      this.scale = scale;
      this.metrics = {
        cell, row,
        numbersEnd: Math.round(this.layout.numbersEndEm * fontPx),
        linesStart: Math.round(this.layout.linesStartEm * fontPx),
      };
    }
  }

  RowPainter.pictured = pictured;
  return RowPainter;
})();
