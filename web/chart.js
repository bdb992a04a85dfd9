// The canvas chart: each bar's high-low range, the zigzag over them (solid
// to the last confirmed pivot, dashed over the running leg), pivot markers,
// prices on the left and dates (or bar numbers) below. Zoom with the wheel
// or + and -, pan by dragging or with the arrow keys, double-click for all
// bars. With more bars than pixel columns each column is merged as the
// sample host merges its chart (examples/chart.cpp): the bars of a column
// become one segment from their lowest low to their highest high, and the
// line passes through its first, lowest, highest and last value in the
// order they come, so no extreme disappears at any zoom.
import { DAY, civilFromMs, daysFromCivil, formatDate, Precision } from './dates.js';
import { formatFloat } from './numbers.js';

const MARGIN = { left: 76, right: 16, top: 34, bottom: 40 };
const MARKER_SPACING = 12;
const BAR_COLOUR = '#8a9bb0', LINE_COLOUR = '#c0392b', TEXT_COLOUR = '#333', GRID_COLOUR = '#e4e4e4';

function niceStep(span, count) {
  const raw = span / count;
  const magnitude = 10 ** Math.floor(Math.log10(raw));
  for (const f of [1, 2, 5]) if (f * magnitude >= raw) return f * magnitude;
  return 10 * magnitude;
}

const SECOND = 1000, MINUTE = 60 * SECOND, HOUR = 60 * MINUTE;
// Calendar steps: [length of a fixed step, or 0 for months, -1 for years; count].
const STEPS = [
  [SECOND, 1], [SECOND, 5], [SECOND, 15], [SECOND, 30], [MINUTE, 1], [MINUTE, 5], [MINUTE, 15], [MINUTE, 30],
  [HOUR, 1], [HOUR, 3], [HOUR, 6], [HOUR, 12], [DAY, 1], [DAY, 2], [DAY, 7], [0, 1], [0, 3], [0, 6],
  [-1, 1], [-1, 2], [-1, 5], [-1, 10], [-1, 20], [-1, 50], [-1, 100],
];

function chooseDateStep(span) {
  for (const [ms, count] of STEPS) {
    const length = ms > 0 ? ms * count : ms === 0 ? 30.44 * DAY * count : 365.25 * DAY * count;
    if (span / length <= 10) return { ms, count };
  }
  const [ms, count] = STEPS[STEPS.length - 1];
  return { ms, count };
}

// Weeks start on Monday; 1970-01-01 was a Thursday.
const weekShift = (step) => (step.ms === DAY && step.count === 7 ? 3 * DAY : 0);

function bucketOf(ms, step) {
  if (step.ms > 0) return Math.floor((ms + weekShift(step)) / (step.ms * step.count));
  const c = civilFromMs(ms);
  if (step.ms === 0) return Math.floor((c.year * 12 + c.month - 1) / step.count);
  return Math.floor(c.year / step.count);
}

function bucketStart(bucket, step) {
  if (step.ms > 0) return bucket * step.ms * step.count - weekShift(step);
  if (step.ms === 0) {
    const months = bucket * step.count;
    return daysFromCivil(Math.floor(months / 12), (((months % 12) + 12) % 12) + 1, 1) * DAY;
  }
  return daysFromCivil(bucket * step.count, 1, 1) * DAY;
}

const pad = (v) => String(v).padStart(2, '0');

function dateLabel(ms, step, span) {
  const c = civilFromMs(ms);
  if (step.ms < 0) return String(c.year);
  if (step.ms === 0) return `${c.year}-${pad(c.month)}`;
  if (step.ms >= DAY) return formatDate(ms, Precision.Day);
  const inDay = ((ms % DAY) + DAY) % DAY;
  let s = span > DAY ? `${pad(c.month)}-${pad(c.day)} ` : '';
  s += `${pad(Math.floor(inDay / HOUR))}:${pad(Math.floor(inDay / MINUTE) % 60)}`;
  if (step.ms < MINUTE) s += `:${pad(Math.floor(inDay / SECOND) % 60)}`;
  return s;
}

// The first index in [lo, hi) whose value is at least `value`.
function lowerBound(values, value, lo, hi) {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (values[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export class Chart {
  constructor(canvas) {
    this.canvas = canvas;
    this.data = null;
    this.start = 0;
    this.end = 1;
    this.lastDrawMs = 0;
    this.pending = false;
    this.#listen();
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  /**
   * {highs, lows, zigzag, pivots, dates, title}; keepView keeps the range
   * shown. A series still coming (the live replay) gives `total`, the bars
   * it will have, which the view spans, and `scale`, the {highs, lows} of
   * all of them, which the price axis spans, so that neither moves as bars
   * come in.
   */
  setData(data, keepView = false) {
    const n = data.total ?? data.highs.length;
    const same = keepView && this.data && this.#total() === n;
    this.data = data;
    if (!same) this.showAll();
    else this.draw();
  }

  #total() {
    return this.data ? this.data.total ?? this.data.highs.length : 1;
  }

  showAll() {
    this.start = 0;
    this.end = Math.max(1, this.#total());
    this.draw();
  }

  /** Shows bars [start, end) (fractions allowed), within the series. */
  show(start, end) {
    const n = this.#total();
    let span = Math.min(Math.max(end - start, Math.min(n, 4)), n);
    start = Math.min(Math.max(start, 0), n - span);
    this.start = start;
    this.end = start + span;
    this.draw();
  }

  draw() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      const t0 = performance.now();
      this.#render();
      this.lastDrawMs = performance.now() - t0;
    });
  }

  #plot() {
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    return { w, h, x: MARGIN.left, y: MARGIN.top, pw: Math.max(10, w - MARGIN.left - MARGIN.right), ph: Math.max(10, h - MARGIN.top - MARGIN.bottom) };
  }

  #listen() {
    const c = this.canvas;
    const barAt = (clientX) => {
      const p = this.#plot();
      const r = c.getBoundingClientRect();
      const f = (clientX - r.left - p.x) / p.pw;
      return { f, bar: this.start + f * (this.end - this.start) };
    };
    const zoom = (factor, clientX) => {
      const { f, bar } = barAt(clientX);
      const span = (this.end - this.start) * factor;
      this.show(bar - f * span, bar - f * span + span);
    };
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      const delta = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
      zoom(Math.exp(delta * 0.002), e.clientX);
    }, { passive: false });
    let drag = null;
    c.addEventListener('pointerdown', (e) => {
      drag = { x: e.clientX, start: this.start, end: this.end };
      c.setPointerCapture(e.pointerId);
    });
    c.addEventListener('pointermove', (e) => {
      if (!drag) return;
      const p = this.#plot();
      const shift = ((e.clientX - drag.x) / p.pw) * (drag.end - drag.start);
      this.show(drag.start - shift, drag.end - shift);
    });
    const stop = () => { drag = null; };
    c.addEventListener('pointerup', stop);
    c.addEventListener('pointercancel', stop);
    c.addEventListener('dblclick', () => this.showAll());
    c.addEventListener('keydown', (e) => {
      const r = c.getBoundingClientRect();
      const middle = r.left + MARGIN.left + this.#plot().pw / 2;
      const span = this.end - this.start;
      if (e.key === '+' || e.key === '=') zoom(0.8, middle);
      else if (e.key === '-') zoom(1.25, middle);
      else if (e.key === 'ArrowLeft') this.show(this.start - span / 10, this.end - span / 10);
      else if (e.key === 'ArrowRight') this.show(this.start + span / 10, this.end + span / 10);
      else if (e.key === '0' || e.key === 'Home') this.showAll();
      else return;
      e.preventDefault();
    });
  }

  #render() {
    const p = this.#plot();
    const dpr = window.devicePixelRatio || 1;
    const c = this.canvas;
    if (c.width !== Math.round(p.w * dpr) || c.height !== Math.round(p.h * dpr)) {
      c.width = Math.round(p.w * dpr);
      c.height = Math.round(p.h * dpr);
    }
    const g = c.getContext('2d');
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.fillStyle = '#fff';
    g.fillRect(0, 0, p.w, p.h);
    g.font = '12px sans-serif';
    if (!this.data || this.data.highs.length === 0) return;
    const { highs, lows, zigzag, pivots, dates, title } = this.data;
    const n = highs.length;
    const start = this.start, end = this.end, span = end - start;
    const i0 = Math.max(0, Math.floor(start)), i1 = Math.min(n, Math.ceil(end));
    // The time axis spans the bars the view spans, also those still to come.
    const a1 = dates ? Math.min(dates.length, Math.ceil(end)) : i1;
    const columns = Math.max(1, Math.floor(p.pw));
    const merged = i1 - i0 > columns;
    const xOf = (bar) => p.x + ((bar + 0.5 - start) / span) * p.pw;
    const columnOf = (bar) => Math.floor(((bar + 0.5 - start) / span) * p.pw);

    // Per column the lowest low and highest high, which also give the
    // price range of what is shown (or the scale's, when it is given).
    let lo = Infinity, hi = -Infinity;
    let colLo, colHi;
    if (merged) {
      colLo = new Float64Array(columns).fill(Infinity);
      colHi = new Float64Array(columns).fill(-Infinity);
      for (let k = i0; k < i1; ++k) {
        const col = Math.min(columns - 1, Math.max(0, columnOf(k)));
        if (lows[k] < colLo[col]) colLo[col] = lows[k];
        if (highs[k] > colHi[col]) colHi[col] = highs[k];
      }
      for (let col = 0; col < columns; ++col) {
        if (colLo[col] < lo) lo = colLo[col];
        if (colHi[col] > hi) hi = colHi[col];
      }
    } else {
      for (let k = i0; k < i1; ++k) {
        if (lows[k] < lo) lo = lows[k];
        if (highs[k] > hi) hi = highs[k];
      }
    }
    if (this.data.scale) {
      const { highs: h, lows: l } = this.data.scale;
      lo = Infinity;
      hi = -Infinity;
      for (let k = i0, stop = Math.min(h.length, Math.ceil(end)); k < stop; ++k) {
        if (l[k] < lo) lo = l[k];
        if (h[k] > hi) hi = h[k];
      }
    }
    if (!(hi > lo)) { lo -= 1; hi += 1; }
    const padding = (hi - lo) * 0.04;
    lo -= padding;
    hi += padding;
    const yOf = (price) => p.y + ((hi - price) / (hi - lo)) * p.ph;

    // Price grid and labels.
    const priceStep = niceStep(hi - lo, 8);
    const decimals = Math.max(0, -Math.floor(Math.log10(priceStep)));
    g.strokeStyle = GRID_COLOUR;
    g.fillStyle = TEXT_COLOUR;
    g.lineWidth = 1;
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    g.beginPath();
    for (let v = Math.ceil(lo / priceStep) * priceStep; v <= hi; v += priceStep) {
      const y = Math.round(yOf(v)) + 0.5;
      g.moveTo(p.x, y);
      g.lineTo(p.x + p.pw, y);
      g.fillText(v.toFixed(decimals), p.x - 8, y);
    }
    g.stroke();

    g.save();
    g.beginPath();
    g.rect(p.x, p.y, p.pw, p.ph);
    g.clip();

    // Bars.
    g.strokeStyle = BAR_COLOUR;
    g.beginPath();
    if (merged) {
      g.lineWidth = 1;
      for (let col = 0; col < columns; ++col) {
        if (colHi[col] < colLo[col]) continue;
        const x = p.x + col + 0.5;
        g.moveTo(x, yOf(colHi[col]));
        g.lineTo(x, Math.max(yOf(colLo[col]), yOf(colHi[col]) + 1));
      }
    } else {
      g.lineWidth = Math.min(6, Math.max(1, (0.6 * p.pw) / span));
      for (let k = i0; k < i1; ++k) {
        const x = xOf(k);
        g.moveTo(x, yOf(highs[k]));
        g.lineTo(x, Math.max(yOf(lows[k]), yOf(highs[k]) + 1));
      }
    }
    g.stroke();

    // The line from bar a to bar b, merged per column when bars are denser
    // than pixels; a NaN (no line drawn there) breaks it.
    const line = (a, b) => {
      a = Math.max(a, i0 - 1, 0);
      b = Math.min(b, i1, n - 1);
      g.beginPath();
      let open = false;
      const add = (x, v) => {
        if (Number.isNaN(v)) { open = false; return; }
        if (open) g.lineTo(x, yOf(v));
        else { g.moveTo(x, yOf(v)); open = true; }
      };
      if (!merged) {
        for (let k = a; k <= b; ++k) add(xOf(k), zigzag[k]);
      } else {
        for (let k = a; k <= b;) {
          const col = columnOf(k);
          let e = k, lowAt = k, highAt = k;
          while (e <= b && columnOf(e) === col) {
            if (zigzag[e] < zigzag[lowAt]) lowAt = e;
            if (zigzag[e] > zigzag[highAt]) highAt = e;
            ++e;
          }
          const x = p.x + col + 0.5;
          const picks = [k, Math.min(lowAt, highAt), Math.max(lowAt, highAt), e - 1];
          for (let q = 0; q < 4; ++q)
            if (q === 0 || zigzag[picks[q]] !== zigzag[picks[q - 1]]) add(x, zigzag[picks[q]]);
          k = e;
        }
      }
      g.stroke();
    };
    g.strokeStyle = LINE_COLOUR;
    g.lineJoin = 'round';
    g.lineWidth = merged ? 1 : 1.6;
    g.globalAlpha = merged ? 0.85 : 1;
    const count = pivots.bar.length;
    if (count >= 2) {
      const joint = pivots.bar[count - 2], last = pivots.bar[count - 1];
      if (joint > 0) line(0, joint);
      g.setLineDash([6, 4]);
      line(joint, last);
      g.setLineDash([]);
    }
    g.globalAlpha = 1;

    // Markers for the pivots that stand apart from their neighbours; the
    // running end always has a hollow one, the line's start none.
    const pivotX = (q) => xOf(pivots.bar[q]), pivotY = (q) => yOf(pivots.price[q]);
    const apart = (a, b) => Math.hypot(pivotX(a) - pivotX(b), pivotY(a) - pivotY(b)) >= MARKER_SPACING;
    const first = Math.max(1, lowerBound(pivots.bar, i0 - 1, 0, count));
    const stopAt = Math.min(count, lowerBound(pivots.bar, i1 + 1, 0, count));
    g.lineWidth = 1.5;
    g.fillStyle = LINE_COLOUR;
    for (let q = first; q < stopAt; ++q) {
      const running = q === count - 1;
      if (!running && !(apart(q, q - 1) && apart(q, q + 1))) continue;
      g.beginPath();
      g.arc(pivotX(q), pivotY(q), 3.5, 0, 2 * Math.PI);
      g.fillStyle = running ? '#fff' : LINE_COLOUR;
      g.fill();
      g.stroke();
    }
    g.restore();

    // Time axis: the first bar of each calendar step, or round bar numbers.
    g.strokeStyle = TEXT_COLOUR;
    g.fillStyle = TEXT_COLOUR;
    g.textAlign = 'center';
    g.textBaseline = 'top';
    g.lineWidth = 1;
    const ticks = [];
    if (dates && a1 - i0 >= 2 && dates[a1 - 1] > dates[i0]) {
      const spanMs = dates[a1 - 1] - dates[i0];
      const step = chooseDateStep(spanMs);
      let lastX = -1e9;
      for (let b = bucketOf(dates[i0], step) + 1, last = bucketOf(dates[a1 - 1], step); b <= last; ++b) {
        const bar = lowerBound(dates, bucketStart(b, step), i0, a1);
        if (bar >= a1 || bucketOf(dates[bar], step) !== b) continue;
        const label = dateLabel(dates[bar], step, spanMs);
        const x = xOf(bar);
        if (x - lastX < 7 * label.length + 12) continue;
        ticks.push([x, label]);
        lastX = x;
      }
    } else {
      const step = Math.max(1, niceStep(Math.max(1, span), 10));
      for (let b = Math.ceil(Math.max(0, start) / step) * step; b < end; b += step) ticks.push([xOf(b), String(b)]);
    }
    g.beginPath();
    for (const [x, label] of ticks) {
      if (x < p.x || x > p.x + p.pw) continue;
      g.moveTo(Math.round(x) + 0.5, p.y + p.ph);
      g.lineTo(Math.round(x) + 0.5, p.y + p.ph + 5);
      g.fillText(label, x, p.y + p.ph + 8);
    }
    g.stroke();
    g.strokeRect(p.x + 0.5, p.y + 0.5, p.pw, p.ph);

    // Title, what is shown, legend.
    g.textAlign = 'left';
    g.textBaseline = 'alphabetic';
    g.font = '14px sans-serif';
    g.fillText(title, p.x, 22);
    g.font = '12px sans-serif';
    const from = dates ? formatDate(dates[i0], Precision.Day) : `bar ${i0}`;
    const to = dates ? formatDate(dates[a1 - 1], Precision.Day) : `bar ${a1 - 1}`;
    g.textAlign = 'right';
    g.fillStyle = '#666';
    g.fillText(`${Math.max(0, i1 - i0)} bars shown, ${from} to ${to}${merged ? ', merged per pixel column' : ''}`, p.x + p.pw, 22);
  }

  /** What a point of the canvas shows, for the status line. */
  describeAt(clientX) {
    if (!this.data) return '';
    const r = this.canvas.getBoundingClientRect();
    const p = this.#plot();
    const f = (clientX - r.left - p.x) / p.pw;
    const bar = Math.floor(this.start + f * (this.end - this.start));
    const { highs, lows, zigzag, dates } = this.data;
    if (f < 0 || f > 1 || bar < 0 || bar >= highs.length) return '';
    const when = dates ? formatDate(dates[bar], this.data.precision ?? Precision.Day) + ', ' : '';
    const z = Number.isNaN(zigzag[bar]) ? 'no line' : `zigzag ${formatFloat(zigzag[bar])}`;
    return `bar ${bar}: ${when}high ${formatFloat(highs[bar])}, low ${formatFloat(lows[bar])}, ${z}`;
  }
}
