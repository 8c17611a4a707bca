// A battle between a browser phone and a desktop phone through one room-server: the page
// (WebSocket) makes the room "e2e duel" with a score to win of 2 by touch and starts the
// match; a game-sim phone (ENet) joins it from the room list and walks into the spikes
// once per round (tests/e2e/battle/match_guest.sim). Both must show the same winner.
//
//   node --experimental-websocket tests/web/match_test.mjs PAGE-URL GAME-SIM ASSETS
// PAGE-URL is the page served by room-server --web; ASSETS' network settings must point
// game-sim at the same room-server (tests/web/match.sh prepares both).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { Browser, waitFor } from './chrome.mjs';

const [url, sim, assets] = process.argv.slice(2);
if (!url || !sim || !assets) { console.error('usage: match_test.mjs PAGE-URL GAME-SIM ASSETS'); process.exit(2); }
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
const waitValue = (page, p, want, ms = 120000) =>
  waitFor(`${p} == ${JSON.stringify(want)}`, async () => JSON.stringify(await get(page, p)) === JSON.stringify(want), ms);
const screenIs = (page, id) => waitValue(page, 'Lobby/MainMenuManager.activeScreen', `@${id}/AnimationController`);

// A lobby screen takes a finger once its panel has grown to its size and every other
// panel has gone: while one comes in and the last one goes, a tap lands on the wrong
// panel or beside the moving button. On a slow machine that lasts many seconds.
const SCREENS = ['ConnectingScreen', 'MenuScreen', 'GameScreen', 'CreateScreen', 'ConnectScreen', 'RoomListScreen',
                 'RoomScreen'];
async function screenReady(page, id, name) {
  await screenIs(page, id);
  await waitFor(`${name} at rest`, async () => {
    const scale = await get(page, `Canvas/${name}/Panel/Transform.scale.x`);
    const alpha = await get(page, `Canvas/${name}/Panel/Image.color.a`);
    if (Math.abs(scale - 1) > 1e-4 || Math.abs(alpha - 1) > 1e-4) return false;
    for (const other of SCREENS)
      if (other !== name && (await get(page, `Canvas/${other}/Panel/Object.active`)) !== false) return false;
    return (await get(page, 'ConnectionLost/Panel/Object.active')) === false;
  });
}

// Taps and waits for what the tap does on this phone alone; a tap that did not take (lost
// on a slow frame) is made again, as a player would, once `frames` frames show nothing.
// Only for taps whose effect needs no answer from the service, so that a second tap can
// never ask twice.
async function tapUntil(page, point, what, done, frames = 30, tries = 5) {
  for (let i = 0; i < tries; ++i) {
    await page.tap(await page.at(point.x, point.y));
    const start = (await page.state())?.frames ?? 0;
    const seen = await waitFor(what, async () => {
      if (await done()) return 'done';
      return ((await page.state())?.frames ?? 0) >= start + frames ? 'nothing' : null;
    });
    if (seen === 'done') return;
    console.log(`match: the tap for ${what} did not take; again`);
  }
  throw new Error(`${tries} taps and still not ${what}`);
}
const focused = page => page.eval("document.activeElement === document.getElementById('keys')");

// Types as a phone's keyboard does: into the page's text box, which a tap on the field
// focuses, replacing what the field held.
async function type(page, field, at, text) {
  await tapUntil(page, at, `the text box focused for ${field}`, () => focused(page));
  await page.eval("document.getElementById('keys').select()");
  await page.send('Input.insertText', { text });
  await waitFor(`${field} to read ${JSON.stringify(text)}`, async () => (await get(page, `#${field}/InputField.text`)) === text);
}

const browser = await Browser.launch();
let guest, guestLog = '', failed = false;
try {
  const page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
  await page.goto(url);
  await waitFor('the menu', async () => (await page.state())?.scene === 'Menu', 180000);
  await tapUntil(page, MENU_BATTLE, 'the menu left for the lobby', async () => (await page.state())?.scene !== 'Menu');
  await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
  await screenReady(page, 'menuScreen', 'MenuScreen');
  await type(page, 'nicknameField', LOBBY.nickname, 'Alice');
  const onScreen = id => async () =>
    (await get(page, 'Lobby/MainMenuManager.activeScreen')) === `@${id}/AnimationController`;
  await tapUntil(page, LOBBY.play, 'the game screen', onScreen('gameScreen'));
  await screenReady(page, 'gameScreen', 'GameScreen');
  await tapUntil(page, LOBBY.create, 'the create screen', onScreen('createScreen'));
  await screenReady(page, 'createScreen', 'CreateScreen');
  await type(page, 'roomNameCreateField', LOBBY.roomName, 'e2e duel');
  await type(page, 'roomScoreToWinField', LOBBY.score, '2');
  // The room comes with the service's answer: one tap on a screen at rest, and a wait.
  await page.tap(await page.at(LOBBY.createButton.x, LOBBY.createButton.y));
  await screenReady(page, 'roomScreen', 'RoomScreen');

  // The desktop phone joins from its room list.
  guest = spawn(sim, ['--assets', assets, '--seed', '22', path.join(here, '../e2e/battle/match_guest.sim')]);
  guest.stdout.on('data', d => { guestLog += d; });
  guest.stderr.on('data', d => { guestLog += d; });
  const guestDone = new Promise(r => guest.on('exit', code => r(code)));
  await waitFor('the guest in the room', async () => (await get(page, 'Lobby/MainMenuManager.components.playersGameObjectsList.1')) !== null, 180000);
  // The guest checks its own room screen before the match may load: its join and the
  // call to load can otherwise reach a slow phone together, and it never shows the room.
  await waitFor("the guest's room screen", () => guestLog.includes('#startGameBtn/Object.active == false'), 180000);
  // Start loads the match here at once and asks the guest to follow.
  await tapUntil(page, LOBBY.start, 'the match loading', async () => (await page.state())?.scene !== 'Lobby');
  await waitFor('the match', async () => (await get(page, 'Match/GameManager.isGame')) === true, 180000);
  await waitValue(page, 'UI/EndScreen/Winner/Text.text', 'P1 Win!', 300000);
  assert.equal(await get(page, 'Match/GameManager.isGame'), false);
  await page.screenshot('build-web/screenshots/match-end.png');
  const code = await guestDone;
  assert.equal(code, 0, 'the game-sim phone failed:\n' + guestLog);
  assert.match(guestLog, /P1 Win!/, 'the game-sim phone never showed the winner');
  console.log('match: the page and the game-sim phone both show "P1 Win!"');
} catch (e) {
  failed = true;
  console.error('web match test failed: ' + (e.stack || e.message) + '\n== game-sim\n' + guestLog);
} finally {
  if (guest && guest.exitCode === null) guest.kill();
  await browser.close();
}
process.exit(failed ? 1 : 0);
