// An independent model of the line, written from the rules in plain
// JavaScript, whose numbers are doubles rounded at every operation as the
// rules ask: where the line turns, and the line drawn through those turns,
// with the reversal as a fixed amount, a percent of the swing extreme or
// an amount a bar.

// The amount a bar must move past the swing extreme e (on bar `bar`) to
// turn the line, by how the reversal is given:
// - a number: that amount, whatever the extreme;
// - { percent }: |e| * q with q = percent / 100, each rounded to double;
// - { amount }: the amount of the extreme's own bar, a float32 widened.
export function amountRule(reversal) {
  if (typeof reversal === 'number') return () => reversal;
  if (reversal.percent !== undefined) {
    const q = reversal.percent / 100;
    return (e) => Math.abs(e) * q;
  }
  const amounts = Float32Array.from(reversal.amount);
  return (e, bar) => amounts[bar];
}

// Pivots as {bar, price, kind, confirmed}: the start on bar 0 (its low when
// the first event is a new high, its high when it is a turn down), fixed by
// that first event; each far end fixed by the bar that turns away from it;
// the last far end not fixed (-1). Empty when nothing ever happens.
// `reversal` is the fixed amount or what amountRule takes.
export function pivotsOf(highs, lows, reversal) {
  const out = [];
  const n = highs.length;
  const amountAt = amountRule(reversal);
  let rising = true, high = highs[0], low = lows[0], far = 0;
  for (let i = 1; i < n; ++i) {
    let moved = false, turned = false;
    if (rising) {
      if (highs[i] >= high) { high = highs[i]; moved = true; }
      else if (lows[i] < high - amountAt(high, far)) { low = lows[i]; turned = true; }
    } else {
      // Falling, a NaN passes both tests: "not above", "not at or below".
      if (!(lows[i] > low)) { low = lows[i]; moved = true; }
      else if (!(highs[i] <= low + amountAt(low, far))) { high = highs[i]; turned = true; }
    }
    if (!moved && !turned) continue;
    if (out.length === 0) out.push(moved ? { bar: 0, price: lows[0], kind: -1, confirmed: i } : { bar: 0, price: highs[0], kind: 1, confirmed: i });
    else if (turned) out.push({ bar: far, price: rising ? highs[far] : lows[far], kind: rising ? 1 : -1, confirmed: i });
    if (turned) rising = !rising;
    far = i;
  }
  if (out.length) out.push({ bar: far, price: rising ? highs[far] : lows[far], kind: rising ? 1 : -1, confirmed: -1 });
  return out;
}

// The line through the pivots: bar k of a leg from (a, x) to (b, y) at
// x + (k - a) * ((y - x) / (b - a)), stored as float32; NaN past the last.
export function lineOf(n, pivots) {
  const line = new Float32Array(n).fill(NaN);
  for (let p = 1; p < pivots.length; ++p) {
    const a = pivots[p - 1].bar, x = pivots[p - 1].price, b = pivots[p].bar, y = pivots[p].price;
    const slope = (y - x) / (b - a);
    for (let k = a; k <= b; ++k) line[k] = x + (k - a) * slope;
  }
  return line;
}

export const amountOf = (ticks, tickValue) => Math.fround(tickValue) * Math.fround(ticks);
