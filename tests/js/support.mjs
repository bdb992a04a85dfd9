// What the package's tests share: where the package and the native vectors
// are, and bit-level comparison of float32 values.
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import { readFileSync } from 'node:fs';
import assert from 'node:assert/strict';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The package under test: MORVALEN_JS_DIR (for example the unpacked tarball),
// else the build's own folder.
export const packageDir = path.resolve(process.env.MORVALEN_JS_DIR || path.join(repo, 'build-wasm/js'));
export const vectorsFile = path.resolve(process.env.MORVALEN_JS_VECTORS || path.join(repo, 'build/js-vectors.bin'));

export async function load() {
  const { loadMorvalen } = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);
  return loadMorvalen();
}

const word = new Uint32Array(1);
const single = new Float32Array(word.buffer);

export function bitsOf(value) {
  single[0] = value;
  return word[0];
}

export function floatOf(bits) {
  word[0] = bits;
  return single[0];
}

export const hex = (bits) => bits.toString(16).padStart(8, '0');

// The first element where `actual` is not `expected` bit for bit; an
// expected NaN other than `exactNaN` matches any NaN (the sign of a NaN the
// arithmetic makes from an infinite price is the platform's own).
export function firstMismatch(expected, actual, exactNaN) {
  if (expected.length !== actual.length) return `length ${actual.length}, expected ${expected.length}`;
  const e = new Uint32Array(expected.buffer, expected.byteOffset, expected.length);
  const a = new Uint32Array(actual.buffer, actual.byteOffset, actual.length);
  for (let i = 0; i < e.length; ++i) {
    if (e[i] === a[i]) continue;
    const nan = (b) => (b & 0x7f800000) === 0x7f800000 && (b & 0x7fffff) !== 0;
    if (nan(e[i]) && nan(a[i]) && e[i] !== exactNaN) continue;
    return `element ${i}: ${hex(a[i])}, expected ${hex(e[i])}`;
  }
  return null;
}

// What a separate output holds before a call.
export const PREFILL = 0x7fd00bad;

// The calls morvalen_js_vectors wrote: inputs, factors, output placement and
// the native library's output.
// A little-endian reader of a file a native writer made, past its magic.
function readerOf(file, magic) {
  const bytes = readFileSync(file);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(bytes.subarray(0, 4).toString('latin1'), magic);
  let at = 4;
  const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
  const f64 = () => { const v = view.getFloat64(at, true); at += 8; return v; };
  const series = (n) => {
    const out = new Float32Array(n);
    for (let i = 0; i < n; ++i) out[i] = floatOf(u32());
    return out;
  };
  return { u32, f64, series };
}

export function readVectors(file) {
  const { u32, series } = readerOf(file, 'MZV1');
  const calls = [];
  for (let k = u32(); k > 0; --k) {
    const length = u32(), barCount = u32(), f1 = floatOf(u32()), f2 = floatOf(u32()), alias = u32();
    calls.push({ barCount, f1, f2, alias, highs: series(length), lows: series(length), expect: series(length) });
  }
  return calls;
}

// A table of golden cases (tests/golden_cases.txt, tests/golden_modes.txt):
// one object per case, its name and each other key's values as words.
export function readTable(file) {
  const cases = [];
  for (const raw of readFileSync(file, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const [key, ...values] = line.split(/\s+/);
    if (key === 'case') cases.push({ name: line.slice(4).trim() });
    else cases[cases.length - 1][key] = values;
  }
  return cases;
}

export const modesFile = path.resolve(process.env.MORVALEN_JS_MODES || path.join(repo, 'build/js-modes.bin'));

// The calls morvalen_js_modes wrote: the reversal (a percent or amounts),
// the inputs, and the C API library's line and pivots.
export function readModes(file) {
  const { u32, f64, series } = readerOf(file, 'MZM1');
  const calls = [];
  for (let k = u32(); k > 0; --k) {
    const mode = u32(), n = u32();
    const percent = f64();
    const highs = series(n), lows = series(n), amounts = mode === 2 ? series(n) : null;
    const line = series(n);
    const count = u32();
    const pivots = [];
    for (let i = 0; i < count; ++i)
      pivots.push({ bar: u32() | 0, price: floatOf(u32()), kind: u32() | 0, confirmed: u32() | 0 });
    calls.push({ reversal: mode === 2 ? { amount: amounts } : { percent }, highs, lows, line, pivots });
  }
  return calls;
}

// The pivots of a call as rows.
export function asRows(p) {
  return Array.from(p.bar, (bar, i) => ({ bar, price: p.price[i], kind: p.kind[i], confirmed: p.confirmed[i] }));
}

// The first pivot where `actual` is not `expected`, prices bit for bit.
export function pivotMismatch(expected, actual) {
  if (expected.length !== actual.length) return `${actual.length} pivots, expected ${expected.length}`;
  for (let i = 0; i < expected.length; ++i) {
    const e = expected[i], a = actual[i];
    if (e.bar !== a.bar || bitsOf(e.price) !== bitsOf(a.price) || e.kind !== a.kind || e.confirmed !== a.confirmed)
      return `pivot ${i}: ${JSON.stringify({ ...a, price: hex(bitsOf(a.price)) })}, expected ${JSON.stringify({ ...e, price: hex(bitsOf(e.price)) })}`;
  }
  return null;
}
