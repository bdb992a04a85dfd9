// The JavaScript package's tracker, one bar per update: the median time of
// an update that appends one bar, and of one that replaces the forming bar,
// to a tracker that has seen a million bars of a random walk, with the
// reversal as ticks and tick value, as a percent and as an amount a bar.
//
//   node bench/wasm_tracker_bench.mjs [PACKAGE_DIR]   (default build-wasm/js)
//
// Each figure is the median over 201 batches of 1,000 updates, timed as a
// batch (a single update is below the clock's resolution).
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const dir = path.resolve(process.argv[2] || 'build-wasm/js');
const { loadMorvalen } = await import(pathToFileURL(path.join(dir, 'index.js')).href);
const m = await loadMorvalen();

const SEEN = 1000000, BATCH = 1000, BATCHES = 201;
const total = SEEN + BATCH * BATCHES;

// A walk on a 0.01 grid about 100, 20 ticks of reversal turning it every
// hundred bars or so; amounts the same 20 ticks, a percent of about that.
let s = 12345;
const next = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
const highs = new Float32Array(total), lows = new Float32Array(total), amounts = new Float32Array(total);
let level = 10000;
for (let i = 0; i < total; ++i) {
  level += Math.floor(next() * 7) - 3;
  const low = level - Math.floor(next() * 2);
  lows[i] = low * 0.01;
  highs[i] = (low + 1 + Math.floor(next() * 3)) * 0.01;
  amounts[i] = 0.2;
}

const modes = [
  ['ticks', () => m.tracker(20, 0.01), null],
  ['percent', () => m.tracker({ percent: 0.2 }), null],
  ['amount a bar', () => m.tracker({ amount: true }), amounts],
];

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

console.log(`Node ${process.versions.node}; one-bar updates after ${SEEN.toLocaleString('en-US')} bars, median of ${BATCHES} batches of ${BATCH}`);
console.log('| reversal | append, µs | replace the forming bar, µs | pivots |');
console.log('| --- | ---: | ---: | ---: |');
for (const [name, start, a] of modes) {
  const t = start();
  t.update(highs.subarray(0, SEEN), lows.subarray(0, SEEN), false, a ? a.subarray(0, SEEN) : undefined);
  const append = [], replace = [];
  let at = SEEN;
  for (let b = 0; b < BATCHES; ++b) {
    let t0 = process.hrtime.bigint();
    for (let k = 0; k < BATCH; ++k, ++at) t.update(highs[at], lows[at], false, a ? a[at] : undefined);
    append.push(Number(process.hrtime.bigint() - t0) / BATCH / 1000);
    // The last bar again, as a forming bar's tick sends it.
    const h = highs[at - 1], l = lows[at - 1], x = a ? a[at - 1] : undefined;
    t0 = process.hrtime.bigint();
    for (let k = 0; k < BATCH; ++k) t.update(h, l, true, x);
    replace.push(Number(process.hrtime.bigint() - t0) / BATCH / 1000);
  }
  console.log(`| ${name} | ${median(append).toFixed(3)} | ${median(replace).toFixed(3)} | ${t.pivots().bar.length.toLocaleString('en-US')} |`);
  t.dispose();
}
