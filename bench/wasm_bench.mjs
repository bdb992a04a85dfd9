// The JavaScript package against the loop a web developer would write
// instead, in one Node process, on the same series; and the package's time
// per bar against the native library's on those series (timed by the
// native program that wrote them). Not a test: it prints a table.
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

function readSeries(name) {
  const bytes = readFileSync(path.join(seriesDir, `${name}.f32`));
  const all = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const n = all.length / 2;
  return { highs: all.subarray(0, n), lows: all.subarray(n) };
}

// The median over runs of the time per bar; each run repeats the call for
// at least 50 ms. The two contenders alternate, run by run.
function timeBoth(kernels, bars, runs = 11) {
  const samples = kernels.map(() => []);
  for (let r = 0; r < runs; ++r) {
    kernels.forEach((kernel, k) => {
      const start = performance.now();
      let calls = 0, elapsed;
      do {
        kernel();
        ++calls;
        elapsed = performance.now() - start;
      } while (elapsed < 50);
      samples[k].push((elapsed * 1e6) / calls / bars);
    });
  }
  return samples.map((s) => s.sort((a, b) => a - b)[s.length >> 1]);
}

const native = JSON.parse(readFileSync(path.join(seriesDir, 'native.json'), 'utf8'));
const tickValue = native.tickValue;
const rows = [];
const cache = new Map();
for (const input of native.inputs) {
  if (!cache.has(input.series)) cache.set(input.series, readSeries(input.series));
  const { highs, lows } = cache.get(input.series);
  const a = new Float32Array(highs.length).fill(NaN), b = new Float32Array(highs.length).fill(NaN);
  m.zigzag(highs, lows, input.ticks, tickValue, a);
  plainZigzag(highs, lows, input.ticks, tickValue, b);
  const same = Buffer.compare(Buffer.from(a.buffer), Buffer.from(b.buffer)) === 0;
  const turns = m.pivots(highs, lows, input.ticks, tickValue).bar.length;
  const [wasm, plain] = timeBoth([
    () => m.zigzag(highs, lows, input.ticks, tickValue, a),
    () => plainZigzag(highs, lows, input.ticks, tickValue, b),
  ], highs.length);
  rows.push({ name: `${input.series} ${input.ticks}`, bars: highs.length, barsPerPivot: highs.length / turns, plain, wasm, native: input.nativeNsPerBar, same });
}

// A chart's worth: 1,000-bar calls over consecutive stretches of the walk.
{
  const { highs, lows } = cache.get('walk');
  const size = 1000, windows = 1000;
  const out = new Float32Array(size);
  const at = (w) => [highs.subarray(w * size, (w + 1) * size), lows.subarray(w * size, (w + 1) * size)];
  let w = 0;
  const [wasm, plain] = timeBoth([
    () => { const [h, l] = at(w++ % windows); m.zigzag(h, l, 5, tickValue, out); },
    () => { const [h, l] = at(w++ % windows); plainZigzag(h, l, 5, tickValue, out); },
  ], size);
  const turns = m.pivots(...at(0), 5, tickValue).bar.length;
  rows.push({ name: 'walk 5, 1,000-bar calls', bars: size, barsPerPivot: size / turns, plain, wasm, native: null, same: true });
}

const wasmSize = readFileSync(path.join(packageDir, 'morvalen.wasm')).length;
console.log(`Node ${process.versions.node}, morvalen.wasm ${wasmSize} bytes; ns per bar, median of 11 runs`);
console.log('| input | bars | bars per pivot | plain JS loop | package | package / JS loop | native library | package / native |');
console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
for (const r of rows) {
  const nat = r.native === null ? '–' : r.native.toFixed(2);
  const ratio = r.native === null ? '–' : (r.wasm / r.native).toFixed(2);
  console.log(`| ${r.name}${r.same ? '' : ' (BITS DIFFER)'} | ${r.bars} | ${r.barsPerPivot.toFixed(1)} | ${r.plain.toFixed(2)} | ${r.wasm.toFixed(2)} | ${(r.wasm / r.plain).toFixed(2)} | ${nat} | ${ratio} |`);
}

// Each path of the tracker alone in WebAssembly (bench/wasm_paths.cpp), on
// the series that turn every few bars and on two that do not: the call
// alone, without the package's copies.
let paths;
try {
  paths = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path.join(seriesDir, 'paths.wasm'))), {}).exports;
} catch {
  console.log('\n(no paths.wasm beside the series: cmake --build --preset wasm --target morvalen_wasm_paths)');
}
if (paths) {
  const names = ['pathAutomatic', 'pathRules', 'pathScan', 'pathDense'];
  console.log('\nThe tracker\'s paths alone in WebAssembly, ns per bar (the call without the copies)');
  console.log(`| input | ${names.map((n) => n.slice(4).toLowerCase()).join(' | ')} | plain JS loop |`);
  console.log(`| --- |${' ---: |'.repeat(names.length + 1)}`);
  const base = (paths.__heap_base.value + 15) & ~15;
  for (const r of rows.filter((r) => r.bars > 1000)) {
    const [series, ticks] = r.name.split(' ');
    const { highs, lows } = cache.get(series);
    const n = highs.length, memory = paths.memory;
    const need = base + 12 * n;
    if (memory.buffer.byteLength < need) memory.grow(Math.ceil((need - memory.buffer.byteLength) / 65536));
    const heap = new Float32Array(memory.buffer, base, 3 * n);
    heap.set(highs, 0);
    heap.set(lows, n);
    const times = timeBoth(names.map((f) => () => paths[f](base, base + 4 * n, Number(ticks), tickValue, n, base + 8 * n)), n, 7);
    console.log(`| ${r.name} | ${times.map((t) => t.toFixed(2)).join(' | ')} | ${r.plain.toFixed(2)} |`);
  }
}
