// The golden cases of the percent and of the amount a bar
// (tests/golden_modes.txt), through the package: each line and its pivots
// bit for bit, as a new array and into an output that keeps the bars
// without a line; a tracker fed the case bar by bar; and the model held to
// the same table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repo, load, floatOf, firstMismatch, readTable, asRows, pivotMismatch, PREFILL } from './support.mjs';
import { pivotsOf, lineOf } from './model.mjs';

const floats = (words) => Float32Array.from(words, (w) => floatOf(parseInt(w, 16)));
const doubleOf = (word) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setBigUint64(0, BigInt(`0x${word}`));
  return view.getFloat64(0);
};

const table = readTable(path.join(repo, 'tests/golden_modes.txt')).map((c) => {
  const highs = floats(c.highs), lows = floats(c.lows);
  const reversal = c.percent ? { percent: doubleOf(c.percent[0]) } : { amount: floats(c.amounts) };
  // The pivots' prices are their bars' highs or lows.
  const pivots = c.pivots.map((p) => {
    const [bar, kind, confirmed] = p.split(':');
    const k = kind === '+' ? 1 : -1;
    return { bar: Number(bar), price: (k > 0 ? highs : lows)[Number(bar)], kind: k, confirmed: Number(confirmed) };
  });
  const line = Float32Array.from(c.expect, (w) => (w === '-' ? NaN : floatOf(parseInt(w, 16))));
  return { name: c.name, highs, lows, reversal, pivots, line, drawn: c.expect.map((w) => w !== '-') };
});
const m = await load();

test('the table of the modes is read, both modes in it', () => {
  assert.ok(table.length >= 6, `${table.length} cases`);
  assert.ok(table.some((c) => c.reversal.percent !== undefined) && table.some((c) => c.reversal.amount));
  for (const c of table) {
    assert.equal(c.lows.length, c.highs.length, c.name);
    assert.equal(c.line.length, c.highs.length, c.name);
    if (c.reversal.amount) assert.equal(c.reversal.amount.length, c.highs.length, c.name);
  }
});

test('the model gives every case of the modes', () => {
  for (const c of table) {
    const pivots = pivotsOf(c.highs, c.lows, c.reversal);
    assert.equal(pivotMismatch(c.pivots, pivots), null, c.name);
    assert.equal(firstMismatch(c.line, lineOf(c.highs.length, pivots)), null, c.name);
  }
});

for (const c of table) {
  test(`golden mode: ${c.name}`, () => {
    assert.equal(firstMismatch(c.line, m.zigzag(c.highs, c.lows, c.reversal)), null, 'new array');
    const out = new Float32Array(c.highs.length).fill(floatOf(PREFILL));
    assert.equal(m.zigzag(c.highs, c.lows, c.reversal, out), out);
    const kept = c.line.map((v, i) => (c.drawn[i] ? v : floatOf(PREFILL)));
    assert.equal(firstMismatch(kept, out, PREFILL), null, 'into out');
    assert.equal(pivotMismatch(c.pivots, asRows(m.pivots(c.highs, c.lows, c.reversal))), null, 'pivots');
    // Bar by bar, each bar first formed at its low.
    const t = m.tracker(c.reversal.amount ? { amount: true } : c.reversal);
    const a = c.reversal.amount;
    for (let i = 0; i < c.highs.length; ++i) {
      t.update(c.lows[i], c.lows[i], false, a ? a[i] : undefined);
      t.update(c.highs[i], c.lows[i], true, a ? a[i] : undefined);
    }
    assert.equal(firstMismatch(c.line, t.line()), null, 'tracker line');
    assert.equal(pivotMismatch(c.pivots, asRows(t.pivots())), null, 'tracker pivots');
  });
}
