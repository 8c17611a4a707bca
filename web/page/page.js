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
  function viewport() {
    var v = window.visualViewport;
    return { w: Math.round(v ? v.width : window.innerWidth), h: Math.round(v ? v.height : window.innerHeight) };
  }
  function layout() {
    var vp = viewport();
    var portrait = vp.h > vp.w;
    turn.hidden = !portrait;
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
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  layout();

  // ---- first touch: sound and full screen -------------------------------------------
  var unlocked = false;
  function unlock() {
    if (unlocked) return;
    unlocked = true;
    var sdl = window.Module && Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
    var root = document.documentElement;
    var canFull = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    if (canFull && !document.fullscreenElement && !document.webkitFullscreenElement) {
      fullscreenButton.hidden = false;
      setTimeout(function () { fullscreenButton.hidden = true; }, 6000);
    }
  }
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
    arguments: ['--assets', '/assets'],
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
  script.src = 'game.js';
  script.async = true;
  script.onerror = function () { showProblem('The game could not be downloaded. Check the connection and reload the page.'); };
  document.body.appendChild(script);
})();
