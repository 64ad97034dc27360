// The web page played in headless Chromium: it starts and shows the menu, taps start a run and turn the
// ball, the run is lost and retried, the pictures show the path, the ball and the score, and the best
// score is still there after a reload. Sound starts with the first tap; without Web Audio the game plays
// silently. The web loader brings files of the server and of the page's own file system, and says what went
// wrong as it does on the desktop. A hidden page stands still and keeps the gems, then goes on when shown.
// Prints the page's frame-time figures.
//   node --experimental-websocket tests/e2e/web/browser_test.mjs PAGE_DIR
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { startServer, startBrowser, sleep } from './browser.mjs';

const GAME = 2, OVER = 3;  // the controller's states (game/GameState.h)
const pageDir = process.argv[2];
if (!pageDir) {
  console.error('usage: browser_test.mjs PAGE_DIR');
  process.exit(2);
}

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) ++failures;
  return ok;
}

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const rgb = (c) => `rgb(${c.join(',')})`;

// How the ball moves over a short while: along -x before the first tap, along +z after it.
async function ballMotion(page, ms = 400) {
  const a = await page.ask('switchback_state');
  await sleep(ms);
  const b = await page.ask('switchback_state');
  return { dx: b.x - a.x, dz: b.z - a.z, state: b };
}

// The page's sound: the state of its audio context (null without one).
const audioState = (page) =>
  page.eval('(Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : null');

// A port of 127.0.0.1 where nothing listens: bound, then closed again.
async function closedPort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// A server that takes connections and never answers.
async function silentServer() {
  const silent = {};
  silent.server = createServer(() => {});
  await new Promise((resolve) => silent.server.listen(0, '127.0.0.1', resolve));
  silent.url = `http://127.0.0.1:${silent.server.address().port}/never`;
  return silent;
}

const server = await startServer(pageDir);
// Sound as a phone's browser has it: only after the player has touched the page.
const { page, stop } = await startBrowser({ width: 540, height: 960, audioNeedsGesture: true });
const watchdog = setTimeout(() => {
  console.error('FAIL the browser test did not finish within 240 s');
  process.exit(1);
}, 240000);
try {
  // Start: a fixed seed, so that the path and the gems are the same on every run.
  await page.goto(`${server.url}?arg=--seed&arg=7`);
  const menu = await page.waitFor('the menu', async () => {
    const s = await page.ask('switchback_state');
    const play = s && s.scene && s.state === 1 ? await page.ask('switchback_button', 'PlayButton') : null;
    return play && play.found ? play : null;
  }, 90000);
  const loadToMenuMs = await page.eval('performance.now()');
  check(true, 'the page starts and shows the menu', `${(loadToMenuMs / 1000).toFixed(2)} s after load`);
  await sleep(500);  // the menu's fade-in
  const menuShot = await page.screenshot();
  // The menu's PLAY button is the game's yellow, its page is the slate background.
  check(near(menuShot.at(menu.x - 120, menu.y), [244, 188, 52], 40), 'the menu shows its PLAY button',
        rgb(menuShot.at(menu.x - 120, menu.y)));

  const beforeTap = await audioState(page);
  check(beforeTap === 'suspended', 'the sound waits for the first tap', `audio context ${beforeTap}`);

  // A run: PLAY (and the ball chooser's play button, if it comes up).
  await page.tapButton('PlayButton');
  await page.waitFor('the run to start', async () => {
    if (await page.tapButton('PlayBallButton')) await sleep(300);
    const s = await page.ask('switchback_state');
    return s.state === GAME && s.ball ? s : null;
  }, 20000);
  const sound = await page.waitFor('the sound to start', async () =>
    ((await audioState(page)) === 'running' ? 'running' : null), 2000).catch(() => audioState(page));
  check(sound === 'running', 'the first tap starts the sound', `audio context ${sound}`);
  await sleep(300);
  const before = await ballMotion(page);
  check(before.dx < -0.1 && Math.abs(before.dz) < 0.05, 'the ball rolls along -x at the start',
        `dx ${before.dx.toFixed(2)} dz ${before.dz.toFixed(2)}`);
  const gameShot = await page.screenshot();

  // A tap (low on the screen, away from every button) turns the ball.
  await page.tap(270, 800);
  await sleep(150);
  const after = await ballMotion(page);
  check(after.dz > 0.1 && Math.abs(after.dx) < 0.05 && !after.state.rollingLeft, 'a tap turns the ball to +z',
        `dx ${after.dx.toFixed(2)} dz ${after.dz.toFixed(2)}`);

  // The pictures of the run: the path under the ball in the middle of the screen, the ball, the score.
  const turnShot = await page.screenshot();
  const distinct = new Set();
  for (let y = 300; y < 700; y += 10) for (let x = 100; x < 440; x += 10) distinct.add(rgb(turnShot.at(x, y)));
  check(distinct.size >= 4, 'the run shows the path and the ball', `${distinct.size} colours in the middle`);
  let changed = 0;
  for (let y = 0; y < 960; y += 20)
    for (let x = 0; x < 540; x += 20) if (!near(gameShot.at(x, y), turnShot.at(x, y), 8)) ++changed;
  check(changed > 10, 'the picture moves with the ball', `${changed} of ${27 * 48} samples changed`);

  // Lost: no more taps, the ball runs off the path at its next corner.
  const lost = await page.waitFor('the run to be lost', async () => {
    const s = await page.ask('switchback_state');
    return s.state === OVER ? s : null;
  }, 30000);
  check(lost.score >= 1, 'the lost run has a score', `score ${lost.score}`);
  await sleep(800);
  const overShot = await page.screenshot();
  // The panel's score, white digits under "SCORE" in the middle of the screen.
  let white = 0;
  for (let y = 345; y < 395; ++y)
    for (let x = 185; x < 355; ++x) if (overShot.at(x, y).every((c) => c > 200)) ++white;
  check(white > 200, 'the game-over panel shows the score', `${white} white pixels in its digits`);

  // Retry brings up the ball chooser on a new path; its play button starts the new run.
  check(await page.tapButton('RetryButton'), 'the game-over panel has its retry button');
  const retried = await page.waitFor('a new run after the retry', async () => {
    await sleep(300);
    await page.tapButton('PlayBallButton');
    const s = await page.ask('switchback_state');
    return s.state === GAME && s.score === 0 ? s : null;
  }, 20000);
  const rolling = await ballMotion(page);
  check(retried && rolling.dx < -0.1, 'retry starts a new run', `dx ${rolling.dx.toFixed(2)}`);

  // The best score is saved and lasts across a reload.
  const report = await page.ask('switchback_report');
  check(report.bestScore >= lost.score, 'the best score is saved', `best ${report.bestScore}`);
  await page.waitFor('the saved data to reach IndexedDB', () => page.eval('Module.switchbackPersisted > 0'), 10000);
  await sleep(500);
  await page.reload();
  await page.waitFor('the menu after the reload', async () => {
    const s = await page.ask('switchback_state');
    return s && s.scene && s.state === 1;
  }, 90000);
  const reloaded = await page.ask('switchback_report');
  check(reloaded.bestScore === report.bestScore && reloaded.gamesPlayed >= 1, 'a reload keeps the best score',
        `best ${reloaded.bestScore}, games played ${reloaded.gamesPlayed}`);

  // The frame-time figures of the page, as the game measures them.
  await sleep(3000);
  const figures = await page.ask('switchback_report');
  check(figures.frames > 60 && figures.frameMs.p50 > 0, 'the page reports its frame times',
        `${figures.frames} frames, p50 ${figures.frameMs.p50.toFixed(1)} ms, p90 ${figures.frameMs.p90.toFixed(1)} ms`);

  // The web loader on the browser's fetch: the same answers as on the desktop, for addresses of the local
  // server and of the page's own files, and for the ways a load fails.
  const silent = await silentServer();
  const fontPath = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';  // packed as /assets/fonts (main/CMakeLists)
  const pageBytes = (f) => statSync(join(pageDir, f)).size;
  const loads = [
    { what: 'a file of the server', url: `${server.url}index.html`, code: 200, error: '',
      bytes: pageBytes('index.html'), head: '<!doctype html>' },
    { what: 'a missing file (its error page kept)', url: `${server.url}no-such-file.txt`, code: 404,
      error: /^HTTP status 404$/ },
    { what: 'no server there', url: `http://127.0.0.1:${await closedPort()}/index.html`, code: 0, error: /./,
      bytes: 0 },
    { what: 'a body over the limit', url: `${server.url}index.wasm`, maxBytes: 1000, code: 0,
      error: /larger than 1000 bytes/, bytes: 0 },
    { what: "a file of the page's own", url: 'file:///assets/fonts/DejaVuSans.ttf', code: 0, error: '',
      bytes: statSync(fontPath).size, head: '\u0000\u0001\u0000\u0000' },
    { what: "a missing file of the page's", url: 'file:///assets/no-such-file', code: 0,
      error: /No such file/, bytes: 0 },
    { what: 'an address of another kind', url: 'gopher://127.0.0.1/', code: 0, error: /rotocol/, bytes: 0 },
    { what: 'a server that never answers, within a time limit', url: silent.url, timeoutSeconds: 0.5, code: 0,
      error: /timed out/, bytes: 0 },
  ];
  const startLoad = (url, maxBytes = 0, timeoutSeconds = 0) =>
    page.eval(`Module.ccall('switchback_fetch', 'number', ['string', 'number', 'number'],
                            [${JSON.stringify(url)}, ${maxBytes}, ${timeoutSeconds}])`);
  for (const l of loads) {
    const id = await startLoad(l.url, l.maxBytes, l.timeoutSeconds);
    const r = await page.waitFor(`the load of ${l.url}`, async () => {
      const a = await page.call('switchback_fetched', ['number'], [id]);
      return a.done ? a : null;
    }, 10000).catch((e) => ({ error: e.message }));
    const errorOk = typeof l.error === 'string' ? r.error === l.error : l.error.test(r.error || '');
    check(r.code === l.code && errorOk && (l.bytes === undefined || r.bytes === l.bytes) &&
          (!l.head || (r.head || '').startsWith(l.head)),
          `the web loader: ${l.what}`, `status ${r.code}, ${r.bytes} bytes, error "${r.error}"`);
    await page.eval(`Module.ccall('switchback_fetch_dispose', null, ['number'], [${id}])`);
  }
  // A load given up while it waits for its answer (the browser may keep the connection, so the server need
  // not see it end): it is gone, and the loader's thread goes on to the next load.
  const given = await startLoad(silent.url);
  await sleep(300);
  const pending = await page.call('switchback_fetched', ['number'], [given]);
  await page.eval(`Module.ccall('switchback_fetch_dispose', null, ['number'], [${given}])`);
  const gone = await page.call('switchback_fetched', ['number'], [given]);
  const next = await startLoad(`${server.url}index.html`);
  const nextDone = await page.waitFor('the load after the one given up', async () => {
    const a = await page.call('switchback_fetched', ['number'], [next]);
    return a.done ? a : null;
  }, 10000).catch((e) => ({ error: e.message }));
  check(pending.done === false && gone.known === false && nextDone.code === 200,
        'the web loader gives up a pending load and goes on',
        `${pending.done ? 'done' : 'pending'} before, then ${gone.known ? 'still known' : 'gone'}; ` +
        `the next load: status ${nextDone.code} ${nextDone.error || ''}`);
  await page.eval(`Module.ccall('switchback_fetch_dispose', null, ['number'], [${next}])`);
  silent.server.close();
  // The framework's reading, which waits for the load on the page's own thread.
  const read = await page.call('switchback_read_text', ['string'], [`${server.url}index.html`]);
  const missing = await page.call('switchback_read_text', ['string'], [`${server.url}no-such-file.txt`]);
  check(read.text === readFileSync(join(pageDir, 'index.html'), 'utf8') && missing.text === '',
        'the framework reads addresses through the web loader, waiting on the page\'s thread',
        `${read.text.length} characters, ${missing.text.length} of a missing file`);

  // A wide screen at twice the pixel density: the 9:16 column in the middle, drawn at the full density.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 720, deviceScaleFactor: 2, mobile: false });
  const size = await page.waitFor('the canvas to follow the screen', async () => {
    const c = await page.eval(`(() => { const c = document.getElementById('canvas'); const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cw: r.width, ch: r.height, left: r.left }; })()`);
    return c.h === 1440 ? c : null;
  }, 10000);
  check(Math.abs(size.cw - 405) <= 1 && Math.abs(size.left - 437.5) <= 1 && Math.abs(size.w - 2 * size.cw) <= 1,
        'a wide screen shows the portrait column at the device-pixel ratio',
        `${size.cw.toFixed(1)} x ${size.ch} points at ${size.left.toFixed(1)}, ${size.w} x ${size.h} pixels`);
} catch (e) {
  check(false, 'the browser test', e.message);
} finally {
  stop();
}

// Without Web Audio (no sound device) the game plays all the same, silently. Hidden in the middle of a run,
// as by a player who opens another tab, the page stands still: no frames, no game time; the gems of the run
// are stored and copied to lasting storage at once. Shown again, the run goes on from where it was.
try {
  const quiet = await startBrowser({ width: 540, height: 960 });
  try {
    const p = quiet.page;
    await p.send('Page.addScriptToEvaluateOnNewDocument',
                 { source: 'delete window.AudioContext; delete window.webkitAudioContext;' });
    await p.goto(`${server.url}?arg=--autoplay&arg=--seed&arg=7`);
    const first = await p.waitFor('the menu without Web Audio', async () => {
      const s = await p.ask('switchback_state');
      return s && s.scene && s.state === 1 ? p.ask('switchback_report') : null;
    }, 90000);
    const sum = (o) => Object.values(o).reduce((a, b) => a + b, 0);
    const unsaved = (r) => sum(r.gems) - (sum(r.gemTotals) - sum(first.gemTotals));
    // Under way with gems that only the game holds so far.
    const before = await p.waitFor('a run with gems not yet stored', async () => {
      const r = await p.ask('switchback_report');
      return (await p.ask('switchback_state')).state === GAME && unsaved(r) > 0 ? r : null;
    }, 60000);
    check(p.console.some((l) => /no audio device/.test(l)) && before.frames > 0,
          'without Web Audio the game plays silently', `${before.frames} frames, ${sum(before.gems)} gems`);
    const persisted = await p.eval('Module.switchbackPersisted || 0');
    const show = await p.hide();
    await sleep(300);
    const hidden = await p.ask('switchback_report');
    const hiddenState = await p.eval('document.visibilityState');
    await sleep(2000);
    const still = await p.ask('switchback_report');
    const savedNow = await p.eval('Module.switchbackPersisted || 0');
    check(hiddenState === 'hidden' && still.frames === hidden.frames && still.gameSeconds === hidden.gameSeconds,
          'a hidden page runs no frames', `${hiddenState}: ${hidden.frames} then ${still.frames} frames, ` +
          `${hidden.gameSeconds} then ${still.gameSeconds} s of game time`);
    const kept = Object.keys(first.gemTotals).every((c) => hidden.gemTotals[c] === first.gemTotals[c] + hidden.gems[c]);
    check(kept && savedNow > persisted, 'hiding the page stores the gems of the run',
          `stored ${JSON.stringify(hidden.gemTotals)}, run ${JSON.stringify(hidden.gems)}, ` +
          `copies to IndexedDB ${persisted} then ${savedNow}`);
    const shownAt = Date.now();
    await show();
    await sleep(1000);
    const again = await p.ask('switchback_report');
    const ran = again.gameSeconds - still.gameSeconds;
    const wall = (Date.now() - shownAt) / 1000;
    // The game's own word on it: how long it was away, and the game time it goes on from.
    const back = p.console.map((l) => l.match(/page shown after ([0-9.]+) s: going on at ([0-9.]+) s of game time/))
      .find((m) => m);
    check(back && Number(back[1]) >= 2 && Math.abs(Number(back[2]) - still.gameSeconds) < 0.002 &&
          again.frames > still.frames + 10 && ran > 0.2 && ran <= wall + 0.05,
          'shown again, the game goes on from where it stood',
          `${back ? back[0] : 'no word of it shown again'}; then ${again.frames - still.frames} frames, ` +
          `${ran.toFixed(2)} s of game time in ${wall.toFixed(2)} s`);
  } finally {
    quiet.stop();
  }
} catch (e) {
  check(false, 'the page without Web Audio, hidden and shown', e.message);
}

// Without WebGL 2 the page says so instead of loading the game.
try {
  const plain = await startBrowser({ extraArgs: ['--disable-webgl2'] });
  try {
    await plain.page.goto(server.url);
    let said = null;
    for (let i = 0; i < 100 && !said; ++i) {
      await sleep(100);
      said = await plain.page.eval(`(() => { const m = document.getElementById('message');
        return m && m.style.display === 'block' ? m.textContent : null; })()`);
    }
    const loaded = await plain.page.eval("typeof Module !== 'undefined'");
    check(/needs WebGL 2/.test(said || '') && !loaded, 'without WebGL 2 the page says so', said || 'no message');
  } finally {
    plain.stop();
  }
} catch (e) {
  check(false, 'the page without WebGL 2', e.message);
} finally {
  clearTimeout(watchdog);
  server.stop();
}
if (failures) console.log(page.console.slice(-20).join('\n'));
process.exit(failures ? 1 : 0);
