// Round trip of a call between two browser phones through the room service: two
// headless Chromium processes (two phones), each with the benchmark page
// (bench/web/call_bench.cpp: a link of its own to the service the page came from, as the
// game makes it). Phone A creates a room, B joins it; A calls B, B calls back at once, A
// times the pair on its own clock; one call every 5 ms. Twice:
//   - polled as fast as the page can (a message-channel loop), first with the game's
//     frames held (the service and the browsers' WebSocket alone, comparable with
//     bench/ws_latency's desktop pairs), then with the game drawing its menu meanwhile;
//   - polled once per animation frame, as the game polls its link: what a player's
//     call costs (the frame wait on each phone comes on top).
// Measured, not asserted. bench/web/calls.sh builds the page and starts the service.
//
//   node --experimental-websocket bench/web/calls.mjs URL [PINGS]
import { Browser, waitFor } from '../../tests/web/chrome.mjs';

const url = process.argv[2];
const pings = Number(process.argv[3] || 600);
if (!url) { console.error('usage: calls.mjs URL [PINGS]'); process.exit(2); }
const pct = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };

async function phone(browser) {
  const page = await browser.newPhone({ width: 915, height: 412, ratio: 1 });
  await page.goto(url);
  await waitFor('the page to start the game', async () => (await page.state())?.scene === 'Menu', 180000);
  return page;
}

// Opens the benchmark's link and polls it from a loop in the page until stop().
function open(page, room, pinger, paced) {
  return page.eval(`(() => {
    const at = Module._malloc(256); Module.stringToUTF8(${JSON.stringify(room)}, at, 256);
    const ok = Module._bench_open(at, ${pinger ? 1 : 0}, ${pings}, 5);
    Module._free(at);
    if (!ok) return false;
    window.benchRunning = true;
    ${paced ? `
    (function tick() { if (!window.benchRunning) return; Module._bench_step(); requestAnimationFrame(tick); })();` : `
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { if (!window.benchRunning) return; Module._bench_step(); ch.port2.postMessage(0); };
    ch.port2.postMessage(0);`}
    return true;
  })()`);
}
const result = page => page.eval('JSON.parse(Module.UTF8ToString(Module._bench_result()))');
const stop = page => page.eval('window.benchRunning = false; Module._bench_close(); true');

const browsers = [await Browser.launch(), await Browser.launch()];
let failed = false;
try {
  const [a, b] = [await phone(browsers[0]), await phone(browsers[1])];
  const runs = [['polled at once, the game held', false, true], ['polled at once', false, false], ['polled per frame', true, false]];
  for (const [label, paced, held] of runs) {
    const room = `bench calls ${runs.findIndex(r => r[0] === label) + 1}`;
    for (const p of [a, b]) await p.eval(held ? 'Module.pauseMainLoop(), true' : 'Module.resumeMainLoop(), true');
    if (!(await open(a, room, true, paced)) || !(await open(b, room, false, paced))) throw new Error('no link in the page');
    const t0 = Date.now();
    const r = await waitFor(`${pings} calls (${label})`, async () => {
      const [ra, rb] = [await result(a), await result(b)];
      if (ra.failure || rb.failure) throw new Error(ra.failure || rb.failure);
      return ra.calls >= pings ? ra : null;
    }, 300000, 200).catch(async e => { throw new Error(`${e.message}: ${JSON.stringify(await result(a)).slice(0, 200)}`); });
    await stop(a);
    await stop(b);
    const rtt = r.rttMs;
    console.log(`CallRoundTrip browser pair, ${label}: rtt_p50_ms=${pct(rtt, 0.5).toFixed(3)} ` +
                `rtt_p90_ms=${pct(rtt, 0.9).toFixed(3)} rtt_p99_ms=${pct(rtt, 0.99).toFixed(3)} calls=${rtt.length} ` +
                `(${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  }
} catch (e) {
  failed = true;
  console.error('calls.mjs: ' + (e.stack || e.message));
} finally {
  for (const b of browsers) await b.close();
}
process.exit(failed ? 1 : 0);
