'use strict';
// Comparing what the page left with what the native program left, with a
// report that says where two listings part.
const assert = require('assert/strict');

// The line where two byte strings first differ, shown as text.
function whereTheyDiffer(actual, expected) {
  const length = Math.min(actual.length, expected.length);
  let at = 0;
  while (at < length && actual[at] === expected[at]) {
    at += 1;
  }
  const lineStart = expected.lastIndexOf('\n', at - 1) + 1;
  const line = (b) => JSON.stringify(b.subarray(lineStart, Math.min(b.length, lineStart + 120)).toString('latin1'));
  const lineNumber = expected.subarray(0, lineStart).toString('latin1').split('\n').length;
  return `${actual.length} bytes against ${expected.length}, first difference at byte ${at}, line ${lineNumber}: ` +
    `page ${line(actual)}, native ${line(expected)}`;
}

function describe(entry) {
  return entry === undefined ? 'missing' : entry === 'dir' ? 'a directory' : `a file of ${entry.length} bytes`;
}

// `actual` and `expected` are folder snapshots: {name: Buffer | 'dir'}. The
// same names, the same kinds and the same bytes, or a failure naming each
// difference.
function assertSameFolder(actual, expected, label) {
  const problems = [];
  for (const name of new Set([...Object.keys(actual), ...Object.keys(expected)])) {
    const a = actual[name];
    const e = expected[name];
    if (Buffer.isBuffer(a) && Buffer.isBuffer(e)) {
      if (!a.equals(e)) {
        problems.push(`${name}: ${whereTheyDiffer(a, e)}`);
      }
    } else if (a !== e) {
      problems.push(`${name}: the page left ${describe(a)}, the native program ${describe(e)}`);
    }
  }
  assert.deepEqual(problems, [], `${label}: the folder differs from the native program's directory`);
}

// `part` must be the start of `whole`, and shorter than it.
function assertCutShort(part, whole, label) {
  assert.ok(Buffer.isBuffer(part), `${label}: no listing`);
  assert.ok(part.length < whole.length, `${label}: ${part.length} bytes, not cut short of ${whole.length}`);
  assert.ok(part.equals(whole.subarray(0, part.length)), `${label}: not a prefix: ${whereTheyDiffer(part, whole.subarray(0, part.length))}`);
}

// The byte offsets at which a log listing's records end: every 110 lines.
function recordEnds(listing, linesPerRecord = 110) {
  const ends = [0];
  let lines = 0;
  for (let at = listing.indexOf('\r\n'); at >= 0; at = listing.indexOf('\r\n', at + 2)) {
    lines += 1;
    if (lines % linesPerRecord === 0) {
      ends.push(at + 2);
    }
  }
  return ends;
}

module.exports = { assertSameFolder, assertCutShort, recordEnds, whereTheyDiffer };
