// Prices as the library takes them, single-precision floats: read from the
// decimal text with one rounding, as the sample host reads them, and written
// as the shortest decimal that reads back as the same float.

// What the host's number reader takes: an optional sign (a plus is dropped
// first), digits with an optional point, an optional exponent.
const NUMBER = /^-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

function exactCompare(text, d) {
  // Is the decimal `text` above (1), below (-1) or equal to (0) the double d?
  const m = /^(-?)(\d*)\.?(\d*)(?:[eE]([+-]?\d+))?$/.exec(text);
  const negative = m[1] === '-';
  let digits = BigInt((m[2] + m[3]) || '0');
  let exp10 = Number(m[4] || 0) - m[3].length;
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(d));
  const hi = view.getUint32(0), lo = view.getUint32(4);
  const biased = hi >>> 20;
  let mant = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let exp2 = biased === 0 ? -1074 : biased - 1075;
  if (biased !== 0) mant |= 1n << 52n;
  let left = digits, right = mant;
  if (exp10 >= 0) left *= 10n ** BigInt(exp10); else right *= 10n ** BigInt(-exp10);
  if (exp2 >= 0) right <<= BigInt(exp2); else left <<= BigInt(-exp2);
  const c = left > right ? 1 : left < right ? -1 : 0;
  return negative ? -c : c;
}

// The float nearest to the decimal text, or null when the text is no
// number or its float is not finite.
export function readFloat(text) {
  if (text.startsWith('+')) text = text.slice(1);
  if (!NUMBER.test(text)) return null;
  const d = Number(text);
  let f = Math.fround(d);
  if (!Number.isFinite(f)) return null;
  // Rounding to double first can land exactly halfway between two floats,
  // where the decimal itself was not: then the decimal decides.
  if (f !== d) {
    const other = 2 * d - f;
    if (Math.fround(other) === other) {
      const c = exactCompare(text, d);
      if (c > 0) f = Math.max(f, other);
      else if (c < 0) f = Math.min(f, other);
    }
  }
  return f;
}

// Decimals after the point, as written.
export function decimalsOf(text) {
  const dot = text.indexOf('.');
  if (dot < 0) return 0;
  let d = 0;
  for (let p = dot + 1; p < text.length && text[p] >= '0' && text[p] <= '9'; ++p) ++d;
  return d;
}

// The shortest text that reads back as the same float, in plain or
// scientific notation, whichever is shorter (plain on a tie).
export function formatFloat(f) {
  if (Number.isNaN(f)) return 'nan';
  if (!Number.isFinite(f)) return f < 0 ? '-inf' : 'inf';
  if (f === 0) return Object.is(f, -0) ? '-0' : '0';
  const sign = f < 0 ? '-' : '';
  const a = Math.abs(f);
  let digits, exp;
  for (let p = 1; p <= 9; ++p) {
    const s = a.toExponential(p - 1);
    if (readFloat(s) === a || p === 9) {
      const [mant, e] = s.split('e');
      digits = mant.replace('.', '').replace(/0+$/, '') || '0';
      exp = Number(e);
      break;
    }
  }
  let plain;
  if (exp >= 0) plain = digits.length <= exp + 1 ? digits + '0'.repeat(exp + 1 - digits.length)
    : `${digits.slice(0, exp + 1)}.${digits.slice(exp + 1)}`;
  else plain = `0.${'0'.repeat(-exp - 1)}${digits}`;
  const sci = `${digits[0]}${digits.length > 1 ? '.' + digits.slice(1) : ''}e${exp < 0 ? '-' : '+'}${String(Math.abs(exp)).padStart(2, '0')}`;
  return sign + (sci.length < plain.length ? sci : plain);
}
