// The zigzag swing line in JavaScript: the library's own code, compiled to
// WebAssembly, so that Node and every browser get the native library's bits.
//
// The module allocates nothing. This file owns the linear memory above the
// module's heap base: each call copies its series into one region there,
// grown when a call needs more and reused by every later call, and copies
// the results out again.

const PAGE = 65536;
const MAX_BARS = 0x7fffffff;

async function moduleFrom(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source))
    return WebAssembly.compile(source);
  if (typeof Response !== 'undefined' && source instanceof Response) {
    // Streaming compilation needs the right media type; a server that sends
    // another one still works, more slowly.
    const type = source.headers.get('Content-Type') || '';
    if (WebAssembly.compileStreaming && type.startsWith('application/wasm'))
      return WebAssembly.compileStreaming(source);
    return WebAssembly.compile(await source.arrayBuffer());
  }
  const url = new URL(String(source), import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok)
    throw new Error(`cannot load ${url.href}: ${response.status} ${response.statusText}`);
  return moduleFrom(response);
}

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  if (typeof value === 'object') return value.constructor ? `a ${value.constructor.name}` : 'an object';
  if (typeof value === 'string') return `the string ${JSON.stringify(value)}`;
  return `${typeof value} ${String(value)}`;
}

// A price series: a Float32Array as it is, any other array of numbers as
// float32 (a plain array is checked element by element, since a string
// would otherwise be read as a number).
function checkSeries(name, values) {
  if (values instanceof Float32Array) return;
  if (Array.isArray(values)) {
    for (let i = 0; i < values.length; ++i)
      if (typeof values[i] !== 'number')
        throw new TypeError(`${name}[${i}] is not a number: ${describe(values[i])}`);
    return;
  }
  if (ArrayBuffer.isView(values) && !(values instanceof DataView) &&
      !(values instanceof BigInt64Array) && !(values instanceof BigUint64Array))
    return;
  throw new TypeError(`${name} must be a Float32Array or an array of numbers, not ${describe(values)}`);
}

// A factor of the reversal amount: the library takes it as a float32.
function checkFactor(name, value) {
  if (typeof value !== 'number')
    throw new TypeError(`${name} must be a number, not ${describe(value)}`);
  if (Number.isNaN(value)) throw new RangeError(`${name} must be a number, not NaN`);
  if (!Number.isFinite(Math.fround(value)))
    throw new RangeError(`${name} must be finite (and within float32 range), not ${value}`);
  if (value < 0) throw new RangeError(`${name} must not be negative, not ${value}`);
  return Math.fround(value);
}

// How the reversal is given: the modes of morvalen_api.h.
const TICKS = 0, PERCENT = 1, AMOUNTS = 2;
const FLOAT_MAX = 3.4028234663852886e38;

// A percent of the swing extreme: a double, taken as it is.
function checkPercent(value) {
  if (typeof value !== 'number')
    throw new TypeError(`percent must be a number, not ${describe(value)}`);
  if (!Number.isFinite(value)) throw new RangeError(`percent must be finite, not ${value}`);
  if (value < 0) throw new RangeError(`percent must not be negative, not ${value}`);
  return value;
}

// One bar's amount as the library takes it: a float32, finite and not
// negative (NaN fails both comparisons).
const amountUsable = (f) => f >= 0 && f <= FLOAT_MAX;

function checkAmounts(amount, n) {
  checkSeries('amount', amount);
  if (amount.length !== n)
    throw new RangeError(`amount must have the length of highs, ${n}, not ${amount.length}`);
  const f = amount instanceof Float32Array;
  for (let i = 0; i < n; ++i) {
    const v = amount[i];
    if (!amountUsable(f ? v : Math.fround(v)))
      throw new RangeError(`amount[${i}] must be finite and not negative, not ${v}`);
  }
}

const REVERSAL_KEYS = ['ticks', 'tickValue', 'percent', 'amount'];
const REVERSAL_WAYS = '{ percent }, { amount } or { ticks, tickValue }';

// The reversal of a call: ticks and tickValue as two numbers, or one object
// that gives it one way. For a tracker, { amount: true } says that each
// update brings its bars' amounts.
function readReversal(first, second, forTracker) {
  if (typeof first !== 'object' || first === null || Array.isArray(first) || ArrayBuffer.isView(first))
    return { mode: TICKS, ticks: checkFactor('ticks', first), tickValue: checkFactor('tickValue', second), percent: 0, amount: null, positional: true };
  for (const key of Object.keys(first))
    if (!REVERSAL_KEYS.includes(key))
      throw new TypeError(`the reversal has no option ${JSON.stringify(key)}: give ${REVERSAL_WAYS}`);
  const given = (key) => first[key] !== undefined;
  const ways = [given('percent'), given('amount'), given('ticks') || given('tickValue')].filter(Boolean).length;
  if (ways !== 1)
    throw new TypeError(`the reversal must be given one way, ${REVERSAL_WAYS}, not ${ways ? 'several' : 'none'}`);
  if (given('percent')) return { mode: PERCENT, ticks: 0, tickValue: 0, percent: checkPercent(first.percent), amount: null };
  if (given('amount')) {
    if (forTracker && first.amount !== true)
      throw new TypeError(`amount: a tracker takes each bar's amount with the bar, in update(); give { amount: true }, not ${describe(first.amount)}`);
    return { mode: AMOUNTS, ticks: 0, tickValue: 0, percent: 0, amount: first.amount };
  }
  return { mode: TICKS, ticks: checkFactor('ticks', first.ticks), tickValue: checkFactor('tickValue', first.tickValue), percent: 0, amount: null };
}

// The swing table of a line's pivots: a row per pivot, typed arrays of
// the pivots' own fields and, from the pivot before each (NaN or -1 on the
// first row): the change in price, in percent of the previous pivot's
// price and, with a tick value, in ticks; the bars between them; the
// retracement, this swing's size over the one before it (NaN on the first
// two rows); the label against the previous pivot of the same kind.
function swingsOf(p, tickValue) {
  const n = p.bar.length;
  const change = new Float64Array(n), pct = new Float64Array(n), bars = new Int32Array(n);
  const retracement = new Float64Array(n), running = new Uint8Array(n), label = new Array(n);
  const ticks = tickValue === undefined ? null : new Float64Array(n);
  let high = -1, low = -1;
  for (let i = 0; i < n; ++i) {
    const price = p.price[i];
    if (i === 0) {
      change[i] = pct[i] = NaN;
      bars[i] = -1;
    } else {
      const before = p.price[i - 1];
      change[i] = price - before;
      pct[i] = (change[i] / Math.abs(before)) * 100;
      bars[i] = p.bar[i] - p.bar[i - 1];
    }
    if (ticks) ticks[i] = change[i] / tickValue;
    retracement[i] = i >= 2 ? Math.abs(change[i]) / Math.abs(change[i - 1]) : NaN;
    // Higher or lower than the last of its kind; an equal one is not
    // beyond it (a high as high as the last is LH, a low as low HL).
    if (p.kind[i] > 0) {
      label[i] = high < 0 ? '' : price > p.price[high] ? 'HH' : 'LH';
      high = i;
    } else {
      label[i] = low < 0 ? '' : price < p.price[low] ? 'LL' : 'HL';
      low = i;
    }
    running[i] = p.confirmed[i] < 0 ? 1 : 0;
  }
  const table = {
    bar: p.bar, price: p.price, kind: p.kind, label, confirmed: p.confirmed,
    change, change_pct: pct,
  };
  if (ticks) table.change_ticks = ticks;
  table.bars = bars;
  table.retracement = retracement;
  table.running = running;
  return table;
}

// The reversal as the caller may read it back.
function describeReversal(r) {
  if (r.mode === PERCENT) return { percent: r.percent };
  if (r.mode === AMOUNTS) return { amount: true };
  return { ticks: r.ticks, tickValue: r.tickValue };
}

// Whether out is that input: the same array, or a view of the same
// elements. Any other out is written only after the call, so that even one
// overlapping an input cannot change what the call reads.
function sameElements(out, input) {
  return out !== null && input instanceof Float32Array &&
    out.buffer === input.buffer && out.byteOffset === input.byteOffset && out.length === input.length;
}

function checkPair(highs, lows) {
  checkSeries('highs', highs);
  checkSeries('lows', lows);
  if (highs.length !== lows.length)
    throw new RangeError(`highs and lows must have the same length, not ${highs.length} and ${lows.length}`);
  if (highs.length > MAX_BARS)
    throw new RangeError(`highs holds ${highs.length} bars, more than ${MAX_BARS}`);
  return highs.length;
}

// A tracker's state (MorvalenTracker), and the state as it saves.
const TRACKER_BYTES = 256;
const SAVED_BYTES = 104;
const PUSH = Symbol('push');
const SAVE = Symbol('save');
const RESTORE = Symbol('restore');

// The pivots of an update that fixed none: one object for all of them,
// frozen, its arrays empty.
const NO_PIVOTS = Object.freeze({
  bar: Object.freeze(new Int32Array(0)), price: Object.freeze(new Float32Array(0)),
  kind: Object.freeze(new Int8Array(0)), confirmed: Object.freeze(new Int32Array(0)),
});
const noPivots = () => NO_PIVOTS;

// CRC-32 (IEEE), the check of a saved tracker's bytes.
const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// What save() writes, little-endian: "MVJ1", the library's own saved state
// (104 bytes, the same on every platform, which holds the mode and the
// percent), ticks and tick value (zero when the reversal is given another
// way), the bars seen and the line over them, the pivots fixed so far, the
// running far end, and a CRC-32 of everything before it.
function writeSaved(state, ticks, tickValue, bars, line, pivots, count, running) {
  const size = 4 + SAVED_BYTES + 8 + 4 + 4 * bars + 4 + 13 * count + 12 + 4;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  out.set([0x4d, 0x56, 0x4a, 0x31], 0);
  out.set(state, 4);
  let at = 4 + SAVED_BYTES;
  view.setFloat32(at, ticks, true);
  view.setFloat32(at + 4, tickValue, true);
  view.setUint32(at + 8, bars, true);
  at += 12;
  // The bytes of the typed arrays as they are, so that every bit stays.
  const bytesOf = (a, n) => new Uint8Array(a.buffer, a.byteOffset, n * a.BYTES_PER_ELEMENT);
  const little = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  if (!little) throw new Error('morvalen: saving a tracker needs a little-endian engine');
  out.set(bytesOf(line, bars), at);
  at += 4 * bars;
  view.setUint32(at, count, true);
  at += 4;
  out.set(bytesOf(pivots.bar, count), at);
  out.set(bytesOf(pivots.price, count), at + 4 * count);
  out.set(bytesOf(pivots.confirmed, count), at + 8 * count);
  out.set(bytesOf(pivots.kind, count), at + 12 * count);
  at += 13 * count;
  view.setInt32(at, running ? running.bar : -1, true);
  view.setUint32(at + 4, running ? running.bits : 0, true);
  view.setInt32(at + 8, running ? running.kind : 0, true);
  at += 12;
  view.setUint32(at, crc32(out.subarray(0, at)), true);
  return out;
}

function readSaved(bytes) {
  const refuse = (why) => { throw new RangeError(`bytes are not a saved tracker: ${why}`); };
  const fixedSize = 4 + SAVED_BYTES + 12 + 4 + 12 + 4;
  if (bytes.length < fixedSize) refuse(`${bytes.length} bytes, too few`);
  if (bytes[0] !== 0x4d || bytes[1] !== 0x56 || bytes[2] !== 0x4a) refuse('they do not begin as one does');
  if (bytes[3] !== 0x31) refuse(`another version (${String.fromCharCode(bytes[3])})`);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 4 + SAVED_BYTES;
  const ticks = view.getFloat32(at, true), tickValue = view.getFloat32(at + 4, true);
  const bars = view.getUint32(at + 8, true);
  if (bars > MAX_BARS || bars > bytes.length) refuse(`truncated (${bars} bars)`);
  at += 12;
  const countAt = at + 4 * bars;
  if (countAt + 4 > bytes.length) refuse('truncated');
  const count = view.getUint32(countAt, true);
  if (count > bars) refuse(`${count} pivots for ${bars} bars`);
  const end = countAt + 4 + 13 * count + 12;
  if (end + 4 > bytes.length) refuse('truncated');
  if (end + 4 < bytes.length) refuse('longer than a saved tracker');
  if (view.getUint32(end, true) !== crc32(bytes.subarray(0, end))) refuse('corrupt (the check does not match)');
  if (view.getUint32(4 + 24, true) !== bars) refuse('corrupt (the state and the line disagree)');
  // The factors beside the state are the state's own (zero in the other
  // modes); the mode and the percent are read from the state.
  if (view.getUint32(4 + 8, true) !== view.getUint32(at - 12, true) ||
      view.getUint32(4 + 12, true) !== view.getUint32(at - 8, true))
    refuse('corrupt (the state and the reversal disagree)');
  const mode = view.getUint16(4 + 6, true), percent = view.getFloat64(4 + 16, true);
  const copy = (Type, from, n) => new Type(bytes.slice(from, from + n * Type.BYTES_PER_ELEMENT).buffer);
  const line = copy(Float32Array, at, bars);
  at = countAt + 4;
  const pivots = {
    bar: copy(Int32Array, at, count),
    price: copy(Float32Array, at + 4 * count, count),
    confirmed: copy(Int32Array, at + 8 * count, count),
    kind: copy(Int8Array, at + 12 * count, count),
  };
  at += 13 * count;
  const runningBar = view.getInt32(at, true);
  const running = runningBar < 0 ? null
    : { bar: runningBar, bits: view.getUint32(at + 4, true), kind: view.getInt32(at + 8, true) };
  const reversal = { mode, ticks, tickValue, percent, amount: null };
  return { state: bytes.slice(4, 4 + SAVED_BYTES), reversal, bars, line, pivots, count, running };
}

const word = new Uint32Array(1);
const single = new Float32Array(word.buffer);
const floatOfBits = (bits) => { word[0] = bits; return single[0]; };

class Tracker {
  #morvalen;
  #key;
  #state;
  #reversal;  // { mode, ticks, tickValue, percent }
  #bars = 0;
  #line = new Float32Array(64).fill(NaN);
  #pivots = { bar: new Int32Array(64), price: new Float32Array(64), kind: new Int8Array(64), confirmed: new Int32Array(64) };
  #count = 0;
  #running = null;  // { bar, bits, kind }, one object reused
  #withdrawn = noPivots();
  #disposed = false;

  constructor(key, morvalen, state, reversal) {
    this.#key = key;
    this.#morvalen = morvalen;
    this.#state = state;
    this.#reversal = { mode: reversal.mode, ticks: reversal.ticks, tickValue: reversal.tickValue, percent: reversal.percent };
  }

  #live() {
    if (this.#disposed) throw new Error('this tracker was disposed');
  }

  #keep(n) {
    if (this.#pivots.bar.length >= this.#count + n) return;
    const size = Math.max(this.#count + n, 2 * this.#pivots.bar.length);
    for (const key of ['bar', 'price', 'kind', 'confirmed']) {
      const old = this.#pivots[key];
      const grown = new old.constructor(size);
      grown.set(old.subarray(0, this.#count));
      this.#pivots[key] = grown;
    }
  }

  /**
   * Feeds one bar (two numbers) or several (two series of equal length);
   * with replaceLast the first of them replaces the last bar seen. A
   * tracker of an amount a bar takes the bars' amounts too, a number or a
   * series as highs is. Returns the pivots these bars fixed.
   */
  update(highs, lows, replaceLast = false, amount = undefined) {
    this.#live();
    let n, one = typeof highs === 'number';
    const perBar = this.#reversal.mode === AMOUNTS;
    if (amount !== undefined && !perBar)
      throw new TypeError('amount: this tracker\'s reversal is not an amount a bar; give amounts only to m.tracker({ amount: true })');
    if (perBar && amount === undefined)
      throw new TypeError('amount: a tracker of an amount a bar takes each bar\'s amount: update(highs, lows, replaceLast, amount)');
    if (one) {
      if (typeof lows !== 'number') throw new TypeError(`lows must be a number when highs is one, not ${describe(lows)}`);
      if (perBar) {
        if (typeof amount !== 'number') throw new TypeError(`amount must be a number when highs is one, not ${describe(amount)}`);
        if (!amountUsable(Math.fround(amount))) throw new RangeError(`amount must be finite and not negative, not ${amount}`);
      }
      n = 1;
    } else {
      n = checkPair(highs, lows);
      if (perBar) checkAmounts(amount, n);
      if (n === 0) {
        this.#withdrawn = noPivots();
        return noPivots();
      }
    }
    const replace = Boolean(replaceLast);
    if (replace && this.#bars === 0) throw new RangeError('replaceLast: the tracker has seen no bar to replace');
    const total = this.#bars + n - (replace ? 1 : 0);
    if (total > MAX_BARS) throw new RangeError(`highs would bring the tracker to ${total} bars, more than ${MAX_BARS}`);

    const r = this.#morvalen[PUSH](this.#key, this.#state, one ? null : highs, one ? null : lows,
      one || !perBar ? null : amount, one ? highs : 0, one ? lows : 0, one && perBar ? amount : 0,
      perBar, n, replace, total);
    this.#bars = total;
    const w = r.words, u = r.update;
    if (this.#line.length < total) {
      const grown = new Float32Array(Math.max(total, 2 * this.#line.length)).fill(NaN);
      grown.set(this.#line.subarray(0, total - n));
      this.#line = grown;
    }
    const drawnFirst = w[u + 12], drawnLast = w[u + 13];
    if (drawnFirst <= drawnLast) this.#line.set(r.floats.subarray(r.line + drawnFirst, r.line + drawnLast + 1), drawnFirst);
    const clearedFirst = w[u + 14], clearedLast = w[u + 15];
    if (clearedFirst <= clearedLast) this.#line.fill(NaN, clearedFirst, clearedLast + 1);
    if (w[u + 16] >= 0) {
      const running = this.#running ?? (this.#running = { bar: 0, bits: 0, kind: 0 });
      running.bar = w[u + 16];
      running.bits = w[u + 17] >>> 0;
      running.kind = w[u + 18];
    } else {
      this.#running = null;
    }

    const gone = w[u + 11];
    if (gone > 0) {
      const from = this.#count - gone;
      const p = this.#pivots;
      this.#withdrawn = {
        bar: p.bar.slice(from, this.#count), price: p.price.slice(from, this.#count),
        kind: p.kind.slice(from, this.#count), confirmed: p.confirmed.slice(from, this.#count),
      };
      this.#count = from;
    } else {
      this.#withdrawn = noPivots();
    }
    const count = w[u + 5];
    if (count === 0) return noPivots();
    // The fixed pivots' arrays as the push laid them out: bar, price and
    // confirmed of n entries each, then kind.
    const f = r.fixed, buffer = r.bytes.buffer;
    const fixed = {
      bar: new Int32Array(buffer.slice(f, f + 4 * count)),
      price: new Float32Array(buffer.slice(f + 4 * n, f + 4 * n + 4 * count)),
      kind: new Int8Array(buffer.slice(f + 12 * n, f + 12 * n + count)),
      confirmed: new Int32Array(buffer.slice(f + 8 * n, f + 8 * n + 4 * count)),
    };
    this.#keep(count);
    for (const key of ['bar', 'price', 'kind', 'confirmed']) this.#pivots[key].set(fixed[key], this.#count);
    this.#count += count;
    return fixed;
  }

  /** The pivots that the last update's replaced bar had fixed and no longer does. */
  get withdrawn() {
    return this.#withdrawn;
  }

  /** All pivots so far, the running far end last: what pivots() gives over all bars seen. */
  pivots() {
    this.#live();
    const k = this.#count, extra = this.#running ? 1 : 0;
    const out = {
      bar: new Int32Array(k + extra), price: new Float32Array(k + extra),
      kind: new Int8Array(k + extra), confirmed: new Int32Array(k + extra),
    };
    for (const key of ['bar', 'price', 'kind', 'confirmed']) out[key].set(this.#pivots[key].subarray(0, k));
    if (extra) {
      out.bar[k] = this.#running.bar;
      new Uint32Array(out.price.buffer)[k] = this.#running.bits;
      out.kind[k] = this.#running.kind;
      out.confirmed[k] = -1;
    }
    return out;
  }

  /** The line so far: what zigzag() gives over all bars seen, NaN where no line is drawn. */
  line() {
    this.#live();
    return this.#line.slice(0, this.#bars);
  }

  /** The running far end, { bar, price, kind }, or null before the first swing event. */
  get running() {
    const r = this.#running;
    return r ? { bar: r.bar, price: floatOfBits(r.bits), kind: r.kind } : null;
  }

  /** Bars seen. */
  get length() {
    return this.#bars;
  }

  /** The reversal: { ticks, tickValue }, { percent } or { amount: true }. */
  get reversal() {
    return describeReversal(this.#reversal);
  }

  /** The tracker as bytes, for restoreTracker: its state, its line and its pivots. */
  save() {
    this.#live();
    const state = this.#morvalen[SAVE](this.#key, this.#state);
    return writeSaved(state, this.#reversal.ticks, this.#reversal.tickValue, this.#bars, this.#line,
      this.#pivots, this.#count, this.#running);
  }

  /** Frees the tracker's buffers at once; it cannot be used afterwards. */
  dispose() {
    this.#disposed = true;
    this.#line = null;
    this.#pivots = null;
    this.#state = null;
  }

  [RESTORE](saved) {
    this.#bars = saved.bars;
    this.#line = new Float32Array(Math.max(64, saved.bars)).fill(NaN);
    this.#line.set(saved.line);
    this.#count = 0;
    this.#keep(saved.count);
    for (const key of ['bar', 'price', 'kind', 'confirmed']) this.#pivots[key].set(saved.pivots[key]);
    this.#count = saved.count;
    this.#running = saved.running && { ...saved.running };
  }
}

class Morvalen {
  #exports;
  #base;

  constructor(instance) {
    this.#exports = instance.exports;
    this.#base = (instance.exports.__heap_base.value + 15) & ~15;
  }

  /** The module's linear memory: as large as the largest call so far needed. */
  get memory() {
    return this.#exports.memory;
  }

  // The one working region, at least `bytes` long; its address.
  #region(bytes) {
    const need = this.#base + bytes;
    // The views tell the size without asking the memory, which costs more
    // than a one-bar push.
    if (this.#u8 !== null && need <= this.#u8.length && this.#buffer.byteLength !== 0) return this.#base;
    const memory = this.#exports.memory;
    const have = memory.buffer.byteLength;
    if (need > have) {
      try {
        memory.grow(Math.ceil((need - have) / PAGE));
      } catch {
        throw new RangeError(`this call needs ${need} bytes of WebAssembly memory, more than the engine grants`);
      }
    }
    return this.#base;
  }

  // Typed views of the whole memory, made again when it grows.
  #views() {
    const buffer = this.#exports.memory.buffer;
    if (this.#buffer !== buffer) {
      this.#buffer = buffer;
      this.#i32 = new Int32Array(buffer);
      this.#f32 = new Float32Array(buffer);
      this.#u8 = new Uint8Array(buffer);
      this.#f64 = new Float64Array(buffer);
    }
  }
  #buffer = null;
  #i32 = null;
  #f32 = null;
  #u8 = null;
  #f64 = null;

  // A MorvalenReversal at `at` (8-aligned), 24 bytes on wasm32: the mode,
  // the two factors, 4 bytes of padding, the percent.
  #reversal(at, r) {
    const w = at >> 2;
    this.#i32[w] = r.mode;
    this.#f32[w + 1] = r.ticks;
    this.#f32[w + 2] = r.tickValue;
    this.#i32[w + 3] = 0;
    this.#f64[(at >> 3) + 2] = r.percent;
  }

  // A MorvalenPivots at `at` over arrays of `n` entries from `arrays`
  // (bar, price, confirmed as 4n bytes each, then kind): returns the array
  // addresses.
  #pivotArrays(at, arrays, n) {
    const w = at >> 2;
    this.#i32[w] = arrays;
    this.#i32[w + 1] = arrays + 4 * n;
    this.#i32[w + 2] = arrays + 12 * n;
    this.#i32[w + 3] = arrays + 8 * n;
    this.#i32[w + 4] = n;
    this.#i32[w + 5] = 0;
  }

  #check(status, what) {
    if (status !== 0) {
      const name = this.#exports.MorvalenErrorName(status);
      let text = '';
      for (let k = name; this.#u8[k] !== 0; ++k) text += String.fromCharCode(this.#u8[k]);
      throw new Error(`morvalen: ${what} returned ${text}`);
    }
  }

  /**
   * The line: zigzag(highs, lows, ticks, tickValue, out?) or
   * zigzag(highs, lows, { percent } | { amount } | { ticks, tickValue }, out?).
   */
  zigzag(highs, lows, first, second, third) {
    const n = checkPair(highs, lows);
    const r = readReversal(first, second, false);
    let out = r.positional ? third : second;
    if (!r.positional && third !== undefined)
      throw new TypeError('out comes right after the reversal object: zigzag(highs, lows, reversal, out)');
    if (r.mode === AMOUNTS) checkAmounts(r.amount, n);
    if (out !== undefined && out !== null) {
      if (!(out instanceof Float32Array))
        throw new TypeError(`out must be a Float32Array, not ${describe(out)}`);
      if (out.length !== n)
        throw new RangeError(`out must have the length of highs, ${n}, not ${out.length}`);
    } else {
      out = null;
    }
    if (n === 0) return out ?? new Float32Array(0);

    const aliased = sameElements(out, highs) ? 0 : sameElements(out, lows) ? 1 : -1;
    const inputs = r.mode === AMOUNTS ? 3 : 2;
    const floats = inputs + (aliased < 0 ? 1 : 0);
    const base = this.#region(4 * floats * n + 32);
    this.#views();
    const data = base + 32;
    const heap = new Float32Array(this.#exports.memory.buffer, data, floats * n);
    heap.set(highs, 0);
    heap.set(lows, n);
    if (r.mode === AMOUNTS) heap.set(r.amount, 2 * n);
    let at = inputs * n;  // where the line is drawn, in floats from data
    if (aliased >= 0) at = aliased * n;
    else if (out) heap.set(out, at);
    else heap.fill(NaN, at);
    this.#reversal(base, r);
    const amounts = r.mode === AMOUNTS ? data + 8 * n : 0;
    this.#check(this.#exports.MorvalenLineOf(data, data + 4 * n, amounts, n, base, data + 4 * at), 'MorvalenLineOf');
    const line = heap.subarray(at, at + n);
    if (out) {
      out.set(line);
      return out;
    }
    return line.slice();
  }

  /** The pivots of the same line; the reversal given as to zigzag. */
  pivots(highs, lows, first, second) {
    const n = checkPair(highs, lows);
    const r = readReversal(first, second, false);
    if (r.mode === AMOUNTS) checkAmounts(r.amount, n);
    return this.#pivotsOf(highs, lows, r, n);
  }

  #pivotsOf(highs, lows, r, n) {
    if (n === 0)
      return { bar: new Int32Array(0), price: new Float32Array(0), kind: new Int8Array(0), confirmed: new Int32Array(0) };
    // The reversal at base, the MorvalenPivots after it, then the series
    // and the pivots' arrays.
    const inputs = r.mode === AMOUNTS ? 3 : 2;
    const base = this.#region((4 * inputs + 13) * n + 48);
    this.#views();
    const data = base + 48;
    const buffer = this.#exports.memory.buffer;
    const series = new Float32Array(buffer, data, inputs * n);
    series.set(highs, 0);
    series.set(lows, n);
    if (r.mode === AMOUNTS) series.set(r.amount, 2 * n);
    this.#reversal(base, r);
    const arrays = data + 4 * inputs * n;
    this.#pivotArrays(base + 24, arrays, n);
    const amounts = r.mode === AMOUNTS ? data + 8 * n : 0;
    this.#check(this.#exports.MorvalenPivotsOf(data, data + 4 * n, amounts, n, base, base + 24), 'MorvalenPivotsOf');
    const count = this.#i32[((base + 24) >> 2) + 5];
    return {
      bar: new Int32Array(buffer, arrays, count).slice(),
      price: new Float32Array(buffer, arrays + 4 * n, count).slice(),
      kind: new Int8Array(buffer, arrays + 12 * n, count).slice(),
      confirmed: new Int32Array(buffer, arrays + 8 * n, count).slice(),
    };
  }

  /**
   * The swing table: a row per pivot, the pivots' fields and what a
   * backtest asks of each swing. The reversal given as to pivots.
   */
  swings(highs, lows, first, second) {
    const n = checkPair(highs, lows);
    const r = readReversal(first, second, false);
    if (r.mode === AMOUNTS) checkAmounts(r.amount, n);
    return swingsOf(this.#pivotsOf(highs, lows, r, n), r.mode === TICKS ? r.tickValue : undefined);
  }

  /**
   * A tracker fed bar by bar: after every update its pivots() and line()
   * are what pivots() and zigzag() give over all bars seen, bit for bit.
   * tracker(ticks, tickValue), or tracker({ percent }), tracker({ amount:
   * true }) (each update brings its bars' amounts), tracker({ ticks,
   * tickValue }).
   */
  tracker(first, second) {
    const r = readReversal(first, second, true);
    const base = this.#region(TRACKER_BYTES + 24);
    this.#views();
    this.#reversal(base + TRACKER_BYTES, r);
    this.#check(this.#exports.MorvalenTrackerStart(base, base + TRACKER_BYTES), 'MorvalenTrackerStart');
    return new Tracker(this.#key, this, this.#u8.slice(base, base + TRACKER_BYTES), r);
  }

  /** A tracker from the bytes its save() gave. */
  restoreTracker(bytes) {
    if (!(bytes instanceof Uint8Array))
      throw new TypeError(`bytes must be a Uint8Array, not ${describe(bytes)}`);
    const saved = readSaved(bytes);
    const base = this.#region(TRACKER_BYTES + SAVED_BYTES);
    this.#views();
    this.#u8.set(saved.state, base + TRACKER_BYTES);
    const status = this.#exports.MorvalenTrackerLoad(base, base + TRACKER_BYTES, SAVED_BYTES);
    if (status !== 0) throw new RangeError(`bytes are not a saved tracker: its state is refused (${status === 8 ? 'truncated' : status === 9 ? 'another version' : 'corrupt'})`);
    const t = new Tracker(this.#key, this, this.#u8.slice(base, base + TRACKER_BYTES), saved.reversal);
    t[RESTORE](saved);
    return t;
  }

  // What only the package's trackers may call.
  #key = {};
  #pushed = { words: null, floats: null, bytes: null, update: 0, fixed: 0, line: 0 };

  // One push of a tracker's bars: the tracker's state copied into the
  // working region, the call, and the state copied back. Returns the
  // update's words and the addresses of what it wrote.
  [PUSH](key, state, highs, lows, amounts, oneHigh, oneLow, oneAmount, perBar, count, replace, total) {
    if (key !== this.#key) throw new TypeError('not a tracker of this module');
    // tracker, update, withdrawn arrays, fixed arrays, bars, line
    const fixedBytes = 13 * count + 3 & ~3;
    const inputs = perBar ? 3 : 2;
    const offUpdate = TRACKER_BYTES, offGone = offUpdate + 80, offFixed = offGone + 16;
    const offBars = offFixed + fixedBytes, offLine = offBars + 4 * inputs * count;
    const base = this.#region(offLine + 4 * total);
    this.#views();
    this.#u8.set(state, base);
    this.#pivotArrays(base + offUpdate, base + offFixed, count);
    this.#pivotArrays(base + offUpdate + 24, base + offGone, 1);
    const h = (base + offBars) >> 2;
    if (highs === null) {
      this.#f32[h] = oneHigh;
      this.#f32[h + 1] = oneLow;
      if (perBar) this.#f32[h + 2] = oneAmount;
    } else {
      this.#f32.set(highs, h);
      this.#f32.set(lows, h + count);
      if (perBar) this.#f32.set(amounts, h + 2 * count);
    }
    const at = base + offBars;
    const status = this.#exports.MorvalenTrackerPush(base, at, at + 4 * count, perBar ? at + 8 * count : 0,
      count, replace ? 1 : 0, base + offLine, base + offUpdate);
    this.#check(status, 'MorvalenTrackerPush');
    state.set(this.#u8.subarray(base, base + TRACKER_BYTES));
    const r = this.#pushed;
    r.words = this.#i32;
    r.floats = this.#f32;
    r.bytes = this.#u8;
    r.update = (base + offUpdate) >> 2;
    r.fixed = base + offFixed;
    r.line = (base + offLine) >> 2;
    return r;
  }

  [SAVE](key, state) {
    if (key !== this.#key) throw new TypeError('not a tracker of this module');
    const base = this.#region(TRACKER_BYTES + SAVED_BYTES);
    this.#views();
    this.#u8.set(state, base);
    this.#check(this.#exports.MorvalenTrackerSave(base, base + TRACKER_BYTES, SAVED_BYTES), 'MorvalenTrackerSave');
    return this.#u8.slice(base + TRACKER_BYTES, base + TRACKER_BYTES + SAVED_BYTES);
  }
}

/**
 * Loads the module: by default the morvalen.wasm beside this file, read
 * with fs in Node and fetched in a browser. `source` may instead be a URL,
 * a path, the module's bytes, a fetch Response or a compiled module.
 */
export async function loadMorvalen(source = new URL('./morvalen.wasm', import.meta.url)) {
  const module = await moduleFrom(source);
  const instance = await WebAssembly.instantiate(module, {});
  return new Morvalen(instance);
}
