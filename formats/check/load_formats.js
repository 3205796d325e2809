'use strict';
// Compiles the .ksy descriptions beside this folder with the JavaScript build
// of the Kaitai Struct compiler and loads the parsers it writes, in debug mode:
// each parsed object then carries _debug, the position of every field in its
// stream, which the listing needs to find where a run-on text goes on.
const fs = require('fs');
const path = require('path');
const Module = require('module');
const compiler = require('kaitai-struct-compiler');
const yaml = require('js-yaml');

const formatsDir = path.join(__dirname, '..');

// Loads generated source as a module of this folder, so that its
// require('kaitai-struct/KaitaiStream') finds our pinned runtime.
function loadSource(fileName, source) {
  const filename = path.join(__dirname, fileName);
  const m = new Module(filename, module);
  m.filename = filename;
  m.paths = Module._nodeModulePaths(__dirname);
  m._compile(source, filename);
  return m.exports;
}

// name: 'hall', 'grp', 'room' or 'log'. Returns the parser class.
async function loadFormat(name) {
  const ksy = yaml.load(fs.readFileSync(path.join(formatsDir, `${name}.ksy`), 'utf8'));
  const files = await compiler.compile('javascript', ksy, null, true);
  const fileNames = Object.keys(files);
  if (fileNames.length !== 1) {
    throw new Error(`${name}.ksy compiled to ${fileNames.length} files: ${fileNames.join(', ')}`);
  }
  const className = name.charAt(0).toUpperCase() + name.slice(1);
  const parser = loadSource(fileNames[0], files[fileNames[0]])[className];
  if (typeof parser !== 'function') {
    throw new Error(`${fileNames[0]} does not define ${className}`);
  }
  return parser;
}

module.exports = { loadFormat };
