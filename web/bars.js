// Price bars from CSV text, by the sample host's rules (examples/csv.cpp,
// examples/bars.cpp) and with its error lines: a header naming the columns,
// comma, semicolon or tab separated, RFC 4180 quotes, dates in order.
import { readFloat, decimalsOf, formatFloat } from './numbers.js';
import { parseDate, parseTimeOfDay, precisionOf, Precision } from './dates.js';

export class CsvError extends Error {}
const fail = (message) => { throw new CsvError(message); };

// Records of the text in order, blank lines skipped: {begin, end, line, quoted}.
function* records(text, path) {
  const size = text.length;
  let pos = 0, line = 1, nextQuote = -1;
  while (pos < size) {
    const begin = pos, startLine = line;
    let end = text.indexOf('\n', begin);
    if (end < 0) end = size;
    if (nextQuote !== size && nextQuote < begin) {
      nextQuote = text.indexOf('"', begin);
      if (nextQuote < 0) nextQuote = size;
    }
    const quoted = nextQuote < end;
    if (quoted) {
      // A line break inside quotes belongs to the field.
      let inQuotes = false, k = begin;
      for (; k < size; ++k) {
        const c = text.charCodeAt(k);
        if (c === 34) inQuotes = !inQuotes;
        else if (c === 10) {
          if (!inQuotes) break;
          ++line;
        }
      }
      if (inQuotes) fail(`${path}:${startLine}: a quoted field is not closed`);
      end = k;
    }
    pos = end < size ? end + 1 : size;
    ++line;
    let stop = end;
    if (stop > begin && text[stop - 1] === '\r') --stop;
    let first = begin;
    while (first < stop && (text[first] === ' ' || text[first] === '\t' || text[first] === '\r')) ++first;
    if (first === stop) continue;
    yield { begin, end: stop, line: startLine, quoted, lastLine: line };
  }
}

function splitRecord(text, record, separator) {
  const blank = (c) => (c === ' ' || c === '\r' || c === '\t') && c !== separator;
  const field = (b, e) => {
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.slice(b, e);
  };
  const fields = [];
  let start = record.begin, inQuotes = false;
  for (let k = record.begin; k < record.end; ++k) {
    const c = text[k];
    if (c === '"' && record.quoted) inQuotes = !inQuotes;
    else if (c === separator && !inQuotes) {
      fields.push(field(start, k));
      start = k + 1;
    }
  }
  fields.push(field(start, record.end));
  return fields;
}

// The field's value: unquoted when it is quoted.
function valueOf(raw) {
  if (raw.length < 2 || raw[0] !== '"' || raw[raw.length - 1] !== '"') return raw;
  return raw.slice(1, -1).replaceAll('""', '"');
}

function detectSeparator(text, header) {
  const counts = { ',': 0, ';': 0, '\t': 0 };
  let inQuotes = false;
  for (let k = header.begin; k < header.end; ++k) {
    const c = text[k];
    if (c === '"') inQuotes = !inQuotes;
    else if (!inQuotes && c in counts) ++counts[c];
  }
  let best = ',';
  for (const s of [';', '\t']) if (counts[s] > counts[best]) best = s;
  return best;
}

const separatorName = (s) => (s === '\t' ? 'tab' : `'${s}'`);
const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

/**
 * Reads the bars: {highs, lows (Float32Array, oldest first), dates (numbers
 * or null), dateName, precision, maxDecimals, warnings}. Throws a CsvError
 * with the host's message for bad input. Options: high, low, date (column
 * names), reverse (the file runs newest first).
 */
export function readBars(text, path, options = {}) {
  const highName = options.high || 'high', lowName = options.low || 'low';
  if (text.startsWith('\uFEFF')) text = text.slice(1);
  const it = records(text, path);
  const first = it.next();
  if (first.done) fail(`${path}:1: no header line`);
  const header = first.value;
  const headerAt = `${path}:${header.line}`;
  const sep = options.separator || detectSeparator(text, header);
  const names = splitRecord(text, header, sep).map(valueOf);
  const find = (wanted) => {
    let at = -1;
    names.forEach((n, i) => {
      if (!sameName(n, wanted)) return;
      if (at >= 0) fail(`${headerAt}: column '${wanted}' appears twice, as column ${at + 1} and column ${i + 1}`);
      at = i;
    });
    return at;
  };
  const missing = (wanted) =>
    fail(`${headerAt}: no column named '${wanted}' in the header; found ${names.map((n) => `'${n}'`).join(', ')} (separator ${separatorName(sep)})`);
  const highAt = find(highName);
  if (highAt < 0) missing(highName);
  const lowAt = find(lowName);
  if (lowAt < 0) missing(lowName);

  let dateAt = -1, timeAt = -1;
  if (options.date) {
    dateAt = find(options.date);
    if (dateAt < 0) missing(options.date);
  } else {
    for (const name of ['datetime', 'timestamp', 'date', 'time']) {
      dateAt = find(name);
      if (dateAt >= 0) break;
    }
    if (dateAt >= 0 && sameName(names[dateAt], 'date')) timeAt = find('time');
  }
  const timeOnly = dateAt >= 0 && timeAt < 0 && sameName(names[dateAt], 'time');
  let dateName = dateAt >= 0 ? names[dateAt] : '';

  let highs = new Float32Array(1024), lows = new Float32Array(1024), dates = [];
  let count = 0, maxDecimals = 0, firstRow = true, lastLine = header.lastLine;
  const warnings = [];
  const order = { direction: 0, any: false, previous: 0, previousText: '', firstText: '', firstLine: 0, lastLine: 0 };
  for (const record of it) {
    lastLine = record.lastLine;
    const fields = splitRecord(text, record, sep);
    const where = `${path}:${record.line}`;
    if (fields.length !== names.length) fail(`${where}: expected ${names.length} fields, found ${fields.length}`);
    const number = (at, column) => {
      const cell = valueOf(fields[at]);
      const v = readFloat(cell);
      if (v === null) fail(`${where}: ${column} '${cell}' is not a finite number`);
      maxDecimals = Math.max(maxDecimals, decimalsOf(cell));
      return v;
    };
    const high = number(highAt, highName), low = number(lowAt, lowName);
    if (high < low) fail(`${where}: high ${formatFloat(high)} is below low ${formatFloat(low)}`);
    if (count === highs.length) {
      const grow = (a) => { const b = new Float32Array(a.length * 2); b.set(a); return b; };
      highs = grow(highs);
      lows = grow(lows);
    }
    highs[count] = high;
    lows[count] = low;
    ++count;
    if (count > 0x7fffffff) fail(`${where}: too many rows`);

    if (dateAt < 0) continue;
    const cell = valueOf(fields[dateAt]);
    let date = parseDate(cell);
    if (date === null && timeOnly) date = parseTimeOfDay(cell);
    let shown = cell;
    let ok = date !== null;
    if (ok && timeAt >= 0) {
      const t = valueOf(fields[timeAt]);
      if (t && precisionOf(date) === Precision.Day) {
        const time = parseTimeOfDay(t);
        ok = time !== null;
        date += time ?? 0;
        shown += ' ' + t;
      }
    }
    if (!ok) {
      // A column that merely bears a date's name may hold something else;
      // one the user chose must be read.
      if (firstRow && !options.date) {
        warnings.push(`${where}: the ${dateName} column holds '${shown}', not a date this program reads; bars are numbered instead`);
        dateAt = -1;
        dateName = '';
        continue;
      }
      fail(`${where}: ${dateName} '${shown}' is not a date`);
    }
    firstRow = false;
    if (order.any && date !== order.previous) {
      const step = date > order.previous ? 1 : -1;
      if (order.direction === 0) order.direction = step;
      if (step !== order.direction) fail(`${where}: the dates are not in order: '${shown}' follows '${order.previousText}'`);
    }
    if (!order.any) {
      order.firstText = shown;
      order.firstLine = record.line;
    }
    order.any = true;
    order.previous = date;
    order.previousText = shown;
    order.lastLine = record.line;
    dates.push(date);
  }
  if (count === 0) fail(`${path}:${lastLine - 1}: no rows after the header`);
  const span = `('${order.firstText}' on line ${order.firstLine} to '${order.previousText}' on line ${order.lastLine})`;
  if (order.direction !== 0 && (order.direction < 0) !== Boolean(options.reverse)) {
    if (options.reverse) fail(`${path}: the dates already run oldest first ${span}; leave out newest first`);
    fail(`${path}: the dates run backwards, newest first ${span}; "newest first" reads the rows oldest first`);
  }
  highs = highs.slice(0, count);
  lows = lows.slice(0, count);
  if (dateAt < 0) dates = null;
  if (options.reverse) {
    highs.reverse();
    lows.reverse();
    dates?.reverse();
  }
  let precision = Precision.Day;
  for (const d of dates ?? []) precision = Math.max(precision, precisionOf(d));
  return { path, text, sep, highAt, lowAt, highName, lowName, highs, lows, dates, dateName, precision, maxDecimals, warnings };
}

// The first high or low that a float holds more than half a tick away from
// its text, as the host warns of it; null when there is none.
export function firstCoarsePrice(bars, halfTick) {
  let largest = 0;
  for (let i = 0; i < bars.highs.length; ++i) largest = Math.max(largest, Math.abs(bars.highs[i]), Math.abs(bars.lows[i]));
  const up = new Float32Array([largest]);
  const bits = new Uint32Array(up.buffer);
  bits[0] += 1;
  const spacing = up[0] - largest;
  if (!(spacing / 2 > halfTick)) return null;
  const it = records(bars.text, bars.path);
  it.next();
  for (const record of it) {
    const fields = splitRecord(bars.text, record, bars.sep);
    for (const [at, name] of [[bars.highAt, bars.highName], [bars.lowAt, bars.lowName]]) {
      const cell = valueOf(fields[at]);
      const digits = cell.startsWith('+') ? cell.slice(1) : cell;
      const held = readFloat(digits);
      if (Math.abs(held - Number(digits)) > halfTick)
        return `${record.line}: ${name} ${cell} is held as ${formatFloat(held)}`;
    }
  }
  return null;
}

// The middle value (the upper one of an even count); 0 for none.
function median(values) {
  if (values.length === 0) return 0;
  values.sort();
  return values[values.length >> 1];
}

// How far prices typically move in one bar: the median high-low range, or,
// where bars have no range, the median change of the midpoint from one bar
// to the next.
function typicalMove(bars) {
  const { highs, lows } = bars;
  const n = highs.length;
  const moves = new Float64Array(n);
  for (let i = 0; i < n; ++i) moves[i] = highs[i] - lows[i];
  const typical = median(moves);
  if (typical > 0 || n < 2) return { typical, what: 'bar range' };
  const changes = new Float64Array(n - 1);
  for (let i = 0; i + 1 < n; ++i) changes[i] = Math.abs((highs[i + 1] + lows[i + 1]) / 2 - (highs[i] + lows[i]) / 2);
  return { typical: median(changes), what: 'change from bar to bar' };
}

const REVERSAL_RANGES = 3;

// Ticks and tick value left out, chosen from the file as the host chooses
// them: the tick one unit of the prices' last decimal, the reversal 3 times
// the median bar range in whole ticks. Returns {ticks, tickValue, note}.
export function chooseReversal(bars, ticks, tickValue) {
  const haveTicks = ticks !== undefined, haveTickValue = tickValue !== undefined;
  let told;
  if (!haveTickValue) tickValue = readFloat(`1e-${Math.min(bars.maxDecimals, 10)}`);
  if (!haveTicks) {
    const { typical, what } = typicalMove(bars);
    // Math.round goes half up, as C's round does for a move, never negative.
    const moveTicks = tickValue > 0 ? Math.round(typical / tickValue) : 0;
    ticks = Math.fround(Math.max(1, REVERSAL_RANGES * moveTicks));
    if (!Number.isFinite(ticks)) ticks = 1;
    told = `reversal ${formatFloat(ticks)} ${ticks === 1 ? 'tick' : 'ticks'} of ${formatFloat(tickValue)}`;
    if (moveTicks >= 1 && ticks > 1) told += `: ${REVERSAL_RANGES} times the median ${what} of ${formatFloat(Math.fround(moveTicks))} ticks`;
    else told += `: the least, the median ${what} being under half a tick`;
  } else {
    told = `tick value ${formatFloat(tickValue)}`;
  }
  if (!haveTickValue) told += ", the tick being the prices' last decimal";
  return { ticks, tickValue, note: haveTicks && haveTickValue ? null : told };
}
