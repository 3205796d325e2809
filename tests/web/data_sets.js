'use strict';
// Data sets for the browser tests, the same bytes for the same seed: random
// files (from the generator the format check uses) in shapes that each show
// something a listing must get right.
const fs = require('fs');
const path = require('path');
const { generator, randomFile } = require('../../formats/check/data_sets');

const hallSize = 608;
const grpSize = 320;
const roomSize = 64 * 600;
const logRecord = 474;

// A NUL chance of 0 gives texts with no NUL, which run on to the end of their
// record or table; uniform bytes give sbytes from 0x80 to 0xff on every line.
const shapes = [
  { label: 'texts without a NUL', nul: 0, records: 3, tail: 0 },
  { label: 'sparse NULs, a trailing part of a record', nul: 1 / 32, records: 4, tail: 200 },
  { label: 'short texts', nul: 1 / 4, records: 2, tail: 473 },
  { label: 'half NULs, a one-byte trailing part', nul: 1 / 2, records: 5, tail: 1 },
  { label: 'an empty log', nul: 0, records: 0, tail: 0 },
  { label: 'a log shorter than one record', nul: 1 / 32, records: 0, tail: 300 },
];

// Data set `seed`: {label, files: {'hall.sys': Buffer, ...}}. The tables may
// carry bytes past their end, which are not listed.
function dataSet(seed) {
  const shape = shapes[seed % shapes.length];
  const random = generator(seed);
  const extra = (most) => Math.floor(random() * (most + 1));
  return {
    label: `seed ${seed}: ${shape.label}`,
    files: {
      'hall.sys': randomFile(random, hallSize + extra(40), shape.nul),
      'grp.sys': randomFile(random, grpSize + extra(40), shape.nul),
      'room.sys': randomFile(random, roomSize + extra(700), shape.nul),
      'log.sys': randomFile(random, logRecord * shape.records + shape.tail, shape.nul),
    },
  };
}

// The bundled sample's four data files.
function sample(root) {
  const files = {};
  for (const name of ['hall', 'grp', 'room', 'log']) {
    files[`${name}.sys`] = fs.readFileSync(path.join(root, 'examples', `${name}.sys`));
  }
  return files;
}

// `records` log records: a block of distinct random records repeated, so
// that a big log is cheap to make in the page and on disk alike.
function logBlock(seed, records) {
  return randomFile(generator(seed), logRecord * records, 1 / 32);
}

module.exports = { dataSet, sample, logBlock, shapes, hallSize, grpSize, roomSize, logRecord };
