// The page over https, as phones on the internet meet it: room-server serves the site with
// the test's own certificate (--tls-cert/--tls-key), and headless Chromium as a 915x412
// touch phone trusts that certificate by its key's hash, as it would a real one: no
// certificate error, so a secure context with its worker (Chromium keeps no worker for a
// page whose certificate it only waved through).
//   - the menu loads; Chromium reports no installability errors; the worker is active;
//   - the page's service address is wss:// on its own host, and the lobby gets in there;
//   - with the server gone and the network emulated offline, a reload reaches the menu
//     and Level1.
// The wss:// battle is tests/web/match_test.mjs against the same kind of server
// (tests/web/https_test.sh runs both).
//
//   node --experimental-websocket tests/web/https_test.mjs SITE ROOM_SERVER CERT KEY SPKI [SHOTS]
// SPKI: the base64 SHA-256 of the certificate's public key.
import assert from 'node:assert/strict';
import path from 'node:path';
import { Browser, waitFor } from './chrome.mjs';
import { MENU_BATTLE, openMenu, startLevel1, startRoomServer, waitMenu, waitWorkerKeeps } from './phone_steps.mjs';

const [site, roomServer, cert, key, spki, shotsArg] = process.argv.slice(2);
const shots = shotsArg || 'build-web/screenshots';
if (!site || !roomServer || !cert || !key || !spki) {
  console.error('usage: https_test.mjs SITE ROOM_SERVER CERT KEY SPKI [SHOTS]');
  process.exit(2);
}

const server = await startRoomServer(roomServer, ['--web', site, '--tls-cert', cert, '--tls-key', key, '--workers', '1']);
const url = server.origin.href;
assert.equal(server.origin.protocol, 'https:', 'room-server does not serve https: ' + server.output());
const browser = await Browser.launch({ extraArgs: [`--ignore-certificate-errors-spki-list=${spki}`] });
let failed = false;
try {
  const page = await openMenu(browser, { width: 915, height: 412, ratio: 2 }, url);
  assert.equal(await page.eval('location.protocol'), 'https:');
  assert.equal(await page.eval('window.isSecureContext'), true, 'the https page is no secure context');
  await waitWorkerKeeps(page);
  const { installabilityErrors: errors } = await page.send('Page.getInstallabilityErrors');
  assert.deepEqual(errors, [], 'Chromium reports installability errors: ' + JSON.stringify(errors));
  await page.screenshot(path.join(shots, 'https-menu.png'));
  console.log('https: the menu, installable, the worker active and holding the build');

  // The page talks to its own host over wss://: the lobby's connection reaches the server.
  const service = await page.eval('gameServiceUrl()');
  assert.equal(service, `wss://${server.origin.host}/ws`);
  const greeted = () => (server.output().match(/^peer \d+ .*greeted$/gm) || []).length;
  const before = greeted();
  await page.tap(await page.at(MENU_BATTLE.x, MENU_BATTLE.y));
  await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
  await waitFor('the lobby greeted over wss://', () => greeted() > before, 120000)
    .catch(e => { throw new Error(`${e.message}\n${server.output()}\n${page.console.slice(-20).join('\n')}`); });
  console.log(`https: the lobby is in at ${service}`);

  // Offline: the server gone, the network emulated off.
  await server.kill();
  await page.send('Network.enable');
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.send('Page.reload');
  await waitMenu(page);
  await startLevel1(page, 'Level1 offline');
  await page.screenshot(path.join(shots, 'https-offline-level1.png'));
  console.log('https: offline, a reload reaches the menu and Level1');
  await page.close();
} catch (e) {
  failed = true;
  console.error('https test failed: ' + (e.stack || e.message));
} finally {
  await browser.close();
  await server.kill();
}
process.exit(failed ? 1 : 0);
