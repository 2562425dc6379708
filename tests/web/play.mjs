// The browser page in headless Chromium: START, every game of the list
// started and drawn, Gapshift played to its solution with keys and the
// mouse, saved to a slot, the page reloaded, the slot loaded and the
// position found again.
//
// Usage: node --experimental-websocket tests/web/play.mjs PAGE_DIR CHROMIUM [SHOTS_DIR]
// Prints what it checks; exits 0 when all held.
import { writeFileSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch } from './cdp.mjs';
import { serve } from './serve.mjs';
import { solveSliding } from './slide.mjs';

const [pageDir, chromium, shotsArg] = process.argv.slice(2);
if (!pageDir || !chromium) {
  console.error('usage: play.mjs PAGE_DIR CHROMIUM [SHOTS_DIR]');
  process.exit(2);
}
const shotsDir = shotsArg || join(resolve(pageDir), '..', 'web-test-shots');
mkdirSync(shotsDir, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0, passes = 0;
const T0 = Date.now();
function check(cond, what) {
  if (cond) { passes++; console.log('ok   ' + what + ' [' + ((Date.now() - T0) / 1000).toFixed(1) + ' s]'); }
  else { failures++; console.log('FAIL ' + what); }
  return cond;
}

const SCREEN_GAMELIST = 0, SCREEN_GAME = 1, SCREEN_MAIN_MENU = 2, SCREEN_SAVELOAD = 3,
      SCREEN_SETTINGS = 9;
// Menu lines are 14 pixels high, the first at the top.
const lineY = (n) => (n - 1) * 14 + 7;

const { server, url } = await serve(resolve(pageDir));
const b = await launch(chromium);
const call = (fn, ...args) => b.eval(`Module.ccall('${fn}', 'string', [], [])`);
const screenNo = () => b.eval('Module._web_current_screen()');
const waitScreen = (n, what) => b.waitFor(`typeof Module !== 'undefined' && Module.calledRun && Module._web_current_screen() === ${n}`, 60000, what);

async function shot(name) {
  const png = await b.canvasPng();
  writeFileSync(join(shotsDir, name + '.png'), png);
  return b.pixels();
}

// Distinct colours on the canvas, and how many pixels differ between two.
function colours(px) {
  const s = new Set();
  for (let i = 0; i < px.length; i += 4) s.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
  return s.size;
}
function differing(a, b, x0 = 0, y0 = 0, x1 = 320, y1 = 240) {
  let n = 0;
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const i = (y * 320 + x) * 4;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
    }
  return n;
}
// Pixels in a band of rows that are dark (text of the status line).
function darkIn(px, y0, y1) {
  let n = 0;
  for (let y = y0; y < y1; y++)
    for (let x = 0; x < 320; x++) {
      const i = (y * 320 + x) * 4;
      if (px[i] + px[i + 1] + px[i + 2] < 150) n++;
    }
  return n;
}

async function loadPage(first) {
  const t0 = Date.now();
  if (first) await b.goto(url); else await b.reload();
  await waitScreen(SCREEN_GAMELIST, 'the game list');
  await b.waitFor('window.orvanixTimes && window.orvanixTimes.list', 30000, 'the loop');
  const ms = await b.eval('Math.round(window.orvanixTimes.list - window.orvanixTimes.start)');
  console.log(`     load to game list: ${ms} ms in the page (${Date.now() - t0} ms with navigation)`);
  await sleep(300);
}

async function startSelected(name) {
  await b.key('Enter');
  await waitScreen(SCREEN_GAME, name + ' starting');
  await b.waitFor(`Module.ccall('web_game_name', 'string', [], []) === ${JSON.stringify(name)}`, 60000, name);
  await sleep(400);
}

async function selectGame(names, name) {
  const want = names.indexOf(name);
  for (let i = 0; i < 40; i++) {
    const cur = await b.eval('Module._web_current_game()');
    if (cur === want) return;
    await b.key(cur < want ? 'ArrowDown' : 'ArrowUp', { hold: 20 });
  }
  throw new Error('could not select ' + name);
}

// START pauses; just after a game starts it is held off for a moment.
async function pause() {
  for (let i = 0; ; i++) {
    await b.key('Enter');
    try {
      await b.waitFor(`Module._web_current_screen() === ${SCREEN_MAIN_MENU}`, 2000);
      return;
    } catch (e) {
      if (i === 4) throw new Error('START does not pause');
    }
  }
}

async function toList() {
  await pause();
  // Quit to main menu. A game on the large screen has its menus drawn
  // twice the size and shown halved: 13-pixel lines.
  const large = await b.eval('Module._web_large_screen()');
  await b.click(30, large ? 12 * 13 + 6 : lineY(13));
  await waitScreen(SCREEN_GAMELIST, 'the game list again');
  await sleep(200);
}

try {
  // --- Load, START, the list.
  await loadPage(true);
  const title = await shot('01-title');
  check(colours(title) > 20, 'the title picture is drawn');
  await b.key('Enter');
  await sleep(500);
  const list = await shot('02-game-list');
  writeFileSync(join(shotsDir, '02-page.png'), await b.screenshot());
  // The largest whole enlargement that fits the window, without smoothing.
  const look = await b.eval(`(() => { const c = document.getElementById('canvas');
    const k = Math.floor(Math.min(innerWidth / 320, innerHeight / 240));
    const r = c.getBoundingClientRect();
    return { k, w: r.width, h: r.height, sharp: getComputedStyle(c).imageRendering }; })()`);
  check(look.k >= 2 && look.w === 320 * look.k && look.h === 240 * look.k && look.sharp === 'pixelated',
        `the screen is shown ${look.k} times its size, sharp (${look.w}x${look.h} ${look.sharp})`);
  const names = (await call('web_game_names')).split('\n').filter(Boolean);
  check(names.length === 31, `the list has 31 games (${names.length})`);
  check(differing(title, list) > 2000 && colours(list) > 10, 'START shows the game list');

  // --- Every game starts and draws; three of them from the list by keys
  // kept as pictures.
  const kept = new Set(['Areacut', 'Beacon', 'Depthwalk']);
  // ORVANIX_WEB_QUICK=1: only the three (while working on the page).
  const walk = process.env.ORVANIX_WEB_QUICK === '1' ? names.filter((n) => kept.has(n)) : names;
  for (const name of walk) {
    await selectGame(names, name);
    const before = await b.pixels();
    await startSelected(name);
    const px = await (kept.has(name) ? shot('03-game-' + name.toLowerCase()) : b.pixels());
    check(differing(before, px) > 1000 && colours(px) >= 3, `${name} starts and draws (${colours(px)} colours)`);
    await toList();
  }

  // --- Gapshift: cursor keys in the settings, then solved.
  await selectGame(names, 'Gapshift');
  await startSelected('Gapshift');
  await pause();
  await shot('04-pause-menu');
  await b.click(30, lineY(10)); // Global Settings
  await waitScreen(SCREEN_SETTINGS, 'the settings');
  await b.click(40, lineY(16)); // Cursor Keys Emulation
  await b.click(30, lineY(9)); // Screenshots: on
  // Music: the first track played from the tracks screen (a click, so
  // the browser lets it sound), then music off again.
  const musicState = `(() => { const m = Module.orvanixSDL.music; return m && m.audio ? (m.audio.paused ? 'paused' : 'playing') : 'none'; })()`;
  await b.click(40, lineY(8)); // Select Tracks...
  await waitScreen(10, 'the music tracks');
  await b.click(40, lineY(7)); // track 1: on
  await b.click(4, lineY(7)); // track 1: play
  await sleep(800);
  const music = await b.eval(musicState);
  check(music === 'playing', 'music plays after a click (' + music + ')');
  await b.click(30, lineY(3)); // back to the settings
  await waitScreen(SCREEN_SETTINGS, 'the settings');
  await b.click(40, lineY(7)); // Play Music: off
  await sleep(300);
  check(await b.eval(musicState) !== 'playing', 'music stops when switched off');
  await b.click(40, lineY(7)); // and on, to be saved so
  await b.click(30, lineY(4)); // Save Global Config
  await sleep(200);
  await b.click(30, lineY(3)); // back
  await waitScreen(SCREEN_MAIN_MENU, 'the pause menu');
  await b.click(30, lineY(5)); // Return to Game
  await waitScreen(SCREEN_GAME, 'Gapshift again');
  await sleep(300);

  const text = await call('web_game_text');
  const rows = text.replace(/\n$/, '').split('\n');
  const h = rows.length;
  const cells = [];
  const width = String(h * h - 1).length; // square trays
  for (const row of rows)
    for (let x = 0; x * (width + 1) < row.length + 1; x++) {
      const s = row.substr(x * (width + 1), width).trim();
      cells.push(s === '' ? 0 : parseInt(s, 10));
    }
  const w = cells.length / h;
  check(w === h && cells.length === 16, `Gapshift is a ${w}x${h} tray`);
  const moves = solveSliding(cells, w, h);
  check(moves && moves.length > 0, `a solution of ${moves ? moves.length : '?'} moves`);
  await shot('05-gapshift-start');

  const [ax, ay, aw, ah] = (await call('web_game_area')).split(' ').map(Number);
  const tile = Math.floor(aw / (w + 1)), border = Math.floor(tile / 2);
  let gap = cells.indexOf(0);
  const keyFor = { left: 'ArrowRight', right: 'ArrowLeft', up: 'ArrowDown', down: 'ArrowUp' };
  for (let i = 0; i < moves.length; i++) {
    // moves[i]: the cell whose tile slides into the gap.
    const t = moves[i];
    const tx = t % w, ty = Math.floor(t / w), gx = gap % w, gy = Math.floor(gap / w);
    if (i % 4 === 3) {
      await b.click(ax + border + tx * tile + (tile >> 1), ay + border + ty * tile + (tile >> 1));
    } else {
      const dir = tx < gx ? 'left' : tx > gx ? 'right' : ty < gy ? 'up' : 'down';
      await b.key(keyFor[dir], { hold: 15 });
    }
    gap = t;
  }
  // The message fades after three seconds: taken as soon as it shows.
  let status = '';
  try {
    await b.waitFor(`/^Solved in/.test(Module.ccall('web_status_text', 'string', [], []))`, 10000);
  } catch (e) { }
  const solved = await shot('06-gapshift-solved');
  status = await call('web_status_text');
  const solvedText = await call('web_game_text');
  // The board once the completion flash is over, for comparing with the
  // loaded one.
  await sleep(1500);
  const solvedBoard = await b.pixels();
  check(/^Solved in \d+:\d\d$/.test(status), `the status line says "${status}"`);
  check(darkIn(solved, 0, 20) > 40, 'the status text is on screen');
  const order = Array.from({ length: w * h }, (_, i) => (i + 1) % (w * h));
  const solvedCells = solvedText.replace(/\n$/, '').split('\n').flatMap((row) => {
    const out = [];
    for (let x = 0; x * (width + 1) < row.length + 1; x++) {
      const s = row.substr(x * (width + 1), width).trim();
      out.push(s === '' ? 0 : parseInt(s, 10));
    }
    return out;
  });
  check(JSON.stringify(solvedCells) === JSON.stringify(order), 'the tiles read in order');

  // A screenshot downloads as a file.
  const downloads = join(shotsDir, 'downloads');
  rmSync(downloads, { recursive: true, force: true });
  mkdirSync(downloads, { recursive: true });
  await b.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await b.key('F12');
  await sleep(300);
  const shotMsg = await call('web_status_text');
  check(shotMsg === 'Entire screenshot saved.', `F12 says "${shotMsg}"`);
  let got = [];
  for (let i = 0; i < 50 && !got.length; i++) {
    await sleep(100);
    got = readdirSync(downloads).filter((n) => n.endsWith('.bmp'));
  }
  const bmp = got.length ? readFileSync(join(downloads, got[0])) : Buffer.alloc(0);
  check(got[0] === 'screenshot0000.bmp' && bmp.length === 54 + 320 * 3 * 240 && bmp.toString('latin1', 0, 2) === 'BM',
        `it downloads as ${got[0] || 'nothing'} (${bmp.length} bytes)`);

  // --- Save to slot 0.
  await pause();
  await b.click(30, lineY(9)); // Save / Load Game
  await waitScreen(SCREEN_SAVELOAD, 'save/load');
  await b.click(215, lineY(5)); // slot 0: Save
  await sleep(300);
  const saveMsg = await call('web_status_text');
  check(/saved/i.test(saveMsg), `saving says "${saveMsg}"`);
  await shot('07-saved');
  // The store is written asynchronously: wait until it holds the file.
  await b.waitFor(`(() => { try { return FS.readdir('/persist').some((n) => /^gapshift0\\.sav$/.test(n)); } catch (e) { return false; } })()`, 10000, 'the save in the store');
  await sleep(1000);

  // --- Reload, start Gapshift anew, load the slot.
  await loadPage(false);
  // Music is on in the settings: the browser holds it back until the
  // player's first key.
  await sleep(500);
  const held = await b.eval(musicState);
  check(held !== 'playing', 'no music before the first key (' + held + ')');
  await b.key('Enter');
  await sleep(800);
  const after = await b.eval(musicState);
  check(after === 'playing', 'music after the first key (' + after + ')');
  const list2 = await shot('08-game-list-after-reload');
  // The list starts on the game last played: the global settings file
  // came back from the store.
  check(await b.eval('Module._web_current_game()') === names.indexOf('Gapshift'),
        'the game list starts on Gapshift, the game last played');
  check(colours(list2) > 10 && differing(list, list2, 160, 0, 320, 240) > 1000,
        'the list shows it with its preview');
  // Touch is the pointer: a tap on the row above and one below the
  // selection, then on Start.
  const gi = names.indexOf('Gapshift');
  await b.tap(40, lineY(2));
  check(await b.eval('Module._web_current_game()') === gi - 1, 'a tap on the arrow above goes up the list');
  await b.tap(40, lineY(4));
  check(await b.eval('Module._web_current_game()') === gi, 'a tap on the row below the top takes it');
  await b.tap(200, 230);
  await waitScreen(SCREEN_GAME, 'Gapshift started by a tap');
  await sleep(400);
  await pause();
  const mode = await b.eval(`(() => { try { return FS.readFile('/orvanix/orvanix.ini', { encoding: 'utf8' }); } catch (e) { return 'no file: ' + e; } })()`);
  if (!check(/control_system\s*=\s*(1|T)\b/.test(mode), 'the settings came back (cursor keys)'))
    console.log(mode);
  await b.click(30, lineY(9));
  await waitScreen(SCREEN_SAVELOAD, 'save/load');
  await shot('09-saveload-after-reload');
  await b.click(265, lineY(5)); // slot 0: Load
  await waitScreen(SCREEN_GAME, 'the loaded game');
  await sleep(600);
  const loadedText = await call('web_game_text');
  const loaded = await shot('10-loaded');
  check(loadedText === solvedText, 'the loaded position is the solved one');
  // Below the status lines the two pictures are the same board.
  const boardDiff = differing(solvedBoard, loaded, ax, Math.max(ay, 24), ax + aw, ay + ah);
  check(boardDiff === 0, `the board looks as it did when saved (${boardDiff} pixels differ)`);

  // --- A browser that refuses its store: saving says what a full card
  // says, and leaves no file behind.
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source:
    "indexedDB.open = function () { throw new DOMException('refused', 'SecurityError'); };" });
  await loadPage(false);
  await b.key('Enter');
  await sleep(500);
  await selectGame(names, 'Gapshift');
  await startSelected('Gapshift');
  await pause();
  await b.click(30, lineY(9));
  await waitScreen(SCREEN_SAVELOAD, 'save/load');
  await b.click(215, lineY(6)); // slot 1: Save
  await sleep(300);
  const refused = await call('web_status_text');
  check(refused === 'Could not write to save slot 1.', `a refused store: "${refused}"`);
  check(!(await b.eval(`FS.readdir('/orvanix').includes('gapshift1.sav')`)), 'and no save file');
} catch (e) {
  check(false, 'ran to the end: ' + e.message);
  try { await shot('99-failure'); } catch (e2) { }
  console.log(b.console.slice(-30).join('\n'));
} finally {
  await b.close();
  server.close();
}
console.log(`${passes} passed, ${failures} failed`);
console.log('pictures in ' + shotsDir);
process.exit(failures ? 1 : 0);
