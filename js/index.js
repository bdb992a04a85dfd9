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
    const memory = this.#exports.memory;
    const need = this.#base + bytes;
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

  zigzag(highs, lows, ticks, tickValue, out) {
    const n = checkPair(highs, lows);
    const f1 = checkFactor('ticks', ticks);
    const f2 = checkFactor('tickValue', tickValue);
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
    const base = this.#region((aliased < 0 ? 12 : 8) * n);
    const heap = new Float32Array(this.#exports.memory.buffer, base, (aliased < 0 ? 3 : 2) * n);
    heap.set(highs, 0);
    heap.set(lows, n);
    let at = 2 * n;  // where the line is drawn, in floats from base
    if (aliased >= 0) at = aliased * n;
    else if (out) heap.set(out, at);
    else heap.fill(NaN, at);
    this.#exports.Morvalen(base, base + 4 * n, 0, f1, f2, n, base + 4 * at);
    const line = heap.subarray(at, at + n);
    if (out) {
      out.set(line);
      return out;
    }
    return line.slice();
  }

  pivots(highs, lows, ticks, tickValue) {
    const n = checkPair(highs, lows);
    const f1 = checkFactor('ticks', ticks);
    const f2 = checkFactor('tickValue', tickValue);
    if (n === 0)
      return { bar: new Int32Array(0), price: new Float32Array(0), kind: new Int8Array(0), confirmed: new Int32Array(0) };

    const base = this.#region(21 * n);
    const buffer = this.#exports.memory.buffer;
    const prices = new Float32Array(buffer, base, 2 * n);
    prices.set(highs, 0);
    prices.set(lows, n);
    const bar = base + 8 * n, price = base + 12 * n, confirmed = base + 16 * n, kind = base + 20 * n;
    const count = this.#exports.MorvalenPivots(base, base + 4 * n, f1, f2, n, bar, price, kind, confirmed);
    return {
      bar: new Int32Array(buffer, bar, count).slice(),
      price: new Float32Array(buffer, price, count).slice(),
      kind: new Int8Array(buffer, kind, count).slice(),
      confirmed: new Int32Array(buffer, confirmed, count).slice(),
    };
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
