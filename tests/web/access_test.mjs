// The page as people meet it who are not at a desktop with a keyboard and good eyesight, in
// headless Chromium: a whole run on a phone by the big buttons alone, the keyboard of the
// phone at the prompt, pinch-zoom over the grid, the live region's sentences at a desktop,
// axe-core's rules, the bell heard and seen, reduced motion, and a page that cannot start.
// The dice come from the native build (web_expectations), as in the browser test.
//
// Environment: as browser_test.mjs (RTK_WEB_SITE, RTK_WEB_EXPECTATIONS, RTK_CHROMIUM).
// Missing pieces skip the test with exit status 77, except under CI, where they fail it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { findChromium, fixClock, launchBrowser, loadPuppeteer, reportPolicyViolations } from '../../tools/headless.mjs';
import { serveSite } from '../../web/serve.mjs';

const siteDir = process.env.RTK_WEB_SITE ?? new URL('../../build-web/site', import.meta.url).pathname;
const expectationsTool = process.env.RTK_WEB_EXPECTATIONS;

// Two dice from 09:15:30.25 roll (2,2), (2,4), (5,3): a double first. 12:34:56.38 is the
// clock of the new start: one die, a 5.
const twoDiceClock = '09:15:30.25';
const restartClock = '12:34:56.38';
const timeoutMs = 20000;
// A phone of three device pixels to the CSS pixel, as most are: the grid's cells come out
// in thirds of a CSS pixel there.
const phone = { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };
const phoneOnItsSide = { width: 844, height: 390, hasTouch: true, isMobile: true };
const desktop = { width: 1280, height: 800 };
const smallestTargetPx = 48;

function loadAxe() {
  try {
    return createRequire(new URL('../../web/package.json', import.meta.url))('@axe-core/puppeteer').AxePuppeteer;
  } catch {
    return null;
  }
}

const chromium = findChromium();
const puppeteer = loadPuppeteer();
const AxePuppeteer = loadAxe();
const missing = [
  !existsSync(join(siteDir, 'index.html')) && `the site (${siteDir}; make web)`,
  !expectationsTool && 'RTK_WEB_EXPECTATIONS (run through ctest)',
  !chromium && 'chromium',
  !puppeteer && 'puppeteer-core (tools/setup web)',
  !AxePuppeteer && '@axe-core/puppeteer (tools/setup web)',
].filter(Boolean);
if (missing.length > 0) {
  console.log(`access test: missing ${missing.join(', ')}`);
  process.exit(process.env.CI ? 1 : 77);
}

// For the closing figures: what each viewport gives the grid, the sentences of a run.
const figures = { viewports: [], reducedMotionFrames: [] };

async function noteGrid(page, name) {
  const grid = await page.evaluate(gridBox);
  const { width, height } = page.viewport();
  figures.viewports.push(`${name} ${width} x ${height}: characters ${(grid.width / 80).toFixed(2)} x ` +
    `${(grid.height / 25).toFixed(2)} px, the grid ${(grid.width * grid.height * 100 / (width * height)).toFixed(0)} % of the screen`);
}

function printFigures() {
  const lines = ['figures of the page for access:', ...figures.viewports.map((line) => `  ${line}`)];
  if (figures.sentences) lines.push('  the live region through a run on the phone:', ...figures.sentences.map((line) => `    ${line}`));
  if (figures.reducedMotionFrames.length) {
    lines.push(`  reduced motion: the faces ${figures.reducedMotionFrames.join(', ')} frames after the key, ` +
      `the credits ${figures.reducedMotionCreditsFrames} after Escape`);
  }
  console.log(lines.join('\n'));
}

const expected = JSON.parse(execFileSync(expectationsTool,
  [twoDiceClock, '2', '3', restartClock, '1', '1'], { encoding: 'utf8' }));
const [twoDiceRun, restartRun] = expected.runs;
const prompt = expected.prompt.trim();
const ended = 'The program has ended. Press any key or Play again to start again.';

// What the live region is to say of a roll.
function rollSentence(roll, twoDice) {
  if (!twoDice) return `You rolled ${roll.dieOne}.`;
  return `You rolled ${roll.dieOne} and ${roll.dieTwo}${roll.dieOne === roll.dieTwo ? ', a double' : ''}.`;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// In the page: the terminal's rows as text.
function terminalRows() {
  const buffer = window.term.buffer.active;
  const rows = [];
  for (let y = 0; y < window.term.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y).translateToString());
  return rows;
}

async function expectRows(page, want) {
  const rows = want.map((row) => row.text);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shown = await page.evaluate(terminalRows);
    if (shown.every((row, y) => row === rows[y])) return;
    if (Date.now() > deadline) {
      assert.fail(`the page shows something else:\n${shown.map((row, y) => `${String(y + 1).padStart(2)}|${row}`).join('\n')}`);
    }
    await sleep(20);
  }
}

// The program waits for `what` ('line', 'roll', 'key'), or has ended ('ended').
async function awaiting(page, what) {
  await page.waitForFunction((wanted) => document.body.dataset.awaiting === wanted &&
    ['waiting', 'ended'].includes(document.body.dataset.state), { timeout: timeoutMs }, what);
}

function said(page) {
  return page.$$eval('#narration p', (lines) => lines.map((line) => line.textContent));
}

async function lastSaid(page) {
  return (await said(page)).at(-1);
}

// Until the live region's last sentence is `sentence`.
async function expectSaid(page, sentence) {
  try {
    await page.waitForFunction((want) => document.querySelector('#narration p:last-child')?.textContent === want,
      { timeout: timeoutMs }, sentence);
  } catch {
    assert.fail(`the live region says ${JSON.stringify(await said(page))}, not at last ${JSON.stringify(sentence)}`);
  }
}

// In the page: the buttons on offer, with their size and place.
function offeredButtons() {
  return [...document.querySelectorAll('#controls button')].filter((button) => !button.hidden).map((button) => {
    const { left, top, width, height } = button.getBoundingClientRect();
    return { id: button.id, name: button.getAttribute('aria-label') ?? button.textContent, left, top, width, height };
  });
}

async function expectOffered(page, ids) {
  const buttons = await page.evaluate(offeredButtons);
  assert.deepEqual(buttons.map((button) => button.id).sort(), [...ids, 'mute'].sort());
  const viewport = page.viewport();
  for (const button of buttons) {
    assert.ok(button.width >= smallestTargetPx && button.height >= smallestTargetPx,
      `${button.id} is ${button.width} x ${button.height} px`);
    assert.ok(button.left >= 0 && button.top >= 0 && button.left + button.width <= viewport.width &&
      button.top + button.height <= viewport.height, `${button.id} lies outside the window`);
  }
  return buttons;
}

function gridBox() {
  const { left, top, width, height } = document.querySelector('.xterm-screen').getBoundingClientRect();
  return { left, top, width, height, right: left + width, bottom: top + height };
}

let browser;
let server;
let siteUrl;

// Every load or script that the site's Content-Security-Policy refuses in the page, noted
// in errors.
async function notePolicyViolations(page, errors) {
  await page.evaluateOnNewDocument(reportPolicyViolations);
  page.on('console', (message) => {
    if (message.type() === 'error' && message.text().startsWith('policy violation:')) errors.push(message.text());
  });
}

async function openPage(viewport, { clock = twoDiceClock, beforeLoad = [] } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await notePolicyViolations(page, errors);
  page.pageErrors = errors;
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(fixClock, clock);
  for (const script of beforeLoad) await page.evaluateOnNewDocument(script);
  await page.goto(siteUrl);
  return page;
}

before(async () => {
  ({ server, url: siteUrl } = await serveSite(siteDir, 0));
  browser = await launchBrowser(puppeteer, chromium);
});

after(async () => {
  await browser?.close();
  server?.close();
  printFigures();
});

describe('the page on a phone', () => {
  it('plays a whole run by its buttons alone: two dice, three rolls, Esc, Play again', async () => {
    const page = await openPage(phone);
    await awaiting(page, 'line');
    await expectRows(page, expected.title);
    const atPrompt = await expectOffered(page, ['one-die', 'two-dice', 'type-number', 'enter']);
    await noteGrid(page, 'phone upright');
    // Upright: the grid across the width, the buttons below it, the sentence as a caption.
    const grid = await page.evaluate(gridBox);
    assert.ok(grid.width >= 0.8 * phone.width, `the grid is only ${grid.width} px wide`);
    for (const button of atPrompt) assert.ok(button.top >= grid.bottom, `${button.id} is not below the grid`);
    assert.match(await lastSaid(page), new RegExp(`^Rattletumblekin\\. After this screen, .*${prompt.replace(/[()]/g, '\\$&')}$`));
    assert.equal(await page.$eval('#caption', (caption) => caption.textContent), await lastSaid(page));

    await page.tap('#two-dice');
    const rolls = twoDiceRun.rolls;
    for (let i = 0; i < rolls.length; ++i) {
      if (i > 0) await page.tap('#roll');
      await expectRows(page, rolls[i].screen);
      await awaiting(page, 'roll');
      await expectSaid(page, rollSentence(rolls[i], true));
      await expectOffered(page, ['roll', 'escape']);
    }
    assert.match(await lastSaid(page), /^You rolled \d and \d\.$/);
    assert.deepEqual((await said(page)).filter((sentence) => sentence.startsWith('You rolled')),
      rolls.map((roll) => rollSentence(roll, true)));

    await page.tap('#escape');
    await awaiting(page, 'ended');
    assert.equal((await page.evaluate(terminalRows))[0], expected.creditsLine.padEnd(80));
    await expectSaid(page, `${expected.creditsLine}. ${ended}`);
    await expectOffered(page, ['restart']);

    await page.evaluate((clock) => window.setTestClock(clock), restartClock);
    await page.tap('#restart');
    await awaiting(page, 'line');
    await expectRows(page, expected.title);
    await page.tap('#one-die');
    await expectRows(page, restartRun.rolls[0].screen);
    await expectSaid(page, rollSentence(restartRun.rolls[0], false));
    figures.sentences = await said(page);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  it('opens its keyboard in a numeric mode for any other line, says a refusal, and closes it once the count is in', async () => {
    const page = await openPage(phone);
    await awaiting(page, 'line');
    const keyboardState = () => page.evaluate(() => ({
      focused: document.activeElement === window.term.textarea,
      inputMode: window.term.textarea.getAttribute('inputmode'),
    }));
    await page.tap('#type-number');
    assert.deepEqual(await keyboardState(), { focused: true, inputMode: 'decimal' });
    await page.keyboard.type(expected.refused.typed);
    await expectSaid(page, `You typed ${expected.refused.typed}.`);
    await page.keyboard.press('Enter');
    await expectRows(page, expected.refused.screen);
    await expectSaid(page, `Redo from start. ${prompt}`);
    // The line is entered: the keyboard goes, and does not stand over the dice.
    assert.equal((await keyboardState()).focused, false);

    await page.tap('#type-number');
    assert.deepEqual(await keyboardState(), { focused: true, inputMode: 'decimal' });
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    assert.deepEqual(await keyboardState(), { focused: false, inputMode: null });
    await expectSaid(page, rollSentence(twoDiceRun.rolls[0], true));
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  // Headless Chromium does not zoom for touches sent to it, so what is held is what the page
  // controls: it lets zooming be, and no touch of a pinch over the grid has its default
  // action cancelled, at the prompt or after a roll.
  it('leaves a pinch over the grid to the browser', async () => {
    const page = await openPage(phone);
    assert.doesNotMatch(await page.$eval('meta[name=viewport]', (meta) => meta.content), /user-scalable=no|maximum-scale/);
    const session = await page.createCDPSession();
    async function pinch() {
      const grid = await page.evaluate(gridBox);
      const x = grid.left + grid.width / 2;
      const y = grid.top + grid.height / 2;
      await page.evaluate(() => {
        window.touchesCancelled = [];
        for (const type of ['touchstart', 'touchmove', 'touchend']) {
          window.addEventListener(type, (event) => window.touchesCancelled.push(`${type} ${event.defaultPrevented}`));
        }
      });
      const fingers = (apart) => [{ x: x - apart, y, id: 0 }, { x: x + apart, y, id: 1 }];
      await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(20) });
      for (let apart = 30; apart <= 80; apart += 10) {
        await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(apart) });
      }
      await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      const seen = await page.evaluate(() => window.touchesCancelled);
      assert.ok(seen.length > 0, 'the touches reached the page');
      assert.deepEqual(seen.filter((event) => event.endsWith('true')), [], 'touches of the pinch were cancelled');
      assert.equal(await page.$eval('.xterm-screen', (grid) => getComputedStyle(grid).touchAction), 'auto');
    }
    await awaiting(page, 'line');
    await pinch();
    await page.tap('#two-dice');
    await awaiting(page, 'roll');
    await pinch();
    // A pinch is no tap: it did not roll.
    await sleep(300);
    assert.equal(await page.evaluate(() => document.body.dataset.awaiting), 'roll');
    await expectRows(page, twoDiceRun.rolls[0].screen);
    await page.close();
  });

  it('puts its buttons beside the grid when the phone is on its side', async () => {
    const page = await openPage(phoneOnItsSide);
    await awaiting(page, 'line');
    await noteGrid(page, 'phone on its side');
    const grid = await page.evaluate(gridBox);
    for (const button of await expectOffered(page, ['one-die', 'two-dice', 'type-number', 'enter'])) {
      assert.ok(button.left >= grid.right, `${button.id} is not beside the grid`);
    }
    await page.close();
  });
});

describe('the page for a screen reader', () => {
  it('says in a polite live region what the screen shows, typed at a desktop keyboard', async () => {
    const page = await openPage(desktop);
    await awaiting(page, 'line');
    await noteGrid(page, 'desktop');
    assert.deepEqual(await page.$eval('#narration', (log) => [log.getAttribute('role'), log.getAttribute('aria-live')]),
      ['log', 'polite']);
    assert.match(await lastSaid(page), /^Rattletumblekin\. /);
    await page.keyboard.type('2');
    await expectSaid(page, 'You typed 2.');
    await page.keyboard.press('Enter');
    for (let i = 0; i < twoDiceRun.rolls.length; ++i) {
      if (i > 0) await page.keyboard.press('x');
      await expectRows(page, twoDiceRun.rolls[i].screen);
      await expectSaid(page, rollSentence(twoDiceRun.rolls[i], true));
    }
    await page.keyboard.press('Escape');
    await awaiting(page, 'ended');
    await expectSaid(page, `${expected.creditsLine}. ${ended}`);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  it('breaks no rule of axe-core on the title, after a roll and on the credits', async () => {
    for (const viewport of [phone, desktop]) {
      const page = await openPage(viewport);
      const violations = async (where) => {
        const results = await new AxePuppeteer(page).analyze();
        return results.violations.map((rule) => `${where} at ${viewport.width} x ${viewport.height}: ${rule.id} ` +
          `(${rule.nodes.map((node) => node.target.join(' ')).join(', ')})`);
      };
      const found = [];
      await awaiting(page, 'line');
      found.push(...await violations('the title'));
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await awaiting(page, 'roll');
      found.push(...await violations('after a roll'));
      await page.keyboard.press('Escape');
      await awaiting(page, 'ended');
      found.push(...await violations('the credits'));
      assert.deepEqual(found, []);
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    }
  });
});

// Run in the page before anything of it: counts the tones started through Web Audio.
function watchBeeps() {
  window.beeps = 0;
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.beeps += 1;
    return start.apply(this, args);
  };
}

// In the page: counts the flashes of the grid's frame from now on.
function watchFlashes() {
  window.flashes = 0;
  const screen = document.getElementById('screen');
  new MutationObserver(() => {
    if (screen.classList.contains('bell')) window.flashes += 1;
  }).observe(screen, { attributes: true, attributeFilter: ['class'] });
}

describe('the bell', () => {
  // A line of 255 characters is full: one more is refused with the bell.
  async function fillTheLineThenOneMore(page) {
    await awaiting(page, 'line');
    await page.evaluate(watchFlashes);
    const full = '1'.repeat(255);
    await page.keyboard.type(full);
    // The whole line on the grid, wrapped over the rows below the prompt.
    await page.waitForFunction((line) => window.term.buffer.active.getLine(17) &&
      [17, 18, 19, 20].map((y) => window.term.buffer.active.getLine(y).translateToString()).join('').includes(line),
    { timeout: timeoutMs }, full);
    assert.deepEqual(await page.evaluate(() => [window.beeps, window.flashes]), [0, 0], 'a bell before the line was full');
    await page.keyboard.type('1');
    await page.waitForFunction(() => window.flashes > 0, { timeout: timeoutMs });
    await sleep(300);
    return page.evaluate(() => ({ beeps: window.beeps, flashes: window.flashes }));
  }

  it('beeps once and flashes the frame for a refused key, and only flashes once muted, across a reload', async () => {
    const page = await openPage(desktop, { beforeLoad: [watchBeeps] });
    assert.deepEqual(await fillTheLineThenOneMore(page), { beeps: 1, flashes: 1 });

    assert.equal(await page.$eval('#mute', (button) => button.getAttribute('aria-pressed')), 'false');
    await page.click('#mute');
    assert.equal(await page.$eval('#mute', (button) => button.getAttribute('aria-pressed')), 'true');
    await page.reload();
    assert.equal(await page.$eval('#mute', (button) => button.getAttribute('aria-pressed')), 'true', 'the switch is remembered');
    assert.deepEqual(await fillTheLineThenOneMore(page), { beeps: 0, flashes: 1 });
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
});

describe('the page with reduced motion', () => {
  // In the page: from the last key on, the animation frames until the screen is `rows`, and
  // how many of them showed the tumble's bars.
  function watchFrames(rows) {
    window.frameWatch = { frames: 0, barFrames: 0, twinkleFrames: 0, done: false };
    const watch = window.frameWatch;
    const look = () => {
      if (watch.done) return;
      watch.frames += 1;
      const buffer = window.term.buffer.active;
      let same = true;
      for (let y = 0; y < rows.length; ++y) {
        const text = buffer.getLine(buffer.viewportY + y).translateToString();
        if (text.slice(32, 46) === '▄'.repeat(14)) watch.barFrames += 1;
        if (text !== rows[y]) same = false;
      }
      // The credits' name in any colour but its last, bright white.
      const line = buffer.getLine(buffer.viewportY);
      for (let x = 18; x < 32; ++x) {
        if (line.getCell(x).getChars().trim() && line.getCell(x).getFgColor() !== 15) {
          watch.twinkleFrames += 1;
          break;
        }
      }
      if (same) watch.done = true;
      else requestAnimationFrame(look);
    };
    window.addEventListener('keydown', () => requestAnimationFrame(look), { once: true, capture: true });
  }

  it('shows the faces within a few frames of the key, the same dice, and the credits in their last colours', async () => {
    const page = await browser.newPage();
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.setViewport(desktop);
    await page.evaluateOnNewDocument(fixClock, twoDiceClock);
    await page.goto(siteUrl);
    await awaiting(page, 'line');
    await page.keyboard.type('2');
    for (let i = 0; i < twoDiceRun.rolls.length; ++i) {
      const roll = twoDiceRun.rolls[i];
      await page.evaluate(watchFrames, roll.screen.map((row) => row.text));
      await page.keyboard.press(i === 0 ? 'Enter' : 'x');
      await page.waitForFunction(() => window.frameWatch.done, { timeout: timeoutMs });
      const watch = await page.evaluate(() => window.frameWatch);
      figures.reducedMotionFrames.push(watch.frames);
      assert.ok(watch.frames <= 4, `roll ${i + 1}: the faces came ${watch.frames} frames after the key`);
      assert.equal(watch.barFrames, 0, `roll ${i + 1}: the tumble's bars were shown`);
      await expectRows(page, roll.screen);
      await awaiting(page, 'roll');
    }
    const credits = [{ text: expected.creditsLine.padEnd(80) }, ...Array.from({ length: 24 }, () => ({ text: ' '.repeat(80) }))];
    await page.evaluate(watchFrames, credits.map((row) => row.text));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.frameWatch.done, { timeout: timeoutMs });
    figures.reducedMotionCreditsFrames = (await page.evaluate(() => window.frameWatch)).frames;
    const watch = await page.evaluate(() => window.frameWatch);
    // Escape itself takes 50 ms to be told from the start of a key's sequence.
    assert.ok(watch.frames <= 10, `the credits came ${watch.frames} frames after the key`);
    assert.equal(watch.twinkleFrames, 0, 'the name was shown twinkling');
    await awaiting(page, 'ended');
    // The name in bright white: its last colour.
    const colours = await page.evaluate(() => {
      const line = window.term.buffer.active.getLine(0);
      const seen = new Set();
      for (let x = 0; x < 80; ++x) if (line.getCell(x).getChars().trim()) seen.add(line.getCell(x).getFgColor());
      return [...seen];
    });
    assert.deepEqual(colours, [15]);
    await page.close();
  });
});

describe('a page that cannot start', () => {
  const cases = [
    { name: 'the .wasm request fails', wasm: (request) => request.abort('failed'), says: /could not be loaded: the connection failed/ },
    { name: 'the server has no .wasm', wasm: (request) => request.respond({ status: 404, body: 'not found' }), says: /the server answered 404/ },
    { name: 'the .wasm is damaged', wasm: (request) => request.respond({ status: 200, contentType: 'application/wasm', body: 'not a program' }), says: /arrived damaged/ },
    { name: 'WebAssembly is missing', beforeLoad: [() => { delete window.WebAssembly; }], says: /does not run WebAssembly/ },
  ];
  for (const c of cases) {
    it(`says so when ${c.name}`, async () => {
      // A first visit: no service worker of an earlier page has the site's files for it.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      await notePolicyViolations(page, errors);
      await page.setViewport(desktop);
      for (const script of c.beforeLoad ?? []) await page.evaluateOnNewDocument(script);
      if (c.wasm) {
        await page.setRequestInterception(true);
        page.on('request', (request) => (request.url().endsWith('.wasm') ? c.wasm(request) : request.continue()));
      }
      await page.goto(siteUrl);
      await page.waitForFunction(() => document.body.dataset.state === 'failed', { timeout: timeoutMs });
      const notice = await page.$eval('#failure', (element) => ({ shown: element.checkVisibility(), text: element.innerText }));
      assert.ok(notice.shown, 'the message is on the screen');
      assert.match(notice.text, c.says);
      assert.match(notice.text, /reload|Try a current/i);
      // A key does not pretend to start it.
      await page.keyboard.press('Enter');
      await sleep(200);
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'failed');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  it('says so without JavaScript', async () => {
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(siteUrl);
    assert.match(await page.evaluate(() => document.body.innerText), /JavaScript is switched off or not available here/);
    await page.close();
  });
});
