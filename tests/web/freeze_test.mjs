// A page frozen for 15 s in the middle of a match (what a phone does to a page in the
// background: Page.setWebLifecycleState) and then resumed: its link is found dead, it
// gets back into its place, and both phones end with the same winner; no end screen
// changes its winner. The match and its checks are reload_test.mjs's.
//
//   node --experimental-websocket tests/web/freeze_test.mjs SITE ROOM-SERVER GAME-SIM ASSETS [SHOTS]
import { waitFor } from './chrome.mjs';
import { awayMatch } from './reload_test.mjs';

// The 15 s is the freeze being tested, not a wait for something; the other phone must
// also have seen the player away before the page thaws.
async function freeze(page, guestLog) {
  await page.send('Page.setWebLifecycleState', { state: 'frozen' });
  const until = Date.now() + 15000;
  await waitFor('the other phone to see the player away', () => /ok +line \d+: Match\/GameManager\.isWaiting == true/.test(guestLog()), 120000);
  await waitFor('15 s frozen', () => Date.now() >= until, 30000, 250);
  await page.send('Page.setWebLifecycleState', { state: 'active' });
  // Frozen, the page was hidden too, and thawed it stays so (no frame is drawn): the
  // phone's return to the foreground is what shows it again.
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  const frames = (await page.state()).frames;
  await waitFor('the page drawing frames again', async () => (await page.state()).frames > frames + 10, 60000);
}

await awayMatch('freeze', process.argv.slice(2), freeze);
