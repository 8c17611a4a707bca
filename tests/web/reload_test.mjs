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
import { LOBBY, createRoom, get, intoLobby, waitValue } from './lobby.mjs';
import { startRoomServer } from './phone_steps.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);

// The whole test, with the page's way of going away and coming back: away(page, guest)
// returns once the page is back in its program (reloaded or thawed).
export async function awayMatch(name, args, away) {
  const [site, roomServer, sim, assetsIn, shots = 'build-web/screenshots'] = args;
  if (!site || !roomServer || !sim || !assetsIn) {
    console.error(`usage: ${name}_test.mjs SITE ROOM-SERVER GAME-SIM ASSETS [SHOTS]`);
    process.exit(2);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'game-reload-'));
  const server = await startRoomServer(roomServer, ['--web', site]);
  const origin = server.origin;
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
    page.label = name;
    await intoLobby(page, 'Alice');
    await createRoom(page, 'e2e duel', 2);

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
                  '\n== page console\n' + (page ? page.console.slice(-40).join('\n') : '') + '\n== room-server\n' + server.output());
  } finally {
    if (guest && guest.exitCode === null) guest.kill();
    await browser.close();
    await server.kill();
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
