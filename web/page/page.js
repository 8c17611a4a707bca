// The page around the game: sizes the canvas, asks for landscape, shows the download,
// unlocks sound on the first touch, keeps the preferences, and says plainly when this
// browser cannot run the game. The game itself is game.js / game.wasm / game.data.
'use strict';

(function () {
  // The game draws a 16:9 picture; the canvas keeps that shape and black fills the rest.
  var ASPECT = 16 / 9;
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var turn = document.getElementById('turn');
  var fullscreenButton = document.getElementById('fullscreen');
  var started = false;
  // This build's version (web.sh writes it in), shown in the menu.
  var VERSION = '@VERSION@';

  function showProblem(text) {
    document.getElementById('problem-text').textContent = text;
    document.getElementById('problem').hidden = false;
    loading.hidden = true;
  }

  // ---- what the game needs -----------------------------------------------------------
  function missing() {
    var lacks = [];
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') lacks.push('WebAssembly');
    var gl = null;
    try {
      var probe = document.createElement('canvas');
      gl = probe.getContext('webgl') || probe.getContext('experimental-webgl');
    } catch (e) { gl = null; }
    if (!gl) lacks.push('WebGL (graphics)');
    return lacks;
  }

  // ---- the canvas: letterboxed, never stretched; landscape only -------------------------
  var stage = document.getElementById('stage');
  function viewport() {
    var v = window.visualViewport;
    return { w: Math.round(v ? v.width : window.innerWidth), h: Math.round(v ? v.height : window.innerHeight),
             x: v ? v.offsetLeft : 0, y: v ? v.offsetTop : 0 };
  }
  function layout() {
    var vp = viewport();
    // The stage is the part of the page in sight: an open keyboard shrinks it, and the
    // picture shrinks with it instead of hiding under the keys.
    stage.style.left = vp.x + 'px';
    stage.style.top = vp.y + 'px';
    stage.style.width = vp.w + 'px';
    stage.style.height = vp.h + 'px';
    var portrait = vp.h > vp.w;
    turn.hidden = !portrait;
    // Turned upright the game is hidden behind the request: a level waits for the
    // player behind its pause panel.
    if (portrait) pauseGame();
    // In portrait the canvas keeps its landscape shape (behind the request to turn).
    var w = vp.w, h = Math.floor(vp.w / ASPECT);
    if (h > vp.h) { h = vp.h; w = Math.floor(vp.h * ASPECT); }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    if (!started) {
      // Before the game starts the backing store is sized here; afterwards SDL sizes it
      // (CSS size times devicePixelRatio) on every resize.
      var ratio = window.devicePixelRatio || 1;
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(h * ratio);
    }
  }
  // Registered before the game's own resize handler, so the game sees the new CSS size.
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', function () { setTimeout(layout, 50); });
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', layout);
    window.visualViewport.addEventListener('scroll', layout);
  }
  layout();

  // ---- first touch: sound and full screen -------------------------------------------
  var unlocked = false;
  function unlock() {
    if (unlocked) return;
    unlocked = true;
    var sdl = window.Module && Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
  }
  function isFull() { return !!(document.fullscreenElement || document.webkitFullscreenElement); }
  function canFull() { return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled); }
  fullscreenButton.addEventListener('click', function () {
    fullscreenButton.hidden = true;
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var done = request ? request.call(root, { navigationUI: 'hide' }) : null;
    var lock = function () {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function () {});
    };
    if (done && done.then) done.then(lock).catch(function () {}); else lock();
  });
  ['touchstart', 'pointerdown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, function again() {
      unlock();
      // Sound may still be locked if the game had not made its audio yet.
      var sdl = window.Module && Module.SDL2;
      if (sdl && sdl.audioContext && sdl.audioContext.state === 'running') window.removeEventListener(type, again, true);
      else if (sdl && sdl.audioContext) sdl.audioContext.resume();
    }, true);
  });

  // ---- the phone's keyboard ------------------------------------------------------------
  // SDL has no text box in the browser, so a phone would never open its keyboard for the
  // game's text fields. The page keeps one of its own (#keys, invisible): it is focused
  // inside the tap that lands on a field, the only moment a phone lets a page open the
  // keyboard, and whatever its value becomes is passed on to the field being edited.
  var keys = document.getElementById('keys');
  var told = [];          // the box's text as the game has been told it, in characters
  var limit = 0;          // the field's length limit in characters (0: none)
  var quietBlur = false;  // the page blurs the box itself: not the player putting it away

  function textCall(fn, text) {
    var bytes = Module.lengthBytesUTF8(text) + 1;
    var at = Module._malloc(bytes);
    Module.stringToUTF8(text, at, bytes);
    try { fn(at); } finally { Module._free(at); }
  }
  function readField(at) { return at ? JSON.parse(Module.UTF8ToString(at)) : null; }
  // The field that a tap at this point of the page would focus, or null.
  function fieldAt(clientX, clientY) {
    if (!started || !Module._game_text_field_at) return null;
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    return readField(Module._game_text_field_at((clientX - r.left) * canvas.width / r.width,
                                                (clientY - r.top) * canvas.height / r.height));
  }
  function editedField() { return started && Module._game_text_field ? readField(Module._game_text_field()) : null; }

  // The field's characters as the box holds them: one line, within the limit.
  function boxChars() {
    var c = Array.from(keys.value).filter(function (ch) { return ch >= ' '; });
    return limit > 0 ? c.slice(0, limit) : c;
  }
  // Tells the game what changed since it was last told: erases back to the first
  // character that differs, then types the rest. A keyboard's corrections, suggestions and
  // compositions all come down to that.
  function passOn() {
    if (!started) return;
    var now = boxChars();
    var same = 0;
    while (same < now.length && same < told.length && now[same] === told[same]) ++same;
    var edit = '\b'.repeat(told.length - same) + now.slice(same).join('');
    told = now;
    if (edit) textCall(Module._game_type_text, edit);
  }
  function endEdit() {
    passOn();
    if (started) Module._game_end_text();
  }
  function openKeys(field) {
    limit = field.limit > 0 ? field.limit : 0;
    if (limit) keys.maxLength = limit; else keys.removeAttribute('maxlength');
    keys.value = field.text;
    told = Array.from(field.text);
    keys.focus({ preventScroll: true });
    var end = keys.value.length;
    try { keys.setSelectionRange(end, end); } catch (e) {}
  }
  function closeKeys() {
    if (document.activeElement === keys) {
      quietBlur = true;
      keys.blur();
      quietBlur = false;
    }
    keys.value = '';
    told = [];
  }

  // The game's own word on it, after each frame that changes it: a field began its edit
  // (the box opens, unless the tap already opened it) or ended it (the box closes).
  function textEntry(on) {
    if (!on) closeKeys();
    else if (document.activeElement !== keys) {
      var field = editedField();
      if (field) openKeys(field);
    }
  }

  // A tap that begins and ends on a field, with one finger, opens the box in its touchend.
  var tap = null;
  canvas.addEventListener('touchstart', function (e) {
    var t = e.changedTouches[0];
    tap = e.touches.length === 1 && fieldAt(t.clientX, t.clientY) ? t.identifier : null;
  }, { passive: true });
  canvas.addEventListener('touchend', function (e) {
    var t = e.changedTouches[0], id = tap;
    tap = null;
    if (id === null || t.identifier !== id || e.touches.length) return;
    var field = fieldAt(t.clientX, t.clientY);
    if (!field) return;
    // No mouse events after the touch: their press would take the focus to the canvas.
    e.preventDefault();
    openKeys(field);
    // The game sees the tap in its next frame; if it did not start an edit after all
    // (the field changed under the finger), the box goes again.
    var wait = 3;
    (function check() {
      if (document.activeElement !== keys) return;
      if (--wait > 0) { requestAnimationFrame(check); return; }
      if (!editedField()) closeKeys();
    })();
  });

  keys.addEventListener('input', passOn);
  keys.addEventListener('compositionend', passOn);
  keys.addEventListener('beforeinput', function (e) {
    // Enter, as some phone keyboards send it.
    if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      e.preventDefault();
      endEdit();
    }
  });
  // The box takes the keys while it has the focus (SDL, listening on the window, would
  // type them a second time), except the game's own Escape (back) and Tab.
  function ownKey(e) { return e.key !== 'Escape' && e.key !== 'Tab'; }
  keys.addEventListener('keydown', function (e) {
    if (!ownKey(e)) return;
    e.stopPropagation();
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      endEdit();
    }
  });
  ['keyup', 'keypress'].forEach(function (type) {
    keys.addEventListener(type, function (e) { if (ownKey(e)) e.stopPropagation(); });
  });
  // The player put the keyboard away (iOS "Done", another app): the edit ends too. A press
  // on the canvas (a mouse takes the focus there) is the game's own to judge: it may be
  // on another field.
  keys.addEventListener('blur', function (e) {
    if (quietBlur) return;
    if (e.relatedTarget === canvas) passOn(); else endEdit();
    keys.value = '';
    told = [];
  });

  // ---- what shows over the game: the full screen offer, the version, the offline note ----
  var versionLabel = document.getElementById('version');
  var offlineNote = document.getElementById('offline');
  versionLabel.textContent = 'Version ' + VERSION;
  function updateOverlays() {
    var s = started && Module._game_state ? JSON.parse(Module.UTF8ToString(Module._game_state())) : null;
    var scene = s ? s.scene : '';
    // Full screen is offered where it covers nothing of the play: at the foot of the menu
    // and of the pause panel, for as long as they show (never over a level running, its
    // counters or a lobby's buttons).
    var offer = (scene === 'Menu' || (s && s.paused)) && canFull() && !isFull();
    fullscreenButton.hidden = !offer || !turn.hidden;
    versionLabel.hidden = scene !== 'Menu';
    // Battle meets the other phone through the room service: say so rather than leave
    // the lobby trying to connect.
    offlineNote.hidden = !(scene === 'Lobby' && navigator.onLine === false);
  }
  setInterval(updateOverlays, 250);
  document.addEventListener('fullscreenchange', updateOverlays);
  document.addEventListener('webkitfullscreenchange', updateOverlays);
  window.addEventListener('online', updateOverlays);
  window.addEventListener('offline', updateOverlays);

  // ---- a phone's day: hidden, turned, and the back gesture ---------------------------------
  function pauseGame() { if (started && Module._game_pause) Module._game_pause(); }
  document.addEventListener('visibilitychange', function () { if (document.hidden) pauseGame(); });
  // The back gesture (or button) goes back in the page's history: one entry of the page's
  // own catches it and hands the game an Escape (a level's pause panel, a match's question
  // before leaving). On the menu it leaves the page, as a player expects.
  var BACK = { game: 'back' };
  function armBack() { if (!history.state || history.state.game !== 'back') history.pushState(BACK, ''); }
  window.addEventListener('popstate', function () {
    var s = started && Module._game_state ? JSON.parse(Module.UTF8ToString(Module._game_state())) : null;
    if (!s || s.scene === 'Menu') { history.back(); return; }
    Module._game_back();
    armBack();
  });

  // ---- kept for offline play ---------------------------------------------------------------
  // The worker keeps this build's files. It is registered once the game has loaded, so
  // that it copies what the page has just downloaded instead of downloading it again.
  var reloading = false;
  // What the menu does not need comes after it (web/late-assets.txt): the files go into
  // the game's own folder, where the game finds them when a level or a battle asks.
  var LATE = ['@LATE@'];
  function fetchLate() {
    return Promise.all(LATE.filter(function (f) { return f; }).map(function (f) {
      return fetch('late/' + f).then(function (r) {
        if (!r.ok) throw new Error(f + ': ' + r.status);
        return r.arrayBuffer();
      }).then(function (buf) {
        var at = '/assets/' + f;
        FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
        FS.writeFile(at, new Uint8Array(buf));
      }).catch(function (e) { console.warn('not loaded: ' + e); });
    }));
  }
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no offline copy: ' + e); });
  }
  // A newer build that the worker fetched during an earlier visit takes over now, at the
  // start, before the game has loaded anything of the old one.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.getRegistration().then(function (reg) {
      if (!reg || !reg.waiting || started || !navigator.serviceWorker.controller) return;
      navigator.serviceWorker.addEventListener('controllerchange', function () {
        if (reloading || started) return;
        reloading = true;
        location.reload();
      });
      reg.waiting.postMessage('take-over');
    });
  }
  window.gameVersion = function () { return VERSION; };

  // ---- where the room service is --------------------------------------------------------
  // ws(s)://<this page's host>/ws, unless the address names another: ?service=ws://host:port/ws
  window.gameServiceUrl = function () {
    var named = new URLSearchParams(location.search).get('service');
    if (named) return named;
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
  };

  // ---- preferences kept in the browser's storage --------------------------------------
  var PREFS = '/libsdl';  // where SDL_GetPrefPath puts the game's folder in the browser
  function savePrefs() {
    try { if (window.FS && started) FS.syncfs(false, function () {}); } catch (e) {}
  }
  document.addEventListener('visibilitychange', function () { if (document.hidden) savePrefs(); });
  window.addEventListener('pagehide', savePrefs);

  // ---- loading the game -------------------------------------------------------------
  function progress(done, total, text) {
    fill.style.width = (total > 0 ? Math.min(100, Math.round(100 * done / total)) : 0) + '%';
    if (text) loadingText.textContent = text;
  }

  var lacks = missing();
  if (lacks.length) {
    showProblem('This browser lacks ' + lacks.join(' and ') +
                ', which the game needs. Try a current Chrome, Firefox or Safari, with hardware acceleration turned on.');
    return;
  }

  window.Module = {
    canvas: canvas,
    gameTextEntry: textEntry,
    arguments: ['--assets', '/assets'],
    // The game reads its sounds from its files through SDL: the browser decoding each
    // one as it unpacks (and waiting for it) would only delay the menu.
    noAudioDecoding: true,
    // The build's big files by a name of this version: a browser keeps them for good and
    // asks nothing of the server on the next visit (a new build has new names).
    locateFile: function (path) { return path + '?v=' + encodeURIComponent(VERSION); },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    // emscripten reports the download as "Downloading data... (DONE/TOTAL)".
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) progress(parseFloat(m[1]), parseInt(m[2], 10), 'Loading… ' + Math.round(parseInt(m[2], 10) / 1048576 * 10) / 10 + ' MB');
    },
    preRun: [function () {
      // The preferences folder lives in IndexedDB; read it before the game starts.
      try {
        FS.mkdir(PREFS);
        FS.mount(FS.filesystems.IDBFS, {}, PREFS);
        Module.addRunDependency('prefs');
        FS.syncfs(true, function (err) {
          if (err) console.warn('preferences not restored: ' + err);
          Module.removeRunDependency('prefs');
        });
      } catch (e) { console.warn('preferences kept in memory only: ' + e); }
    }],
    onRuntimeInitialized: function () {
      started = true;
      progress(1, 1, 'Starting…');
    },
    postRun: [function () {
      loading.hidden = true;
      setInterval(savePrefs, 5000);
      armBack();
      // The worker copies the build once the page has all of it, from the browser's cache.
      fetchLate().then(keepOffline);
      updateOverlays();
    }],
    onAbort: function (what) {
      showProblem('The game stopped: ' + what + '. Reloading the page starts it again.');
    },
  };

  // What the tests and the figures read: the game's own state (scene, frames, hero).
  window.gameState = function () {
    if (!started || !Module._game_state) return null;
    return JSON.parse(Module.UTF8ToString(Module._game_state()));
  };

  // One value by path, as the headless runner names it: gameGet('Match/GameManager.isGame').
  window.gameGet = function (path) {
    if (!started || !Module._game_get) return null;
    var bytes = Module.lengthBytesUTF8(path) + 1;
    var at = Module._malloc(bytes);
    Module.stringToUTF8(path, at, bytes);
    try { return JSON.parse(Module.UTF8ToString(Module._game_get(at))); } finally { Module._free(at); }
  };

  var script = document.createElement('script');
  script.src = 'game.js?v=' + encodeURIComponent(VERSION);
  script.async = true;
  script.onerror = function () { showProblem('The game could not be downloaded. Check the connection and reload the page.'); };
  document.body.appendChild(script);
})();
