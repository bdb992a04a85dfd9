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

/**
 * The reversal given one way, in place of the two numbers ticks and
 * tickValue: a bar must move strictly more than an amount to turn the line,
 * and the amount is
 * - `{ ticks, tickValue }`: ticks × tickValue, each taken as a float32;
 * - `{ percent }`: |e| × q against the swing extreme e, rounded to double,
 *   with q = percent / 100 rounded once; percent is a double, finite and
 *   not negative (0 is allowed);
 * - `{ amount }`: the amount of the swing extreme's own bar, one a bar (as
 *   many as highs), each taken as a float32, finite and not negative.
 */
export type Reversal =
  | { ticks: number; tickValue: number; percent?: undefined; amount?: undefined }
  | { percent: number; ticks?: undefined; tickValue?: undefined; amount?: undefined }
  | { amount: Series; ticks?: undefined; tickValue?: undefined; percent?: undefined };

/**
 * A tracker's reversal: as for the calls, except that `{ amount: true }`
 * says that every update brings its bars' amounts.
 */
export type TrackerReversal =
  | { ticks: number; tickValue: number; percent?: undefined; amount?: undefined }
  | { percent: number; ticks?: undefined; tickValue?: undefined; amount?: undefined }
  | { amount: true; ticks?: undefined; tickValue?: undefined; percent?: undefined };

/** A high's label against the high before it, a low's against the low before. */
export type SwingLabel = 'HH' | 'LH' | 'HL' | 'LL' | '';

/**
 * The swing table: a row per pivot of the line (the rows of `pivots()`),
 * each field an array of one entry per row.
 */
export interface Swings extends Pivots {
  /**
   * 'HH' a high above the high before it, 'LH' one not above it (an equal
   * high too); 'LL' a low below the low before it, 'HL' one not below it;
   * '' for the first high and the first low.
   */
  label: SwingLabel[];
  /** price − the previous pivot's price, in double; NaN on the first row. */
  change: Float64Array;
  /** change / |the previous pivot's price| × 100; NaN on the first row. */
  change_pct: Float64Array;
  /** change / tickValue: only when the reversal was given as ticks and tick value. */
  change_ticks?: Float64Array;
  /** Bars since the previous pivot; -1 on the first row. */
  bars: Int32Array;
  /** |change| / |the previous row's change|: this swing over the one before; NaN on the first two rows. */
  retracement: Float64Array;
  /** 1 on the running far end (the last row, confirmed -1), 0 elsewhere. */
  running: Uint8Array;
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
  update(highs: number, lows: number, replaceLast?: boolean, amount?: number): Pivots;
  /**
   * Several bars. A tracker of `{ amount: true }` takes `amount` with every
   * update, a number with one bar, a series as long as highs with several;
   * any other tracker takes none.
   *
   * @throws {TypeError} amount given to another tracker, or missing.
   * @throws {RangeError} an amount NaN, infinite or negative (naming the bar).
   */
  update(highs: Series, lows: Series, replaceLast?: boolean, amount?: Series): Pivots;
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
  /** The reversal it was started with (kept by save()). */
  readonly reversal: TrackerReversal;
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
  /**
   * The same with the reversal given one way: `{ percent: 5 }`,
   * `{ amount: amounts }` or `{ ticks, tickValue }`.
   *
   * @throws {TypeError} an object with another key, with none or several of
   *   the ways, a percent that is not a number, amounts not a series.
   * @throws {RangeError} a percent NaN, infinite or negative; amounts of
   *   another length than highs, or one NaN, infinite or negative as a
   *   float32 (`amount[17] must be finite and not negative`).
   */
  zigzag(highs: Series, lows: Series, reversal: Reversal, out?: Float32Array): Float32Array;

  /** The pivots of the same line; the same checks as zigzag. */
  pivots(highs: Series, lows: Series, ticks: number, tickValue: number): Pivots;
  pivots(highs: Series, lows: Series, reversal: Reversal): Pivots;

  /**
   * The swing table of the same line's pivots; `change_ticks` only with
   * ticks and tick value. The same checks as zigzag.
   */
  swings(highs: Series, lows: Series, ticks: number, tickValue: number): Swings & { change_ticks: Float64Array };
  swings(highs: Series, lows: Series, reversal: Reversal): Swings;

  /**
   * A tracker fed bar by bar, with the same reversal as zigzag.
   * @throws {TypeError} a factor that is not a number.
   * @throws {RangeError} a factor that is NaN, infinite, beyond float32 range or negative.
   */
  tracker(ticks: number, tickValue: number): Tracker;
  /**
   * A tracker of a percent (`{ percent: 5 }`), of an amount a bar
   * (`{ amount: true }`, each update bringing its bars' amounts) or of
   * `{ ticks, tickValue }`.
   */
  tracker(reversal: TrackerReversal): Tracker;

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
