// The package's tracker: fed bar by bar, in pieces of random sizes, with
// forming bars replaced on the way, its pivots() and line() must be what
// pivots() and zigzag() give over the bars seen, bit for bit; saved bytes
// go on identically, also from the native library's own trackers, and bad
// bytes are refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { repo, load, firstMismatch, floatOf } from './support.mjs';
import { pivotsOf, amountOf } from './model.mjs';

const m = await load();
const statesFile = path.resolve(process.env.MORVALEN_JS_STATES || path.join(repo, 'build/js-states.bin'));

function rng(seed) {
  let s = seed >>> 0;
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

// Walks of a few shapes on a 0.25 grid, now and then with NaN.
function series(seed, n) {
  const next = rng(seed), h = new Float32Array(n), l = new Float32Array(n);
  const step = 1 + Math.floor(next() * 6);
  let level = 400;
  for (let i = 0; i < n; ++i) {
    level += Math.floor(next() * (2 * step + 1)) - step;
    const low = level - Math.floor(next() * 3);
    l[i] = low * 0.25;
    h[i] = (low + Math.floor(next() * 4)) * 0.25;
    if (seed % 5 === 0 && next() < 0.02) (next() < 0.5 ? h : l)[i] = NaN;
  }
  return { h, l };
}

const same = (a, b) => a.bar.length === b.bar.length && ['bar', 'price', 'kind', 'confirmed'].every(
  (k) => Buffer.compare(Buffer.from(a[k].buffer, a[k].byteOffset, a[k].byteLength),
    Buffer.from(b[k].buffer, b[k].byteOffset, b[k].byteLength)) === 0);

function matchesOneCall(t, h, l, ticks, tickValue) {
  const n = t.length;
  const line = firstMismatch(m.zigzag(h.subarray(0, n), l.subarray(0, n), ticks, tickValue), t.line(), 0);
  assert.equal(line, null, `line after ${n} bars`);
  assert.ok(same(t.pivots(), m.pivots(h.subarray(0, n), l.subarray(0, n), ticks, tickValue)), `pivots after ${n} bars`);
}

test('the worked example, bar by bar', () => {
  const H = [10, 11, 12, 11, 9, 10, 13], L = [9, 10, 11, 10, 8, 9, 12];
  const t = m.tracker(2, 1);
  const fixed = H.map((h, i) => Array.from(t.update(h, L[i]).bar));
  assert.deepEqual(fixed, [[], [0], [], [], [2], [], [4]]);
  assert.deepEqual(Array.from(t.line()), [9, 10.5, 12, 10, 8, 10.5, 13]);
  assert.deepEqual(t.running, { bar: 6, price: 13, kind: 1 });
  assert.deepEqual(Array.from(t.pivots().confirmed), [1, 4, 6, -1]);
  assert.equal(t.length, 7);
  // Bar 7 forms: down to 10 it turns the line, back up it does not.
  assert.deepEqual(Array.from(t.update(12.5, 10).bar), [6]);
  assert.equal(t.withdrawn.bar.length, 0);
  assert.equal(t.update(12.5, 12, true).bar.length, 0);
  assert.deepEqual(Array.from(t.withdrawn.bar), [6]);
  assert.deepEqual(Array.from(t.line()), [9, 10.5, 12, 10, 8, 10.5, 13, NaN]);
});

test('random cuts and forming bars give the one call\'s bits, against the model too', () => {
  for (let seed = 1; seed <= 60; ++seed) {
    const next = rng(seed * 7);
    const n = 1 + Math.floor(next() * 2500);
    const { h, l } = series(seed, n);
    const ticks = Math.floor(next() * 8), tickValue = 0.25;
    let t = m.tracker(ticks, tickValue);
    for (let at = 0; at < n;) {
      const k = Math.min(n - at, [1, 1, 1, 3, 40, 64, 700][Math.floor(next() * 7)]);
      if (next() < 0.3) {
        // The last bar of the piece forms tick by tick first.
        const hh = h.slice(at, at + k), ll = l.slice(at, at + k);
        const a = (l[at + k - 1] - 2) + next() * 6, b = (l[at + k - 1] - 2) + next() * 6;
        hh[k - 1] = Math.max(a, b);
        ll[k - 1] = Math.min(a, b);
        t.update(hh, ll);
        t.update(h[at + k - 1] + (next() < 0.5 ? 1 : -3), l[at + k - 1], true);
        t.update(h.subarray(at + k - 1, at + k), l.subarray(at + k - 1, at + k), true);
      } else {
        t.update(h.subarray(at, at + k), l.subarray(at, at + k));
      }
      at += k;
      if (next() < 0.1) {
        const bytes = t.save();
        t.dispose();
        t = m.restoreTracker(bytes);
      }
      if (next() < 0.05) matchesOneCall(t, h, l, ticks, tickValue);
    }
    matchesOneCall(t, h, l, ticks, tickValue);
    const expect = pivotsOf(h, l, amountOf(ticks, tickValue));
    const got = t.pivots();
    assert.equal(got.bar.length, expect.length, `seed ${seed}`);
    expect.forEach((p, i) => {
      assert.equal(got.bar[i], p.bar);
      assert.equal(got.confirmed[i], p.confirmed);
    });
  }
});

test('a native tracker\'s saved state is the package\'s, and the package goes on from it', { skip: !existsSync(statesFile) && `no ${statesFile}` }, () => {
  const bytes = readFileSync(statesFile);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'MZS2');
  let at = 4;
  const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
  const floats = (n) => { const a = new Float32Array(n); for (let i = 0; i < n; ++i) a[i] = floatOf(u32()); return a; };
  const feeds = u32();
  const modes = new Set();
  for (let k = 0; k < feeds; ++k) {
    const n = u32(), cut = u32(), mode = u32(), f1 = floatOf(u32()), f2 = floatOf(u32());
    const percent = view.getFloat64(at, true);
    at += 8;
    const h = floats(n), l = floats(n), a = mode === 2 ? floats(n) : null;
    const native = Uint8Array.from(bytes.subarray(at, at + 104));
    at += 104;
    modes.add(mode);
    const reversal = [{ ticks: f1, tickValue: f2 }, { percent }, { amount: true }][mode];
    const amountOf = (i) => (a ? a[i] : undefined);
    const some = (from, to) => (a ? a.subarray(from, to) : undefined);
    // The same pushes here save the same 104 bytes, after the package's own
    // 4-byte mark.
    const t = m.tracker(reversal);
    t.update(h.subarray(0, cut - 1), l.subarray(0, cut - 1), false, some(0, cut - 1));
    t.update(l[cut - 1], l[cut - 1], false, a ? 2 * a[cut - 1] : undefined);
    t.update(h[cut - 1], l[cut - 1], true, amountOf(cut - 1));
    const saved = t.save();
    assert.deepEqual(Array.from(saved.subarray(4, 108)), Array.from(native), `feed ${k}`);
    // The package's bytes with the native state in their place (the same
    // bytes, so that their check holds): the tracker goes on from the
    // native state as from its own.
    const spliced = Uint8Array.from(saved);
    spliced.set(native, 4);
    const u = m.restoreTracker(spliced);
    assert.deepEqual(u.reversal, t.reversal);
    u.update(h.subarray(cut), l.subarray(cut), false, some(cut));
    const all = a ? { amount: a } : reversal;
    const line = firstMismatch(m.zigzag(h, l, all), u.line(), 0);
    assert.equal(line, null, `feed ${k}: line`);
    assert.ok(same(u.pivots(), m.pivots(h, l, all)), `feed ${k}: pivots`);
  }
  assert.deepEqual([...modes].sort(), [0, 1, 2]);
});

test('saved bytes that are cut short, of another version or corrupt are refused', () => {
  const { h, l } = series(3, 300);
  const t = m.tracker(3, 0.25);
  t.update(h, l);
  const good = t.save();
  assert.ok(m.restoreTracker(good));
  for (let n = 0; n < good.length; ++n)
    assert.throws(() => m.restoreTracker(good.subarray(0, n)), RangeError, `${n} bytes`);
  for (let bit = 0; bit < 8 * good.length; bit += 7) {
    const b = Uint8Array.from(good);
    b[bit >> 3] ^= 1 << (bit & 7);
    assert.throws(() => m.restoreTracker(b), RangeError, `bit ${bit}`);
  }
  const longer = new Uint8Array(good.length + 3);
  longer.set(good);
  assert.throws(() => m.restoreTracker(longer), /longer/);
  const version = Uint8Array.from(good);
  version[3] = 0x32;
  assert.throws(() => m.restoreTracker(version), /another version/);
  assert.throws(() => m.restoreTracker([1, 2, 3]), TypeError);
});

test('bad arguments are named, and a refused update changes nothing', () => {
  const t = m.tracker(2, 1);
  assert.throws(() => m.tracker(-1, 1), /ticks/);
  assert.throws(() => m.tracker(1, NaN), /tickValue/);
  assert.throws(() => t.update(1, 0, true), /replaceLast/);
  t.update([10, 11, 12], [9, 10, 11]);
  const before = t.save();
  assert.throws(() => t.update([1, 2], [1]), /same length/);
  assert.throws(() => t.update(1, [1]), /lows/);
  assert.throws(() => t.update(['1'], [1]), /highs\[0\]/);
  assert.deepEqual(Array.from(t.save()), Array.from(before));
  t.dispose();
  assert.throws(() => t.update(1, 1), /disposed/);
});
