'use strict';
// Random data sets of the four files, the same bytes for the same seed. Each
// file gets its own density of NULs, from uniform bytes (texts nearly always
// full, running on to the end of their block) to half NULs (short texts and
// empty ones), and bytes past its table, records or whole log records.

// A small seeded generator (mulberry32): reproducible without a dependency.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const nulChances = [0, 1 / 32, 1 / 4, 1 / 2];

// The density of NULs is drawn unless given.
function randomFile(random, size, nulChance = nulChances[Math.floor(random() * nulChances.length)]) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) {
    bytes[i] = random() < nulChance ? 0 : Math.floor(random() * 256);
  }
  return bytes;
}

// The four files of one data set, keyed by file name.
function randomDataSet(seed) {
  const random = generator(seed);
  const extra = (most) => Math.floor(random() * (most + 1));
  return {
    'hall.sys': randomFile(random, 608 + extra(40)),
    'grp.sys': randomFile(random, 320 + extra(40)),
    'room.sys': randomFile(random, 38400 + extra(700)),
    'log.sys': randomFile(random, 474 * extra(6) + extra(473)),
  };
}

// The generator and the file maker serve the browser tests' data sets too.
module.exports = { randomDataSet, generator, randomFile };
