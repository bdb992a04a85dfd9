// The JavaScript package against the loop a web developer would write
// instead, in one Node process, on the timing hosts' inputs (bench/series.h)
// of up to a million bars; and the package's time per bar against the
// native library's on them (timed by the native program that wrote them).
// Not a test: it prints a table.
//
//   node bench/wasm_bench.mjs [PACKAGE_DIR [SERIES_DIR]]
//
// PACKAGE_DIR defaults to build-wasm/js, SERIES_DIR to build-wasm/bench,
// which `build/morvalen_js_vectors series build-wasm/bench` fills.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const packageDir = path.resolve(process.argv[2] || path.join(repo, 'build-wasm/js'));
const seriesDir = path.resolve(process.argv[3] || path.join(repo, 'build-wasm/bench'));
const { loadMorvalen } = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);
const m = await loadMorvalen();

// The plain one-pass loop of the rules: each bar tested once, each leg
// drawn once when the next turn fixes it. JavaScript rounds every double
// operation on its own, so it gives the library's bits.
function plainZigzag(highs, lows, ticks, tickValue, out) {
  const n = highs.length;
  const amount = Math.fround(ticks) * Math.fround(tickValue);
  const draw = (a, x, b, y) => {
    const slope = (y - x) / (b - a);
    for (let k = a; k <= b; ++k) out[k] = x + (k - a) * slope;
  };
  if (n === 0) return out;
  let rising = true, high = highs[0], low = lows[0], highBar = 0, lowBar = 0;
  for (let i = 1; i < n; ++i) {
    if (rising) {
      const h = highs[i];
      if (h >= high) { high = h; highBar = i; continue; }
      const l = lows[i];
      if (l < high - amount) {
        if (highBar !== lowBar) draw(lowBar, low, highBar, high);
        low = l; lowBar = i; rising = false;
      }
    } else {
      const l = lows[i];
      if (!(l > low)) { low = l; lowBar = i; continue; }
      const h = highs[i];
      if (!(h <= low + amount)) {
        draw(highBar, high, lowBar, low);
        high = h; highBar = i; rising = true;
      }
    }
  }
  if (highBar !== lowBar) {
    if (rising) draw(lowBar, low, highBar, high);
    else draw(highBar, high, lowBar, low);
  }
  return out;
}

function readSeries(file) {
  const bytes = readFileSync(path.join(seriesDir, file));
  const all = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const n = all.length / 2;
  return { highs: all.subarray(0, n), lows: all.subarray(n) };
}

// Per run, the time per bar of a pass over the input (each of its calls in
// turn); each run repeats the pass for at least 50 ms. The contenders
// alternate, run by run.
function timeRuns(kernels, bars, runs = 11) {
  const samples = kernels.map(() => []);
  for (let r = 0; r < runs; ++r) {
    kernels.forEach((kernel, k) => {
      const start = performance.now();
      let passes = 0, elapsed;
      do {
        kernel();
        ++passes;
        elapsed = performance.now() - start;
      } while (elapsed < 50);
      samples[k].push((elapsed * 1e6) / passes / bars);
    });
  }
  return samples;
}

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
// The value that nine runs in ten do not exceed, by rank.
const percentile90 = (v) => [...v].sort((a, b) => a - b)[Math.ceil(v.length * 0.9) - 1];

// An input's calls as views into its series, each with an output of its own
// length for either contender (views of one array the length of the longest).
function callsOf(input, { highs, lows }) {
  const longest = Math.max(...input.calls.map(([bars]) => bars));
  const a = new Float32Array(longest), b = new Float32Array(longest);
  let at = 0;
  return input.calls.map(([bars, ticks, tickValue]) => {
    const call = {
      at, bars, ticks, tickValue,
      highs: highs.subarray(at, at + bars), lows: lows.subarray(at, at + bars),
      outWasm: a.subarray(0, bars), outPlain: b.subarray(0, bars),
    };
    at += bars;
    return call;
  });
}

const native = JSON.parse(readFileSync(path.join(seriesDir, 'native.json'), 'utf8'));
const cache = new Map();
const inputs = native.inputs.map((input) => {
  if (!cache.has(input.file)) cache.set(input.file, readSeries(input.file));
  const calls = callsOf(input, cache.get(input.file));
  return {
    input, calls, bars: calls.reduce((sum, c) => sum + c.bars, 0),
    wasm: () => { for (const c of calls) m.zigzag(c.highs, c.lows, c.ticks, c.tickValue, c.outWasm); },
    plain: () => { for (const c of calls) plainZigzag(c.highs, c.lows, c.ticks, c.tickValue, c.outPlain); },
  };
});

// Both contenders over every input first, untimed, as in a page that has
// been at work a while: timed from cold, the first input would meet code
// that the engine has compiled for it alone (the plain loop on rising bars
// then took up to twice as long).
for (const { wasm, plain } of inputs) timeRuns([wasm, plain], 1, 1);

const rows = [];
for (const { input, calls, bars, wasm: wasmPass, plain: plainPass } of inputs) {
  // Same bits as the plain loop, into outputs that start out as NaN.
  let same = true, pivots = 0;
  for (const c of calls) {
    const a = m.zigzag(c.highs, c.lows, c.ticks, c.tickValue);
    const b = plainZigzag(c.highs, c.lows, c.ticks, c.tickValue, new Float32Array(c.bars).fill(NaN));
    same &&= Buffer.compare(Buffer.from(a.buffer), Buffer.from(b.buffer)) === 0;
    pivots += m.pivots(c.highs, c.lows, c.ticks, c.tickValue).bar.length;
  }
  const [wasm, plain] = timeRuns([wasmPass, plainPass], bars);
  const ratios = wasm.map((t, r) => t / plain[r]);
  rows.push({
    input, calls, label: input.label, count: calls.length, bars, barsPerPivot: bars / pivots,
    plain: median(plain), wasm: median(wasm), ratio: median(ratios), p90: percentile90(ratios),
    goal: input.goal, native: input.nativeNsPerBar, same,
  });
}

const wasmSize = readFileSync(path.join(packageDir, 'morvalen.wasm')).length;
console.log(`Node ${process.versions.node}, morvalen.wasm ${wasmSize} bytes; ns per bar, median of 11 runs; package / JS loop: of the runs' ratios, the median and the 90th percentile`);
console.log('| input | calls | bars | bars per pivot | plain JS loop | package | package / JS loop | p90 | goal | native library | package / native |');
console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
for (const r of rows) {
  console.log(`| ${r.label}${r.same ? '' : ' (BITS DIFFER)'} | ${r.count} | ${r.bars} | ${r.barsPerPivot.toFixed(1)} | ${r.plain.toFixed(2)} | ${r.wasm.toFixed(2)} | ${r.ratio.toFixed(2)} | ${r.p90.toFixed(2)} | ${r.goal ? r.goal.toFixed(1) : '–'} | ${r.native.toFixed(2)} | ${(r.wasm / r.native).toFixed(2)} |`);
}

// Each path of the tracker alone in WebAssembly (bench/wasm_paths.cpp), on
// every input: the calls alone, without the package's copies.
let paths;
try {
  paths = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path.join(seriesDir, 'paths.wasm'))), {}).exports;
} catch {
  console.log('\n(no paths.wasm beside the series: cmake --build --preset wasm --target morvalen_wasm_paths)');
}
if (paths) {
  const names = ['pathAutomatic', 'pathRules', 'pathScan', 'pathDense'];
  console.log('\nThe tracker\'s paths alone in WebAssembly, ns per bar (the calls without the copies)');
  console.log(`| input | ${names.map((n) => n.slice(4).toLowerCase()).join(' | ')} | plain JS loop |`);
  console.log(`| --- |${' ---: |'.repeat(names.length + 1)}`);
  const base = (paths.__heap_base.value + 15) & ~15;
  for (const r of rows) {
    const { highs, lows } = cache.get(r.input.file);
    const n = highs.length, memory = paths.memory;
    const need = base + 12 * n;
    if (memory.buffer.byteLength < need) memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65536));
    const heap = new Float32Array(memory.buffer, base, 3 * n);
    heap.set(highs, 0);
    heap.set(lows, n);
    const times = timeRuns(names.map((f) => () => {
      for (const c of r.calls) paths[f](base + 4 * c.at, base + 4 * (n + c.at), c.ticks, c.tickValue, c.bars, base + 8 * n);
    }), r.bars, 7).map(median);
    console.log(`| ${r.label} | ${times.map((t) => t.toFixed(2)).join(' | ')} | ${r.plain.toFixed(2)} |`);
  }
}
