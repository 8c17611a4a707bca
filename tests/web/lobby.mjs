// A touch phone's way through the menu and the battle lobby, for the page tests that
// play a match: every tap waits for its effect, and a tap lost on a slow frame is made
// again (only where a second tap cannot ask the service twice).
import { waitFor } from './chrome.mjs';
import { MENU_BATTLE } from './phone_steps.mjs';

export { MENU_BATTLE };

// The lobby's layout in its 1280x720 units (centre of the screen is 0,0; y goes up).
export const ui = (x, y) => ({ x: 0.5 + x / 1280, y: 0.5 - y / 720 });
export const LOBBY = {
  nickname: ui(0, 25 - 40), play: ui(0, -90 - 40),
  create: ui(-240, 75 - 40), connect: ui(-240, -133 - 40),
  roomName: ui(0, 130 - 40), score: ui(0, 30 - 40), createButton: ui(125, -185 - 40),
  joinName: ui(0, 70 - 40), joinButton: ui(0, -40 - 40),
  start: ui(-125, -50 - 40),
};

export const get = (page, p) => page.eval(`gameGet(${JSON.stringify(p)})`);
export const waitValue = (page, p, want, ms = 120000) =>
  waitFor(`${p} == ${JSON.stringify(want)}`, async () => JSON.stringify(await get(page, p)) === JSON.stringify(want), ms);
const onScreen = (page, id) => async () =>
  (await get(page, 'Lobby/MainMenuManager.activeScreen')) === `@${id}/AnimationController`;

// A lobby screen takes a finger once its panel has grown to its size and every other
// panel has gone: while one comes in and the last one goes, a tap lands on the wrong
// panel or beside the moving button. On a slow machine that lasts many seconds.
const SCREENS = ['ConnectingScreen', 'MenuScreen', 'GameScreen', 'CreateScreen', 'ConnectScreen', 'RoomListScreen',
                 'RoomScreen'];
export async function screenReady(page, id, name, ms = 120000) {
  await waitFor(`the ${name}`, onScreen(page, id), ms);
  await waitFor(`${name} at rest`, async () => {
    const scale = await get(page, `Canvas/${name}/Panel/Transform.scale.x`);
    const alpha = await get(page, `Canvas/${name}/Panel/Image.color.a`);
    if (Math.abs(scale - 1) > 1e-4 || Math.abs(alpha - 1) > 1e-4) return false;
    for (const other of SCREENS)
      if (other !== name && (await get(page, `Canvas/${other}/Panel/Object.active`)) !== false) return false;
    return (await get(page, 'ConnectionLost/Panel/Object.active')) === false;
  }, ms);
}

// Taps and waits for what the tap does on this phone alone; once `frames` frames show
// nothing, taps again, as a player would.
export async function tapUntil(page, point, what, done, frames = 30, tries = 5) {
  for (let i = 0; i < tries; ++i) {
    await page.tap(await page.at(point.x, point.y));
    const start = (await page.state())?.frames ?? 0;
    const seen = await waitFor(what, async () => {
      if (await done()) return 'done';
      return ((await page.state())?.frames ?? 0) >= start + frames ? 'nothing' : null;
    });
    if (seen === 'done') return;
    console.log(`${page.label || 'page'}: the tap for ${what} did not take; again`);
  }
  throw new Error(`${tries} taps and still not ${what}`);
}

const focused = page => page.eval("document.activeElement === document.getElementById('keys')");

// Types as a phone's keyboard does: into the page's text box, which a tap on the field
// focuses, replacing what the field held.
export async function type(page, field, at, text) {
  await tapUntil(page, at, `the text box focused for ${field}`, () => focused(page));
  await page.eval("document.getElementById('keys').select()");
  await page.send('Input.insertText', { text });
  await waitFor(`${field} to read ${JSON.stringify(text)}`, async () => (await get(page, `#${field}/InputField.text`)) === text);
}

// From the menu to the lobby's game screen (Create, Browse, Connect) under `nickname`.
export async function intoLobby(page, nickname) {
  await waitFor('the menu', async () => (await page.state())?.scene === 'Menu', 180000);
  await tapUntil(page, MENU_BATTLE, 'the menu left for the lobby', async () => (await page.state())?.scene !== 'Menu');
  await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
  await screenReady(page, 'menuScreen', 'MenuScreen', 180000);
  await type(page, 'nicknameField', LOBBY.nickname, nickname);
  await tapUntil(page, LOBBY.play, 'the game screen', onScreen(page, 'gameScreen'));
  await screenReady(page, 'gameScreen', 'GameScreen');
}

// Makes the room `name` with `score` to win; ends on the room screen.
export async function createRoom(page, name, score) {
  await tapUntil(page, LOBBY.create, 'the create screen', onScreen(page, 'createScreen'));
  await screenReady(page, 'createScreen', 'CreateScreen');
  await type(page, 'roomNameCreateField', LOBBY.roomName, name);
  await type(page, 'roomScoreToWinField', LOBBY.score, String(score));
  // The room comes with the service's answer: one tap on a screen at rest, and a wait.
  await page.tap(await page.at(LOBBY.createButton.x, LOBBY.createButton.y));
  await screenReady(page, 'roomScreen', 'RoomScreen');
}

// Joins the room `name` by its name; ends on the room screen.
export async function joinRoom(page, name) {
  await tapUntil(page, LOBBY.connect, 'the connect screen', onScreen(page, 'connectScreen'));
  await screenReady(page, 'connectScreen', 'ConnectScreen');
  await type(page, 'roomNameJoinField', LOBBY.joinName, name);
  await page.tap(await page.at(LOBBY.joinButton.x, LOBBY.joinButton.y));
  await screenReady(page, 'roomScreen', 'RoomScreen');
}
