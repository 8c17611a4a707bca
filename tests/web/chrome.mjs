// Headless Chromium as a touch phone, driven over its DevTools protocol with node's own
// WebSocket (node --experimental-websocket), and a small static server for the page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const p = path.join(dir, name);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch {}
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path; scripts/deps.sh installs it)');
}

// Waits for cond() (sync or async) to give a truthy value; generous limits, so a loaded
// two-core machine passes too.
export async function waitFor(what, cond, timeoutMs = 120000, everyMs = 100) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try { last = await cond(); } catch (e) { last = undefined; }
    if (last) return last;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise(r => setTimeout(r, everyMs));
  }
}

export class Browser {
  // extraArgs, and CHROMIUM_EXTRA_ARGS (space-separated) for a test run by another's
  // script: flags on top of the usual ones (the https test trusts its certificate so).
  static async launch({ extraArgs = [] } = {}) {
    const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'game-chromium-'));
    const args = [
      '--headless', '--remote-debugging-port=0', `--user-data-dir=${dataDir}`,
      '--no-first-run', '--no-default-browser-check', '--disable-gpu-sandbox',
      '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
      ...extraArgs, ...(process.env.CHROMIUM_EXTRA_ARGS || '').split(' ').filter(Boolean),
      'about:blank',
    ];
    // The sandbox cannot start as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const proc = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', d => { stderr = (stderr + d).slice(-4000); });
    const portFile = path.join(dataDir, 'DevToolsActivePort');
    let exited = false;
    proc.on('exit', () => { exited = true; });
    const lines = await waitFor('chromium to open its DevTools port', () => {
      if (exited) throw new Error('chromium exited: ' + stderr);
      const t = fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').split('\n') : [];
      return t.length >= 2 && t[1] ? t : null;
    }, 60000);
    const b = new Browser(proc, dataDir);
    await b.connect(`ws://127.0.0.1:${lines[0].trim()}${lines[1].trim()}`);
    return b;
  }

  constructor(proc, dataDir) {
    this.proc = proc; this.dataDir = dataDir; this.nextId = 1; this.pending = new Map(); this.listeners = [];
  }

  connect(url) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url);
      this.ws = ws;
      ws.onopen = () => resolve();
      ws.onerror = e => reject(new Error('DevTools connection failed: ' + (e.message || e.type)));
      ws.onmessage = ev => {
        const msg = JSON.parse(ev.data);
        if (msg.id && this.pending.has(msg.id)) {
          const { res, rej, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) rej(new Error(`${method}: ${msg.error.message}`)); else res(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      };
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((res, rej) => {
      this.pending.set(id, { res, rej, method });
      this.ws.send(JSON.stringify(msg));
    });
  }

  // A new tab as a phone of the given size (CSS pixels) and pixel ratio, with touch;
  // `own` gives it storage of its own (another phone, not another tab of this one).
  async newPhone({ width, height, ratio = 2, own = false }) {
    const target = { url: 'about:blank' };
    if (own) target.browserContextId = (await this.send('Target.createBrowserContext')).browserContextId;
    const { targetId } = await this.send('Target.createTarget', target);
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, { width, height, ratio });
    page.targetId = targetId;
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: ratio, mobile: true,
      screenOrientation: width > height ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 },
    });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    return page;
  }

  async close() {
    try { await this.send('Browser.close'); } catch {}
    await new Promise(r => { if (this.proc.exitCode !== null) r(); else { this.proc.on('exit', r); setTimeout(r, 5000); } });
    try { this.proc.kill('SIGKILL'); } catch {}
    fs.rmSync(this.dataDir, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId, size) {
    this.browser = browser; this.sessionId = sessionId; this.size = size; this.console = [];
    browser.listeners.push(msg => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled')
        this.console.push(msg.params.args.map(a => a.value ?? a.description).join(' '));
      if (msg.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + (msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text));
    });
  }
  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
  close() { return this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {}); }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }
  goto(url) { return this.send('Page.navigate', { url }); }
  state() { return this.eval('window.gameState ? window.gameState() : null'); }

  // The canvas's place on the page in CSS pixels.
  canvasBox() {
    return this.eval(`(() => { const c = document.getElementById('canvas'); const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, backingW: c.width, backingH: c.height,
               ratio: window.devicePixelRatio }; })()`);
  }
  // A point of the game's picture (fractions of the canvas from its top left) in page pixels.
  async at(fx, fy) {
    const b = await this.canvasBox();
    return { x: b.x + fx * b.w, y: b.y + fy * b.h };
  }
  touch(type, points) {
    return this.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: p.id ?? i, radiusX: 4, radiusY: 4, force: 1 })) });
  }
  // Waits until the game has drawn `count` more frames, so each touch step is seen. The
  // limit only catches a page that stopped: a loaded machine may draw two frames a
  // second, so it grows with the count.
  async frames(count) {
    const start = (await this.state())?.frames ?? 0;
    await waitFor(`${count} frames`, async () => ((await this.state())?.frames ?? 0) >= start + count,
                  60000 + count * 500, 20);
  }
  async tap(p) {
    await this.touch('touchStart', [p]);
    await this.frames(3);
    await this.touch('touchEnd', []);
    await this.frames(3);
  }
  // What a finger at a point of the picture (fractions of the canvas) would press: the
  // object's name, or null.
  targetAt(f) {
    return this.eval(`(() => { const c = document.getElementById('canvas');
      return JSON.parse(Module.UTF8ToString(Module._game_target_at(${f.x} * c.width, ${f.y} * c.height))); })()`);
  }
  // The extent, in CSS px, of what a finger reaches as `name` through a point (fractions
  // of the canvas), along each axis.
  async touchTarget(f, name) {
    const box = await this.canvasBox();
    const measure = async (dx, dy) => {
      let n = 0;
      for (let i = -80; i <= 80; ++i)
        if ((await this.targetAt({ x: f.x + dx * i / box.w, y: f.y + dy * i / box.h })) === name) ++n;
      return n;
    };
    return { w: await measure(1, 0), h: await measure(0, 1) };
  }
  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png' };

// Serves DIR on a loopback port of the system's choosing; `gzip` compresses what the
// client accepts compressed (for the transfer-size figure).
export function serve(dir, { gzip = false } = {}) {
  return new Promise(resolve => {
    const zlib = gzip ? import('node:zlib') : null;
    const root = path.resolve(dir);
    const server = http.createServer(async (req, res) => {
      const url = new URL(req.url, 'http://x');
      let file = path.join(root, decodeURIComponent(url.pathname));
      if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(403); res.end(); return; }
      if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
      if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
      const body = fs.readFileSync(file);
      const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
      if (zlib && /gzip/.test(req.headers['accept-encoding'] || '')) {
        const z = (await zlib).gzipSync(body, { level: 9 });
        res.writeHead(200, { ...headers, 'Content-Encoding': 'gzip', 'Content-Length': z.length });
        res.end(z);
      } else {
        res.writeHead(200, { ...headers, 'Content-Length': body.length });
        res.end(body);
      }
    });
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() }));
  });
}
