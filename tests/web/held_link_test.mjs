// Two touch phones play a battle through one room-server; one phone's WebSocket goes
// through a relay that, mid-match, holds every byte both ways for 15 s (a lift: no
// close, no FIN). Both phones must show the loss soon ("Connection lost" on the held
// one, "waiting for the other player…" on the other), the held one must get back into
// its place, and the match must end with the same winner on both, with no end screen
// that changes its winner afterwards. HELD (guest, the default, or host: the phone that
// judges the match) names the phone behind the relay. With HOW=freeze the held phone's
// page is frozen instead (Page.setWebLifecycleState, what a phone does to a page in the
// background), its link untouched: the other phone must show it away, and the frozen
// one, resumed, must get back into the same match.
//
// The phones are 640x360 (the smallest landscape phone): the match's controls and
// notices must take a finger there (44 CSS px). Screenshots go to SHOTS.
//
//   node --experimental-websocket tests/web/held_link_test.mjs PAGE-URL RELAY-PORT HOLD-FILE [SHOTS]
// PAGE-URL is the page served by room-server --web; the relay (holding_relay) listens on
// RELAY-PORT and holds while HOLD-FILE exists (tests/web/held_link.sh starts both).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Browser, waitFor } from './chrome.mjs';
import { createRoom, get, intoLobby, joinRoom, tapUntil, LOBBY } from './lobby.mjs';

const [url, relayPort, holdFile, shotsArg] = process.argv.slice(2);
const shots = shotsArg || 'build-web/screenshots';
if (!url || !relayPort || !holdFile) {
  console.error('usage: held_link_test.mjs PAGE-URL RELAY-PORT HOLD-FILE');
  process.exit(2);
}
const HOLD_SECONDS = 15;
const HELD = process.env.HELD || 'guest';
const FREEZE = process.env.HOW === 'freeze';
if (process.env.HOW && process.env.HOW !== 'hold' && !FREEZE) { console.error('HOW is hold or freeze'); process.exit(2); }
const what = `${HELD} ${FREEZE ? 'frozen' : 'held'}`;
if (HELD !== 'guest' && HELD !== 'host') { console.error('HELD is guest or host'); process.exit(2); }
// The phones call a link dead after 4 s of silence, so a player hears of it within 5 s
// of the game's own time. That is the clock the limit is on (the page's gameSeconds):
// on a loaded machine the page's frames come late and each counts at most 0.1 s, so the
// wall clock measures the machine, not the game. The wall-clock figure is printed too.
const NOTICE_LIMIT = 5 + Number(process.env.HELD_SLACK_SECONDS || 1);
const SPIKES = { x: 0, y: -15 };       // the arena's spike strip (a hit each time a fighter steps on)
const OFF_SPIKES = { x: 0, y: -12.8 };  // clear of it, to step on again
const STICK = { x: 170 / 1280, y: 1 - 170 / 720, reach: 100 / 1280 };  // the match's stick (canvas fractions)
const now = () => Date.now() / 1000;
// The match's buttons (canvas fractions of its 1280x720 layout) and their object names.
const at = (x, y) => ({ x: 0.5 + x / 1280, y: 0.5 - y / 720 });
const TARGETS = {
  pause: [{ x: 1208 / 1280, y: 72 / 720 }, 'PauseButton'],
  leave: [{ x: 1096 / 1280, y: 72 / 720 }, 'LeaveButton'],
  lostMenu: [at(0, -120), 'Menu'],
  endLeave: [at(0, -160), 'Leave'],
};
const sizes = {};
async function measure(page, what) {
  const [point, name] = TARGETS[what];
  sizes[what] = await page.touchTarget(point, name);
}

// Walks `fighter` on `page` by its stick onto the spikes and off again, steering by where
// the fighter is, until `done()` says so; the finger lifts at the end.
async function walkOnSpikes(page, fighter, done) {
  const box = await page.canvasBox();
  const centre = { x: box.x + STICK.x * box.w, y: box.y + STICK.y * box.h };
  const reach = STICK.reach * box.w;
  await page.touch('touchStart', [{ ...centre, id: 1 }]);
  let target = SPIKES;
  try {
    while (!(await done())) {
      const x = await get(page, `${fighter}/Transform.position.x`);
      const y = await get(page, `${fighter}/Transform.position.y`);
      if (typeof x !== 'number' || typeof y !== 'number') { await page.frames(2); continue; }
      const dx = target.x - x, dy = target.y - y, len = Math.hypot(dx, dy);
      if (len < 0.35) { target = target === SPIKES ? OFF_SPIKES : SPIKES; continue; }
      // Full push far off, a gentler one near, so that a late frame overshoots little.
      const push = reach * Math.min(1, Math.max(0.35, len / 1.5));
      await page.touch('touchMove', [{ x: centre.x + push * dx / len, y: centre.y - push * dy / len, id: 1 }]);
      await page.frames(2);
    }
  } finally {
    await page.touch('touchEnd', []);
  }
}

// Every winner each phone's end screen has shown, in order, read all through the match.
function watchWinners(phones) {
  const seen = new Map(phones.map(p => [p, []]));
  let running = true;
  const loop = (async () => {
    while (running) {
      for (const p of phones) {
        const shown = (await get(p, 'UI/EndScreen/Object.active')) === true;
        const text = shown ? await get(p, 'UI/EndScreen/Winner/Text.text') : null;
        const list = seen.get(p);
        if (text && list[list.length - 1] !== text) {
          list.push(text);
          console.log(`held link: ${p.label} shows "${text}"`);
        }
      }
      await new Promise(r => setTimeout(r, 50));
    }
  })();
  return { seen, stop: async () => { running = false; await loop; } };
}

const score = page => Promise.all([get(page, 'Match/GameManager.components.firstPlayerScore'),
                                   get(page, 'Match/GameManager.components.secondPlayerScore')]);

const browser = await Browser.launch();
let failed = false;
const phones = [];
try { fs.rmSync(holdFile, { force: true }); } catch {}
try {
  const host = await browser.newPhone({ width: 640, height: 360, ratio: 2, own: true });
  const guest = await browser.newPhone({ width: 640, height: 360, ratio: 2, own: true });
  host.label = 'host'; guest.label = 'guest';
  phones.push(host, guest);
  const held = HELD === 'guest' ? guest : host, other = HELD === 'guest' ? host : guest;
  await other.goto(url);
  await held.goto(`${url}?service=${encodeURIComponent(`ws://127.0.0.1:${relayPort}/ws`)}`);
  await Promise.all([intoLobby(host, 'Alice'), intoLobby(guest, 'Bob')]);
  assert.equal(await held.eval('gameServiceUrl()'), `ws://127.0.0.1:${relayPort}/ws`);
  await createRoom(host, 'held duel', 2);
  await joinRoom(guest, 'held duel');
  await waitFor('the guest in the host\'s room',
                async () => (await get(host, 'Lobby/MainMenuManager.components.playersGameObjectsList.1')) !== null, 180000);
  await host.screenshot(path.join(shots, 'held-link-room-640.png'));
  await tapUntil(host, LOBBY.start, 'the match loading', async () => (await host.state())?.scene !== 'Lobby');
  for (const p of [host, guest])
    await waitFor(`the match on the ${p.label}`, async () => (await get(p, 'Match/GameManager.isGame')) === true, 180000);
  const winners = watchWinners([host, guest]);
  await host.frames(30);
  await host.screenshot(path.join(shots, 'held-link-match-640.png'));
  await measure(host, 'pause');
  await measure(host, 'leave');

  // Round one, all links flowing: the guest's fighter dies on the spikes.
  await walkOnSpikes(guest, 'Player P2', async () => (await score(host))[0] >= 1);
  for (const p of [host, guest])
    await waitFor(`1 | 0 on the ${p.label}`, async () => JSON.stringify(await score(p)) === '[1,0]');
  console.log('held link: round one to P1 on both phones');

  // The hold: nothing moves either way, and neither end hears a close. Or the freeze:
  // the page runs nothing, and its link stays open until the service gives up on it.
  const gameSeconds = async p => (await p.state()).gameSeconds;
  const heldFrom = FREEZE ? 0 : await gameSeconds(held), otherFrom = await gameSeconds(other);
  if (FREEZE) await held.send('Page.setWebLifecycleState', { state: 'frozen' });
  else fs.writeFileSync(holdFile, '');
  const heldAt = now();
  // Each as [game seconds, wall seconds] since the hold began.
  let heldSaw = FREEZE ? [0, 0] : null, otherSaw = null;
  const seen = async (p, from) => [(await gameSeconds(p)) - from, now() - heldAt];
  // However late the frames, the hold lasts until both have shown it.
  await waitFor('both phones to show the loss', async () => {
    if (heldSaw === null && (await get(held, 'ConnectionLost/Panel/Object.active')) === true) heldSaw = await seen(held, heldFrom);
    if (otherSaw === null && (await get(other, 'UI/Waiting/Object.active')) === true) otherSaw = await seen(other, otherFrom);
    return heldSaw !== null && otherSaw !== null;
  }, 180000, 50).catch(e => {
    throw new Error(`${e.message} (held "Connection lost": ${heldSaw}, other waiting: ${otherSaw})`);
  });
  const took = ([game, wall]) => `${game.toFixed(2)} s of game time (${wall.toFixed(2)} s on the wall clock)`;
  console.log(`held link (${what}): ` + (FREEZE ? '' : `"Connection lost" on the held phone after ${took(heldSaw)}, `) +
              `"waiting for the other player…" on the other after ${took(otherSaw)}`);
  assert.equal(await get(other, 'UI/Waiting/Text/Text.text'), 'waiting for the other player…');
  assert.ok(otherSaw[0] <= NOTICE_LIMIT, `the other phone took ${took(otherSaw)} to show the loss`);
  await other.screenshot(path.join(shots, `held-link-${what.replace(' ', '-')}-waiting-640.png`));
  if (!FREEZE) {
    assert.equal(await get(held, 'ConnectionLost/Panel/Message/Text.text'), 'Connection lost');
    assert.ok(heldSaw[0] <= NOTICE_LIMIT, `the held phone took ${took(heldSaw)} to show the loss`);
    await held.screenshot(path.join(shots, `held-link-${what.replace(' ', '-')}-lost-640.png`));
    await measure(held, 'lostMenu');
  }
  // Both stay on their notices, in the match, while the hold lasts.
  await waitFor('the end of the hold', async () => {
    assert.equal(await get(other, 'Match/GameManager.isGame'), true, 'the match ended during the hold');
    if (!FREEZE)
      assert.equal(await get(held, 'ConnectionLost/Panel/Object.active'), true, 'the held phone\'s notice went');
    return now() - heldAt >= HOLD_SECONDS;
  }, (HOLD_SECONDS + 30) * 1000, 100);
  if (FREEZE) {
    // Back in front, as the player turns to the game again: Chromium leaves a page it
    // froze hidden (no frames) until it has the focus again.
    await held.send('Page.setWebLifecycleState', { state: 'active' });
    await held.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    await waitFor('the page shown again', async () => (await held.eval('document.visibilityState')) === 'visible', 30000);
  } else {
    fs.rmSync(holdFile);
  }
  const releasedAt = now();

  // Back in its place: the notices go and the match goes on where it was.
  await waitFor('the held phone back in its place', async () =>
    (await get(held, 'ConnectionLost/Panel/Object.active')) === false &&
    (await get(other, 'UI/Waiting/Object.active')) === false, 120000);
  console.log(`held link: both phones back in the match ${(now() - releasedAt).toFixed(2)} s after the ${FREEZE ? 'freeze' : 'hold'} ended`);
  for (const p of [host, guest]) {
    assert.deepEqual(await score(p), [1, 0], `the ${p.label}'s score after the hold`);
    assert.equal(await get(p, 'Match/GameManager.isGame'), true, `the ${p.label}'s match after the hold`);
  }

  // Round two ends the match.
  await walkOnSpikes(guest, 'Player P2', async () => (await get(host, 'Match/GameManager.isGame')) === false);
  for (const p of [host, guest])
    await waitFor(`the end screen on the ${p.label}`, async () =>
      (await get(p, 'UI/EndScreen/Winner/Text.text')) === 'P1 Win!' && (await get(p, 'UI/EndScreen/Object.active')) === true,
      120000);
  // A while on the end screens (in frames of each phone), for a late word to change one.
  await Promise.all([host.frames(300), guest.frames(300)]);
  await measure(guest, 'endLeave');
  await winners.stop();
  for (const p of [host, guest]) {
    assert.deepEqual(winners.seen.get(p), ['P1 Win!'], `the ${p.label}'s end screens`);
    assert.deepEqual(await score(p), [2, 0], `the ${p.label}'s final score`);
    await p.screenshot(path.join(shots, `held-link-${what.replace(' ', '-')}-end-${p.label}-640.png`));
  }
  console.log('match touch targets at 640x360 (CSS px): ' + JSON.stringify(sizes));
  for (const [what, s] of Object.entries(sizes)) assert.ok(s.w >= 44 && s.h >= 44, `${what} is ${s.w}x${s.h} CSS px`);
  console.log('held link: both phones end on "P1 Win!" at 2 | 0, and no end screen changed');
} catch (e) {
  failed = true;
  console.error('held link test failed: ' + (e.stack || e.message));
  for (const p of phones) console.error(`== the ${p.label}'s console\n` + p.console.slice(-30).join('\n'));
} finally {
  try { fs.rmSync(holdFile, { force: true }); } catch {}
  await browser.close();
}
process.exit(failed ? 1 : 0);
