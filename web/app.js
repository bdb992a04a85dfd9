// The demo page: the bundled sample at once, any CSV file picked or dropped,
// the reversal from the inputs or the URL (?ticks=…&tickValue=…, or
// ?percent=…), the chart and the pivot table, all computed by the package
// beside this folder; and the live replay (?live=1&speed=max), the bars fed
// one by one, each formed in a few ticks, to the package's tracker.
//
// Every source of bars (a sample, a file, the random walk) ends in
// loadText(text, name); every control that changes the reversal or the
// view ends in compute(), which also ends a replay. A new control needs an
// element in index.html and one listener below that calls one of the two.
import { readBars, chooseReversal, firstCoarsePrice, CsvError } from './bars.js';
import { formatFloat } from './numbers.js';
import { formatDate } from './dates.js';
import { Chart } from './chart.js';

const $ = (id) => document.getElementById(id);
let morvalen = null;
const chart = new Chart($('chart'));
const query = new URLSearchParams(location.search);
const state = { text: null, name: '', bars: null, chosen: null, reversal: null, zigzag: null, pivots: null, generation: 0, live: null };
// For the page's own tests and for curious users: what is shown.
window.morvalenDemo = { chart, state, morvalen, loads: 0, draws: 0 };

const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

// A factor as the sample host reads its option: a finite number, not
// negative, taken as a float. Empty means: choose it from the file.
function readFactor(input, label) {
  const text = input.value.trim();
  if (text === '') return { value: undefined };
  const value = NUMBER.test(text) ? Number(text) : NaN;
  if (!Number.isFinite(value) || !Number.isFinite(Math.fround(value)))
    return { error: `${label} needs a finite number, not '${input.value}'` };
  if (value < 0) return { error: `${label} must not be negative, got '${input.value}'` };
  return { value: Math.fround(value) };
}

// A percent of the swing extreme: a finite number, not negative, taken as
// a double. Empty means: the reversal is in ticks.
function readPercent(input) {
  const text = input.value.trim();
  if (text === '') return { value: undefined };
  const value = NUMBER.test(text) ? Number(text) : NaN;
  if (!Number.isFinite(value)) return { error: `percent needs a finite number, not '${input.value}'` };
  if (value < 0) return { error: `percent must not be negative, got '${input.value}'` };
  return { value };
}

function showError(message) {
  $('error').textContent = message;
  $('error').hidden = !message;
}

// The line over the chart while something it needs is on its way; empty
// hides it.
function showLoading(message) {
  $('loading').textContent = message;
  $('loading').hidden = !message;
}

function showNotes(lines) {
  $('note').textContent = lines.join('\n');
  $('note').hidden = lines.length === 0;
}

function loadText(text, name) {
  let bars;
  try {
    bars = readBars(text, name, { reverse: $('reverse').checked });
  } catch (e) {
    if (!(e instanceof CsvError)) throw e;
    showError(e.message);
    window.morvalenDemo.loads++;
    return false;
  }
  Object.assign(state, { text, name, bars });
  showShown(name);
  showError('');
  compute(false);
  window.morvalenDemo.loads++;
  return true;
}

// The reversal the inputs give, or null after saying what is wrong with
// them: a percent when one is typed, else ticks and tick value, each chosen
// from the file when left empty.
function readReversal(bars) {
  const ticks = readFactor($('ticks'), 'ticks'), tickValue = readFactor($('tickValue'), 'tick value');
  const percent = readPercent($('percent'));
  const byPercent = percent.value !== undefined;
  $('percent').classList.toggle('bad', Boolean(percent.error));
  $('ticks').classList.toggle('bad', Boolean(ticks.error) && !byPercent);
  $('tickValue').classList.toggle('bad', Boolean(tickValue.error) && !byPercent);
  for (const id of ['ticks', 'tickValue']) $(id).classList.toggle('unused', byPercent);
  const error = percent.error || (byPercent ? null : ticks.error || tickValue.error);
  if (error) {
    showError(error);
    return null;
  }
  showError('');
  const notes = bars.warnings.map((w) => `warning: ${w}`);
  const chosen = chooseReversal(bars, ticks.value, tickValue.value);
  $('ticks').placeholder = formatFloat(chosen.ticks);
  $('tickValue').placeholder = formatFloat(chosen.tickValue);
  if (byPercent) {
    showNotes(notes);
    return { reversal: { percent: percent.value }, chosen: null, said: `reversal ${percent.value} % of the swing extreme` };
  }
  if (chosen.note) notes.push(`${chosen.note} (type them above to set them)`);
  if (chosen.tickValue > 0) {
    const coarse = firstCoarsePrice(bars, chosen.tickValue / 2);
    if (coarse)
      notes.push(`warning: ${bars.path}:${coarse}, more than half a tick away: a float cannot hold prices this large to the tick, and the line and pivots use the float`);
  }
  showNotes(notes);
  return {
    reversal: { ticks: chosen.ticks, tickValue: chosen.tickValue }, chosen,
    said: `reversal ${formatFloat(chosen.ticks)} ticks of ${formatFloat(chosen.tickValue)}`,
  };
}

function compute(keepView = true) {
  const bars = state.bars;
  if (!bars || !morvalen) return;
  stopLive('stopped');
  const read = readReversal(bars);
  if (!read) return;
  state.chosen = read.chosen;
  state.reversal = read.reversal;
  state.said = read.said;
  state.zigzag = morvalen.zigzag(bars.highs, bars.lows, read.reversal);
  state.pivots = morvalen.pivots(bars.highs, bars.lows, read.reversal);
  const n = bars.highs.length;
  chart.setData({
    highs: bars.highs, lows: bars.lows, zigzag: state.zigzag, pivots: state.pivots, dates: bars.dates, precision: bars.precision,
    title: `${state.name}: ${n} bars, ${read.said}`,
  }, keepView);
  renderTable();
  shareInUrl();
  window.morvalenDemo.draws++;
}

// The view's link: the reversal typed in, as ?ticks=…&tickValue=… or
// ?percent=….
function shareInUrl() {
  const q = new URLSearchParams(location.search);
  for (const [key, input] of [['ticks', $('ticks')], ['tickValue', $('tickValue')], ['percent', $('percent')]]) {
    if (input.value.trim()) q.set(key, input.value.trim());
    else q.delete(key);
  }
  const search = q.toString();
  history.replaceState(null, '', search ? `?${search}` : location.pathname);
}

// A pivot's row of the table: bar, date, price, kind, and the date (or
// bar) that confirmed it, or "running".
function rowOf(bars, bar, price, kind, confirmed, extra = '') {
  const when = (b) => (bars.dates ? formatDate(bars.dates[b], bars.precision) : String(b));
  return `<tr data-bar="${bar}" data-confirmed="${confirmed}"${extra}><td>${bar}</td><td class="date">${bars.dates ? when(bar) : ''}</td>` +
    `<td>${formatFloat(price)}</td><td>${kind > 0 ? 'high' : 'low'}</td>` +
    `<td>${confirmed < 0 ? 'running' : when(confirmed)}</td></tr>`;
}

// One row per pivot. A long list is written in slices between frames, so
// that the chart stays responsive; a newer result stops an older list.
function renderTable() {
  const { pivots, bars } = state;
  const generation = ++state.generation;
  const table = $('pivots');
  const body = table.tBodies[0];
  body.textContent = '';
  table.classList.toggle('undated', !bars.dates);
  const count = pivots.bar.length;
  table.dataset.count = String(count);
  table.dataset.complete = 'false';
  $('pivot-count').textContent = `(${count})`;
  let next = 0;
  const slice = () => {
    if (generation !== state.generation) return;
    const stop = Math.min(count, next + 5000);
    const rows = [];
    for (let q = next; q < stop; ++q)
      rows.push(rowOf(bars, pivots.bar[q], pivots.price[q], pivots.kind[q], pivots.confirmed[q]));
    body.insertAdjacentHTML('beforeend', rows.join(''));
    next = stop;
    if (next < count) requestAnimationFrame(slice);
    else table.dataset.complete = 'true';
  };
  slice();
}

// The live replay: the bars of the file fed to a tracker one by one, each
// formed in a few ticks within its range (opened somewhere in it, then
// reaching out twice, then closed at its high and low) as a feed would
// send the bar still forming. The chart shows what the tracker holds after
// each frame's ticks: the line fixed so far solid, the running leg dashed,
// the bar forming as far as it has come. A pivot enters the table when a
// tick fixes it, in grey while the bar that fixed it is still forming (its
// next tick may withdraw it), and the running far end is the last row.
const TICKS_PER_BAR = 4;
const FRAME_BUDGET_MS = 12;

function startLive() {
  const bars = state.bars;
  if (!bars || !morvalen || !state.reversal) return;
  stopLive('stopped');
  const n = bars.highs.length;
  let seed = 2463534242;
  const live = {
    bars, n, reversal: state.reversal, said: state.said,
    tracker: morvalen.tracker(state.reversal),
    highs: new Float32Array(n), lows: new Float32Array(n),
    bar: 0, tick: 0, high: 0, low: 0, updates: 0, owed: 0, last: performance.now(),
    pending: [], runningRow: null, rows: 0,
    random: () => ((seed ^= seed << 13, seed ^= seed >>> 17, seed ^= seed << 5) >>> 0) / 2 ** 32,
  };
  state.live = live;
  window.morvalenDemo.live = live;
  ++state.generation;  // a table still being written stops
  const table = $('pivots');
  table.tBodies[0].textContent = '';
  table.classList.toggle('undated', !bars.dates);
  table.dataset.complete = 'false';
  document.body.dataset.live = 'running';
  $('live').textContent = 'Stop';
  showLiveCount(live);
  requestAnimationFrame(() => stepLive(live));
}

function stopLive(how) {
  const live = state.live;
  if (!live) return;
  state.live = null;
  live.tracker.dispose();
  document.body.dataset.live = how;
  $('live').textContent = 'Live';
}

function showLiveCount(live) {
  $('live-count').textContent = `${live.bar.toLocaleString('en-US')} of ${live.n.toLocaleString('en-US')} bars replayed`;
}

// One tick of the bar forming: its values so far through the tracker, and
// what that fixed and withdrew into the table.
function tickLive(live) {
  const i = live.bar, high = live.bars.highs[i], low = live.bars.lows[i];
  const last = live.tick === TICKS_PER_BAR - 1;
  if (last) {
    live.high = high;
    live.low = low;
  } else {
    const at = low + (high - low) * live.random();
    live.high = live.tick === 0 ? at : Math.max(live.high, at);
    live.low = live.tick === 0 ? at : Math.min(live.low, at);
  }
  const t = live.tracker;
  const fixed = t.update(live.high, live.low, live.tick > 0);
  live.updates++;
  live.highs[i] = live.high;
  live.lows[i] = live.low;
  for (let k = t.withdrawn.bar.length; k > 0; --k) {
    live.pending.pop().remove();
    live.rows--;
  }
  const body = $('pivots').tBodies[0];
  for (let q = 0; q < fixed.bar.length; ++q) {
    const html = rowOf(live.bars, fixed.bar[q], fixed.price[q], fixed.kind[q], fixed.confirmed[q], ' class="forming"');
    if (live.runningRow) live.runningRow.insertAdjacentHTML('beforebegin', html);
    else body.insertAdjacentHTML('beforeend', html);
    live.pending.push(live.runningRow ? live.runningRow.previousElementSibling : body.lastElementChild);
    live.rows++;
  }
  if (last) {
    // The bar has closed: what it fixed is final.
    for (const row of live.pending) row.classList.remove('forming');
    live.pending.length = 0;
    live.bar++;
    live.tick = 0;
  } else {
    live.tick++;
  }
}

function stepLive(live) {
  if (state.live !== live) return;
  const now = performance.now();
  const speed = $('speed').value;
  const start = now;
  if (speed === 'max') {
    while (live.bar < live.n && performance.now() - start < FRAME_BUDGET_MS)
      for (let k = 0; k < 64 && live.bar < live.n; ++k) tickLive(live);
  } else {
    live.owed = Math.min(live.owed + ((now - live.last) / 1000) * Number(speed) * TICKS_PER_BAR, 2 * TICKS_PER_BAR * Number(speed));
    while (live.owed >= 1 && live.bar < live.n) {
      tickLive(live);
      live.owed -= 1;
    }
  }
  live.last = now;
  drawLive(live);
  if (live.bar < live.n) requestAnimationFrame(() => stepLive(live));
  else finishLive(live);
}

function drawLive(live) {
  const t = live.tracker, bars = live.bars;
  const seen = t.length;
  const running = t.running;
  const body = $('pivots').tBodies[0];
  if (running) {
    const html = rowOf(bars, running.bar, running.price, running.kind, -1);
    if (live.runningRow) live.runningRow.remove();
    body.insertAdjacentHTML('beforeend', html);
    live.runningRow = body.lastElementChild;
  } else if (live.runningRow) {
    live.runningRow.remove();
    live.runningRow = null;
  }
  const count = live.rows + (running ? 1 : 0);
  $('pivots').dataset.count = String(count);
  $('pivot-count').textContent = `(${count})`;
  state.zigzag = t.line();
  state.pivots = t.pivots();
  chart.setData({
    highs: live.highs.subarray(0, seen), lows: live.lows.subarray(0, seen), zigzag: state.zigzag, pivots: state.pivots,
    dates: bars.dates, precision: bars.precision, total: live.n, scale: { highs: bars.highs, lows: bars.lows },
    title: `${state.name}: live, ${live.said}`,
  }, true);
  showLiveCount(live);
}

function finishLive(live) {
  $('pivots').dataset.complete = 'true';
  stopLive('done');
  chart.setData({ ...chart.data, title: `${state.name}: ${live.n} bars replayed live, ${live.said}` }, true);
  window.morvalenDemo.draws++;
}

// A random walk of minute bars, for trying the chart on long series.
function randomWalk(n) {
  let s = 12345;
  const rnd = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  const lines = ['datetime,high,low'];
  let level = 10000, t = Date.UTC(2020, 0, 6, 9, 0);
  for (let i = 0; i < n; ++i) {
    level += Math.floor(rnd() * 7) - 3;
    const low = level - Math.floor(rnd() * 2);
    lines.push(`${new Date(t).toISOString().slice(0, 16)},${((low + 1 + Math.floor(rnd() * 3)) / 100).toFixed(2)},${(low / 100).toFixed(2)}`);
    t += 60000;
  }
  return lines.join('\n');
}

// The list of bars names what is on show: a sample, or the file's name in
// an entry of its own, so that picking any sample opens it.
function showShown(name) {
  const sample = [...$('sample').options].find((o) => o.value && o.value === name);
  $('shown-file').textContent = sample ? '' : name;
  $('sample').value = sample ? name : '';
}

// The bundled samples, beside the page: ?sample=fx-hourly.csv picks one.
// Resolves to the text, or to null after saying why it could not be had.
async function fetchSample(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (e) {
    showError(`${name}: cannot open file (${e.message})`);
    return null;
  }
  if (!response.ok) {
    showError(`${name}: cannot open file (${response.status})`);
    return null;
  }
  return response.text();
}

async function loadSample(name) {
  showLoading(`Loading ${name}…`);
  const text = await fetchSample(name);
  showLoading('');
  if (text !== null) loadText(text, name);
  else {
    showShown(state.name);  // what is on show stays, and says so
    window.morvalenDemo.loads++;
  }
}

async function loadFile(file) {
  if (!file) return;
  showLoading(`Reading ${file.name}…`);
  const text = await file.text();
  showLoading('');
  loadText(text, file.name);
}

for (const [key, input] of [['ticks', $('ticks')], ['tickValue', $('tickValue')], ['percent', $('percent')]]) {
  if (query.has(key)) input.value = query.get(key);
  input.addEventListener('input', () => compute(true));
}
if ([...$('speed').options].some((o) => o.value === query.get('speed'))) $('speed').value = query.get('speed');
$('live').addEventListener('click', () => {
  if (state.live) compute(true);
  else startLive();
});
$('reverse').addEventListener('change', () => state.text !== null && loadText(state.text, state.name));
$('open-file').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', (e) => {
  loadFile(e.target.files[0]);
  e.target.value = '';  // so that the same file opens again when picked again
});
$('sample').addEventListener('change', () => $('sample').value && loadSample($('sample').value));
if ([...$('sample').options].some((o) => o.value && o.value === query.get('sample'))) $('sample').value = query.get('sample');
$('reset').addEventListener('click', () => chart.showAll());
$('chart').addEventListener('pointermove', (e) => { $('status').textContent = chart.describeAt(e.clientX) || ' '; });
document.addEventListener('dragover', (e) => { e.preventDefault(); $('drop').classList.add('over'); });
document.addEventListener('dragleave', () => $('drop').classList.remove('over'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  $('drop').classList.remove('over');
  loadFile(e.dataTransfer.files[0]);
});

// The module and the first bars are fetched at once; the loading line stays
// until both are in, and each that fails says so.
async function start() {
  const walk = Number(query.get('walk'));
  const first = $('sample').value;
  const [loaded, text] = await Promise.all([
    import('../js/index.js').then(({ loadMorvalen }) => loadMorvalen()).then(
      (m) => m,
      (e) => ({ failed: `The zigzag module did not load: ${e.message}` })),
    walk > 0 ? null : fetchSample(first),
  ]);
  showLoading('');
  if (loaded.failed) {
    const said = $('error').hidden ? [] : [$('error').textContent];
    showError([loaded.failed, ...said].join('\n'));
    window.morvalenDemo.failed = true;
    return;
  }
  morvalen = window.morvalenDemo.morvalen = loaded;
  if (walk > 0) loadText(randomWalk(Math.min(walk, 20000000)), `random walk of ${walk} minute bars`);
  else if (text !== null) loadText(text, first);
  else window.morvalenDemo.loads++;
  if (query.get('live') === '1') startLive();
}

await start();
