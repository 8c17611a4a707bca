// A battle in which the page is sent on: a game-sim phone (ENet) makes the room
// "e2e duel" on one worker of a room-server of several, the page, loaded from another
// worker's own port and so on WebSocket there, joins it by its name, is sent on to the
// room's worker by a Redirect and follows it over WebSocket. The game-sim phone's fighter
// walks into the spikes once a round (tests/web/redirect_host.sim): both show "P2 Win!".
//
//   node --experimental-websocket tests/web/redirect_test.mjs PAGE-URL GAME-SIM ASSETS
// PAGE-URL is the page at a worker's own port; ASSETS' network settings point game-sim
// at another worker's own port (tests/web/match.sh prepares both and reads the server's
// log for the Redirect).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { Browser, waitFor } from './chrome.mjs';
import { LOBBY, get, intoLobby, screenReady, tapUntil, type, waitValue } from './lobby.mjs';

const [url, sim, assets] = process.argv.slice(2);
if (!url || !sim || !assets) { console.error('usage: redirect_test.mjs PAGE-URL GAME-SIM ASSETS'); process.exit(2); }
const here = path.dirname(new URL(import.meta.url).pathname);
const screen = page => get(page, 'Lobby/MainMenuManager.activeScreen');

const browser = await Browser.launch();
let host, hostLog = '', failed = false;
try {
  const page = await browser.newPhone({ width: 915, height: 412, ratio: 2 });
  await page.goto(url);
  page.label = 'redirect';
  await intoLobby(page, 'Bob');

  host = spawn(sim, ['--assets', assets, '--seed', '11', path.join(here, 'redirect_host.sim')]);
  host.stdout.on('data', d => { hostLog += d; });
  host.stderr.on('data', d => { hostLog += d; });
  const hostDone = new Promise(r => host.on('exit', code => r(code)));
  await waitFor('the room made on the other worker', () => hostLog.includes('the room is made'), 180000);

  // By its name: the join goes to the worker the page is on, which sends it on.
  await tapUntil(page, LOBBY.connect, 'the connect screen', async () => (await screen(page)) === '@connectScreen/AnimationController');
  await screenReady(page, 'connectScreen', 'ConnectScreen');
  await type(page, 'roomNameJoinField', LOBBY.joinName, 'e2e duel');
  await page.tap(await page.at(LOBBY.joinButton.x, LOBBY.joinButton.y));
  // The join and the host's start can reach a slow page together: it then goes straight
  // to the match without showing the room.
  await waitFor('the room, or the match', async () =>
    (await screen(page)) === '@roomScreen/AnimationController' || (await page.state())?.scene !== 'Lobby', 180000);
  await waitFor('the match', async () => (await get(page, 'Match/GameManager.isGame')) === true, 180000);
  await waitValue(page, 'UI/EndScreen/Winner/Text.text', 'P2 Win!', 300000);
  assert.equal(await get(page, 'Match/GameManager.isGame'), false);
  await page.screenshot('build-web/screenshots/redirect-match-end.png');
  const code = await hostDone;
  assert.equal(code, 0, 'the game-sim phone failed:\n' + hostLog);
  assert.match(hostLog, /P2 Win!/, 'the game-sim phone never showed the winner');
  console.log('redirect: the page, sent on to the room\'s worker, and the game-sim phone both show "P2 Win!"');
} catch (e) {
  failed = true;
  console.error('web redirect test failed: ' + (e.stack || e.message) + '\n== game-sim\n' + hostLog);
} finally {
  if (host && host.exitCode === null) host.kill();
  await browser.close();
}
process.exit(failed ? 1 : 0);
