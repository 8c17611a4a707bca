// A page that goes away in the middle of a match comes back into it: the page (WebSocket)
// makes the room "e2e duel" by touch and starts the match against a game-sim phone
// (ENet, tests/web/reload_guest.sim); once both fight, the page goes away. Here it is
// reloaded: the tab's kept place brings it back into the same match with the same
// fighter (freeze_test.mjs freezes it instead). The other phone sees the player away and
// then back rather than a leave, both show the same winner, and no end screen ever
// changes its winner. The test serves SITE from a room-server of its own, which the
// game-sim phone reaches over ENet at the same port.
//
//   node --experimental-websocket tests/web/reload_test.mjs SITE ROOM-SERVER GAME-SIM ASSETS [SHOTS]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { Browser, waitFor } from './chrome.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);

// The lobby's layout in its 1280x720 units (centre of the screen is 0,0; y goes up).
const ui = (x, y) => ({ x: 0.5 + x / 1280, y: 0.5 - y / 720 });
const MENU_BATTLE = ui(0, 150 - 80);
const LOBBY = {
  nickname: ui(0, 25 - 40), play: ui(0, -90 - 40),
  create: ui(-240, 75 - 40),
  roomName: ui(0, 130 - 40), score: ui(0, 30 - 40), createButton: ui(125, -185 - 40),
  start: ui(-125, -50 - 40),
};

const get = (page, p) => page.eval(`gameGet(${JSON.stringify(p)})`);
// Types as a phone's keyboard does: into the page's text box, which the tap on the field
// has focused, replacing what the field held.
async function type(page, field, text) {
  assert.equal(await page.eval("document.activeElement === document.getElementById('keys')"), true,
               `the tap on ${field} did not focus the text box`);
  await page.eval("document.getElementById('keys').select()");
  await page.send('Input.insertText', { text });
  await waitFor(`${field} to read ${JSON.stringify(text)}`, async () => (await get(page, `#${field}/InputField.text`)) === text);
}
const waitValue = (page, p, want, ms = 120000) =>
  waitFor(`${p} == ${JSON.stringify(want)}`, async () => JSON.stringify(await get(page, p)) === JSON.stringify(want), ms);
const screenIs = (page, id) => waitValue(page, 'Lobby/MainMenuManager.activeScreen', `@${id}/AnimationController`);

// The whole test, with the page's way of going away and coming back: away(page, guest)
// returns once the page is back in its program (reloaded or thawed).
export async function awayMatch(name, args, away) {
  const [site, roomServer, sim, assetsIn, shots = 'build-web/screenshots'] = args;
  if (!site || !roomServer || !sim || !assetsIn) {
    console.error(`usage: ${name}_test.mjs SITE ROOM-SERVER GAME-SIM ASSETS [SHOTS]`);
    process.exit(2);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'game-reload-'));
  const server = spawn(roomServer, ['--web', site, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let serverOut = '';
  server.stdout.on('data', d => { serverOut += d; });
  server.stderr.on('data', d => { serverOut += d; });
  const origin = await waitFor('room-server to serve the site', () => {
    if (server.exitCode !== null) throw new Error('room-server exited: ' + serverOut);
    const m = /serving .* at (http:\/\/127\.0\.0\.1:\d+)\//.exec(serverOut);
    return m ? new URL(m[1]) : null;
  }, 120000);
  const url = origin.href;
  // The game-sim phone's assets, its settings pointing at this server.
  const assets = path.join(work, 'assets');
  fs.cpSync(assetsIn, assets, { recursive: true });
  const settings = path.join(assets, 'settings', 'network.json');
  fs.writeFileSync(settings, fs.readFileSync(settings, 'utf8').replace(/"port": *[0-9]+/, `"port": ${origin.port}`));
  const browser = await Browser.launch();
  let guest, guestLog = '', failed = false, page;
  try {
    page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
    await page.goto(url);
    await waitFor('the menu', async () => (await page.state())?.scene === 'Menu', 180000);
    await page.frames(10);
    await page.tap(await page.at(MENU_BATTLE.x, MENU_BATTLE.y));
    await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
    await screenIs(page, 'menuScreen');
    await page.tap(await page.at(LOBBY.nickname.x, LOBBY.nickname.y));
    await type(page, 'nicknameField', 'Alice');
    await page.tap(await page.at(LOBBY.play.x, LOBBY.play.y));
    await screenIs(page, 'gameScreen');
    await page.tap(await page.at(LOBBY.create.x, LOBBY.create.y));
    await screenIs(page, 'createScreen');
    await page.tap(await page.at(LOBBY.roomName.x, LOBBY.roomName.y));
    await type(page, 'roomNameCreateField', 'e2e duel');
    await page.tap(await page.at(LOBBY.score.x, LOBBY.score.y));
    await type(page, 'roomScoreToWinField', '2');
    await page.tap(await page.at(LOBBY.createButton.x, LOBBY.createButton.y));
    await screenIs(page, 'roomScreen');

    // The desktop phone joins from its room list.
    guest = spawn(sim, ['--assets', assets, '--seed', '22', path.join(here, 'reload_guest.sim')]);
    guest.stdout.on('data', d => { guestLog += d; });
    guest.stderr.on('data', d => { guestLog += d; });
    const guestDone = new Promise(r => guest.on('exit', code => r(code)));
    await waitFor('the guest in the room', async () => (await get(page, 'Lobby/MainMenuManager.components.playersGameObjectsList.1')) !== null, 180000);
    // Its script waits for its room's screen: a start before that would take it straight on.
    await waitFor("the guest's room screen", () => /ok +line \d+: Lobby\/MainMenuManager\.activeScreen == "@roomScreen/.test(guestLog), 180000);
    await page.tap(await page.at(LOBBY.start.x, LOBBY.start.y));
    await waitFor('the match', async () => (await get(page, 'Match/GameManager.isGame')) === true, 180000);
    await page.frames(30);

    // The page judges the match; its end screen is watched from here on: once it has a
    // winner, that winner must stand.
    const winners = [];
    let watching = true;
    const watch = (async () => {
      while (watching) {
        const w = await get(page, 'UI/EndScreen/Winner/Text.text').catch(() => null);
        if (typeof w === 'string' && w && w !== winners[winners.length - 1]) winners.push(w);
        await new Promise(r => setTimeout(r, 100));
      }
    })();
    await away(page, () => guestLog);
    await waitFor('the match again', async () => (await page.state().catch(() => null))?.scene === 'GameScene' &&
                                                  (await get(page, 'Match/GameManager.isGame').catch(() => false)) === true, 180000);
    assert.equal(await get(page, 'Match/GameManager.judgeActor'), 1, 'the page judges its match as before');
    await waitFor('its own fighter back', async () => typeof (await get(page, 'Player P1/PlayerData.HP').catch(() => null)) === 'number', 60000);
    await waitValue(page, 'UI/EndScreen/Winner/Text.text', 'P1 Win!', 300000);
    assert.equal(await get(page, 'Match/GameManager.isGame'), false);
    await page.screenshot(path.join(shots, `${name}-match-end.png`));
    const code = await guestDone;
    watching = false;
    await watch;
    assert.equal(code, 0, 'the game-sim phone failed:\n' + guestLog);
    assert.match(guestLog, /P1 Win!/, 'the game-sim phone never showed the winner');
    assert.deepEqual(winners, ['P1 Win!'], 'the end screen changed its winner');
    console.log(`${name}: the page came back into its match; both phones show "P1 Win!", and it stood`);
  } catch (e) {
    failed = true;
    console.error(`web ${name} test failed: ` + (e.stack || e.message) + '\n== game-sim\n' + guestLog +
                  '\n== page console\n' + (page ? page.console.slice(-40).join('\n') : '') + '\n== room-server\n' + serverOut);
  } finally {
    if (guest && guest.exitCode === null) guest.kill();
    await browser.close();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

// The reload: the page and its program are gone; only the tab's storage is left.
async function reload(page) {
  assert.equal(await page.eval("JSON.parse(sessionStorage.getItem('battle.place')).scene"), 'GameScene',
               'the tab keeps where its match is played');
  await page.send('Page.reload', { ignoreCache: false });
  await waitFor('the page starting again', async () => ['Menu', 'Lobby', 'GameScene'].includes(
    (await page.state().catch(() => null))?.scene), 180000);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await awayMatch('reload', process.argv.slice(2), reload);
