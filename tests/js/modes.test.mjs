// The reversal as a percent of the swing extreme and as an amount a bar:
// the package against the independent model on random series and against
// the C API library's own lines and pivots bit for bit; trackers of both
// modes fed in random pieces with forming bars; the swing table against
// the pivots; and bad arguments refused, named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { load, floatOf, firstMismatch, readModes, modesFile, asRows, pivotMismatch, PREFILL } from './support.mjs';
import { pivotsOf, lineOf } from './model.mjs';

const m = await load();

function rng(seed) {
  let s = seed >>> 0;
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

// Walks about 100 on a 0.25 grid, now and then with NaN (nan) or through
// zero into negative prices (low).
function series(seed, n, { nan = false, low = false } = {}) {
  const next = rng(seed), h = new Float32Array(n), l = new Float32Array(n);
  const step = 1 + Math.floor(next() * 6);
  let level = low ? 8 : 400;
  for (let i = 0; i < n; ++i) {
    level += Math.floor(next() * (2 * step + 1)) - step;
    const bottom = level - Math.floor(next() * 3);
    l[i] = bottom * 0.25;
    h[i] = (bottom + Math.floor(next() * 4)) * 0.25;
    if (nan && next() < 0.02) (next() < 0.5 ? h : l)[i] = NaN;
  }
  return { h, l };
}

// Amounts of a few ticks that drift, now and then zero.
function amounts(seed, n) {
  const next = rng(seed ^ 0x9e3779b9), a = new Float32Array(n);
  let level = Math.floor(next() * 12);
  for (let i = 0; i < n; ++i) {
    if (next() < 0.1) level = Math.floor(next() * 12);
    a[i] = next() < 0.03 ? 0 : level * 0.25 + next() * 0.1;
  }
  return a;
}

const PERCENTS = [0, 0.1, 0.25, 0.5, 1, 2.5, 5, 1 / 3, 0.7071, 12];

// The reversal of seed k: a percent or an amount a bar, in turn.
function reversalOf(k, n) {
  return k % 2 ? { percent: PERCENTS[k % PERCENTS.length] } : { amount: amounts(k, n) };
}

const same = (a, b) => a.bar.length === b.bar.length && ['bar', 'price', 'kind', 'confirmed'].every(
  (k) => Buffer.compare(Buffer.from(a[k].buffer, a[k].byteOffset, a[k].byteLength),
    Buffer.from(b[k].buffer, b[k].byteOffset, b[k].byteLength)) === 0);

test('random series against the model: pivots and line bit for bit, NaN and negative prices included', () => {
  let pivots = 0;
  for (let k = 1; k <= 200; ++k) {
    const n = 1 + Math.floor(rng(k)() * (k % 10 ? 400 : 6000));
    const { h, l } = series(k, n, { nan: k % 5 === 0, low: k % 7 === 0 });
    const r = reversalOf(k, n);
    const expected = pivotsOf(h, l, r);
    assert.equal(pivotMismatch(expected, asRows(m.pivots(h, l, r))), null, `seed ${k}, ${JSON.stringify(r.percent ?? 'amounts')}`);
    assert.equal(firstMismatch(lineOf(n, expected), m.zigzag(h, l, r)), null, `seed ${k}: line`);
    pivots += expected.length;
  }
  assert.ok(pivots > 5000, `${pivots} pivots`);
});

test('the native library\'s lines and pivots in both modes, bit for bit, the model\'s too', { skip: !existsSync(modesFile) && `no ${modesFile}` }, () => {
  const calls = readModes(modesFile);
  assert.ok(calls.length > 1500, `${calls.length} calls`);
  assert.ok(calls.some((c) => c.highs.length > 20000 && c.reversal.amount));
  assert.ok(calls.some((c) => c.highs.length > 20000 && c.reversal.percent > 0));
  const failures = [];
  calls.forEach((c, index) => {
    const n = c.highs.length;
    const what = `call ${index} (${n} bars, ${c.reversal.amount ? 'amounts' : `percent ${c.reversal.percent}`})`;
    const out = new Float32Array(n).fill(floatOf(PREFILL));
    m.zigzag(c.highs, c.lows, c.reversal, out);
    const line = firstMismatch(c.line, out, PREFILL);
    if (line) failures.push(`${what}: ${line}`);
    const pivots = pivotMismatch(c.pivots, asRows(m.pivots(c.highs, c.lows, c.reversal)));
    if (pivots) failures.push(`${what}: ${pivots}`);
    const model = pivotMismatch(c.pivots, pivotsOf(c.highs, c.lows, c.reversal));
    if (model) failures.push(`${what}, the model: ${model}`);
  });
  assert.deepEqual(failures.slice(0, 5), []);
});

test('a percent and an amount a bar that equal a fixed amount give its line', () => {
  const { h, l } = series(3, 3000);
  const fixed = m.zigzag(h, l, 6, 0.25);
  assert.equal(firstMismatch(fixed, m.zigzag(h, l, { amount: new Float32Array(3000).fill(1.5) })), null);
  assert.equal(firstMismatch(fixed, m.zigzag(h, l, { ticks: 6, tickValue: 0.25 })), null);
  // Zero percent is a zero amount, and from plain arrays of numbers too.
  assert.equal(firstMismatch(m.zigzag(h, l, 0, 1), m.zigzag(Array.from(h), Array.from(l), { percent: 0 })), null);
  assert.equal(firstMismatch(m.zigzag(h, l, 0, 1), m.zigzag(h, l, { amount: Array(3000).fill(0) })), null);
});

// A tracker of the reversal, fed bars from..to in random pieces; the last
// bar of a piece now and then forms first with other values and amounts.
function feed(t, next, h, l, a, from, to) {
  const some = (i, k) => (a ? a.subarray(i, i + k) : undefined);
  for (let at = from; at < to;) {
    const k = Math.min(to - at, [1, 1, 1, 2, 7, 64, 500][Math.floor(next() * 7)]);
    if (next() < 0.35) {
      const hh = h.slice(at, at + k), ll = l.slice(at, at + k), aa = a?.slice(at, at + k);
      const x = l[at + k - 1] - 2 + next() * 6, y = l[at + k - 1] - 2 + next() * 6;
      hh[k - 1] = Math.max(x, y);
      ll[k - 1] = Math.min(x, y);
      if (aa) aa[k - 1] = next() * 4;
      t.update(hh, ll, false, aa);
      t.update(h[at + k - 1] + (next() < 0.5 ? 1 : -3), l[at + k - 1], true, a ? next() * 2 : undefined);
      t.update(h.subarray(at + k - 1, at + k), l.subarray(at + k - 1, at + k), true, some(at + k - 1, 1));
    } else if (k === 1 && next() < 0.5) {
      t.update(h[at], l[at], false, a ? a[at] : undefined);
    } else {
      t.update(h.subarray(at, at + k), l.subarray(at, at + k), false, some(at, k));
    }
    at += k;
  }
}

test('trackers of a percent and of an amount a bar, fed in random pieces with forming bars, give the one call', () => {
  for (let k = 1; k <= 60; ++k) {
    const next = rng(k * 31);
    const n = 2 + Math.floor(next() * 3000);
    const { h, l } = series(k + 1000, n, { nan: k % 6 === 0 });
    const r = reversalOf(k, n);
    const a = r.amount ?? null;
    let t = m.tracker(a ? { amount: true } : r);
    let at = 0;
    while (at < n) {
      const to = Math.min(n, at + 1 + Math.floor(next() * 900));
      feed(t, next, h, l, a, at, to);
      at = to;
      const part = a ? { amount: a.subarray(0, at) } : r;
      assert.equal(firstMismatch(m.zigzag(h.subarray(0, at), l.subarray(0, at), part), t.line(), 0), null, `seed ${k}: line after ${at} bars`);
      assert.ok(same(t.pivots(), m.pivots(h.subarray(0, at), l.subarray(0, at), part)), `seed ${k}: pivots after ${at} bars`);
      if (next() < 0.4) {
        // Saved and restored, the tracker keeps its reversal and goes on.
        const bytes = t.save();
        t.dispose();
        t = m.restoreTracker(bytes);
        assert.deepEqual(t.reversal, a ? { amount: true } : r);
      }
    }
    assert.equal(pivotMismatch(pivotsOf(h, l, r), asRows(t.pivots())), null, `seed ${k}: against the model`);
  }
});

test('the swing table of the worked example, and of equal highs and lows', () => {
  const s = m.swings([10, 11, 12, 11, 9, 10, 13], [9, 10, 11, 10, 8, 9, 12], 2, 1);
  assert.deepEqual(Array.from(s.bar), [0, 2, 4, 6]);
  assert.deepEqual(Array.from(s.price), [9, 12, 8, 13]);
  assert.deepEqual(Array.from(s.confirmed), [1, 4, 6, -1]);
  assert.deepEqual(s.label, ['', '', 'LL', 'HH']);
  assert.deepEqual(Array.from(s.change), [NaN, 3, -4, 5]);
  assert.deepEqual(Array.from(s.change_ticks), [NaN, 3, -4, 5]);
  const near = (actual, expected) => expected.forEach((e, i) =>
    assert.ok(Number.isNaN(e) ? Number.isNaN(actual[i]) : Math.abs(actual[i] - e) < 1e-12, `${actual[i]}, expected ${e}`));
  near(s.change_pct, [NaN, 100 / 3, -100 / 3, 62.5]);
  near(s.retracement, [NaN, NaN, 4 / 3, 5 / 4]);
  assert.deepEqual(Array.from(s.bars), [-1, 2, 2, 2]);
  assert.deepEqual(Array.from(s.running), [0, 0, 0, 1]);
  for (const key of ['bar', 'confirmed', 'bars']) assert.ok(s[key] instanceof Int32Array, key);
  for (const key of ['change', 'change_pct', 'change_ticks', 'retracement']) assert.ok(s[key] instanceof Float64Array, key);
  assert.ok(s.running instanceof Uint8Array && s.kind instanceof Int8Array && s.price instanceof Float32Array);
  // Equal highs are not higher, equal lows not lower.
  const e = m.swings([10, 12, 9, 12, 9, 11], [9, 11, 8, 11, 8, 10], 1, 1);
  assert.deepEqual(Array.from(e.bar), [0, 1, 2, 3, 4, 5]);
  assert.deepEqual(e.label, ['', '', 'LL', 'LH', 'HL', 'LH']);
  // Ticks only where ticks were given; nothing at all for no pivots.
  assert.equal(m.swings([10, 11], [9, 10], { percent: 5 }).change_ticks, undefined);
  const none = m.swings([10], [9], { amount: [1] });
  assert.deepEqual([none.bar.length, none.label.length, none.change.length, none.running.length], [0, 0, 0, 0]);
});

test('the swing table against the pivots on random series of every mode', () => {
  let total = 0;
  for (let k = 1; k <= 60; ++k) {
    const n = 50 + Math.floor(rng(k)() * 4000);
    const { h, l } = series(k + 77, n, { low: k % 4 === 0 });
    const r = k % 3 === 0 ? { ticks: 1 + (k % 9), tickValue: 0.25 } : reversalOf(k, n);
    const p = m.pivots(h, l, r), s = m.swings(h, l, r);
    const rows = p.bar.length;
    total += rows;
    for (const key of ['bar', 'price', 'kind', 'confirmed']) assert.deepEqual(s[key], p[key], key);
    for (const key of ['label', 'change', 'change_pct', 'bars', 'retracement', 'running']) assert.equal(s[key].length, rows, key);
    assert.equal('change_ticks' in s, r.ticks !== undefined);
    let lastHigh = NaN, lastLow = NaN;
    for (let i = 0; i < rows; ++i) {
      const price = p.price[i];
      assert.equal(s.running[i], i === rows - 1 ? 1 : 0);
      const [mine, before] = p.kind[i] > 0 ? [price, lastHigh] : [price, lastLow];
      const want = Number.isNaN(before) ? '' : p.kind[i] > 0 ? (mine > before ? 'HH' : 'LH') : (mine < before ? 'LL' : 'HL');
      assert.equal(s.label[i], want, `seed ${k}, row ${i}`);
      if (p.kind[i] > 0) lastHigh = price; else lastLow = price;
      if (i === 0) {
        assert.ok(Number.isNaN(s.change[0]) && Number.isNaN(s.change_pct[0]) && s.bars[0] === -1);
        continue;
      }
      // The change leads from the previous pivot to this one, in the
      // direction of this pivot's kind.
      assert.equal(p.price[i - 1] + s.change[i], price, `seed ${k}, row ${i}`);
      assert.ok(s.change[i] * p.kind[i] >= 0, `seed ${k}, row ${i}: change ${s.change[i]} for kind ${p.kind[i]}`);
      if (p.price[i - 1] === 0) assert.ok(!Number.isFinite(s.change_pct[i]));
      else assert.ok(Math.abs((s.change_pct[i] / 100) * Math.abs(p.price[i - 1]) - s.change[i]) < 1e-9, `seed ${k}, row ${i}: ${s.change_pct[i]} %`);
      if (r.ticks !== undefined) assert.ok(Math.abs(s.change_ticks[i] * 0.25 - s.change[i]) < 1e-9);
      assert.equal(p.bar[i - 1] + s.bars[i], p.bar[i]);
      if (i >= 2) assert.ok(Math.abs(s.retracement[i] * Math.abs(s.change[i - 1]) - Math.abs(s.change[i])) < 1e-9);
      else assert.ok(Number.isNaN(s.retracement[i]));
    }
  }
  assert.ok(total > 3000, `${total} rows`);
});

test('bad reversals and amounts: a TypeError or RangeError naming the argument, and nothing written', () => {
  const highs = [10, 11, 12, 11, 9, 10, 13], lows = [9, 10, 11, 10, 8, 9, 12];
  const out = new Float32Array(7).fill(-1);
  const bad = [
    [TypeError, /percent/, () => m.zigzag(highs, lows, { percent: '5' }, out)],
    [RangeError, /percent/, () => m.zigzag(highs, lows, { percent: NaN }, out)],
    [RangeError, /percent/, () => m.zigzag(highs, lows, { percent: Infinity }, out)],
    [RangeError, /percent/, () => m.zigzag(highs, lows, { percent: -1 }, out)],
    [TypeError, /no option "pct"/, () => m.zigzag(highs, lows, { pct: 5 }, out)],
    [TypeError, /one way/, () => m.zigzag(highs, lows, { percent: 5, amount: [1, 1, 1, 1, 1, 1, 1] }, out)],
    [TypeError, /one way/, () => m.zigzag(highs, lows, {}, out)],
    [TypeError, /tickValue/, () => m.zigzag(highs, lows, { ticks: 2 }, out)],
    [TypeError, /amount/, () => m.zigzag(highs, lows, { amount: 2 }, out)],
    [TypeError, /amount\[1\]/, () => m.zigzag(highs, lows, { amount: [1, '1', 1, 1, 1, 1, 1] }, out)],
    [RangeError, /amount must have the length of highs, 7, not 6/, () => m.zigzag(highs, lows, { amount: new Float32Array(6) }, out)],
    [RangeError, /amount\[3\] must be finite and not negative, not NaN/, () => m.zigzag(highs, lows, { amount: [1, 1, 1, NaN, 1, 1, 1] }, out)],
    [RangeError, /amount\[0\]/, () => m.zigzag(highs, lows, { amount: [-0.5, 1, 1, 1, 1, 1, 1] }, out)],
    [RangeError, /amount\[6\]/, () => m.zigzag(highs, lows, { amount: new Float64Array([1, 1, 1, 1, 1, 1, 1e39]) }, out)],
    [RangeError, /amount\[2\]/, () => m.pivots(highs, lows, { amount: [1, 1, Infinity, 1, 1, 1, 1] })],
    [RangeError, /amount\[5\]/, () => m.swings(highs, lows, { amount: [1, 1, 1, 1, 1, -Infinity, 1] })],
    [TypeError, /out/, () => m.zigzag(highs, lows, { percent: 5 }, [0, 0, 0, 0, 0, 0, 0])],
    [TypeError, /out comes right after the reversal/, () => m.zigzag(highs, lows, { percent: 5 }, undefined, out)],
    [RangeError, /highs and lows/, () => m.swings(highs, lows.slice(1), { percent: 5 })],
    [RangeError, /ticks/, () => m.swings(highs, lows, -1, 1)],
  ];
  for (const [type, name, call] of bad) {
    assert.throws(call, (e) => e instanceof type && name.test(e.message), String(call));
    assert.deepEqual(Array.from(out), Array(7).fill(-1), `out written by ${call}`);
  }
});

test('bad tracker arguments are named, and a refused update changes nothing', () => {
  assert.throws(() => m.tracker({ percent: -2 }), RangeError);
  assert.throws(() => m.tracker({ amount: [1, 2] }), (e) => e instanceof TypeError && /amount: true/.test(e.message));
  const a = m.tracker({ amount: true });
  a.update([10, 11, 12], [9, 10, 11], false, [1, 1, 1]);
  const before = a.save();
  const bad = [
    [TypeError, /amount/, () => a.update(13, 12)],
    [TypeError, /amount/, () => a.update(13, 12, false, [1])],
    [RangeError, /amount must be finite/, () => a.update(13, 12, false, NaN)],
    [RangeError, /amount must be finite/, () => a.update(13, 12, true, -1)],
    [RangeError, /amount\[1\]/, () => a.update([13, 14], [12, 13], false, [1, 1e39])],
    [RangeError, /amount must have the length/, () => a.update([13, 14], [12, 13], false, [1])],
  ];
  for (const [type, name, call] of bad) assert.throws(call, (e) => e instanceof type && name.test(e.message), String(call));
  assert.deepEqual(Array.from(a.save()), Array.from(before));
  const p = m.tracker({ percent: 5 });
  assert.throws(() => p.update(10, 9, false, 1), (e) => e instanceof TypeError && /amount/.test(e.message));
  assert.equal(p.length, 0);
});
