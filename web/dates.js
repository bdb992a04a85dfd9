// Dates of the bars as milliseconds of civil time since 1970-01-01, read and
// written as the sample host does (examples/dates.cpp): no time zone beyond
// an explicit offset in the text.
export const DAY = 86400000;

const div = (a, b) => Math.trunc(a / b);  // C's integer division

export function daysFromCivil(y, m, d) {
  y -= m <= 2 ? 1 : 0;
  const era = div(y >= 0 ? y : y - 399, 400);
  const yoe = y - era * 400;
  const doy = div(153 * (m + (m > 2 ? -3 : 9)) + 2, 5) + d - 1;
  const doe = yoe * 365 + div(yoe, 4) - div(yoe, 100) + doy;
  return era * 146097 + doe - 719468;
}

export function civilFromMs(ms) {
  const z = div(ms >= 0 ? ms : ms - (DAY - 1), DAY) + 719468;
  const era = div(z >= 0 ? z : z - 146096, 146097);
  const doe = z - era * 146097;
  const yoe = div(doe - div(doe, 1460) + div(doe, 36524) - div(doe, 146096), 365);
  const doy = doe - (365 * yoe + div(yoe, 4) - div(yoe, 100));
  const mp = div(5 * doy + 2, 153);
  const day = doy - div(153 * mp + 2, 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

const leap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const daysInMonth = (y, m) => (m === 2 && leap(y) ? 29 : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]);
const isDigit = (c) => c >= '0' && c <= '9';

class Reader {
  constructor(s) { this.s = s; this.at = 0; }
  done() { return this.at === this.s.length; }
  peek(c) { return this.at < this.s.length && this.s[this.at] === c; }
  take(c) { if (!this.peek(c)) return false; ++this.at; return true; }
  digits(count) {
    if (this.s.length - this.at < count) return null;
    let v = 0;
    for (let k = 0; k < count; ++k) {
      const c = this.s[this.at + k];
      if (!isDigit(c)) return null;
      v = v * 10 + (c.charCodeAt(0) - 48);
    }
    this.at += count;
    return v;
  }
}

// HH:MM[:SS[.fff]], and with `zone` an optional Z or +HH:MM after it.
function readTime(r, zone) {
  const h = r.digits(2);
  if (h === null || !r.take(':')) return null;
  const m = r.digits(2);
  if (m === null) return null;
  let sec = 0, frac = 0;
  if (r.take(':')) {
    sec = r.digits(2);
    if (sec === null) return null;
    if (r.take('.') || r.take(',')) {
      let scale = 100, any = false;
      while (!r.done() && isDigit(r.s[r.at])) {
        frac += (r.s.charCodeAt(r.at++) - 48) * scale;
        scale = div(scale, 10);
        any = true;
      }
      if (!any) return null;
    }
  }
  if (h > 23 || m > 59 || sec > 60) return null;
  let value = ((h * 60 + m) * 60 + sec) * 1000 + frac;
  if (zone && !r.done()) {
    if (r.take('Z')) {
      // UTC
    } else if (r.peek('+') || r.peek('-')) {
      const sign = r.s[r.at++] === '-' ? -1 : 1;
      const zh = r.digits(2);
      if (zh === null) return null;
      let zm = 0;
      if (r.take(':') || !r.done()) {
        zm = r.digits(2);
        if (zm === null) return null;
      }
      value -= sign * (zh * 60 + zm) * 60000;
    }
  }
  return value;
}

// 2024-03-15, 2024/03/15, 15.03.2024, 20240315, each optionally with a time;
// Unix time in seconds (9-10 digits) or milliseconds (12-13 digits). Null
// when the text is none of these.
export function parseDate(text) {
  if (!text) return null;
  let allDigits = true;
  for (const c of text) allDigits = allDigits && isDigit(c);
  const r = new Reader(text);
  let y, mo, d;
  const n = text.length;
  if (allDigits && (n === 9 || n === 10 || n === 12 || n === 13)) {
    const v = Number(text);
    return n <= 10 ? v * 1000 : v;
  }
  if (allDigits && n === 8) {
    y = r.digits(4); mo = r.digits(2); d = r.digits(2);
  } else if (n >= 10 && (text[4] === '-' || text[4] === '/')) {
    const sep = text[4];
    if ((y = r.digits(4)) === null || !r.take(sep) || (mo = r.digits(2)) === null || !r.take(sep) || (d = r.digits(2)) === null)
      return null;
  } else if (n >= 10 && text[2] === '.') {
    if ((d = r.digits(2)) === null || !r.take('.') || (mo = r.digits(2)) === null || !r.take('.') || (y = r.digits(4)) === null)
      return null;
  } else {
    return null;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return null;
  let time = 0;
  if (!r.done()) {
    if (!(r.take('T') || r.take(' '))) return null;
    while (r.take(' ')) { /* more spaces */ }
    time = readTime(r, true);
    if (time === null) return null;
  }
  if (!r.done()) return null;
  return daysFromCivil(y, mo, d) * DAY + time;
}

export function parseTimeOfDay(text) {
  const r = new Reader(text);
  const t = readTime(r, false);
  return t !== null && r.done() ? t : null;
}

// How much of a date is worth printing.
export const Precision = { Day: 0, Minute: 1, Second: 2, Millisecond: 3 };

export function precisionOf(ms) {
  const inDay = ((ms % DAY) + DAY) % DAY;
  if (inDay % 1000) return Precision.Millisecond;
  if (inDay % 60000) return Precision.Second;
  if (inDay) return Precision.Minute;
  return Precision.Day;
}

const pad = (v, n = 2) => String(v).padStart(n, '0');

export function formatDate(ms, precision) {
  const c = civilFromMs(ms);
  const inDay = ((ms % DAY) + DAY) % DAY;
  let s = `${c.year < 0 ? '-' + pad(-c.year, 4) : pad(c.year, 4)}-${pad(c.month)}-${pad(c.day)}`;
  if (precision !== Precision.Day) s += ` ${pad(div(inDay, 3600000))}:${pad(div(inDay, 60000) % 60)}`;
  if (precision >= Precision.Second) s += `:${pad(div(inDay, 1000) % 60)}`;
  if (precision === Precision.Millisecond) s += `.${pad(inDay % 1000, 3)}`;
  return s;
}
