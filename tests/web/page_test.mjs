// The browser build on two phone screens, in headless Chromium with touch:
//   915x412 (landscape): the page fills the screen letterboxed with a sharp canvas, the
//     menu shows, a tap on "Adventure: Level 1" reaches Level1, and a drag on the stick
//     moves the hero to the right; two thumbs: the stick keeps walking through the other
//     thumb's tap on attack and on pause, and works under a held attack;
//   412x915 (portrait): the page asks to turn the phone and the picture keeps its shape;
//   the phone's keyboard: a tap on the lobby's nickname field focuses the page's text
//     box inside the touch (so a phone opens its keyboard) without moving the page, and
//     what a keyboard types into it (text, a replaced word, a composition, Backspace)
//     reaches the field; Enter, or a tap elsewhere, ends the edit and lets the box go; with
//     a mouse, letters typed at once after the click all arrive.
// Screenshots of both go to SHOTS (default build-web/screenshots).
//
//   node --experimental-websocket tests/web/page_test.mjs URL [SHOTS]
import assert from 'node:assert/strict';
import path from 'node:path';
import { Browser, waitFor } from './chrome.mjs';

const url = process.argv[2];
const shots = process.argv[3] || 'build-web/screenshots';
if (!url) { console.error('usage: page_test.mjs URL [SHOTS]'); process.exit(2); }

// The game's picture is 1280x720 units; these are its own layout numbers as fractions.
const MENU_LEVEL1 = { x: 0.5, y: 0.5 + 25 / 720 };   // the "Adventure: Level 1" button
const STICK = { x: 160 / 1280, y: 1 - 160 / 720 };   // the joystick's centre
const ATTACK = { x: 1 - 130 / 1280, y: 1 - 130 / 720 }; // the attack button
const PAUSE = { x: 45 / 1280, y: 45 / 720 };           // the pause button
const MENU_BATTLE = { x: 0.5, y: 0.5 - 70 / 720 };    // "Battle"
const LOBBY_NICKNAME = { x: 0.5, y: 0.5 + 10 / 720 }; // the nickname field
const LOBBY_EMPTY = { x: 0.1, y: 0.5 };               // nothing there

function checkLetterbox(box, vp) {
  // Never stretched: the picture keeps 16:9 (to a pixel of rounding) and fits the screen,
  // touching it on two opposite sides.
  assert.ok(Math.abs(box.w / box.h - 16 / 9) < 0.01, `canvas ${box.w}x${box.h} is not 16:9`);
  assert.ok(box.x >= -0.5 && box.y >= -0.5 && box.x + box.w <= vp.width + 0.5 && box.y + box.h <= vp.height + 0.5,
            `canvas ${JSON.stringify(box)} leaves the ${vp.width}x${vp.height} screen`);
  assert.ok(Math.abs(box.w - vp.width) <= 1 || Math.abs(box.h - vp.height) <= 1, 'the canvas does not fill the screen');
  // Sharp: one drawing pixel per device pixel.
  assert.ok(Math.abs(box.backingW - box.w * box.ratio) <= 2 && Math.abs(box.backingH - box.h * box.ratio) <= 2,
            `backing store ${box.backingW}x${box.backingH} for ${box.w}x${box.h} CSS pixels at ratio ${box.ratio}`);
}

async function openMenu(browser, size) {
  const page = await browser.newPhone(size);
  await page.goto(url);
  const state = await waitFor('the menu', async () => {
    const problem = await page.eval("document.getElementById('problem').hidden ? '' : document.getElementById('problem-text').textContent");
    if (problem) throw new Error('the page reports: ' + problem);
    const s = await page.state();
    return s && s.scene === 'Menu' && s.frames >= 10 ? s : null;
  }).catch(e => { throw new Error(`${e.message}\n${page.console.slice(-20).join('\n')}`); });
  assert.equal(await page.eval("document.getElementById('loading').hidden"), true, 'the loading screen stays up');
  return { page, state };
}

const browser = await Browser.launch();
let failed = false;
try {
  // ---- landscape ------------------------------------------------------------------------
  {
    const size = { width: 915, height: 412, ratio: 2 };
    const { page } = await openMenu(browser, size);
    const box = await page.canvasBox();
    checkLetterbox(box, size);
    assert.equal(await page.eval("document.getElementById('turn').hidden"), true, 'asks to turn a landscape phone');
    const s = await page.state();
    assert.equal(s.width, box.backingW, 'the game draws at the canvas backing size');
    await page.screenshot(path.join(shots, 'menu-landscape.png'));

    await page.tap(await page.at(MENU_LEVEL1.x, MENU_LEVEL1.y));
    const level = await waitFor('Level1 with its hero', async () => {
      const st = await page.state();
      return st && st.scene === 'Level1' && st.hero && st.frames > 0 ? st : null;
    });
    // Let the hero land before measuring.
    await page.frames(60);
    const before = (await page.state()).hero;
    const from = await page.at(STICK.x, STICK.y);
    const to = await page.at(STICK.x + 90 / 1280, STICK.y);
    await page.touch('touchStart', [from]);
    for (let i = 1; i <= 6; ++i) {
      await page.frames(2);
      await page.touch('touchMove', [{ x: from.x + (to.x - from.x) * i / 6, y: from.y }]);
    }
    const moved = await waitFor('the hero to walk right', async () => {
      const h = (await page.state()).hero;
      return h && h[0] > before[0] + 1 ? h : null;
    }, 60000);
    await page.screenshot(path.join(shots, 'level1-landscape.png'));
    console.log(`landscape: menu, tap -> ${level.scene}, hero x ${before[0].toFixed(2)} -> ${moved[0].toFixed(2)}`);

    // ---- two thumbs: the stick keeps walking while the other thumb attacks and pauses --
    const get = p => page.eval(`gameGet(${JSON.stringify(p)})`);
    const stickX = async () => (await get('Hero/HUD/Joystick/Joystick.input'))[0];
    const held = { ...to, id: 0 };
    const attack = { ...(await page.at(ATTACK.x, ATTACK.y)), id: 1 };
    const pause = { ...(await page.at(PAUSE.x, PAUSE.y)), id: 1 };
    const fingers = (type, points) => page.send('Input.dispatchTouchEvent', { type,
      touchPoints: points.map(p => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })) });
    await fingers('touchStart', [held, attack]);
    await page.frames(3);
    await fingers('touchEnd', [attack]);  // the second thumb lifts; the first stays
    await page.frames(3);
    assert.ok(await stickX() > 0.5, 'the stick let go when the other thumb tapped attack');
    const x1 = (await page.state()).hero[0];
    await waitFor('the hero to walk on after the attack', async () => (await page.state()).hero[0] > x1 + 0.5, 60000);
    await fingers('touchStart', [held, pause]);
    await page.frames(3);
    await fingers('touchEnd', [pause]);
    await waitFor('the other thumb to pause the level', () => get('Hero/Overlay/PauseMenu.paused'), 30000);
    assert.ok(await stickX() > 0.5, 'the stick let go when the other thumb paused');
    await fingers('touchEnd', []);
    await waitFor('the stick to come back', async () => (await stickX()) === 0, 30000);
    // The other order: attack held first, then the stick walks.
    const escape = async () => {
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    };
    await escape();
    await waitFor('Escape to resume', async () => (await get('Hero/Overlay/PauseMenu.paused')) === false, 30000);
    const attackFirst = { ...attack, id: 0 };
    const stickSecond = { ...from, id: 1 };
    await fingers('touchStart', [attackFirst]);
    await page.frames(3);
    await fingers('touchStart', [attackFirst, stickSecond]);
    await page.frames(2);
    await fingers('touchMove', [attackFirst, { ...to, id: 1 }]);
    await waitFor('the stick to work under a held attack', async () => (await stickX()) > 0.5, 30000);
    const x2 = (await page.state()).hero[0];
    await waitFor('the hero to walk with attack held', async () => (await page.state()).hero[0] > x2 + 0.5, 60000);
    await fingers('touchEnd', [{ ...to, id: 1 }]);
    await waitFor('the stick to let go when its own thumb lifts', async () => (await stickX()) === 0, 30000);
    await fingers('touchEnd', []);
    console.log('two thumbs: the stick walks on through a tap on attack and on pause, and under a held attack');
    await page.close();
  }
  // ---- portrait -------------------------------------------------------------------------
  {
    const size = { width: 412, height: 915, ratio: 2 };
    const { page } = await openMenu(browser, size);
    const box = await page.canvasBox();
    checkLetterbox(box, size);
    assert.equal(await page.eval("document.getElementById('turn').hidden"), false, 'does not ask to turn a portrait phone');
    await page.screenshot(path.join(shots, 'menu-portrait.png'));
    // Turning the phone takes the request away and refills the screen.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 915, height: 412, deviceScaleFactor: 2, mobile: true,
      screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await waitFor('the request to turn to go', () => page.eval("document.getElementById('turn').hidden"), 30000);
    await page.frames(5);
    checkLetterbox(await page.canvasBox(), { width: 915, height: 412 });
    assert.equal((await page.state()).width, (await page.canvasBox()).backingW, 'the game follows the turned canvas');
    await page.screenshot(path.join(shots, 'menu-turned.png'));
    console.log('portrait: menu behind the request to turn; turned: letterboxed again');
  }
  // ---- the phone's keyboard ------------------------------------------------------------
  {
    const size = { width: 915, height: 412, ratio: 2 };
    const { page } = await openMenu(browser, size);
    const get = p => page.eval(`gameGet(${JSON.stringify(p)})`);
    const field = '#nicknameField/InputField';
    const waitText = (want, what) => waitFor(`the nickname to read ${JSON.stringify(want)} (${what})`,
                                             async () => (await get(field + '.text')) === want, 60000);
    const boxFocused = () => page.eval("document.activeElement === document.getElementById('keys')");
    const key = async (k, code, extra = {}) => {
      await page.send('Input.dispatchKeyEvent', { type: extra.text ? 'keyDown' : 'rawKeyDown', key: k, code: k,
                                                  windowsVirtualKeyCode: code, ...extra });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: k, code: k, windowsVirtualKeyCode: code });
    };
    await page.tap(await page.at(MENU_BATTLE.x, MENU_BATTLE.y));
    await waitFor('the lobby', async () => (await page.state())?.scene === 'Lobby');
    await waitFor('the lobby menu', async () => (await get('Lobby/MainMenuManager.activeScreen')) === '@menuScreen/AnimationController');
    await page.frames(10);
    const still = () => page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      const v = window.visualViewport;
      return JSON.stringify([r.left, r.top, r.width, r.height, scrollX, scrollY, v.offsetLeft, v.offsetTop, v.scale]); })()`);
    const before = await still();
    // No keyboard for a tap on nothing.
    await page.tap(await page.at(LOBBY_EMPTY.x, LOBBY_EMPTY.y));
    assert.equal(await boxFocused(), false, 'a tap on no field focused the text box');

    const name = await get(field + '.text');
    // The box takes the focus in the touch itself (a phone opens its keyboard for nothing
    // later): with the game's frames held, no frame can do it instead.
    const nickname = await page.at(LOBBY_NICKNAME.x, LOBBY_NICKNAME.y);
    // The lobby's panels slide in: the field must be under the finger before the tap.
    await waitFor('the nickname field under the finger', () => page.eval(`(() => { const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return Module.UTF8ToString(Module._game_text_field_at((${nickname.x} - r.left) * c.width / r.width,
                                                            (${nickname.y} - r.top) * c.height / r.height)) !== 'null'; })()`), 30000);
    await page.eval('Module.pauseMainLoop(), true');
    await page.touch('touchStart', [nickname]);
    await page.touch('touchEnd', []);
    const inTouch = await boxFocused();
    await page.eval('Module.resumeMainLoop(), true');
    assert.equal(inTouch, true, 'the tap on the field did not focus the text box during the touch');
    await waitFor('the field to be edited', () => get(field + '.focused'), 30000);
    await page.frames(5);
    assert.equal(await boxFocused(), true, 'the text box let go of the focus while the field is edited');
    assert.equal(await page.eval("document.getElementById('keys').value"), name, 'the box starts from the field');
    await page.frames(5);
    assert.equal(await still(), before, 'the page moved when the text box took the focus');
    await page.screenshot(path.join(shots, 'keyboard-focus.png'));

    await page.eval("document.getElementById('keys').select()");  // the keyboard replaces what is there
    await page.send('Input.insertText', { text: 'Alice' });
    await waitText('Alice', 'typed');
    await key('Backspace', 8);
    await waitText('Alic', 'Backspace');
    // A composition shows while it is made, then the committed text stands.
    await page.send('Input.imeSetComposition', { text: 'ez', selectionStart: 2, selectionEnd: 2 });
    await waitText('Alicez', 'composing');
    await page.send('Input.insertText', { text: 'e' });
    await waitText('Alice', 'composition committed');
    // A suggestion that replaces the last word.
    await page.eval(`(() => { const k = document.getElementById('keys'); k.setSelectionRange(0, k.value.length); })()`);
    await page.send('Input.insertText', { text: 'Alice B' });
    await waitText('Alice B', 'replaced');
    assert.equal(await still(), before, 'the page moved while typing');
    await page.screenshot(path.join(shots, 'keyboard-typed.png'));
    // An open keyboard leaves less of the screen in sight: the picture shrinks into what
    // is left, whole, and the edit goes on.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 915, height: 200, deviceScaleFactor: 2, mobile: true,
      screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await waitFor('the picture to fit above the keys', async () => (await page.canvasBox()).h <= 200.5, 30000);
    await page.frames(5);
    checkLetterbox(await page.canvasBox(), { width: 915, height: 200 });
    assert.equal(await boxFocused(), true, 'the text box lost the focus when the screen shrank');
    assert.equal(await get(field + '.focused'), true, 'the edit ended when the screen shrank');
    await page.screenshot(path.join(shots, 'keyboard-open.png'));
    await page.send('Emulation.setDeviceMetricsOverride', { width: 915, height: 412, deviceScaleFactor: 2, mobile: true,
      screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await waitFor('the picture to fill the screen again', async () => JSON.stringify(await still()) === JSON.stringify(before), 30000);
    await page.frames(5);
    await key('Enter', 13, { text: '\r' });
    await waitFor('Enter to end the edit', async () => (await get(field + '.focused')) === false, 30000);
    await waitFor('the text box to let go', async () => !(await boxFocused()), 30000);
    assert.equal(await get(field + '.text'), 'Alice B', 'Enter changed the text');

    // Again, and a tap elsewhere ends it too.
    await page.tap(await page.at(LOBBY_NICKNAME.x, LOBBY_NICKNAME.y));
    assert.equal(await boxFocused(), true, 'the second tap on the field did not focus the text box');
    await page.send('Input.insertText', { text: '!' });
    await waitText('Alice B!', 'typed again');
    await page.tap(await page.at(LOBBY_EMPTY.x, LOBBY_EMPTY.y));
    await waitFor('a tap elsewhere to end the edit', async () => (await get(field + '.focused')) === false && !(await boxFocused()), 30000);
    assert.equal(await still(), before, 'the page did not come back to its place');

    // A desktop browser: a mouse click edits the field, and its keys type once (SDL hears
    // the keyboard too, but not while the box has it).
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    const click = async p => {
      for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased'])
        await page.send('Input.dispatchMouseEvent', { type, x: p.x, y: p.y, button: 'left', clickCount: 1 });
      await page.frames(3);
    };
    await click(nickname);
    await waitFor('a click to edit the field', async () => (await get(field + '.focused')) === true && (await boxFocused()), 30000);
    for (const ch of 'xy') await key(ch, ch.toUpperCase().charCodeAt(0), { text: ch, unmodifiedText: ch });
    await key('Backspace', 8);
    await waitText('Alice B!x', 'keys');
    await page.frames(5);
    assert.equal(await get(field + '.text'), 'Alice B!x', 'a key typed twice');
    await key('Enter', 13, { text: '\r' });
    await waitFor('Enter to end the edit', async () => (await get(field + '.focused')) === false && !(await boxFocused()), 30000);
    // Typing at once after the click: no letter is lost before the field takes the keys.
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased'])
      await page.send('Input.dispatchMouseEvent', { type, x: nickname.x, y: nickname.y, button: 'left', clickCount: 1 });
    for (const ch of 'arena') await key(ch, ch.toUpperCase().charCodeAt(0), { text: ch, unmodifiedText: ch });
    await waitText('Alice B!xarena', 'typed right after the click');
    await page.frames(5);
    assert.equal(await get(field + '.text'), 'Alice B!xarena', 'a key typed twice');
    await key('Enter', 13, { text: '\r' });
    await waitFor('Enter to end the edit', async () => (await get(field + '.focused')) === false && !(await boxFocused()), 30000);
    console.log('keyboard: a tap on the field focuses the text box; typed, erased, composed, replaced; Enter and a tap elsewhere end it; ' +
                'a mouse and keys too');
    await page.close();
  }
} catch (e) {
  failed = true;
  console.error('web page test failed: ' + (e.stack || e.message));
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
