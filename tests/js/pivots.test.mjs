// The package's pivots against the pivots of an independent tracker of the
// rules, on the worked example, on ties and flat stretches, and on every
// input of the native vectors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { load, vectorsFile, asRows, pivotMismatch as mismatch } from './support.mjs';
import { pivotsOf, amountOf } from './model.mjs';

const m = await load();

test('the worked example', () => {
  const p = m.pivots([10, 11, 12, 11, 9, 10, 13], [9, 10, 11, 10, 8, 9, 12], 2, 1);
  assert.deepEqual(Array.from(p.bar), [0, 2, 4, 6]);
  assert.deepEqual(Array.from(p.price), [9, 12, 8, 13]);
  assert.deepEqual(Array.from(p.kind), [-1, 1, -1, 1]);
  assert.deepEqual(Array.from(p.confirmed), [1, 4, 6, -1]);
  assert.ok(p.bar instanceof Int32Array && p.price instanceof Float32Array && p.kind instanceof Int8Array && p.confirmed instanceof Int32Array);
});

test('small cases: no event, a first turn down, ties, exact thresholds', () => {
  const cases = [
    { highs: [], lows: [] },
    { highs: [10], lows: [9] },
    { highs: [10, 9.5], lows: [9, 9] },            // nothing happens
    { highs: [10, 9.5], lows: [9, 6] },            // first event turns down from bar 0's high
    { highs: [10, 10, 10, 7], lows: [9, 9, 9, 6] }, // ties move the pivot to the later bar
    { highs: [10, 12, 10], lows: [9, 11, 10] },    // exactly the amount does not turn
    { highs: [10, 12, 10, 13], lows: [9, 11, 9.99, 12] },
    { highs: [5, 6, 3, 3, 3, 9], lows: [4, 5, 2, 2, 2, 8] },
  ];
  for (const c of cases) {
    const expected = pivotsOf(Float32Array.from(c.highs), Float32Array.from(c.lows), amountOf(2, 1));
    assert.equal(mismatch(expected, asRows(m.pivots(c.highs, c.lows, 2, 1))), null, JSON.stringify(c));
  }
});

test('every input of the native vectors, NaN and infinite prices included', { skip: !existsSync(vectorsFile) && 'no vectors' }, () => {
  const bytes = readFileSync(vectorsFile);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8, checked = 0;
  const failures = [];
  for (let k = view.getUint32(4, true); k > 0; --k) {
    const length = view.getUint32(at, true), n = view.getUint32(at + 4, true);
    const f1 = view.getFloat32(at + 8, true), f2 = view.getFloat32(at + 12, true);
    at += 20;
    const highs = new Float32Array(bytes.buffer.slice(bytes.byteOffset + at, bytes.byteOffset + at + 4 * n));
    const lows = new Float32Array(bytes.buffer.slice(bytes.byteOffset + at + 4 * length, bytes.byteOffset + at + 4 * length + 4 * n));
    at += 12 * length;
    const wrong = mismatch(pivotsOf(highs, lows, amountOf(f1, f2)), asRows(m.pivots(highs, lows, f1, f2)));
    if (wrong) failures.push(`call ${checked}: ${wrong}`);
    ++checked;
  }
  assert.ok(checked > 3000);
  assert.deepEqual(failures.slice(0, 5), []);
});
