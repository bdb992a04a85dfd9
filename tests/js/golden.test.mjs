// The golden table, through the JavaScript calls: each case bit for bit;
// and the independent model the pivots are held to, on the same table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repo, load, floatOf, bitsOf, firstMismatch, readTable } from './support.mjs';
import { pivotsOf, lineOf, amountOf } from './model.mjs';

const floats = (words) => Float32Array.from(words, (w) => floatOf(parseInt(w, 16)));
const PREFILL = 0x7fd00bad;

const table = readTable(path.join(repo, 'tests/golden_cases.txt'));
const m = await load();

test('the golden table is read', () => {
  assert.ok(table.length >= 20, `${table.length} cases`);
});

// The model is held to the table before it vouches for the package, NaN
// prices included: the line through its pivots is the expected one on the
// bars its legs cover, and no other bar is drawn.
test('the model gives every golden case', () => {
  let withNan = 0;
  for (const c of table) {
    const count = Math.max(Number(c.count[0]), 0);
    const highs = floats(c.highs).subarray(0, count), lows = floats(c.lows).subarray(0, count);
    const [f1, f2] = floats(c.factors);
    const pivots = pivotsOf(highs, lows, amountOf(f1, f2));
    const line = lineOf(c.expect.length, pivots);
    const first = pivots.length ? pivots[0].bar : 1, last = pivots.length ? pivots.at(-1).bar : 0;
    c.expect.forEach((w, k) => assert.equal(w !== '-', k >= first && k <= last, `${c.name}: bar ${k}`));
    const expected = Float32Array.from(c.expect, (w, k) => (w === '-' ? line[k] : floatOf(parseInt(w, 16))));
    assert.equal(firstMismatch(expected, line), null, c.name);
    if ([...highs, ...lows].some(Number.isNaN)) ++withNan;
  }
  assert.ok(withNan >= 4, `${withNan} cases with NaN prices`);
});

for (const c of table) {
  test(`golden: ${c.name}`, () => {
    const highs = floats(c.highs), lows = floats(c.lows);
    const [f1, f2] = floats(c.factors);
    const count = Number(c.count[0]);
    const where = c.output[0];
    const out = where === 'highs' ? highs : where === 'lows' ? lows
      : new Float32Array(highs.length).fill(floatOf(PREFILL));
    const before = Float32Array.from(out);
    const call = () => m.zigzag(highs.subarray(0, count), lows.subarray(0, count), f1, f2,
      where === 'highs' ? highs.subarray(0, count) : where === 'lows' ? lows.subarray(0, count) : out.subarray(0, count));
    if (f1 < 0 || f2 < 0) {
      // The package refuses what a host could never mean, and writes nothing.
      assert.throws(call, RangeError);
      assert.equal(firstMismatch(before, out), null);
      return;
    }
    const expected = Float32Array.from(c.expect, (w, i) => (w === '-' ? before[i] : floatOf(parseInt(w, 16))));
    call();
    assert.equal(firstMismatch(expected, out, bitsOf(before[0]) === PREFILL ? PREFILL : undefined), null);
    // And as a new array, NaN where nothing is drawn.
    const fresh = m.zigzag(highs.subarray(0, count).slice(), lows.subarray(0, count).slice(), f1, f2);
    const drawn = expected.subarray(0, count).map((v, i) => (c.expect[i] === '-' ? NaN : v));
    if (where === 'separate') assert.equal(firstMismatch(drawn, fresh), null);
  });
}
