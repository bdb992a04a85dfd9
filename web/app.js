// The demo page: the bundled sample at once, any CSV file picked or dropped,
// the reversal from the inputs or the URL (?ticks=…&tickValue=…), the chart
// and the pivot table, all computed by the package beside this folder.
//
// Every source of bars (a sample, a file, the random walk) ends in
// loadText(text, name); every control that changes the reversal or the
// view ends in compute(). A new control needs an element in index.html and
// one listener below that calls one of the two.
import { readBars, chooseReversal, firstCoarsePrice, CsvError } from './bars.js';
import { formatFloat } from './numbers.js';
import { formatDate } from './dates.js';
import { Chart } from './chart.js';

const $ = (id) => document.getElementById(id);
let morvalen = null;
const chart = new Chart($('chart'));
const query = new URLSearchParams(location.search);
const state = { text: null, name: '', bars: null, chosen: null, zigzag: null, pivots: null, generation: 0 };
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

function compute(keepView = true) {
  const bars = state.bars;
  if (!bars || !morvalen) return;
  const ticks = readFactor($('ticks'), 'ticks'), tickValue = readFactor($('tickValue'), 'tick value');
  $('ticks').classList.toggle('bad', Boolean(ticks.error));
  $('tickValue').classList.toggle('bad', Boolean(tickValue.error));
  if (ticks.error || tickValue.error) {
    showError(ticks.error || tickValue.error);
    return;
  }
  showError('');
  const chosen = chooseReversal(bars, ticks.value, tickValue.value);
  $('ticks').placeholder = formatFloat(chosen.ticks);
  $('tickValue').placeholder = formatFloat(chosen.tickValue);
  const notes = bars.warnings.map((w) => `warning: ${w}`);
  if (chosen.note) notes.push(`${chosen.note} (type them above to set them)`);
  if (chosen.tickValue > 0) {
    const coarse = firstCoarsePrice(bars, chosen.tickValue / 2);
    if (coarse)
      notes.push(`warning: ${bars.path}:${coarse}, more than half a tick away: a float cannot hold prices this large to the tick, and the line and pivots use the float`);
  }
  showNotes(notes);

  state.chosen = chosen;
  state.zigzag = morvalen.zigzag(bars.highs, bars.lows, chosen.ticks, chosen.tickValue);
  state.pivots = morvalen.pivots(bars.highs, bars.lows, chosen.ticks, chosen.tickValue);
  const n = bars.highs.length;
  chart.setData({
    highs: bars.highs, lows: bars.lows, zigzag: state.zigzag, pivots: state.pivots, dates: bars.dates, precision: bars.precision,
    title: `${state.name}: ${n} bars, reversal ${formatFloat(chosen.ticks)} ticks of ${formatFloat(chosen.tickValue)}`,
  }, keepView);
  renderTable();
  shareInUrl();
  window.morvalenDemo.draws++;
}

// The view's link: the reversal typed in, as ?ticks=…&tickValue=….
function shareInUrl() {
  const q = new URLSearchParams(location.search);
  for (const [key, input] of [['ticks', $('ticks')], ['tickValue', $('tickValue')]]) {
    if (input.value.trim()) q.set(key, input.value.trim());
    else q.delete(key);
  }
  const search = q.toString();
  history.replaceState(null, '', search ? `?${search}` : location.pathname);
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
  const when = (bar) => (bars.dates ? formatDate(bars.dates[bar], bars.precision) : String(bar));
  let next = 0;
  const slice = () => {
    if (generation !== state.generation) return;
    const stop = Math.min(count, next + 5000);
    const rows = [];
    for (let q = next; q < stop; ++q) {
      const bar = pivots.bar[q], confirmed = pivots.confirmed[q];
      rows.push(`<tr data-bar="${bar}" data-confirmed="${confirmed}"><td>${bar}</td><td class="date">${bars.dates ? when(bar) : ''}</td>` +
        `<td>${formatFloat(pivots.price[q])}</td><td>${pivots.kind[q] > 0 ? 'high' : 'low'}</td>` +
        `<td>${confirmed < 0 ? 'running' : when(confirmed)}</td></tr>`);
    }
    body.insertAdjacentHTML('beforeend', rows.join(''));
    next = stop;
    if (next < count) requestAnimationFrame(slice);
    else table.dataset.complete = 'true';
  };
  slice();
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

for (const [key, input] of [['ticks', $('ticks')], ['tickValue', $('tickValue')]]) {
  if (query.has(key)) input.value = query.get(key);
  input.addEventListener('input', () => compute(true));
}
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
}

await start();
