// The package against the shipped native library, bit for bit: random calls
// (short and long, every output placement, now and then infinite and NaN
// prices) whose outputs a native program wrote with the library itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { vectorsFile, load, floatOf, firstMismatch } from './support.mjs';

const PREFILL = 0x7fd00bad;

function readVectors(file) {
  const bytes = readFileSync(file);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'MZV1');
  let at = 4;
  const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
  const series = (n) => {
    const out = new Float32Array(n);
    for (let i = 0; i < n; ++i) out[i] = floatOf(u32());
    return out;
  };
  const calls = [];
  for (let k = u32(); k > 0; --k) {
    const length = u32(), barCount = u32(), f1 = floatOf(u32()), f2 = floatOf(u32()), alias = u32();
    calls.push({ barCount, f1, f2, alias, highs: series(length), lows: series(length), expect: series(length) });
  }
  return calls;
}

const calls = readVectors(vectorsFile);
const m = await load();

test('the native vectors are there in number', () => {
  assert.ok(calls.length > 3000, `${calls.length} calls`);
  assert.ok(calls.some((c) => c.barCount > 20000));
});

test('every call into its output array, as the native library was called', () => {
  const failures = [];
  calls.forEach((c, index) => {
    const highs = c.highs.slice(), lows = c.lows.slice();
    const out = c.alias === 1 ? highs : c.alias === 2 ? lows : new Float32Array(highs.length).fill(floatOf(PREFILL));
    const n = c.barCount;
    m.zigzag(highs.subarray(0, n), lows.subarray(0, n), c.f1, c.f2, out.subarray(0, n));
    const wrong = firstMismatch(c.expect, out, c.alias === 0 ? PREFILL : undefined);
    if (wrong) failures.push(`call ${index} (${n} bars, output ${['separate', 'highs', 'lows'][c.alias]}): ${wrong}`);
  });
  assert.deepEqual(failures.slice(0, 5), []);
});

test('every call as a new array, and from plain arrays of numbers', () => {
  const failures = [];
  calls.forEach((c, index) => {
    if (c.alias !== 0) return;
    const n = c.barCount;
    const expected = c.expect.subarray(0, n).map((v) => v);
    const highs = c.highs.subarray(0, n), lows = c.lows.subarray(0, n);
    const fresh = index % 4 ? m.zigzag(highs, lows, c.f1, c.f2) : m.zigzag(Array.from(highs), Array.from(lows), c.f1, c.f2);
    // Where the library leaves the output alone, the new array holds NaN.
    const wrong = firstMismatch(expected, fresh);
    if (wrong) failures.push(`call ${index}: ${wrong}`);
  });
  assert.deepEqual(failures.slice(0, 5), []);
});
