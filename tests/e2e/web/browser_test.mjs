// The web page played in headless Chromium: it starts and shows the menu, taps start a run and turn the
// ball, the run is lost and retried, the pictures show the path, the ball and the score, and the best
// score is still there after a reload. Prints the page's frame-time figures.
//   node --experimental-websocket tests/e2e/web/browser_test.mjs PAGE_DIR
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

const server = await startServer(pageDir);
const { page, stop } = await startBrowser({ width: 540, height: 960 });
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

  // A run: PLAY (and the ball chooser's play button, if it comes up).
  await page.tapButton('PlayButton');
  await page.waitFor('the run to start', async () => {
    if (await page.tapButton('PlayBallButton')) await sleep(300);
    const s = await page.ask('switchback_state');
    return s.state === GAME && s.ball ? s : null;
  }, 20000);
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
