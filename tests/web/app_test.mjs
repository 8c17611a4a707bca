// The page as a phone keeps it, in headless Chromium against room-server --web serving a
// copy of the site through a byte-counting relay (what "on the wire" means here):
//   download: the bytes of a first visit to the menu (with the offline worker copying the
//     build) and of a repeat visit, and the menu's time over an emulated slow link; the
//     figures are printed (bench/web/README.md keeps them), not asserted beyond the goals;
//   installable: Chromium's own check reports no error, the worker is active;
//   offline: with the network gone (the relay refuses, the page emulates offline) a reload
//     reaches the menu and Level1, and the lobby says battle needs a connection;
//   update: a new build on the server is picked up at a later start, whole;
//   a phone's day at 640x360: turning upright pauses Level1 and the pause panel waits on
//     the return; the back gesture is Escape (pauses, does not leave); full screen is
//     offered on the pause panel, clear of the counters; the pause button, the dialog's
//     Close and Next and the lobby's Menu are at least 44 CSS px;
//   the lobby by touch: on each of its panels every button and field is at least 44 CSS
//     px each way at 640x360, none covers another and none is cut by the screen's edge,
//     at 640x360 and at the other phone and tablet sizes.
//
//   node --experimental-websocket tests/web/app_test.mjs SITE ROOM_SERVER [SHOTS]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { Browser, waitFor } from './chrome.mjs';
import { LOBBY, screenReady, tapUntil, type, ui } from './lobby.mjs';
import { startRoomServer } from './phone_steps.mjs';

const [site, roomServer, shotsArg] = process.argv.slice(2);
const shots = shotsArg || 'build-web/screenshots';
if (!site || !roomServer) { console.error('usage: app_test.mjs SITE ROOM_SERVER [SHOTS]'); process.exit(2); }

const MENU_LEVEL1 = { x: 0.5, y: 0.5 + 25 / 720 };
const MENU_BATTLE = { x: 0.5, y: 0.5 - 70 / 720 };
const PAUSE = { x: 58 / 1280, y: 58 / 720 };
const LOBBY_MENU = { x: (16 + 88) / 1280, y: (16 + 46) / 720 };
const TALK = { x: 0.5, y: 1 - (90 + 44) / 720 };
const CLOSE = { x: 0.5, y: 1 - (280 + 10 + 44) / 720 };
const NEXT = { x: 0.5 + 320 / 1280, y: 1 - (280 + 10 + 44) / 720 };

// ---- the site's copy and its server -------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'game-app-'));
const dir = path.join(work, 'site');
fs.cpSync(site, dir, { recursive: true, preserveTimestamps: true });
const server = await startRoomServer(roomServer, ['--web', dir]);
const origin = server.origin;

// The relay: every byte the server sends the browser is counted; "offline" refuses and
// drops every connection.
let received = 0, offline = false;
const asked = [];
const links = new Set();
const relay = net.createServer(c => {
  if (offline) { c.destroy(); return; }
  const s = net.connect(Number(origin.port), '127.0.0.1');
  links.add(c); links.add(s);
  s.on('data', d => { received += d.length; });
  // Which files went over the wire, for a figure that goes wrong.
  c.on('data', d => { for (const m of d.toString('latin1').matchAll(/^GET (\S+)/gm)) asked.push(m[1]); });
  if (process.env.APP_TEST_HEADERS) c.on("data", d => { const t = d.toString("latin1"); if (/GET \/game/.test(t)) console.log(t.slice(0, 600)); });
  c.pipe(s); s.pipe(c);
  const end = () => { c.destroy(); s.destroy(); links.delete(c); links.delete(s); };
  c.on('error', end); s.on('error', end); c.on('close', end); s.on('close', end);
});
await new Promise(r => relay.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${relay.address().port}/`;
const goOffline = on => { offline = on; if (on) for (const l of links) l.destroy(); };

// A new build on the server: the version changes in the files that carry it, and their
// compressed copies follow.
function deploy(from, to) {
  for (const f of ['sw.js', 'page.js', 'version.txt']) {
    const p = path.join(dir, f);
    fs.writeFileSync(p, fs.readFileSync(p, 'utf8').split(from).join(to));
    fs.writeFileSync(p + '.gz', zlib.gzipSync(fs.readFileSync(p), { level: 9 }));
  }
}

async function openMenu(browser, size) {
  const page = await browser.newPhone(size);
  await page.goto(url);
  await waitMenu(page);
  return page;
}
async function waitMenu(page, timeoutMs = 120000) {
  return waitFor('the menu', async () => {
    const problem = await page.eval("document.getElementById('problem').hidden ? '' : document.getElementById('problem-text').textContent");
    if (problem) throw new Error('the page reports: ' + problem);
    const s = await page.state();
    return s && s.scene === 'Menu' && s.frames >= 5 ? s : null;
  }, timeoutMs).catch(e => { throw new Error(`${e.message}\n${page.console.slice(-20).join('\n')}`); });
}
const workerActive = page => page.eval(`navigator.serviceWorker.ready.then(r => !!(r.active && r.active.state === 'activated'))`);
const controlled = page => page.eval('!!navigator.serviceWorker.controller');
const get = (page, p) => page.eval(`gameGet(${JSON.stringify(p)})`);
const targetAt = (page, f) => page.targetAt(f);
const touchTarget = (page, f, name) => page.touchTarget(f, name);

// The full screen offer lies over nothing a finger may want of the game: no button, no
// field, no stick under any part of it.
async function offerCoversNothing(page, where) {
  const r = await page.eval(`(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height }; })()`);
  const box = await page.canvasBox();
  for (let i = 0; i <= 4; ++i)
    for (let j = 0; j <= 2; ++j) {
      const f = { x: (r.x + r.w * i / 4 - box.x) / box.w, y: (r.y + r.h * j / 2 - box.y) / box.h };
      const under = await page.targetAt(f);
      assert.equal(under, null, `on ${where} the full screen offer covers ${under}`);
    }
}

const browser = await Browser.launch();
let failed = false;
try {
  const size = { width: 915, height: 412, ratio: 2 };
  // ---- download: first visit, with the worker copying the build ---------------------------
  let version;
  {
    received = 0;
    const page = await openMenu(browser, size);
    await waitFor('the offline worker to be active', () => workerActive(page), 60000);
    // The worker's copy is done when its cache holds every file.
    await waitFor('the worker to keep the build', () => page.eval(`caches.keys().then(async ks => {
      const k = ks.find(k => k.startsWith('game-')); if (!k) return false;
      return (await (await caches.open(k)).keys()).length >= 10; })`), 60000);
    // The music the menu did not wait for is in the game's files too.
    await waitFor('the late music', () => page.eval(`['level', 'arena'].every(m =>
      FS.analyzePath('/assets/sounds/music/' + m + '.wav').exists)`), 60000);
    const first = received;
    const firstAsked = asked.splice(0);
    version = await page.eval('gameVersion()');
    assert.equal(await page.eval("document.getElementById('version').hidden"), false, 'the menu does not show the version');
    assert.match(await page.eval("document.getElementById('version').textContent"), new RegExp(version.replace(/[.]/g, '\\.')));
    const { installabilityErrors: errors } = await page.send('Page.getInstallabilityErrors');
    assert.deepEqual(errors, [], 'Chromium reports installability errors: ' + JSON.stringify(errors));
    await page.screenshot(path.join(shots, 'app-menu.png'));
    await page.close();

    // A repeat visit.
    received = 0;
    const again = await openMenu(browser, size);
    assert.equal(await controlled(again), true, 'the repeat visit is not served by the worker');
    const repeat = received;
    const repeatAsked = asked.splice(0);

    // The menu's time over a slow link, the worker's copy set aside (a first visit).
    await again.eval(`navigator.serviceWorker.getRegistrations().then(rs => Promise.all(rs.map(r => r.unregister())))
      .then(() => caches.keys()).then(ks => Promise.all(ks.map(k => caches.delete(k)))).then(() => true)`);
    await again.close();
    await browser.send('Storage.clearDataForOrigin', { origin: url.replace(/\/$/, ''), storageTypes: 'all' }).catch(() => {});
    const slow = await browser.newPhone(size);
    await slow.send('Network.enable');
    await slow.send('Network.setCacheDisabled', { cacheDisabled: true });
    await slow.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
      downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
    const t0 = Date.now();
    await slow.goto(url);
    await waitMenu(slow, 240000);
    const menuSeconds = (Date.now() - t0) / 1000;
    await slow.send('Network.setCacheDisabled', { cacheDisabled: false });
    await slow.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await slow.close();
    console.log(`download: first visit ${first} bytes (goal 3000000), repeat visit ${repeat} bytes (goal 200000), ` +
                `menu in ${menuSeconds.toFixed(1)} s at 1.6 Mbit/s + 150 ms (goal 12)`);
    assert.ok(first <= 3000000, `first visit ${first} bytes: ${firstAsked.join(' ')}`);
    assert.ok(repeat <= 200000, `repeat visit ${repeat} bytes: ${repeatAsked.join(' ')}`);
  }
  // ---- offline -------------------------------------------------------------------------
  {
    const page = await openMenu(browser, size);
    await waitFor('the offline worker to be active', () => workerActive(page), 60000);
    await waitFor('the page to be the worker\'s', () => controlled(page), 60000);
    await waitFor('the worker to keep the build', () => page.eval(`caches.keys().then(async ks => {
      const k = ks.find(k => k.startsWith('game-')); if (!k) return false;
      return (await (await caches.open(k)).keys()).length >= 10; })`), 60000);
    goOffline(true);
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await page.send('Page.reload');
    await waitMenu(page);
    await page.tap(await page.at(MENU_LEVEL1.x, MENU_LEVEL1.y));
    await waitFor('Level1 offline', async () => { const s = await page.state(); return s && s.scene === 'Level1' && s.hero; });
    await page.screenshot(path.join(shots, 'app-offline-level1.png'));
    await page.send('Page.reload');
    await waitMenu(page);
    await page.tap(await page.at(MENU_BATTLE.x, MENU_BATTLE.y));
    await waitFor('the lobby offline', async () => (await page.state())?.scene === 'Lobby');
    await waitFor('the lobby to say battle needs a connection',
      () => page.eval("!document.getElementById('offline').hidden"), 30000);
    await page.screenshot(path.join(shots, 'app-offline-lobby.png'));
    await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    goOffline(false);
    console.log('offline: the menu, Level1, and the lobby\'s word that battle needs a connection');

    // ---- update ------------------------------------------------------------------------
    const next = version + '-next';
    deploy(version, next);
    // The worker fetches the new build while the old one plays; the start after that
    // runs the new one.
    const starts = [];
    for (let i = 0; i < 3 && starts[starts.length - 1] !== next; ++i) {
      await page.send('Page.reload');
      await waitMenu(page);
      starts.push(await page.eval('gameVersion()'));
      if (starts[starts.length - 1] !== next)
        await waitFor('the worker to fetch the new build',
          () => page.eval('navigator.serviceWorker.getRegistration().then(r => !!(r && r.waiting))'), 60000);
    }
    assert.equal(starts[starts.length - 1], next, `the new build never started: ${starts.join(', ')}`);
    assert.ok(starts.every(v => v === version || v === next), `a start ran neither build: ${starts.join(', ')}`);
    // The new worker lets the old copy go as it takes over.
    await waitFor('the old copy to go', async () => JSON.stringify(await page.eval('caches.keys()')) ===
                  JSON.stringify(['game-' + next]), 30000)
      .catch(async () => { throw new Error('the old build is still kept: ' + JSON.stringify(await page.eval('caches.keys()'))); });
    console.log(`update: starts ran ${starts.join(' -> ')}; the old copy is gone`);
    await page.close();
  }
  // ---- a phone's day at 640x360 ---------------------------------------------------------
  {
    const small = { width: 640, height: 360, ratio: 2 };
    const page = await openMenu(browser, small);
    if (await page.eval('!!(document.fullscreenEnabled || document.webkitFullscreenEnabled)')) {
      await waitFor('the menu to offer full screen', () => page.eval("!document.getElementById('fullscreen').hidden"), 30000);
      const offer = await page.eval(`(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();
        return { top: r.top, h: r.height }; })()`);
      assert.ok(offer.h >= 44, 'the full screen offer is smaller than a finger');
      await offerCoversNothing(page, 'the menu');
    }
    // Menu: the lobby's Menu button.
    await page.tap(await page.at(MENU_BATTLE.x, MENU_BATTLE.y));
    await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
    await waitFor('the lobby Menu button', async () => (await targetAt(page, LOBBY_MENU)) !== null, 30000);
    const lobbyName = await targetAt(page, LOBBY_MENU);
    const lobbyMenu = await touchTarget(page, LOBBY_MENU, lobbyName);
    await page.tap(await page.at(LOBBY_MENU.x, LOBBY_MENU.y));
    await waitMenu(page);
    await page.tap(await page.at(MENU_LEVEL1.x, MENU_LEVEL1.y));
    await waitFor('Level1', async () => { const s = await page.state(); return s && s.scene === 'Level1' && s.hero; });
    await page.frames(30);
    const pauseTarget = await touchTarget(page, PAUSE, 'Pause');
    // Full screen is offered on the menu, not over a level that runs (its counters, its
    // buttons).
    assert.equal(await page.eval("document.getElementById('fullscreen').hidden"), true, 'full screen offered over the level');
    // Turned upright: the level pauses, and its pause panel waits on the return.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 640, deviceScaleFactor: 2, mobile: true,
      screenOrientation: { type: 'portraitPrimary', angle: 0 } });
    await waitFor('upright to pause the level', async () => (await page.state())?.paused === true, 30000);
    await page.send('Emulation.setDeviceMetricsOverride', { width: 640, height: 360, deviceScaleFactor: 2, mobile: true,
      screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await waitFor('the request to turn to go', () => page.eval("document.getElementById('turn').hidden"), 30000);
    await page.frames(10);
    assert.equal((await page.state()).paused, true, 'the level ran on after the phone was turned back');
    assert.equal(await get(page, 'Hero/Overlay/PausePanel/Object.active'), true, 'no pause panel after the turn');
    // The pause panel offers full screen.
    if (await page.eval('!!(document.fullscreenEnabled || document.webkitFullscreenEnabled)')) {
      await waitFor('the pause panel to offer full screen', () => page.eval("!document.getElementById('fullscreen').hidden"), 30000);
      await offerCoversNothing(page, 'the pause panel');
    }
    await page.screenshot(path.join(shots, 'app-paused-640.png'));
    // The back gesture: Escape (the panel closes), and the page stays.
    const href = await page.eval('location.href');
    await page.eval('history.back(), true');
    await waitFor('back to resume the level', async () => (await page.state())?.paused === false, 30000);
    await page.eval('history.back(), true');
    await waitFor('back to pause the level', async () => (await page.state())?.paused === true, 30000);
    assert.equal(await page.eval('location.href'), href, 'the back gesture left the page');
    assert.equal((await page.state()).scene, 'Level1');
    // Hidden: the level pauses.
    await page.eval('history.back(), true');
    await waitFor('resumed', async () => (await page.state())?.paused === false, 30000);
    await page.eval(`Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange')); delete document.hidden; true`);
    await waitFor('a hidden page to pause the level', async () => (await page.state())?.paused === true, 30000);
    await page.eval('history.back(), true');
    await waitFor('resumed', async () => (await page.state())?.paused === false, 30000);
    // A dialog's Close and Next: walk to the old man (keys) and talk.
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
    await waitFor('the prompt to talk', async () => (await targetAt(page, TALK)) === 'Talk', 60000);
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 });
    const talk = await touchTarget(page, TALK, 'Talk');
    await page.tap(await page.at(TALK.x, TALK.y));
    await waitFor('the dialog box', async () => (await targetAt(page, CLOSE)) === 'Close', 30000);
    const close = await touchTarget(page, CLOSE, 'Close');
    const nextButton = await touchTarget(page, NEXT, 'Next');
    await page.screenshot(path.join(shots, 'app-dialog-640.png'));
    const sizes = { pause: pauseTarget, lobbyMenu, talk, close, next: nextButton };
    console.log('touch targets at 640x360 (CSS px): ' + JSON.stringify(sizes));
    for (const [what, s] of Object.entries(sizes))
      assert.ok(s.w >= 44 && s.h >= 44, `${what} is ${s.w}x${s.h} CSS px`);
    console.log('a phone\'s day: upright and hidden pause Level1, back is Escape, full screen on the pause panel');
    await page.close();
  }
  // ---- the lobby by touch: every control a finger's size, apart, on screen -----------
  {
    const phones = [{ width: 640, height: 360 }, { width: 800, height: 360 }, { width: 844, height: 390 },
                    { width: 915, height: 412 }, { width: 1024, height: 768 }];
    const small = phones[0];
    const resize = async (page, s) => {
      await page.send('Emulation.setDeviceMetricsOverride', { width: s.width, height: s.height, deviceScaleFactor: 2,
        mobile: true, screenOrientation: { type: 'landscapePrimary', angle: 90 } });
      // The picture keeps 16:9 inside the screen.
      const h = Math.min(s.height, s.width * 9 / 16);
      await waitFor(`the picture at ${s.width}x${s.height}`, async () => {
        const st = await page.state();
        return st && Math.abs(st.height - h * 2) <= 2;
      }, 30000);
      await page.frames(5);
    };
    // What a finger reaches, sampled at every CSS pixel of the picture: per control its
    // box and how many pixels of the box reach it (all of them when nothing covers it).
    const controls = page => page.eval(`(() => { const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect(), sx = c.width / r.width, sy = c.height / r.height;
      const W = Math.round(r.width), H = Math.round(r.height), out = {};
      for (let y = 0; y < H; ++y)
        for (let x = 0; x < W; ++x) {
          const n = JSON.parse(Module.UTF8ToString(Module._game_target_at((x + 0.5) * sx, (y + 0.5) * sy)));
          if (n === null) continue;
          const b = out[n] || (out[n] = { x0: x, x1: x, y0: y, y1: y, n: 0 });
          b.x0 = Math.min(b.x0, x); b.x1 = Math.max(b.x1, x); b.y0 = Math.min(b.y0, y); b.y1 = Math.max(b.y1, y); ++b.n;
        }
      return { W, H, out }; })()`);
    const sizes = {};
    const checkPanel = async (page, panel, want) => {
      for (const s of phones) {
        await resize(page, s);
        const { W, H, out } = await controls(page);
        const at = `${panel} at ${s.width}x${s.height}`;
        for (const name of want) assert.ok(out[name], `${at}: no ${name} under a finger (${Object.keys(out)})`);
        const boxes = Object.entries(out).map(([name, b]) => ({ name, ...b, w: b.x1 - b.x0 + 1, h: b.y1 - b.y0 + 1 }));
        for (const b of boxes) {
          if (s === small) sizes[`${panel}/${b.name}`] = `${b.w}x${b.h}`;
          assert.ok(b.w >= 44 && b.h >= 44, `${at}: ${b.name} is ${b.w}x${b.h} CSS px`);
          assert.equal(b.n, b.w * b.h, `${at}: something covers part of ${b.name}`);
          assert.ok(b.x0 > 0 && b.y0 > 0 && b.x1 < W - 1 && b.y1 < H - 1, `${at}: ${b.name} runs off the screen`);
        }
        for (const a of boxes)
          for (const b of boxes)
            if (a.name < b.name)
              assert.ok(a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0, `${at}: ${a.name} and ${b.name} overlap`);
        if (s.width === 640 || s.width === 800) await page.screenshot(path.join(shots, `lobby-${panel}-${s.width}.png`));
      }
      await resize(page, small);
    };
    const active = (page, id) => async () => (await get(page, 'Lobby/MainMenuManager.activeScreen')) === `@${id}/AnimationController`;
    const host = await openMenu(browser, small);
    await tapUntil(host, MENU_BATTLE, 'the lobby', async () => (await host.state())?.scene === 'Lobby');
    await screenReady(host, 'menuScreen', 'MenuScreen', 180000);
    await checkPanel(host, 'menu', ['Exit', 'NicknameField', 'Play']);
    await type(host, 'nicknameField', LOBBY.nickname, 'Tess');
    await tapUntil(host, LOBBY.play, 'the game screen', active(host, 'gameScreen'));
    await screenReady(host, 'gameScreen', 'GameScreen');
    await checkPanel(host, 'find', ['Create', 'Browse', 'Connect', 'ComputerEasy', 'ComputerHard', 'Back']);
    await tapUntil(host, LOBBY.connect, 'the connect screen', active(host, 'connectScreen'));
    await screenReady(host, 'connectScreen', 'ConnectScreen');
    await checkPanel(host, 'join', ['RoomNameField', 'JoinButton', 'Back']);
    await tapUntil(host, ui(0, -160 - 40), 'back from the connect screen', active(host, 'gameScreen'));
    await screenReady(host, 'gameScreen', 'GameScreen');
    await tapUntil(host, LOBBY.create, 'the create screen', active(host, 'createScreen'));
    await screenReady(host, 'createScreen', 'CreateScreen');
    await checkPanel(host, 'create', ['RoomNameField', 'ScoreField', 'VisibleToggle', 'CreateButton', 'Back']);
    await type(host, 'roomNameCreateField', LOBBY.roomName, 'big thumbs');
    await type(host, 'roomScoreToWinField', LOBBY.score, '3');
    await host.tap(await host.at(LOBBY.createButton.x, LOBBY.createButton.y));
    await screenReady(host, 'roomScreen', 'RoomScreen');
    await checkPanel(host, 'room', ['StartGame', 'Arena2', 'Leave']);
    // A second phone finds the room in the list.
    const guest = await openMenu(browser, small);
    await tapUntil(guest, MENU_BATTLE, 'the lobby', async () => (await guest.state())?.scene === 'Lobby');
    await screenReady(guest, 'menuScreen', 'MenuScreen', 180000);
    await type(guest, 'nicknameField', LOBBY.nickname, 'Gus');
    await tapUntil(guest, LOBBY.play, 'the game screen', active(guest, 'gameScreen'));
    await screenReady(guest, 'gameScreen', 'GameScreen');
    await tapUntil(guest, ui(-240, -29 - 40), 'the room list', active(guest, 'roomListScreen'));
    await screenReady(guest, 'roomListScreen', 'RoomListScreen');
    await waitFor('the room in the list', async () => (await get(guest, 'Canvas/RoomListScreen/Panel/Rooms/RoomEntry/RoomName/Text.text')) === 'big thumbs', 60000);
    await guest.frames(5);
    await checkPanel(guest, 'rooms', ['Join', 'Back']);
    console.log('lobby touch targets at 640x360 (CSS px): ' + JSON.stringify(sizes));
    await guest.close();
    await host.close();
  }
} catch (e) {
  failed = true;
  console.error('app test failed: ' + (e.stack || e.message));
} finally {
  await browser.close();
  relay.close();
  await server.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
