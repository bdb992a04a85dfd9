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
