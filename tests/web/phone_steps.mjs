// Steps the page tests share: a room-server serving a site, the menu reached, the offline
// worker active and holding the build, a Level1 started by touch.
import { spawn } from 'node:child_process';
import { waitFor } from './chrome.mjs';

// Where the menu's buttons are, in fractions of the canvas.
export const MENU_LEVEL1 = { x: 0.5, y: 0.5 + 25 / 720 };
export const MENU_BATTLE = { x: 0.5, y: 0.5 - 70 / 720 };

// room-server with ARGS (--web DIR and what else); resolves once it names the page's
// origin. kill() ends it; output() is what it has said.
export async function startRoomServer(roomServer, args) {
  const proc = spawn(roomServer, [...args, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', d => { out += d; });
  proc.stderr.on('data', d => { out += d; });
  const origin = await waitFor('room-server to serve the site', () => {
    if (proc.exitCode !== null) throw new Error('room-server exited: ' + out);
    const m = /serving .* at (https?:\/\/127\.0\.0\.1:\d+)\//.exec(out);
    return m ? new URL(m[1]) : null;
  }, 60000);
  const exited = new Promise(r => { if (proc.exitCode !== null) r(); else proc.on('exit', r); });
  return { proc, origin, output: () => out, kill: () => { proc.kill('SIGTERM'); return exited; } };
}

// The menu, drawn for a few frames; a problem the page reports fails at once.
export async function waitMenu(page, timeoutMs = 120000) {
  return waitFor('the menu', async () => {
    const problem = await page.eval("document.getElementById('problem').hidden ? '' : document.getElementById('problem-text').textContent");
    if (problem) throw new Error('the page reports: ' + problem);
    const s = await page.state();
    return s && s.scene === 'Menu' && s.frames >= 5 ? s : null;
  }, timeoutMs).catch(e => { throw new Error(`${e.message}\n${page.console.slice(-20).join('\n')}`); });
}

export async function openMenu(browser, size, url) {
  const page = await browser.newPhone(size);
  await page.goto(url);
  await waitMenu(page);
  return page;
}

export const workerActive = page =>
  page.eval(`navigator.serviceWorker.ready.then(r => !!(r.active && r.active.state === 'activated'))`);
export const controlled = page => page.eval('!!navigator.serviceWorker.controller');

// The worker active, this page its own, and its cache holding the build.
export async function waitWorkerKeeps(page) {
  await waitFor('the offline worker to be active', () => workerActive(page), 60000);
  await waitFor("the page to be the worker's", () => controlled(page), 60000);
  await waitFor('the worker to keep the build', () => page.eval(`caches.keys().then(async ks => {
    const k = ks.find(k => k.startsWith('game-')); if (!k) return false;
    return (await (await caches.open(k)).keys()).length >= 10; })`), 60000);
}

// From the menu, a tap on Level1 and the hero in it.
export async function startLevel1(page, what = 'Level1') {
  await page.tap(await page.at(MENU_LEVEL1.x, MENU_LEVEL1.y));
  await waitFor(what, async () => { const s = await page.state(); return s && s.scene === 'Level1' && s.hero; });
}
