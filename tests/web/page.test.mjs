// The demo page in headless Chromium, served from the wasm build's folder
// with no network: the loading line and the error lines of a module or a
// sample that does not come, its pivot table against the native sample
// host's --pivots, a redraw when ticks change, a percent against the
// model, the error lines of bad files (picked and dropped), a million bars
// zoomed and panned, and the live replay through the tracker.
//
// MORVALEN_WEB_MODULES  folder whose node_modules holds puppeteer-core
// MORVALEN_WEB_ROOT     the folder to serve (default build-wasm)
// ZIGZAG_HOST           the native sample host (default build/zigzag_host)
// MORVALEN_WEB_SCREENSHOT  where to save a picture of the page
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pivotsOf } from '../js/model.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const root = path.resolve(process.env.MORVALEN_WEB_ROOT || path.join(repo, 'build-wasm'));
const host = path.resolve(process.env.ZIGZAG_HOST || path.join(repo, 'build/zigzag_host'));
const modules = path.resolve(process.env.MORVALEN_WEB_MODULES || path.join(repo, 'build-wasm/web-test'));
const puppeteer = createRequire(path.join(modules, 'package.json'))('puppeteer-core');
const sample = path.join(root, 'web/sample.csv');

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('chromium is not on PATH');
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.csv': 'text/csv', '.json': 'application/json' };
let server, origin, browser, profile, scratch;
const foreign = [], problems = [];

before(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    if (!file.startsWith(root) || !existsSync(file) || !path.extname(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(path.join(tmpdir(), 'morvalen-chromium-'));
  scratch = mkdtempSync(path.join(tmpdir(), 'morvalen-csv-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--window-size=1280,1000'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, userDataDir: profile });
});

after(async () => {
  await browser?.close();
  server?.close();
  for (const dir of [profile, scratch]) if (dir) rmSync(dir, { recursive: true, force: true });
});

// A new page of the demo, with every request checked. route(request, path)
// may answer a request of the page's own server itself (true when it did);
// a page whose failures are the test's own (failing) keeps its console
// errors to itself.
async function newPage({ route = () => false, failing = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url().startsWith('data:')) r.continue();
    else if (!r.url().startsWith(origin + '/')) { foreign.push(r.url()); r.abort(); }
    else if (!route(r, new URL(r.url()).pathname)) r.continue();
  });
  page.on('pageerror', (e) => problems.push(String(e)));
  if (!failing) page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  return page;
}

const loaded = (page, timeout = 60000) => page.waitForFunction(() => window.morvalenDemo?.loads > 0 &&
  document.querySelector('#pivots').dataset.complete === 'true', { timeout });

async function open(query = '') {
  const page = await newPage();
  await page.goto(`${origin}/web/${query}`);
  await loaded(page);
  return page;
}

const shown = (page, selector) => page.$eval(selector, (e) => (e.hidden ? '' : e.textContent));

const tableRows = (page) => page.$$eval('#pivots tbody tr', (rows) =>
  rows.map((r) => ({ cells: Array.from(r.cells, (c) => c.textContent), bar: Number(r.dataset.bar), confirmed: Number(r.dataset.confirmed) })));

// The host's --pivots rows: bar, date, price, kind, confirmed, confirmed_date.
function hostPivots(file, ...options) {
  const out = execFileSync(host, [file, '--pivots', ...options], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  return out.trim().split('\n').slice(1).map((line) => line.split(','));
}

function hostError(file) {
  const r = spawnSync(host, [file], { encoding: 'utf8' });
  assert.equal(r.status, 1, r.stderr);
  return r.stderr.trim().split('\n').pop().replace(/^zigzag_host: /, '');
}

function assertSameAsHost(rows, expected) {
  assert.equal(rows.length, expected.length, 'pivot count');
  rows.forEach((row, i) => {
    const [bar, date, price, kind, confirmed] = expected[i];
    assert.deepEqual([row.cells[0], row.cells[1], row.cells[3]], [bar, date, kind], `pivot ${i}`);
    // The host prints the tick's decimals, the page the shortest decimal:
    // the same float.
    assert.equal(Math.fround(Number(row.cells[2])), Math.fround(Number(price)), `pivot ${i} price`);
    assert.equal(row.bar, Number(bar));
    assert.equal(row.confirmed, Number(confirmed), `pivot ${i} confirmed`);
  });
}

test('until the module and the sample are in, the page says it is loading them', async () => {
  let release, asked;
  const held = new Promise((resolve) => { asked = resolve; });
  const page = await newPage({
    route: (r, where) => {
      if (!where.endsWith('/morvalen.wasm')) return false;
      release = () => r.continue();
      asked();
      return true;
    },
  });
  const going = page.goto(`${origin}/web/?ticks=700&tickValue=0.01`);
  await held;
  await page.waitForFunction(() => document.querySelector('#sample') !== null);
  assert.equal(await shown(page, '#loading'), 'Loading the zigzag module and the sample…');
  assert.equal(await page.evaluate(() => window.morvalenDemo?.loads ?? 0), 0);
  assert.equal(await shown(page, '#error'), '');
  release();
  await going;
  await loaded(page);
  assert.equal(await shown(page, '#loading'), '');
  assert.equal(await page.$eval('#pivots', (t) => t.dataset.count), String(hostPivots(sample, '--ticks', '700', '--tick-value', '0.01').length));
  await page.close();
});

test('a module or a sample that does not come is said in the error line', async () => {
  const cases = [
    [['/js/morvalen.wasm'], /^The zigzag module did not load: cannot load http:\/\/127\.0\.0\.1:\d+\/js\/morvalen\.wasm: 404/],
    [['/web/sample.csv'], /^sample\.csv: cannot open file \(404\)$/],
    [['/js/morvalen.wasm', '/web/sample.csv'], /^The zigzag module did not load: .*404.*\nsample\.csv: cannot open file \(404\)$/],
  ];
  for (const [missing, said] of cases) {
    const page = await newPage({
      failing: true,
      route: (r, where) => missing.includes(where) && (r.respond({ status: 404, body: '' }), true),
    });
    await page.goto(`${origin}/web/`);
    await page.waitForSelector('#error:not([hidden])');
    await page.waitForSelector('#loading', { hidden: true });
    assert.match(await shown(page, '#error'), said, missing.join(' '));
    assert.equal(await page.$eval('#pivots', (t) => t.tBodies[0].rows.length), 0);
    await page.close();
  }
});

test('the sample opens at once with the pivots the native sample host lists', async () => {
  const page = await open('?ticks=700&tickValue=0.01');
  assertSameAsHost(await tableRows(page), hostPivots(sample, '--ticks', '700', '--tick-value', '0.01'));
  assert.equal(await page.$eval('#ticks', (i) => i.value), '700');
  assert.match(await page.title(), /Morvalen/);
  if (process.env.MORVALEN_WEB_SCREENSHOT) await page.screenshot({ path: process.env.MORVALEN_WEB_SCREENSHOT });
  await page.close();
});

test('without a reversal in the URL the page chooses the one the host chooses', async () => {
  const page = await open();
  assertSameAsHost(await tableRows(page), hostPivots(sample));
  assert.match(await page.$eval('#note', (n) => n.textContent), /reversal 747 ticks of 0\.01: 3 times the median bar range/);
  // In the page's own font, not a monospace one.
  assert.equal(await page.$eval('#note', (n) => getComputedStyle(n).fontFamily),
    await page.evaluate(() => getComputedStyle(document.body).fontFamily));
  // The other bundled sample, picked from the list.
  const loads = await page.evaluate(() => window.morvalenDemo.loads);
  await page.select('#sample', 'fx-hourly.csv');
  await page.waitForFunction((l) => window.morvalenDemo.loads > l && document.querySelector('#pivots').dataset.complete === 'true', {}, loads);
  assertSameAsHost(await tableRows(page), hostPivots(path.join(root, 'web/fx-hourly.csv')));
  await page.close();
});

test('a changed ticks redraws the chart and the table at once, and goes into the URL', async () => {
  const page = await open('?ticks=700&tickValue=0.01');
  const picture = () => page.$eval('#chart', (c) => c.toDataURL());
  const before = await picture();
  const draws = await page.evaluate(() => window.morvalenDemo.draws);
  await page.click('#ticks', { clickCount: 3 });
  await page.type('#ticks', '300');
  await page.waitForFunction((d) => window.morvalenDemo.draws >= d + 3 && document.querySelector('#pivots').dataset.complete === 'true', {}, draws);
  await new Promise((r) => setTimeout(r, 100));
  assertSameAsHost(await tableRows(page), hostPivots(sample, '--ticks', '300', '--tick-value', '0.01'));
  assert.notEqual(await picture(), before);
  assert.match(page.url(), /[?&]ticks=300(&|$)/);
  // A value the host would refuse is said, and leaves the last line shown.
  await page.type('#ticks', 'x');
  await page.waitForSelector('#error:not([hidden])');
  assert.equal(await page.$eval('#error', (e) => e.textContent), "ticks needs a finite number, not '300x'");
  assert.equal(await page.$eval('#pivots', (t) => t.dataset.count), String(hostPivots(sample, '--ticks', '300', '--tick-value', '0.01').length));
  await page.close();
});

// The page's bars as it read them, and the model's pivots over them with a
// percent, as the table shows them (bar and confirmed bar).
async function modelRows(page, percent) {
  const bars = await page.evaluate(() => ({
    highs: Array.from(window.morvalenDemo.state.bars.highs), lows: Array.from(window.morvalenDemo.state.bars.lows),
  }));
  return pivotsOf(Float32Array.from(bars.highs), Float32Array.from(bars.lows), { percent })
    .map((p) => ({ bar: p.bar, kind: p.kind > 0 ? 'high' : 'low', confirmed: p.confirmed }));
}
const rowsAsPivots = (rows) => rows.map((r) => ({ bar: r.bar, kind: r.cells[3], confirmed: r.confirmed }));

test('a percent in the link or typed redraws the chart and the table with the model\'s pivots, and goes into the URL', async () => {
  const page = await open('?percent=5');
  assert.equal(await page.$eval('#percent', (i) => i.value), '5');
  const five = await tableRows(page);
  assert.ok(five.length > 10, `${five.length} pivots`);
  assert.deepEqual(rowsAsPivots(five), await modelRows(page, 5));
  assert.match(await page.evaluate(() => window.morvalenDemo.chart.data.title), /reversal 5 % of the swing extreme/);
  assert.equal(await page.$eval('#ticks', (i) => i.classList.contains('unused')), true);
  const picture = () => page.$eval('#chart', (c) => c.toDataURL());
  const before = await picture();
  const draws = await page.evaluate(() => window.morvalenDemo.draws);
  await page.click('#percent', { clickCount: 3 });
  await page.type('#percent', '2.5');
  await page.waitForFunction((d) => window.morvalenDemo.draws >= d + 3 && document.querySelector('#pivots').dataset.complete === 'true', {}, draws);
  await new Promise((r) => setTimeout(r, 100));
  const rows = await tableRows(page);
  assert.ok(rows.length > five.length);
  assert.deepEqual(rowsAsPivots(rows), await modelRows(page, 2.5));
  assert.notEqual(await picture(), before);
  assert.match(page.url(), /[?&]percent=2\.5(&|$)/);
  // A percent the library would refuse is said, and leaves the last line shown.
  await page.type('#percent', '-');
  await page.waitForSelector('#error:not([hidden])');
  assert.equal(await page.$eval('#error', (e) => e.textContent), "percent needs a finite number, not '2.5-'");
  await page.click('#percent', { clickCount: 3 });
  await page.type('#percent', '-1');
  await page.waitForFunction(() => document.querySelector('#error').textContent === "percent must not be negative, got '-1'");
  assert.equal(await page.$eval('#pivots', (t) => t.dataset.count), String(rows.length));
  // Emptied, the reversal is in ticks again: the one both choose.
  const loads = await page.evaluate(() => window.morvalenDemo.draws);
  await page.click('#percent', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.waitForFunction((d) => window.morvalenDemo.draws > d && document.querySelector('#pivots').dataset.complete === 'true', {}, loads);
  assertSameAsHost(await tableRows(page), hostPivots(sample));
  assert.doesNotMatch(page.url(), /percent/);
  await page.close();
});

// A file as spreadsheets and brokers write them: byte order mark, CRLF,
// semicolons, quotes, a separate time column, blank lines; and one with no
// dates, where bars are numbered.
function brokerFile(n, dated) {
  let s = 7, level = 12000;
  const next = () => (s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32;
  const rows = [dated ? '"Date";"Time";"Note";"High";"Low"' : 'High;Low'];
  for (let i = 0; i < n; ++i) {
    level += Math.floor(next() * 41) - 20;
    const low = level - Math.floor(next() * 10), high = low + 1 + Math.floor(next() * 25);
    const day = new Date(Date.UTC(2024, 0, 1) + Math.floor(i / 8) * 86400000).toISOString().slice(0, 10);
    const time = `${String(9 + (i % 8)).padStart(2, '0')}:30`;
    const price = (v) => (v / 100).toFixed(2);
    rows.push(dated ? `${day};${time};"say ""hi""; ok";"${price(high)}";${price(low)}` : `${price(high)} ; ${price(low)}`);
    if (i % 50 === 3) rows.push('');
  }
  return '\uFEFF' + rows.join('\r\n') + '\r\n';
}

const loadedAfter = (page, loads) => page.waitForFunction((l) => window.morvalenDemo.loads > l &&
  document.querySelector('#pivots').dataset.complete === 'true', {}, loads);
const shownBars = (page) => page.$eval('#sample', (s) => s.selectedOptions[0].textContent);

test('files in other dialects, opened with the button, give the host\'s pivots too', async () => {
  const page = await open('?ticks=30&tickValue=0.01');
  for (const dated of [true, false]) {
    const file = path.join(scratch, dated ? 'broker.csv' : 'numbered.csv');
    writeFileSync(file, brokerFile(400, dated));
    const loads = await page.evaluate(() => window.morvalenDemo.loads);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-file')]);
    await chooser.accept([file]);
    await loadedAfter(page, loads);
    assert.equal(await page.$eval('#error', (e) => e.hidden), true);
    let expected = hostPivots(file, '--ticks', '30', '--tick-value', '0.01');
    if (!dated) expected = expected.map(([bar, ...rest]) => [bar, '', ...rest]);
    assert.ok(expected.length > 20, `${expected.length} pivots`);
    assertSameAsHost(await tableRows(page), expected);
    assert.equal(await shownBars(page), path.basename(file));
  }
  // The list of samples opens one again, the one that was on show first too.
  const loads = await page.evaluate(() => window.morvalenDemo.loads);
  await page.select('#sample', 'sample.csv');
  await loadedAfter(page, loads);
  assertSameAsHost(await tableRows(page), hostPivots(sample, '--ticks', '30', '--tick-value', '0.01'));
  assert.equal(await shownBars(page), 'sample: daily shares');
  await page.close();
});

test('a bad CSV file, picked or dropped, shows the host\'s error line', async () => {
  const bad = {
    'letter.csv': 'date,high,low\n2024-01-02,10,9\n2024-01-03,1O,9\n',
    'columns.csv': 'Datum;Hoch;Tief\n2024-01-02;10;9\n',
    'order.csv': 'date,high,low\n2024-01-01,10,9\n2024-01-03,10,9\n2024-01-02,10,9\n',
    'fields.csv': 'high,low\n10,9\n10,9,8\n',
    'inverted.csv': 'high,low\n10,9\n8,9\n',
    'quote.csv': 'name,high,low\n"open,10,9\n',
  };
  const page = await open('?ticks=700&tickValue=0.01');
  const rowsBefore = await page.$eval('#pivots', (t) => t.dataset.count);
  let k = 0;
  for (const [name, text] of Object.entries(bad)) {
    const file = path.join(scratch, name);
    writeFileSync(file, text);
    const loads = await page.evaluate(() => window.morvalenDemo.loads);
    if (k++ % 2) {
      await page.evaluate((name, text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], name, { type: 'text/csv' }));
        document.querySelector('#drop').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      }, name, text);
    } else {
      const input = await page.$('#file');
      await input.uploadFile(file);
    }
    await page.waitForFunction((l) => window.morvalenDemo.loads > l, {}, loads);
    const shown = await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
    assert.equal(shown, hostError(file).replace(path.dirname(file) + '/', ''), name);
  }
  // The last good file stays on show.
  assert.equal(await page.$eval('#pivots', (t) => t.dataset.count), rowsBefore);
  await page.close();
});

test('a million bars: zoom and pan redraw the chart merged per pixel column', async () => {
  const page = await open('?walk=1000000&ticks=20&tickValue=0.01');
  const view = () => page.evaluate(() => ({ start: window.morvalenDemo.chart.start, end: window.morvalenDemo.chart.end, ms: window.morvalenDemo.chart.lastDrawMs }));
  const all = await view();
  assert.equal(all.end - all.start, 1000000);
  const box = await (await page.$('#chart')).boundingBox();
  const times = [all.ms];
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
  for (let step = 0; step < 12; ++step) {
    await page.mouse.wheel({ deltaY: -400 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    times.push((await view()).ms);
  }
  const zoomed = await view();
  assert.ok(zoomed.end - zoomed.start < 5000, `zoomed to ${zoomed.end - zoomed.start} bars`);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const panned = await view();
  assert.ok(panned.start > zoomed.start, 'dragging left shows later bars');
  await page.keyboard.press('0');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  times.push((await view()).ms);
  times.sort((a, b) => a - b);
  console.log(`# a frame of 1,000,000 bars: median ${times[times.length >> 1].toFixed(1)} ms, slowest ${times[times.length - 1].toFixed(1)} ms`);
  await page.close();
});

const liveState = (page) => page.evaluate(() => ({
  live: document.body.dataset.live, count: document.querySelector('#live-count').textContent,
  button: document.querySelector('#live').textContent, bars: window.morvalenDemo.live?.bar,
  updates: window.morvalenDemo.live?.updates, shown: window.morvalenDemo.chart.data.highs.length,
}));

test('?live=1&speed=max replays the file through the tracker at once and ends on the one-call table', async () => {
  for (const reversal of ['ticks=700&tickValue=0.01', 'percent=3']) {
    const page = await newPage();
    await page.goto(`${origin}/web/?${reversal}&live=1&speed=max`);
    await page.waitForFunction(() => document.body.dataset.live === 'done', { timeout: 60000 });
    const live = await tableRows(page);
    const state = await liveState(page);
    assert.equal(state.count, '500 of 500 bars replayed');
    assert.equal(state.button, 'Live');
    // Each bar formed in a few ticks.
    assert.ok(state.updates >= 3 * 500, `${state.updates} updates`);
    assert.equal(await page.$eval('#pivots', (t) => t.dataset.complete), 'true');
    assert.equal(await page.$eval('#pivots', (t) => t.dataset.count), String(live.length));
    assert.equal(await page.$$eval('#pivots tr.forming', (r) => r.length), 0);
    await page.close();
    const once = await open(`?${reversal}`);
    assert.deepEqual(live, await tableRows(once), reversal);
    if (reversal.startsWith('ticks')) assertSameAsHost(live, hostPivots(sample, '--ticks', '700', '--tick-value', '0.01'));
    await once.close();
  }
});

test('the Live button replays at the speed chosen, the table holding only what is confirmed so far; Stop shows the whole file again', async () => {
  const page = await open('?ticks=300&tickValue=0.01');
  const whole = await tableRows(page);
  await page.select('#speed', '100');
  await page.click('#live');
  await page.waitForFunction(() => window.morvalenDemo.live?.bar >= 60, { timeout: 30000 });
  const mid = await liveState(page);
  assert.equal(mid.live, 'running');
  assert.equal(mid.button, 'Stop');
  assert.ok(mid.bars < 400, `${mid.bars} bars at 100 bars/s`);
  assert.match(mid.count, /^\d+ of 500 bars replayed$/);
  const rows = await tableRows(page);
  const seen = Number(mid.count.split(' ')[0]);
  // The rows so far: the pivots of the whole file confirmed by then, in
  // order, then the running far end.
  const confirmed = rows.filter((r) => r.confirmed >= 0);
  assert.ok(confirmed.length >= 2 && rows.at(-1).confirmed === -1);
  assert.deepEqual(confirmed.filter((r) => r.confirmed < seen - 1), whole.filter((r) => r.confirmed >= 0 && r.confirmed < seen - 1));
  assert.ok(mid.shown <= seen + 1);
  // Stopped, the page shows the one call over the whole file again.
  await page.click('#live');
  await page.waitForFunction(() => document.body.dataset.live === 'stopped' && document.querySelector('#pivots').dataset.complete === 'true');
  assert.deepEqual(await tableRows(page), whole);
  assert.equal((await liveState(page)).shown, 500);
  // Again, and at full speed halfway.
  await page.select('#speed', '10');
  await page.click('#live');
  await page.waitForFunction(() => window.morvalenDemo.live?.bar >= 2);
  await page.select('#speed', 'max');
  await page.waitForFunction(() => document.body.dataset.live === 'done', { timeout: 60000 });
  assert.deepEqual(await tableRows(page), whole);
  if (process.env.MORVALEN_WEB_SCREENSHOT) await page.screenshot({ path: process.env.MORVALEN_WEB_SCREENSHOT.replace(/\.png$/, '-live.png') });
  await page.close();
});

test('nothing was loaded from outside the page\'s own server, and no script failed', () => {
  assert.deepEqual(foreign, []);
  assert.deepEqual(problems, []);
});
