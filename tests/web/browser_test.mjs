// The browser edition in one browser engine:
//   node browser_test.mjs [chromium|firefox|webkit]      (default chromium)
// The built site served on 127.0.0.1, its clock fixed by replacing Date (before the page
// loads where the engine can run a script then, else before a new start of the program),
// and the screen read back cell by cell from the xterm.js buffer (window.term). What each
// screen must hold comes from the native build (web_expectations), so the page is held to
// the same dice as the terminal program. The engines are driven through engines.mjs; a
// check that needs what an engine cannot do (a script before the page's own, touch input,
// the page's processor time) is skipped there and says why. Afterwards it prints the
// figures of the page in that engine: its version, weight, time to the title, the renderer
// that draws it, tumble against the native program's, and processor use while it waits at
// the prompt.
//
// Environment: RTK_WEB_SITE (the site), RTK_WEB_PAGE (the files it was made of; default
// beside it), RTK_WEB_EXPECTATIONS (the native tool), RTK_NATIVE_PROGRAM (the native
// program with a settable clock, for the tumble figure),
// RTK_CHROMIUM, RTK_FIREFOX, RTK_WEBKIT_DRIVER, RTK_MINIBROWSER (the browsers; else found on
// PATH or where Debian puts them). Missing pieces skip the test with exit status 77, except
// under CI, where they fail it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { fixClock, reportPolicyViolations } from '../../tools/headless.mjs';
import { serveSite } from '../../web/serve.mjs';
import { engine, engineNames } from './engines.mjs';
import { decodePng } from './png.mjs';
import { describeSiteChecks } from './site_checks.mjs';

const siteDir = process.env.RTK_WEB_SITE ?? new URL('../../build-web/site', import.meta.url).pathname;
// The page's files as built, of which the site was made: beside it, unless said otherwise.
const pageDir = process.env.RTK_WEB_PAGE ?? join(siteDir, '..', 'page');
const expectationsTool = process.env.RTK_WEB_EXPECTATIONS;
const nativeProgram = process.env.RTK_NATIVE_PROGRAM;

// Two dice from 09:15:30.25 roll (2,2), (2,4), (5,3), ...: a double first, in light cyan,
// and no two rolls alike in a row. 12:34:56.38 is the clock of a new start: one die, a 5.
const twoDiceClock = '09:15:30.25';
const tumbleRolls = 5;
const restartClock = '12:34:56.38';
const idlePassMs = 1.6;  // the terminal program's idle pass
const screenTimeoutMs = 20000;

const engineName = process.argv[2] ?? 'chromium';
if (!engineNames.includes(engineName)) {
  console.log(`usage: node browser_test.mjs [${engineNames.join('|')}]`);
  process.exit(2);
}
const browserEngine = engine(engineName);
const missing = [
  !existsSync(join(siteDir, 'index.html')) && `the site (${siteDir}; make web)`,
  !expectationsTool && 'RTK_WEB_EXPECTATIONS (run through ctest)',
  ...browserEngine.missing(),
].filter(Boolean);
if (missing.length > 0) {
  console.log(`browser test in ${engineName}: missing ${missing.join(', ')}`);
  // Under CI a missing toolchain must not pass for a green run.
  process.exit(process.env.CI ? 1 : 77);
}

const expected = JSON.parse(execFileSync(expectationsTool,
  [twoDiceClock, '2', String(tumbleRolls), restartClock, '1', '1'], { encoding: 'utf8' }));
const [twoDiceRun, restartRun] = expected.runs;
const figures = {};

// The SGR colour that selects each of the terminal's 16 palette entries.
function sgrOf(index, base, brightBase) {
  return index < 8 ? base + index : brightBase + index - 8;
}

// In the page: the terminal's cells, colours and cursor. Colours as SGR numbers (39/49 the
// default colours); cursorShown from xterm.js's own state, which its API does not show.
function readTerminal() {
  const buffer = window.term.buffer.active;
  const rows = [];
  for (let y = 0; y < window.term.rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = { text: '', fg: [], bg: [] };
    for (let x = 0; x < window.term.cols; ++x) {
      const cell = line.getCell(x);
      row.text += cell.getChars() || ' ';
      row.fg.push(cell.isFgDefault() ? -1 : cell.isFgPalette() ? cell.getFgColor() : -2);
      row.bg.push(cell.isBgDefault() ? -1 : cell.isBgPalette() ? cell.getBgColor() : -2);
    }
    rows.push(row);
  }
  const hidden = window.term._core.coreService.isCursorHidden;
  return { rows, cursorX: buffer.cursorX, cursorY: buffer.cursorY, cursorShown: hidden === false };
}

function colourName(value, base, brightBase, fallback) {
  if (value === -1) return fallback;
  if (value < 0 || value > 15) return 'another colour';
  return sgrOf(value, base, brightBase);
}

// Every way the terminal differs from the expected screen: glyphs, and for cells that are
// not blank, the foreground and the black background. Empty when they agree.
function differences(found, want, cursor) {
  const out = [];
  for (let y = 0; y < want.length; ++y) {
    const glyphs = [...want[y].text];
    const seen = [...found.rows[y].text];
    if (seen.join('') !== glyphs.join('')) out.push(`row ${y + 1}: '${seen.join('')}'`);
    for (let x = 0; x < glyphs.length; ++x) {
      if (want[y].fg[x] === 0) continue;
      const fg = colourName(found.rows[y].fg[x], 30, 90, 39);
      const bg = colourName(found.rows[y].bg[x], 40, 100, 49);
      if (fg !== want[y].fg[x] || bg !== 40) {
        out.push(`row ${y + 1} column ${x + 1}: '${glyphs[x]}' in ${fg} on ${bg}, expected ${want[y].fg[x]} on 40`);
        break;
      }
    }
  }
  // A cursor without x and y: only whether it is shown.
  const placed = cursor?.x === undefined || (found.cursorX === cursor.x && found.cursorY === cursor.y);
  if (cursor && (!placed || found.cursorShown !== cursor.shown)) {
    out.push(`cursor at x=${found.cursorX} y=${found.cursorY} ${found.cursorShown ? 'shown' : 'hidden'}, ` +
      `expected ${cursor.x === undefined ? '' : `x=${cursor.x} y=${cursor.y} `}${cursor.shown ? 'shown' : 'hidden'}`);
  }
  return out;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls until the page shows the screen, or fails with what it showed last.
async function expectScreen(page, want, cursor) {
  const deadline = Date.now() + screenTimeoutMs;
  for (;;) {
    const found = await page.evaluate(readTerminal);
    const wrong = differences(found, want, cursor);
    if (wrong.length === 0) return found;
    if (Date.now() > deadline) {
      assert.fail(`the page shows something else:\n${wrong.join('\n')}\n` +
        found.rows.map((row, y) => `${String(y + 1).padStart(2)}|${row.text}`).join('\n'));
    }
    await sleep(20);
  }
}

async function waitForState(page, state) {
  await page.waitFor((wanted) => document.body.dataset.state === wanted, state, { timeout: screenTimeoutMs });
}

// Run in the page before anything of it: a browser without WebGL2.
function refuseWebgl2() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
  };
}

// In the page: which renderer it says it draws with, and how many canvases its grid has.
function rendererShown() {
  return { renderer: document.body.dataset.renderer, canvases: document.querySelectorAll('.xterm-screen canvas').length };
}

// In the page: whether the whole grid lies in the space the page gives it.
function gridFits() {
  const grid = document.querySelector('.xterm-screen').getBoundingClientRect();
  const space = document.getElementById('screen').getBoundingClientRect();
  return grid.left >= space.left && grid.right <= space.right && grid.top >= space.top && grid.bottom <= space.bottom;
}

// Polls until the DOM renderer's rows show the text of the screen: the grid is drawn, not
// only held in the buffer.
async function expectDrawnText(page, want) {
  const rows = want.map((row) => row.text.trimEnd());
  await page.waitFor((text) => {
    const drawn = [...document.querySelectorAll('.xterm-rows > div')]
      .map((row) => row.textContent.replaceAll('\u00a0', ' ').trimEnd());
    return drawn.length === text.length && drawn.every((row, y) => row === text[y]);
  }, rows, { timeout: screenTimeoutMs });
}

// The distinct colours ("#rrggbb") of the pixels of a screenshot inside each rectangle (CSS
// pixels, device scale 1).
function coloursIn(image, rects) {
  return rects.map(({ x, y, width, height }) => {
    const seen = new Set();
    for (let row = y; row < y + height; ++row) {
      for (let column = x; column < x + width; ++column) seen.add(image.pixel(column, row));
    }
    return [...seen];
  });
}

async function screenshotOf(page) {
  return decodePng(await page.screenshot());
}

// In the page: where the grid is drawn and how large its cells are, in CSS pixels.
function gridGeometry() {
  const { left, top, width, height } = document.querySelector('.xterm-screen').getBoundingClientRect();
  return { left, top, cellWidth: width / window.term.cols, cellHeight: height / window.term.rows };
}

// Where each run of full blocks of the screen is drawn, in CSS pixels, less the outermost
// pixel on every side, where a rectangle's edge may be blended with its neighbour.
async function blockRunsOf(page, screen) {
  const grid = await page.evaluate(gridGeometry);
  const runs = [];
  screen.forEach((row, y) => {
    for (const match of row.text.matchAll(/█+/g)) {
      const left = grid.left + match.index * grid.cellWidth;
      const right = left + match[0].length * grid.cellWidth;
      const top = grid.top + y * grid.cellHeight;
      const x = Math.ceil(left) + 1;
      const yTop = Math.ceil(top) + 1;
      runs.push({ cell: `row ${y + 1} column ${match.index + 1}`, fg: row.fg[match.index],
        x, y: yTop, width: Math.floor(right) - 1 - x, height: Math.floor(top + grid.cellHeight) - 1 - yTop });
    }
  });
  return runs;
}

// When each key went down, for the tumble's duration.
function noteKeyTimes() {
  window.keyTimes = [];
  window.addEventListener('keydown', () => window.keyTimes.push(performance.now()), true);
}

let session;
let server;
let siteUrl;

async function openPage(clock, { touch = false, webgl = true, width = 1000, height = 600 } = {}) {
  const preload = [[reportPolicyViolations], [fixClock, clock], [noteKeyTimes]];
  // Refused only before the page's own scripts: after them, it would only stand in the way of
  // taking the context away.
  if (!webgl && session.preloads) preload.push([refuseWebgl2]);
  return session.open(siteUrl, { preload, width, height, touch });
}

// The title screen as navigation started, and when it was complete in the terminal.
async function expectTitle(page) {
  const shownAtMs = await page.waitFor((title) => {
    if (!window.term) return false;
    const buffer = window.term.buffer.active;
    for (let y = 0; y < title.length; ++y) {
      if (buffer.getLine(buffer.viewportY + y).translateToString() !== title[y]) return false;
    }
    return performance.now();
  }, expected.title.map((row) => row.text), { timeout: screenTimeoutMs, polling: 'raf' });
  await expectScreen(page, expected.title, { x: 56, y: 17, shown: true });
  return shownAtMs;
}

// Counts, in the page, the moments at which the tumble's bars are on the screen, and notes
// when the screen first equals `faces`. Runs on timers, so it sees only what the page shows
// between the program's yields: a tumble drawn all at once gives it nothing to count.
async function watchTumble(page, faces) {
  await page.evaluate((rows) => {
    const watch = { barMoments: 0, facesAtMs: null };
    window.tumbleWatch = watch;
    const timer = setInterval(() => {
      const buffer = window.term.buffer.active;
      let bars = false;
      let same = true;
      for (let y = 0; y < rows.length; ++y) {
        const text = buffer.getLine(buffer.viewportY + y).translateToString();
        if (text.slice(32, 46) === '▄'.repeat(14)) bars = true;
        if (text !== rows[y]) same = false;
      }
      if (bars) watch.barMoments += 1;
      if (same) {
        watch.facesAtMs = performance.now();
        clearInterval(timer);
      }
    }, 10);
  }, faces.map((row) => row.text));
}

async function tumbleResult(page) {
  await page.waitFor(() => window.tumbleWatch.facesAtMs !== null, null, { timeout: screenTimeoutMs, polling: 10 });
  return page.evaluate(() => ({ ...window.tumbleWatch, keyAtMs: window.keyTimes.at(-1) }));
}

// Takes the WebGL context away from the page's grid, and waits for the DOM renderer.
async function loseWebglContext(page) {
  await page.evaluate(() => {
    // The terminal's WebGL canvas gives its context again; its other canvases give none.
    for (const canvas of document.querySelectorAll('.xterm-screen canvas')) {
      canvas.getContext('webgl2')?.getExtension('WEBGL_lose_context').loseContext();
    }
  });
  await page.waitFor(() => document.body.dataset.renderer === 'dom', null, { timeout: screenTimeoutMs });
}

// Whether the browser gives a page WebGL2 at all: where it does, the page must draw with it.
// Debian's headless chromium does, in software, even with --disable-gpu; headless Firefox
// does not; WebKitGTK does in the X display of xvfb-run.
let webgl2Offered;
async function browserOffersWebgl2() {
  const page = await session.open('about:blank', { preload: [], width: 400, height: 300 });
  try {
    return await page.evaluate(() => document.createElement('canvas').getContext('webgl2') !== null);
  } finally {
    await page.close();
  }
}

// In the page: whether the DOM renderer draws with the site's font of whole cells yet.
function cellFontInUse() {
  return window.term.options.fontFamily.includes('Rattletumblekin Cells') && document.fonts.check('16px "Rattletumblekin Cells"');
}

// How whole the dice's frames and pips of `screen` are in a screenshot: for each die's left
// side, from the middle of its top corner's row to the middle of its bottom corner's row,
// the pixel rows in which the side's cell shows only the background, and those in which it
// is clearly dimmer than along the rest of the side (a seam where two rows meet); and the
// colours inside each pip, less its outermost pixel.
function frameGaps(image, grid, screen) {
  const sides = [];
  screen.forEach((row, y) => {
    [...row.text].forEach((glyph, x) => {
      if (glyph !== '┌') return;
      const bottom = screen.findIndex((below, at) => at > y && [...below.text][x] === '└');
      const x0 = Math.floor(grid.left + (x + 0.2) * grid.cellWidth);
      const x1 = Math.ceil(grid.left + (x + 0.8) * grid.cellWidth);
      const y0 = Math.round(grid.top + (y + 0.5) * grid.cellHeight);
      const y1 = Math.round(grid.top + (bottom + 0.5) * grid.cellHeight);
      const brightness = [];
      for (let py = y0; py < y1; ++py) {
        let brightest = 0;
        for (let px = x0; px <= x1; ++px) {
          const colour = image.pixel(px, py);
          for (const at of [1, 3, 5]) brightest = Math.max(brightest, parseInt(colour.slice(at, at + 2), 16));
        }
        brightness.push(brightest);
      }
      const typical = [...brightness].sort((a, b) => a - b)[brightness.length >> 1];
      sides.push({
        cell: `row ${y + 1} column ${x + 1}`,
        pixelRows: brightness.length,
        background: brightness.filter((value) => value === 0).length,
        seams: brightness.filter((value) => value > 0 && value < 0.85 * typical).length,
      });
    });
  });
  return sides;
}

// Whether two colours "#rrggbb" differ by at most `by` in each channel.
function nearColour(colour, wanted, by) {
  return [1, 3, 5].every((at) => Math.abs(parseInt(colour.slice(at, at + 2), 16) - parseInt(wanted.slice(at, at + 2), 16)) <= by);
}

before(async () => {
  ({ server, url: siteUrl } = await serveSite(siteDir, 0));
  session = await browserEngine.launch();
  figures.version = session.version;
  webgl2Offered = await browserOffersWebgl2();
});

after(async () => {
  await session?.close();
  server?.close();
  printFigures();
});

describe(`the browser edition in ${engineName}`, () => {
  it('shows the title screen in its colours, the cursor after the prompt', async () => {
    const page = await openPage(twoDiceClock);
    figures.titleMs = await expectTitle(page);
    figures.renderer = (await page.evaluate(rendererShown)).renderer;
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('draws with WebGL where the browser has it: its own blocks, a pip one solid colour', async (t) => {
    if (!webgl2Offered) {
      t.skip('this browser offers no WebGL2');
      return;
    }
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    const shown = await page.evaluate(rendererShown);
    assert.equal(shown.renderer, 'webgl');
    assert.ok(shown.canvases > 0, 'the grid is drawn on a canvas');
    await page.type('2');
    await page.press('Enter');
    const faces = twoDiceRun.rolls[0].screen;
    await expectScreen(page, faces, { shown: false });
    await waitForState(page, 'waiting');
    // The double's pips, two blocks side by side each: from the font, a seam shows between them.
    const pips = await blockRunsOf(page, faces);
    assert.equal(pips.length, 4);
    const colours = coloursIn(await screenshotOf(page), pips);
    pips.forEach((pip, i) => {
      assert.equal(pip.fg, 96);
      assert.deepEqual(colours[i], ['#55ffff'], `the pip at ${pip.cell}, ${pip.width} x ${pip.height} pixels`);
    });
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('draws with the DOM renderer where there is no WebGL2', async (t) => {
    if (!session.preloads && webgl2Offered) {
      t.skip('WebGL2 cannot be taken away before the page loads in this engine');
      return;
    }
    const page = await openPage(twoDiceClock, { webgl: false });
    await expectTitle(page);
    assert.deepEqual(await page.evaluate(rendererShown), { renderer: 'dom', canvases: 0 });
    await expectDrawnText(page, expected.title);
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('draws whole frames and pips with the DOM renderer too, small and large', async () => {
    const page = await openPage(twoDiceClock, { webgl: false, width: 1600, height: 1000 });
    await expectTitle(page);
    // Where WebGL2 cannot be refused before the page loads, its context is taken away after.
    if (!session.preloads && webgl2Offered) await loseWebglContext(page);
    assert.equal((await page.evaluate(rendererShown)).renderer, 'dom');
    await page.type('2');
    await page.press('Enter');
    const faces = twoDiceRun.rolls[0].screen;
    await expectScreen(page, faces, { shown: false });
    await waitForState(page, 'waiting');
    await page.waitFor(cellFontInUse, null, { timeout: screenTimeoutMs, polling: 50 });
    figures.domFrames = [];
    for (const fontSize of [8, 12, 16, 20, 29]) {
      await page.evaluate((size) => { window.term.options.fontSize = size; }, fontSize);
      await expectDrawnText(page, faces);
      await page.waitFor(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))),
        null, { timeout: screenTimeoutMs });
      const image = await screenshotOf(page);
      const grid = await page.evaluate(gridGeometry);
      const sides = frameGaps(image, grid, faces);
      assert.equal(sides.length, 2, 'two dice');
      figures.domFrames.push(`${fontSize} px ${sides.map((side) => `${side.background}/${side.seams} of ${side.pixelRows}`).join(' and ')}`);
      for (const side of sides) {
        assert.deepEqual({ background: side.background, seams: side.seams }, { background: 0, seams: 0 },
          `at ${fontSize} px, the left side of the die at ${side.cell}: pixel rows of ${side.pixelRows}`);
      }
      // Within a step or two of the colour: where two glyphs overlap, their edges add up.
      const pips = await blockRunsOf(page, faces);
      coloursIn(image, pips).forEach((colours, i) => {
        assert.deepEqual(colours.filter((colour) => !nearColour(colour, '#55ffff', 2)), [],
          `at ${fontSize} px, the pip at ${pips[i].cell}, ${pips[i].width} x ${pips[i].height} pixels`);
      });
    }
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('goes on with the DOM renderer when the WebGL context is lost, the grid fitted again', async (t) => {
    if (!webgl2Offered) {
      t.skip('this browser offers no WebGL2');
      return;
    }
    // As wide as the WebGL renderer's grid needs: the DOM renderer's cells are wider.
    const page = await openPage(twoDiceClock, { width: 740 });
    await expectTitle(page);
    assert.equal((await page.evaluate(rendererShown)).renderer, 'webgl');
    assert.ok(await page.evaluate(gridFits), 'the grid fits the window at the start');
    await loseWebglContext(page);
    assert.equal((await page.evaluate(rendererShown)).canvases, 0);
    // Fitted again once the font of whole cells is in.
    await page.waitFor(cellFontInUse, null, { timeout: screenTimeoutMs, polling: 50 });
    assert.ok(await page.evaluate(gridFits), 'the grid fits the window after the change of renderer');
    await expectDrawnText(page, expected.title);
    await page.type('2');
    await page.press('Enter');
    await expectScreen(page, twoDiceRun.rolls[0].screen, { shown: false });
    await expectDrawnText(page, twoDiceRun.rolls[0].screen);
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('rolls two dice as the clock says: bars over time, then the faces, a double in light cyan', async () => {
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    await page.type('2');
    const rolls = twoDiceRun.rolls;
    assert.ok(rolls[0].dieOne === rolls[0].dieTwo, 'the clock of this test gives a double first');
    figures.webTumbleMs = [];
    for (let i = 0; i < rolls.length; ++i) {
      const roll = rolls[i];
      await watchTumble(page, roll.screen);
      if (i === 0) await page.press('Enter');
      else await page.press('x');
      const tumble = await tumbleResult(page);
      const durationMs = tumble.facesAtMs - tumble.keyAtMs;
      const idleMs = roll.idlePasses * idlePassMs;
      figures.webTumbleMs.push(durationMs);
      // The page's yields let the bars be seen while they tumble, not only the end of it.
      assert.ok(tumble.barMoments >= 10, `roll ${i + 1}: bars seen at only ${tumble.barMoments} moments`);
      // Not shorter than its idle passes: no upper bound here, a loaded machine is slower.
      assert.ok(durationMs >= 0.8 * idleMs,
        `roll ${i + 1} tumbled for ${durationMs.toFixed(0)} ms, its ${roll.idlePasses} idle passes take ${idleMs} ms`);
      await expectScreen(page, roll.screen, { shown: false });
      await waitForState(page, 'waiting');
    }
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('ends with the credits on Escape, and a new start reads the clock again', async () => {
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    await page.type('2');
    await page.press('Enter');
    await expectScreen(page, twoDiceRun.rolls[0].screen);
    await waitForState(page, 'waiting');
    await page.press('Escape');
    const endedAtMs = await page.waitFor(() => document.body.dataset.state === 'ended' && performance.now(),
      null, { timeout: screenTimeoutMs, polling: 'raf' });
    figures.webCreditsMs = endedAtMs - (await page.evaluate(() => window.keyTimes.at(-1)));
    const credits = [{ text: expected.creditsLine.padEnd(80), fg: [...expected.creditsLine.padEnd(80)].map((c) => (c === ' ' ? 0 : 97)) }];
    for (let y = 1; y < 25; ++y) credits.push({ text: ' '.repeat(80), fg: new Array(80).fill(0) });
    await expectScreen(page, credits, { x: 0, y: 14, shown: true });
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0');
    assert.equal(await page.evaluate(() => document.getElementById('restart').hidden), false, 'a new start is offered');

    await page.evaluate((clock) => window.setTestClock(clock), restartClock);
    await page.press('n');
    await expectTitle(page);
    await page.type('1');
    await page.press('Enter');
    await expectScreen(page, restartRun.rolls[0].screen, { shown: false });
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('takes a tap on the grid for a key press, and the Esc button for Escape', async (t) => {
    if (!session.touch) {
      t.skip('no touch input in this engine');
      return;
    }
    const page = await openPage(twoDiceClock, { touch: true });
    await expectTitle(page);
    await page.type('2');
    await page.press('Enter');
    await expectScreen(page, twoDiceRun.rolls[0].screen);
    await waitForState(page, 'waiting');
    await page.tap(500, 300);
    await expectScreen(page, twoDiceRun.rolls[1].screen, { shown: false });
    await waitForState(page, 'waiting');
    await page.click('#escape');
    await waitForState(page, 'ended');
    const first = (await page.evaluate(readTerminal)).rows[0].text;
    assert.equal(first, expected.creditsLine.padEnd(80));
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });

  it('refuses a line that is not a number and asks again', async () => {
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    await page.type(expected.refused.typed);
    await page.press('Enter');
    await expectScreen(page, expected.refused.screen, { x: 56, y: 20, shown: true });
    await page.close();
  });

  it('stops with *Break* on Ctrl+C at the prompt, and ends at the next key', async () => {
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    await page.type('12');
    await page.chord('Control', 'c');
    // The title stays above; the report's colours are not the program's to choose, so only
    // the text of its two rows is compared.
    const breakLine = `${expected.prompt}12*Break*`;
    const textOnly = (text) => ({ text: text.padEnd(80), fg: new Array(80).fill(0) });
    const breakScreen = [...expected.title.slice(0, 17), textOnly(breakLine), textOnly('Hit any key to return to system')];
    for (let y = breakScreen.length; y < 25; ++y) breakScreen.push(textOnly(''));
    await expectScreen(page, breakScreen);
    await waitForState(page, 'waiting');
    // (null, not undefined: WebDriver has no undefined to give back)
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus ?? null), null, 'ended without a key');
    await page.press('k');
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0');
    await expectScreen(page, breakScreen, { x: 0, y: 19, shown: true });
    await page.close();
  });

  it('measures the processor the page uses while it waits at the prompt', async (t) => {
    if (engineName !== 'chromium') {
      t.skip('the page\'s processor time is read over CDP, which only Chromium speaks');
      return;
    }
    const page = await openPage(twoDiceClock);
    await expectTitle(page);
    await sleep(500);
    const before = await page.busySeconds();
    const cpuBefore = browserCpuMs();
    const wallBefore = Date.now();
    await sleep(3000);
    const after = await page.busySeconds();
    const wallMs = Date.now() - wallBefore;
    figures.idlePageCpu = (after - before) * 1000 / wallMs;
    figures.idleBrowserCpu = (browserCpuMs() - cpuBefore) / wallMs;
    await page.close();
  });
});

// The page as a site: its service worker and a visit with no network, its manifest, its
// policy, its compressed files. Chromium alone: these checks need what only CDP gives (the
// network switched off, the manifest as the browser reads it, browser contexts of their own).
describeSiteChecks({
  engineName, getSession: () => session, siteDir, pageDir, twoDiceRun, twoDiceClock, expectTitle, expectScreen,
});

// Processor time of the browser and all its processes, from /proc, in ms.
function browserCpuMs() {
  const root = session.pid;
  if (!root || !existsSync('/proc')) return NaN;
  const ticksPerMs = 100 / 1000;  // USER_HZ on Linux
  const parentOf = new Map();
  const cpu = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parentOf.set(Number(entry), Number(fields[1]));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerMs);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, ms] of cpu) {
    for (let up = pid; up > 1; up = parentOf.get(up) ?? 0) {
      if (up === root) {
        total += ms;
        break;
      }
    }
  }
  return total;
}

// The native program's rolls from the same clock, in a tmux pane: from the key sent to the
// faces in the capture, and from Escape to the end of the program after the credits. Null
// when tmux or the program is not there.
function nativeRun() {
  if (!nativeProgram || spawnSync('tmux', ['-V']).status !== 0) return null;
  const socket = `rtk-web-figures-${process.pid}`;
  const tmux = (...args) => execFileSync('tmux', ['-L', socket, ...args], { encoding: 'utf8' });
  const capture = () => tmux('capture-pane', '-p', '-t', 'figures').split('\n').slice(0, 25);
  const waitFor = (rows) => {
    const deadline = Date.now() + screenTimeoutMs;
    while (Date.now() < deadline) {
      const shown = capture();
      if (rows.every((row, y) => (shown[y] ?? '').trimEnd() === row.text.trimEnd())) return Date.now();
      spawnSync('sleep', ['0.005']);
    }
    return null;
  };
  try {
    tmux('-f', '/dev/null', 'new-session', '-d', '-s', 'figures', '-x', '80', '-y', '25',
      'env', `RTK_TEST_CLOCK=${twoDiceClock}`, 'TERM=tmux-256color', 'LANG=C.UTF-8', nativeProgram);
    tmux('set', '-s', 'escape-time', '0');
    if (waitFor(expected.title) === null) return null;
    tmux('send-keys', '-t', 'figures', '-l', '2');
    const times = [];
    for (let i = 0; i < twoDiceRun.rolls.length; ++i) {
      const sentMs = Date.now();
      tmux('send-keys', '-t', 'figures', i === 0 ? 'Enter' : 'x');
      const shownMs = waitFor(twoDiceRun.rolls[i].screen);
      if (shownMs === null) return null;
      times.push(shownMs - sentMs);
      spawnSync('sleep', ['0.3']);  // the program is back in its wait for a key by then
    }
    const escapeMs = Date.now();
    tmux('send-keys', '-t', 'figures', 'Escape');
    // The pane, and with it the session, closes when the program ends.
    while (spawnSync('tmux', ['-L', socket, 'has-session', '-t', 'figures']).status === 0) {
      if (Date.now() - escapeMs > screenTimeoutMs) return null;
      spawnSync('sleep', ['0.005']);
    }
    return { tumbles: times, creditsMs: Date.now() - escapeMs };
  } catch {
    return null;
  } finally {
    spawnSync('tmux', ['-L', socket, 'kill-server']);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function printFigures() {
  const lines = [`figures of the browser edition in ${engineName}${figures.version ? ` (${figures.version})` : ''}:`];
  let gzipped = 0;
  let raw = 0;
  // Every file of the site once: its .gz and .br forms are the same file again.
  for (const name of readdirSync(siteDir, { recursive: true })) {
    const file = join(siteDir, name);
    if (!statSync(file).isFile() || /\.(gz|br)$/.test(name)) continue;
    const bytes = readFileSync(file);
    raw += bytes.length;
    gzipped += gzipSync(bytes, { level: 9 }).length;
  }
  lines.push(`  page weight: ${(gzipped / 1024).toFixed(0)} KB gzipped (${(raw / 1024).toFixed(0)} KB as served), target at most 400 KB`);
  if (figures.titleMs !== undefined) {
    lines.push(session?.preloads
      ? `  title screen complete ${figures.titleMs.toFixed(0)} ms after navigation, target at most 1000 ms`
      : `  title screen complete ${figures.titleMs.toFixed(0)} ms after navigation, after a new start for the clock`);
  }
  if (figures.renderer !== undefined) {
    lines.push(`  drawn by: ${figures.renderer === 'webgl' ? 'WebGL, box-drawing and block glyphs by xterm.js'
      : `the DOM, glyphs from the fonts (${webgl2Offered ? 'although the browser offers WebGL2' : 'the browser offers no WebGL2'})`}`);
  }
  if (figures.domFrames) {
    lines.push(`  the dice's left sides with the DOM renderer, pixel rows background/dim: ${figures.domFrames.join('; ')}`);
  }
  if (figures.webTumbleMs?.length) {
    const web = median(figures.webTumbleMs);
    lines.push(`  tumble in the page: median ${web.toFixed(0)} ms of ${figures.webTumbleMs.map((ms) => ms.toFixed(0)).join(', ')}`);
    const native = nativeRun();
    if (native) {
      const nativeMedian = median(native.tumbles);
      lines.push(`  tumble of the native program in tmux, same clock: median ${nativeMedian.toFixed(0)} ms of ${native.tumbles.map((ms) => ms.toFixed(0)).join(', ')}`);
      lines.push(`  page against native: ${((web / nativeMedian - 1) * 100).toFixed(1)} %, target within 20 %`);
      lines.push(`  Escape to the end after the credits: page ${figures.webCreditsMs?.toFixed(0)} ms, native ${native.creditsMs} ms`);
    } else {
      lines.push('  the native program: not measured (no tmux or no native program)');
    }
  }
  if (figures.idlePageCpu !== undefined) {
    lines.push(`  idle at the prompt for 3 s: page main thread busy ${(figures.idlePageCpu * 100).toFixed(2)} %, ` +
      `all of ${engineName} ${(figures.idleBrowserCpu * 100).toFixed(2)} % of one core`);
  }
  console.log(lines.join('\n'));
}
