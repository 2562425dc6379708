// A small DevTools-protocol client: starts headless Chromium on a page and
// drives it (keys, mouse, touch, script, screenshots). Node's own
// WebSocket (node --experimental-websocket on Node 20) carries the protocol.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function launch(chromium, { width = 960, height = 720 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'orvanix-chromium-'));
  const proc = spawn(chromium, [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--no-default-browser-check', '--disable-extensions', '--mute-audio',
    '--autoplay-policy=user-gesture-required',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    `--window-size=${width},${height}`, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  proc.stderr.on('data', () => {});
  const portFile = join(profile, 'DevToolsActivePort');
  for (let i = 0; i < 300 && !existsSync(portFile); i++) await sleep(100);
  if (!existsSync(portFile)) throw new Error('Chromium did not start');
  await sleep(100);
  const port = readFileSync(portFile, 'utf8').split('\n')[0].trim();
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  const browser = new Browser(proc, profile, page.webSocketDebuggerUrl);
  await browser.open();
  return browser;
}

class Browser {
  constructor(proc, profile, url) {
    this.proc = proc;
    this.profile = profile;
    this.url = url;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.console = [];
  }

  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url);
      this.ws.onopen = async () => {
        await this.send('Page.enable');
        await this.send('Runtime.enable');
        resolve();
      };
      this.ws.onerror = (e) => reject(new Error('DevTools connection failed'));
      this.ws.onmessage = (m) => {
        const msg = JSON.parse(m.data);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve, reject } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) reject(new Error(msg.error.message));
          else resolve(msg.result);
        } else if (msg.method) {
          if (msg.method === 'Runtime.consoleAPICalled') {
            const line = msg.params.args.map((a) => a.value).join(' ');
            this.console.push(line);
            if (process.env.ORVANIX_WEB_TRACE) console.log(`${Date.now() % 100000} page: ${line}`);
          }
          if (msg.method === 'Runtime.exceptionThrown')
            this.console.push('EXCEPTION ' + JSON.stringify(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text));
          for (const l of this.listeners) l(msg);
        }
      };
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async goto(url) {
    const loaded = new Promise((resolve) => {
      const l = (msg) => {
        if (msg.method === 'Page.loadEventFired') {
          this.listeners = this.listeners.filter((x) => x !== l);
          resolve();
        }
      };
      this.listeners.push(l);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }

  async reload() {
    const loaded = new Promise((resolve) => {
      const l = (msg) => {
        if (msg.method === 'Page.loadEventFired') {
          this.listeners = this.listeners.filter((x) => x !== l);
          resolve();
        }
      };
      this.listeners.push(l);
    });
    await this.send('Page.reload', { ignoreCache: false });
    await loaded;
  }

  async eval(expr) {
    const r = await this.send('Runtime.evaluate', { expression: expr, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error('in page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    return r.result.value;
  }

  async waitFor(expr, ms = 30000, what = expr) {
    const until = Date.now() + ms;
    for (;;) {
      let v;
      try { v = await this.eval(expr); } catch (e) { v = undefined; }
      if (v) return v;
      if (Date.now() > until) throw new Error('timed out waiting for ' + what);
      await sleep(50);
    }
  }

  // A key as the keyboard sends it: DOM key, code and the legacy key code
  // (which emscripten's SDL reads).
  async key(name, { hold = 30 } = {}) {
    const k = KEYS[name];
    if (!k) throw new Error('unknown key ' + name);
    const base = { key: k.key, code: k.code, windowsVirtualKeyCode: k.kc, nativeVirtualKeyCode: k.kc };
    await this.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
    await sleep(hold);
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
    await sleep(40);
  }

  // A click at a point of the 320x240 screen, through the page's scaling.
  async click(x, y, { button = 'left' } = {}) {
    const p = await this.screenPoint(x, y);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: p.x, y: p.y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: p.x, y: p.y, button, clickCount: 1 });
    await sleep(30);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: p.x, y: p.y, button, clickCount: 1 });
    await sleep(40);
  }

  async tap(x, y) {
    const p = await this.screenPoint(x, y);
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p.x, y: p.y }] });
    await sleep(30);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(40);
  }

  async screenPoint(x, y) {
    return this.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left + (${x} + 0.5) * r.width / 320, y: r.top + (${y} + 0.5) * r.height / 240 }; })()`);
  }

  // The canvas's 320x240 pixels as RGBA bytes.
  async pixels() {
    const b64 = await this.eval(`(() => { const c = document.getElementById('canvas');
      const d = c.getContext('2d').getImageData(0, 0, 320, 240).data;
      let s = ''; for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
      return btoa(s); })()`);
    return Buffer.from(b64, 'base64');
  }

  async screenshot() {
    const r = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(r.data, 'base64');
  }

  // The canvas alone, at its own 320x240 pixels, as a PNG.
  async canvasPng() {
    const url = await this.eval(`document.getElementById('canvas').toDataURL('image/png')`);
    return Buffer.from(url.split(',')[1], 'base64');
  }

  async close() {
    try { this.ws.close(); } catch (e) { }
    this.proc.kill('SIGTERM');
    await new Promise((r) => { this.proc.once('exit', r); setTimeout(r, 3000); });
    try { rmSync(this.profile, { recursive: true, force: true }); } catch (e) { }
  }
}

const KEYS = {
  Enter: { key: 'Enter', code: 'Enter', kc: 13 },
  Backspace: { key: 'Backspace', code: 'Backspace', kc: 8 },
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp', kc: 38 },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown', kc: 40 },
  ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft', kc: 37 },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', kc: 39 },
  PageUp: { key: 'PageUp', code: 'PageUp', kc: 33 },
  PageDown: { key: 'PageDown', code: 'PageDown', kc: 34 },
  F12: { key: 'F12', code: 'F12', kc: 123 },
  a: { key: 'a', code: 'KeyA', kc: 65 },
  b: { key: 'b', code: 'KeyB', kc: 66 },
  l: { key: 'l', code: 'KeyL', kc: 76 },
  r: { key: 'r', code: 'KeyR', kc: 82 },
  x: { key: 'x', code: 'KeyX', kc: 88 },
  y: { key: 'y', code: 'KeyY', kc: 89 },
};
