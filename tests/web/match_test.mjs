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
import { LOBBY, createRoom, get, intoLobby, tapUntil, waitValue } from './lobby.mjs';

const [url, sim, assets] = process.argv.slice(2);
if (!url || !sim || !assets) { console.error('usage: match_test.mjs PAGE-URL GAME-SIM ASSETS'); process.exit(2); }
const here = path.dirname(new URL(import.meta.url).pathname);

const browser = await Browser.launch();
let guest, guestLog = '', failed = false;
try {
  const page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
  await page.goto(url);
  page.label = 'match';
  await intoLobby(page, 'Alice');
  await createRoom(page, 'e2e duel', 2);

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
