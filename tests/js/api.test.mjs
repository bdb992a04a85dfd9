// The package as a caller meets it: loading, bad arguments, output arrays
// that are the inputs, a 5,000,000-bar call and memory over many calls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { repo, packageDir, load, firstMismatch } from './support.mjs';
import { pivotsOf, lineOf, amountOf } from './model.mjs';

const m = await load();
const { loadMorvalen } = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);

const highs = [10, 11, 12, 11, 9, 10, 13], lows = [9, 10, 11, 10, 8, 9, 12];
const line = [9, 10.5, 12, 10, 8, 10.5, 13];

// A walk on a 0.01 grid from a fixed seed.
function walk(n, seed) {
  let s = seed >>> 0;
  const next = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  const h = new Float32Array(n), l = new Float32Array(n);
  let level = 10000;
  for (let i = 0; i < n; ++i) {
    level += Math.floor(next() * 7) - 3;
    const low = level - Math.floor(next() * 2);
    l[i] = low * 0.01;
    h[i] = (low + 1 + Math.floor(next() * 3)) * 0.01;
  }
  return { h, l };
}

test('loads from the default place, from bytes, from a compiled module and from a path', async () => {
  const bytes = readFileSync(path.join(packageDir, 'morvalen.wasm'));
  const module = new WebAssembly.Module(bytes);
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  for (const source of [undefined, bytes, module, path.join(packageDir, 'morvalen.wasm')]) {
    const other = await loadMorvalen(source);
    assert.deepEqual(Array.from(other.zigzag(highs, lows, 2, 1)), line);
  }
});

test('the package: its name, the header\'s version, no license chosen, an ES module with its types', () => {
  const meta = JSON.parse(readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  const header = readFileSync(path.join(repo, 'include/morvalen.h'), 'utf8');
  const part = (name) => header.match(new RegExp(`#define MORVALEN_VERSION_${name} (\\d+)`))[1];
  assert.equal(meta.name, 'morvalen');
  assert.equal(meta.version, `${part('MAJOR')}.${part('MINOR')}.${part('PATCH')}`);
  assert.equal(meta.license, 'UNLICENSED');
  assert.equal(meta.type, 'module');
  for (const file of ['index.js', 'index.d.ts', 'morvalen.wasm'])
    assert.ok(readFileSync(path.join(packageDir, file)).length > 0, file);
});

test('the worked example: a new array, or drawn into out', () => {
  assert.deepEqual(Array.from(m.zigzag(highs, lows, 2, 1)), line);
  assert.deepEqual(Array.from(m.zigzag(Float32Array.from(highs), Float32Array.from(lows), 1, 2)), line);
  const out = new Float32Array(7).fill(-1);
  assert.equal(m.zigzag(highs, lows, 2, 1, out), out);
  assert.deepEqual(Array.from(out), line);
  // Bars after the last event keep what out held; a new array has NaN there.
  const short = new Float32Array(4).fill(-1);
  m.zigzag([10, 11, 10.5, 10.6], [9, 10, 10, 10], 2, 1, short);
  assert.deepEqual(Array.from(short), [9, 11, -1, -1]);
  assert.deepEqual(Array.from(m.zigzag([10, 11, 10.5, 10.6], [9, 10, 10, 10], 2, 1)), [9, 11, NaN, NaN]);
  assert.deepEqual(Array.from(m.zigzag([], [], 2, 1)), []);
});

test('out may be highs or lows, as in the native library', () => {
  for (const which of ['highs', 'lows']) {
    const h = Float32Array.from(highs), l = Float32Array.from(lows);
    const out = which === 'highs' ? h : l;
    assert.equal(m.zigzag(h, l, 2, 1, out), out);
    assert.deepEqual(Array.from(out), line, which);
  }
  // A long walk written over its own highs gives the separate output's bits.
  const { h, l } = walk(100000, 5);
  const separate = m.zigzag(h, l, 5, 0.01);
  m.zigzag(h, l, 5, 0.01, h);
  const untouched = walk(100000, 5).h;
  const expected = separate.map((v, i) => (Number.isNaN(v) ? untouched[i] : v));
  assert.equal(firstMismatch(expected, h), null);
});

test('bad arguments: a TypeError or RangeError naming the argument, and nothing written', () => {
  const out = new Float32Array(7).fill(-1);
  const bad = [
    [TypeError, /highs/, () => m.zigzag('10,11', lows, 2, 1)],
    [TypeError, /highs/, () => m.zigzag(undefined, lows, 2, 1)],
    [TypeError, /lows\[2\]/, () => m.zigzag(highs, [9, 10, '11', 10, 8, 9, 12], 2, 1, out)],
    [TypeError, /highs\[0\]/, () => m.zigzag([null, 1], [1, 1], 2, 1)],
    [TypeError, /lows/, () => m.zigzag(highs, { length: 7 }, 2, 1)],
    [RangeError, /highs and lows/, () => m.zigzag(highs, lows.slice(1), 2, 1, out)],
    [TypeError, /ticks/, () => m.zigzag(highs, lows, '2', 1, out)],
    [TypeError, /tickValue/, () => m.zigzag(highs, lows, 2, undefined, out)],
    [TypeError, /tickValue/, () => m.zigzag(highs, lows, 2, 1n, out)],
    [RangeError, /ticks/, () => m.zigzag(highs, lows, NaN, 1, out)],
    [RangeError, /ticks/, () => m.zigzag(highs, lows, Infinity, 1, out)],
    [RangeError, /ticks/, () => m.zigzag(highs, lows, -2, 1, out)],
    [RangeError, /ticks/, () => m.zigzag(highs, lows, 1e39, 1, out)],
    [RangeError, /tickValue/, () => m.zigzag(highs, lows, 2, NaN, out)],
    [RangeError, /tickValue/, () => m.zigzag(highs, lows, 2, -Infinity, out)],
    [RangeError, /tickValue/, () => m.zigzag(highs, lows, 2, -0.01, out)],
    [TypeError, /out/, () => m.zigzag(highs, lows, 2, 1, Array(7).fill(0))],
    [TypeError, /out/, () => m.zigzag(highs, lows, 2, 1, new Float64Array(7))],
    [RangeError, /out/, () => m.zigzag(highs, lows, 2, 1, new Float32Array(6))],
    [TypeError, /highs/, () => m.pivots('10', lows, 2, 1)],
    [RangeError, /highs and lows/, () => m.pivots(highs, [], 2, 1)],
    [RangeError, /ticks/, () => m.pivots(highs, lows, -1, 1)],
    [RangeError, /tickValue/, () => m.pivots(highs, lows, 2, Infinity)],
  ];
  for (const [type, name, call] of bad) {
    assert.throws(call, (e) => e instanceof type && name.test(e.message), String(call));
    assert.deepEqual(Array.from(out), Array(7).fill(-1), `out written by ${call}`);
  }
  // Other typed arrays of numbers are series too, converted to float32.
  assert.deepEqual(Array.from(m.zigzag(Float64Array.from(highs), Int32Array.from(lows), 2, 1)), line);
});

test('a 5,000,000-bar call grows the memory and gives the model line and pivots', () => {
  const n = 5000000;
  const { h, l } = walk(n, 11);
  const before = m.memory.buffer.byteLength;
  const zz = m.zigzag(h, l, 20, 0.01);
  const p = m.pivots(h, l, 20, 0.01);
  assert.ok(m.memory.buffer.byteLength >= 21 * n && m.memory.buffer.byteLength > before);
  const expected = pivotsOf(h, l, amountOf(20, 0.01));
  assert.equal(p.bar.length, expected.length);
  assert.ok(expected.length > 10000, `${expected.length} pivots`);
  assert.deepEqual(Array.from(p.bar), expected.map((e) => e.bar));
  assert.deepEqual(Array.from(p.confirmed), expected.map((e) => e.confirmed));
  assert.equal(firstMismatch(lineOf(n, expected), zz), null);
});

test('10,000 calls reuse one region: the memory does not grow', async () => {
  const own = await loadMorvalen();
  const { h, l } = walk(20000, 3);
  const expected = lineOf(20000, pivotsOf(h, l, amountOf(5, 0.01)));
  // The first call of each kind sizes the region.
  own.zigzag(h, l, 5, 0.01);
  own.pivots(h, l, 5, 0.01);
  const size = own.memory.buffer.byteLength;
  for (let k = 0; k < 10000; ++k) {
    if (k % 2) own.zigzag(h.subarray(k % 1000), l.subarray(k % 1000), 5, 0.01);
    else own.pivots(h, l, 5, 0.01);
  }
  assert.equal(own.memory.buffer.byteLength, size);
  assert.equal(firstMismatch(expected, own.zigzag(h, l, 5, 0.01)), null);
});
