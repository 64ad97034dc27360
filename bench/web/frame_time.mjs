// Frame times of the same autoplayed run in headless Chromium (WebGL 2 on SwiftShader, 540 x 960) and
// natively (switchback --headless, EGL on llvmpipe), side by side, from the game's own run report.
//   node --experimental-websocket bench/web/frame_time.mjs PAGE_DIR NATIVE_SWITCHBACK [SECONDS]
// The page's frames come on the browser's animation frame (at most 60 a second): its figures are the time
// between frames. The native headless run steps as fast as it can: its figures are the work of a frame.
import { spawnSync } from 'node:child_process';
import { statSync, readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { startServer, startBrowser, sleep } from '../../tests/e2e/web/browser.mjs';

const [pageDir, native, secondsArg] = process.argv.slice(2);
if (!pageDir || !native) {
  console.error('usage: frame_time.mjs PAGE_DIR NATIVE_SWITCHBACK [SECONDS]');
  process.exit(2);
}
const seconds = Number(secondsArg || 30);
const args = ['--autoplay', '--seed', '7', '--width', '540', '--height', '960'];

for (const f of ['index.wasm', 'index.js', 'index.worker.js', 'index.data', 'index.html']) {
  const bytes = readFileSync(join(pageDir, f));
  console.log(`${f.padEnd(16)} ${String(statSync(join(pageDir, f)).size).padStart(9)} bytes, ` +
              `${String(gzipSync(bytes, { level: 9 }).length).padStart(9)} gzip`);
}

const server = await startServer(pageDir);
const { page, stop } = await startBrowser({ width: 540, height: 960 });
let web;
try {
  await page.goto(`${server.url}?${args.map((a) => 'arg=' + encodeURIComponent(a)).join('&')}`);
  await page.waitFor('the menu', async () => {
    const s = await page.ask('switchback_state');
    return s && s.scene && s.state === 1;
  }, 90000);
  console.log(`load to menu: ${((await page.eval('performance.now()')) / 1000).toFixed(2)} s (3 s of it the splash)`);
  await page.waitFor('the run', async () => ((await page.ask('switchback_report')).gameSeconds >= seconds ? 1 : 0),
                     seconds * 4000 + 30000);
  web = await page.ask('switchback_report');
} finally {
  stop();
  server.stop();
}

const run = spawnSync(native, ['--headless', '--seconds', String(seconds), '--report', '-', '--mute', ...args],
                      { encoding: 'utf8', env: { ...process.env, DISPLAY: '' } });
if (run.status !== 0) {
  console.error(`native run failed: ${run.stderr}`);
  process.exit(1);
}
const desk = JSON.parse(run.stdout.slice(run.stdout.indexOf('{')));
const row = (name, f) => console.log(`${name.padEnd(10)} ${['p50', 'p90', 'p99', 'max'].map((k) => f[k].toFixed(2).padStart(8)).join('')} ms`);
console.log(`\n${seconds} s of autoplay at 540 x 960, frame time     p50     p90     p99     max`);
row('browser', web.frameMs);
row('native', desk.frameMs);
console.log(`frames: browser ${web.frames} in ${web.wallSeconds.toFixed(1)} s, native ${desk.frames} in ${desk.wallSeconds.toFixed(1)} s; ` +
            `score: browser ${web.score}, native ${desk.score}`);
