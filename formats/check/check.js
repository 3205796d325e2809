'use strict';
// Checks the Kaitai Struct descriptions of the four data files against
// sys2txt: on the bundled sample and on random data sets, each file is parsed
// with its description, its listing rendered from the parsed fields, and the
// result compared byte for byte with the listing sys2txt writes.
//
//   node check.js --program <sys2txt> --samples <dir of the four .sys files>
//                 [--sets <random data sets, 20>] [--seed <first seed, 1>]
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { KaitaiStream } = require('kaitai-struct');
const { loadFormat } = require('./load_formats');
const render = require('./render');
const { randomDataSet } = require('./data_sets');

const names = ['hall', 'grp', 'room', 'log'];

function options(argv) {
  const given = { sets: '20', seed: '1' };
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) {
      throw new Error(`unexpected argument ${argv[i]}`);
    }
    given[argv[i].slice(2)] = argv[i + 1];
  }
  for (const needed of ['program', 'samples']) {
    if (!given[needed]) {
      throw new Error(`--${needed} is needed`);
    }
  }
  return {
    program: path.resolve(given.program),
    samples: path.resolve(given.samples),
    sets: Number(given.sets),
    seed: Number(given.seed),
  };
}

function parse(parser, bytes) {
  // A copy of its own: the runtime reads the whole ArrayBuffer it is given.
  const buffer = new Uint8Array(bytes).buffer;
  const parsed = new parser(new KaitaiStream(buffer));
  parsed._read();
  return parsed;
}

// Lines split after each CR LF, for a report that names the first line apart.
function splitLines(buffer) {
  const lines = [];
  let from = 0;
  for (let at = buffer.indexOf('\r\n'); at >= 0; at = buffer.indexOf('\r\n', from)) {
    lines.push(buffer.subarray(from, at + 2));
    from = at + 2;
  }
  if (from < buffer.length) {
    lines.push(buffer.subarray(from));
  }
  return lines;
}

function firstDifference(rendered, written) {
  const a = splitLines(rendered);
  const b = splitLines(written);
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (!a[i] || !b[i] || !a[i].equals(b[i])) {
      const show = (l) => (l ? JSON.stringify(l.toString('latin1')) : 'no line');
      return `line ${i + 1}: rendered ${show(a[i])}, sys2txt ${show(b[i])}`;
    }
  }
  return 'the same lines, yet not the same bytes';
}

// Runs sys2txt on one data set in a scratch folder and compares its four
// listings with the rendered ones. Returns the problems found, [] if none.
function checkDataSet(label, files, parsers, program) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sys2txt-formats-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(dir, name), bytes);
  }
  const run = spawnSync(program, [], { cwd: dir });
  if (run.error || run.status !== 0 || run.stderr.length > 0) {
    return {
      problems: [`${label}: sys2txt failed (status ${run.status}, ${run.error || run.stderr.toString('latin1')}); files in ${dir}`],
      lines: 0,
    };
  }
  const problems = [];
  let lines = 0;
  for (const name of names) {
    let renderedLines;
    try {
      renderedLines = render[name](parse(parsers[name], files[`${name}.sys`]));
    } catch (e) {
      problems.push(`${label}: ${name}.sys cannot be parsed and listed: ${e.message}`);
      continue;
    }
    lines += renderedLines.length;
    const rendered = Buffer.concat(renderedLines);
    const written = fs.readFileSync(path.join(dir, `${name}.txt`));
    if (!rendered.equals(written)) {
      problems.push(`${label}: ${name}.txt differs at ${firstDifference(rendered, written)}`);
    }
  }
  if (problems.length === 0) {
    fs.rmSync(dir, { recursive: true });
  } else {
    problems.push(`${label}: its files and sys2txt's listings are in ${dir}`);
  }
  return { problems, lines };
}

async function main() {
  const opts = options(process.argv.slice(2));
  const parsers = {};
  for (const name of names) {
    parsers[name] = await loadFormat(name);
  }

  const dataSets = [['the bundled sample', Object.fromEntries(
    names.map((name) => [`${name}.sys`, fs.readFileSync(path.join(opts.samples, `${name}.sys`))]))]];
  for (let i = 0; i < opts.sets; ++i) {
    dataSets.push([`random data set, seed ${opts.seed + i}`, randomDataSet(opts.seed + i)]);
  }

  let failed = 0;
  let lines = 0;
  for (const [label, files] of dataSets) {
    const result = checkDataSet(label, files, parsers, opts.program);
    lines += result.lines;
    if (result.problems.length > 0) {
      failed += 1;
      result.problems.forEach((p) => console.error(p));
    }
  }
  console.log(`formats: ${dataSets.length} data sets, ${lines} listing lines rendered from the descriptions`);
  console.log(`${dataSets.length - failed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exitCode = 1;
});
