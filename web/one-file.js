#!/usr/bin/env node
'use strict';
// Makes the single-file page, sys2txt.html, from the served site's parts: the
// style and the page's script inline, the worker (the program's loader and
// worker.js) and the program's WebAssembly inline as base64 in data blocks,
// which are never run as scripts. It opens from disk and asks for nothing:
// its Content Security Policy lets in no URL at all, only the inline style
// and script whose SHA-256 it names.
//
//   node web/one-file.js SOURCE_DIR LOADER WASM OUTPUT
// SOURCE_DIR holds index.html, app.css, row-painter.js, viewer.js, app.js, worker.js and view-worker.js;
// LOADER and WASM are the linked program's sys2txt.js and sys2txt.wasm.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [source, loader, wasm, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: one-file.js SOURCE_DIR LOADER WASM OUTPUT');
  process.exit(2);
}
const read = (name) => fs.readFileSync(path.join(source, name), 'utf8');
const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Replaces the one place `pattern` matches in `text`, or fails the build.
function replaceOnce(text, pattern, replacement) {
  const found = text.match(new RegExp(pattern.source, 'g'));
  if (!found || found.length !== 1) {
    throw new Error(`one-file.js: ${pattern} matches ${found ? found.length : 0} times in index.html`);
  }
  return text.replace(pattern, () => replacement);
}

// An inline part ends at the first `</script` or `</style`, whatever the
// part means by it.
function inlineText(text, tag, name) {
  if (text.toLowerCase().includes(`</${tag}`)) {
    throw new Error(`one-file.js: ${name} holds </${tag} and cannot be inline`);
  }
  return text;
}

const style = inlineText(read('app.css'), 'style', 'app.css');
// The page's scripts, in the order the served page runs them.
const script = inlineText(['row-painter.js', 'viewer.js', 'app.js'].map(read).join('\n'), 'script',
  'row-painter.js, viewer.js and app.js');
const worker = Buffer.concat([fs.readFileSync(loader), Buffer.from('\n'), fs.readFileSync(path.join(source, 'worker.js')),
  Buffer.from('\n'), fs.readFileSync(path.join(source, 'view-worker.js'))]);
const program = fs.readFileSync(wasm);

const policy = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'worker-src blob:',
  'img-src data:',
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let page = read('index.html');
page = replaceOnce(page, /content="default-src [^"]*"/, `content="${policy}"`);
page = replaceOnce(page, /<link rel="stylesheet" href="app\.css">/, `<style>${style}</style>`);
page = replaceOnce(page, /<script src="row-painter\.js" defer><\/script>\n/, '');
page = replaceOnce(page, /<script src="viewer\.js" defer><\/script>\n/, '');
page = replaceOnce(page, /<script src="app\.js" defer><\/script>\n/, '');
page = replaceOnce(page, /<\/body>/,
  `<script type="application/octet-stream" id="inline-worker">${worker.toString('base64')}</script>\n` +
  `<script type="application/octet-stream" id="inline-program">${program.toString('base64')}</script>\n` +
  `<script>${script}</script>\n</body>`);
fs.writeFileSync(output, page);
