// The page in a real browser: the local server, headless Chromium on a software GL, and the DevTools
// protocol over Node's own WebSocket. Shared by the browser test and the frame-time benchmark.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function readLine(stream, pattern, timeoutMs, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${text}`)), timeoutMs);
    stream.on('data', (d) => {
      text += d;
      const m = text.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

// The page's static server on a free port of 127.0.0.1.
export async function startServer(pageDir) {
  const server = spawn('python3', [join(ROOT, 'tools', 'web_serve.py'), pageDir, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  // However the run ends, the server goes with it.
  process.on('exit', () => server.kill());
  const m = await readLine(server.stdout, /http:\/\/127\.0\.0\.1:(\d+)\//, 10000, 'the server');
  return { url: `http://127.0.0.1:${m[1]}/`, stop: () => server.kill() };
}

class Cdp {
  constructor(ws) {
    this.ws = ws;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    ws.addEventListener('message', (e) => {
      const msg = JSON.parse(e.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject, method } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }
}

// Headless Chromium with WebGL 2 on SwiftShader, a fresh profile, nothing of its own on the network.
// Sound may start without a gesture unless audioNeedsGesture asks for a phone's policy: only after a tap.
export async function startBrowser({ width = 540, height = 960, extraArgs = [], audioNeedsGesture = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'switchback-chromium-'));
  const args = [
    '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-extensions', '--mute-audio',
    `--autoplay-policy=${audioNeedsGesture ? 'document-user-activation-required' : 'no-user-gesture-required'}`,
    '--disable-renderer-backgrounding',
    '--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
    `--window-size=${width},${height}`, `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    ...extraArgs,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = spawn('chromium', [...args, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  process.on('exit', () => browser.kill());
  let log = '';
  browser.stderr.on('data', (d) => (log += d));
  const portFile = join(profile, 'DevToolsActivePort');
  for (let i = 0; i < 200 && !existsSync(portFile); ++i) await sleep(100);
  if (!existsSync(portFile)) {
    browser.kill();
    throw new Error(`chromium did not start:\n${log}`);
  }
  const [port, path] = readFileSync(portFile, 'utf8').split('\n');
  const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`);
  await new Promise((resolve, reject) => {
    ws.addEventListener('open', resolve);
    ws.addEventListener('error', () => reject(new Error('no DevTools connection')));
  });
  const cdp = new Cdp(ws);
  const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
  const page = new Page(cdp, sessionId, targetId, width, height);
  await page.init();
  return {
    page,
    stop: () => {
      // Asked to close over the protocol as well as by signal, so that no browser outlives the run.
      cdp.send('Browser.close').catch(() => {});
      setTimeout(() => ws.close(), 100).unref();
      browser.kill();
      // The browser may still hold its profile for a moment.
      setTimeout(() => rmSync(profile, { recursive: true, force: true }), 500).unref();
    },
  };
}

class Page {
  constructor(cdp, sessionId, targetId, width, height) {
    Object.assign(this, { cdp, sessionId, targetId, width, height });
    this.console = [];
    cdp.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.consoleAPICalled')
        this.console.push(msg.params.args.map((a) => a.value ?? a.description).join(' '));
      if (msg.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + msg.params.exceptionDetails.exception?.description);
    });
  }
  send(method, params) {
    return this.cdp.send(method, params, this.sessionId);
  }
  async init() {
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    await this.send('Emulation.setDeviceMetricsOverride', {
      width: this.width, height: this.height, deviceScaleFactor: 1, mobile: true,
    });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  }
  async goto(url) {
    await this.send('Page.navigate', { url });
  }
  async reload() {
    await this.send('Page.reload', { ignoreCache: true });
  }
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
    return r.result.value;
  }
  // A JSON answer of the game (switchback_state, switchback_report, switchback_button); null before it runs.
  async ask(fn, arg) {
    const call = arg === undefined ? `Module.ccall('${fn}', 'string', [], [])`
                                   : `Module.ccall('${fn}', 'string', ['string'], [${JSON.stringify(arg)}])`;
    const text = await this.eval(`(typeof Module !== 'undefined' && Module.calledRun) ? ${call} : null`);
    return text === null ? null : JSON.parse(text);
  }
  // A function of the game called with arguments of the given types ('string', 'number'), its JSON answer.
  async call(fn, types, args) {
    const text = await this.eval(`Module.ccall('${fn}', 'string', ${JSON.stringify(types)}, ${JSON.stringify(args)})`);
    return JSON.parse(text);
  }
  // Hides the page as a player does who opens another tab, until the returned function shows it again.
  async hide() {
    const { targetId } = await this.cdp.send('Target.createTarget', { url: 'about:blank' });
    return async () => {
      await this.cdp.send('Target.activateTarget', { targetId: this.targetId });
      await this.cdp.send('Target.closeTarget', { targetId });
    };
  }
  async waitFor(what, check, timeoutMs) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await check();
      if (last) return last;
      const failure = await this.eval('window.switchbackFailure || null');
      if (failure) throw new Error(`${what}: the page says: ${failure}`);
      await sleep(100);
    }
    throw new Error(`${what}: not within ${timeoutMs / 1000} s\npage console:\n${this.console.slice(-20).join('\n')}`);
  }
  // A touch at page coordinates, down and up as a finger would.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await sleep(60);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  // Taps a named button of the game at its place on the canvas.
  async tapButton(name) {
    const b = await this.ask('switchback_button', name);
    if (!b || !b.found) return false;
    const scale = await this.eval(`(() => { const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect(); return [r.left, r.top, r.width / c.width, r.height / c.height]; })()`);
    await this.tap(scale[0] + b.x * scale[2], scale[1] + b.y * scale[3]);
    return true;
  }
  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return decodePng(Buffer.from(data, 'base64'));
  }
}

// 8-bit RGB or RGBA, not interlaced: what Chromium writes.
export function decodePng(buf) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG format');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`unexpected PNG colour type ${body[9]}`);
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride), line = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = src[i];
      if (f === 1) p += a;
      else if (f === 2) p += b;
      else if (f === 3) p += (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = p & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) px[(y * width + x) * 4 + k] = line[x * channels + k];
      px[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    [prev, line] = [line, prev];
  }
  return {
    width, height,
    at: (x, y) => {
      const i = (Math.round(y) * width + Math.round(x)) * 4;
      return [px[i], px[i + 1], px[i + 2]];
    },
  };
}
