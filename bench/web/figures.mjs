// Figures of the browser build, measured in headless Chromium (SwiftShader: the GPU is
// the CPU here, so frame times are an upper bound for a phone with a GPU):
//   - time from opening the page to the menu's first frames, from a loopback server;
//   - bytes sent for the whole page, gzipped as a web server would (and raw);
//   - frame time in Level1: the interval between frames, and the time spent inside one.
//
//   node --experimental-websocket bench/web/figures.mjs SITE [RUNS]
import { Browser, serve, waitFor } from '../../tests/web/chrome.mjs';

const site = process.argv[2] || 'build-web/site';
const runs = Number(process.argv[3] || 3);
const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const served = await serve(site, { gzip: true });
const browser = await Browser.launch();
try {
  // ---- opening the page ------------------------------------------------------------------
  const openMs = [];
  let bytes = null;
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
    await page.send('Network.enable');
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    const sizes = new Map();
    browser.listeners.push(msg => {
      if (msg.sessionId !== page.sessionId) return;
      if (msg.method === 'Network.responseReceived') sizes.set(msg.params.requestId, { url: msg.params.response.url });
      if (msg.method === 'Network.loadingFinished' && sizes.has(msg.params.requestId))
        sizes.get(msg.params.requestId).encoded = msg.params.encodedDataLength;
    });
    const t0 = Date.now();
    await page.goto(served.url);
    await waitFor('the menu', async () => {
      const s = await page.state();
      return s && s.scene === 'Menu' && s.frames >= 1;
    }, 180000, 10);
    openMs.push(Date.now() - t0);
    if (!bytes) bytes = [...sizes.values()].filter(s => s.encoded);
    await page.close();
  }
  const total = bytes.reduce((a, s) => a + s.encoded, 0);
  console.log(`page to menu (loopback, ${runs} runs): median ${median(openMs)} ms, all ${openMs.join(' ')} ms`);
  console.log(`transfer, gzipped: ${(total / 1048576).toFixed(2)} MB in ${bytes.length} responses`);
  for (const s of bytes) console.log(`    ${(s.encoded / 1024).toFixed(0).padStart(6)} KB  ${s.url.replace(served.url, '')}`);

  // ---- a frame in Level1 -----------------------------------------------------------------
  const page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
  await page.goto(served.url);
  await waitFor('the menu', async () => (await page.state())?.scene === 'Menu', 180000);
  await page.frames(10);
  await page.tap(await page.at(0.5, 0.5 + 25 / 720));
  await waitFor('Level1', async () => { const s = await page.state(); return s?.scene === 'Level1' && s.hero; }, 180000);
  await page.frames(60);
  const sample = await page.eval(`new Promise(done => {
    const times = [];
    const start = gameState();
    function tick(t) { times.push(t); if (times.length < 301) requestAnimationFrame(tick); else done({ times, start, end: gameState() }); }
    requestAnimationFrame(tick);
  })`);
  const gaps = sample.times.slice(1).map((t, i) => t - sample.times[i]);
  const frames = sample.end.frames - sample.start.frames;
  const work = (sample.end.workSeconds - sample.start.workSeconds) * 1000 / frames;
  console.log(`Level1 at ${sample.end.width}x${sample.end.height} drawing pixels: frame interval median ${median(gaps).toFixed(1)} ms, ` +
              `95th percentile ${percentile(gaps, 0.95).toFixed(1)} ms; inside frame() ${work.toFixed(2)} ms per frame ` +
              `(${frames} game frames in ${gaps.length} animation frames)`);
} finally {
  await browser.close();
  served.close();
}
