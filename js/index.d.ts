/** Price series: a Float32Array, or numbers converted to float32. */
export type Series =
  | Float32Array
  | readonly number[]
  | Float64Array
  | Int8Array | Uint8Array | Uint8ClampedArray
  | Int16Array | Uint16Array
  | Int32Array | Uint32Array;

/** The pivots of the line, in order, one entry per pivot. */
export interface Pivots {
  /** The pivot's bar. */
  bar: Int32Array;
  /** The bar's own high (kind +1) or low (kind -1), as the library read it. */
  price: Float32Array;
  /** +1 a swing high, -1 a swing low. */
  kind: Int8Array;
  /**
   * The bar whose reversal fixed the pivot; for the start pivot on bar 0 the
   * bar of the first event; -1 for the running far end, the last pivot.
   */
  confirmed: Int32Array;
}

/** The running far end: the line's last point, which may still move. */
export interface Running {
  bar: number;
  price: number;
  /** +1 a swing high, -1 a swing low. */
  kind: number;
}

/**
 * The zigzag of bars that come one at a time, or a few at a time. After
 * every update, pivots() and line() are what Morvalen.pivots and
 * Morvalen.zigzag give over all bars seen, bit for bit, however the bars
 * were cut into updates.
 */
export interface Tracker {
  /**
   * Feeds one bar (two numbers) or several (two series of equal length).
   * With `replaceLast` the first of them replaces the last bar seen (the bar
   * still forming). Returns the pivots these bars fixed, in order.
   *
   * @throws {TypeError} a series of the wrong type, an element that is not a number.
   * @throws {RangeError} lengths that differ, replaceLast with no bar seen,
   *   more than 2^31 - 1 bars.
   */
  update(highs: number | Series, lows: number | Series, replaceLast?: boolean): Pivots;
  /**
   * The pivots that the last update's replaced bar had fixed and its new
   * values do not; empty otherwise (a feed that only appends closed bars
   * never sees one).
   */
  readonly withdrawn: Pivots;
  /** All pivots so far, the running far end last (confirmed -1). */
  pivots(): Pivots;
  /** The line so far, NaN where no line is drawn. */
  line(): Float32Array;
  /** The running far end, or null before the first swing event. */
  readonly running: Running | null;
  /** Bars seen. */
  readonly length: number;
  /**
   * The tracker as bytes for Morvalen.restoreTracker: its state (the
   * library's own saved form, the same on every platform), its line and its
   * pivots, with a check.
   */
  save(): Uint8Array;
  /** Frees the tracker's buffers at once; it cannot be used afterwards. */
  dispose(): void;
}

export interface Morvalen {
  /**
   * The zigzag of the bars: a value per bar, NaN where no line is drawn (the
   * bars after the last swing event, or every bar when there is none). With
   * `out` (a Float32Array of the same length, which may be `highs` or `lows`)
   * the line is drawn into it, bars without a line keeping their contents,
   * and `out` is returned.
   *
   * The reversal amount is ticks × tickValue, each taken as a float32;
   * a bar must move strictly more than it to turn the line.
   *
   * @throws {TypeError} a series or `out` of the wrong type, an element or a
   *   factor that is not a number.
   * @throws {RangeError} lengths that differ, a factor that is NaN, infinite,
   *   beyond float32 range or negative, more memory than the engine grants.
   */
  zigzag(highs: Series, lows: Series, ticks: number, tickValue: number, out?: Float32Array): Float32Array;

  /** The pivots of the same line; the same checks as zigzag. */
  pivots(highs: Series, lows: Series, ticks: number, tickValue: number): Pivots;

  /**
   * A tracker fed bar by bar, with the same reversal as zigzag.
   * @throws {TypeError} a factor that is not a number.
   * @throws {RangeError} a factor that is NaN, infinite, beyond float32 range or negative.
   */
  tracker(ticks: number, tickValue: number): Tracker;

  /**
   * A tracker from the bytes its save() gave, which goes on exactly as the
   * saved one would.
   * @throws {TypeError} bytes that are not a Uint8Array.
   * @throws {RangeError} bytes cut short, of another version, or corrupt.
   */
  restoreTracker(bytes: Uint8Array): Tracker;

  /** The module's linear memory; it grows to the largest call and is reused. */
  readonly memory: WebAssembly.Memory;
}

/**
 * Loads the module: by default morvalen.wasm beside index.js (read with fs
 * in Node, fetched in a browser). `source` may be a URL or path, the module's
 * bytes, a fetch Response or a compiled WebAssembly.Module.
 */
export function loadMorvalen(
  source?: URL | string | BufferSource | Response | WebAssembly.Module,
): Promise<Morvalen>;
