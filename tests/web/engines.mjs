// The three browser engines the browser test runs the page in, each behind the same few
// operations, so that the same checks run in each: launch, open the page with its clock
// fixed, send keys, run a function in the page, take a screenshot, close.
//
//   chromium  Debian's chromium, headless, by puppeteer-core over CDP
//   firefox   Debian's firefox-esr, headless, by puppeteer-core over WebDriver BiDi
//   webkit    WebKitGTK's MiniBrowser from Debian's webkit2gtk-driver, by selenium-webdriver
//             over classic WebDriver, in the X display of xvfb-run
//
// Nothing here waits without a time limit. Browser profiles go in fresh temporary folders,
// removed by close().
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

import { findChromium, fixClock, launchBrowser, loadPuppeteer } from '../../tools/headless.mjs';

export const engineNames = ['chromium', 'firefox', 'webkit'];

const launchTimeoutMs = 60000;
const commandTimeoutMs = 30000;
const closeTimeoutMs = 15000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The promise's value, or an error once it has taken longer than ms.
async function within(ms, what, promise) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}: no answer in ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

function onPath(...names) {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      if (dir && existsSync(join(dir, name))) return join(dir, name);
    }
  }
  return null;
}

// The program named by the variable (null where it is not there), else the first of the
// names on PATH.
function findProgram(variable, ...names) {
  const path = process.env[variable];
  if (path !== undefined) return existsSync(path) ? path : null;
  return names.length > 0 ? onPath(...names) : undefined;
}

function loadSelenium() {
  try {
    const require = createRequire(new URL('../../web/package.json', import.meta.url));
    return {
      webdriver: require('selenium-webdriver'),
      portprober: require('selenium-webdriver/net/portprober'),
    };
  } catch {
    return null;
  }
}

// WebKitWebDriver on 127.0.0.1:port, once it answers; it is killed when this process ends,
// however that happens, so that no driver outlives the test.
async function startWebkitDriver(port, env) {
  const child = spawn(findWebkitDriver(), [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  const killNow = () => child.kill('SIGKILL');
  process.on('exit', killNow);
  let exited = false;
  child.once('exit', () => {
    exited = true;
  });
  const stop = async () => {
    process.off('exit', killNow);
    if (exited) return;
    const gone = new Promise((done) => child.once('exit', done));
    child.kill('SIGTERM');
    await within(closeTimeoutMs, 'stopping WebKitWebDriver', gone).catch(killNow);
  };
  const address = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + launchTimeoutMs;
  for (;;) {
    if (exited) throw new Error('WebKitWebDriver ended at its start');
    try {
      const answer = await fetch(`${address}/status`, { signal: AbortSignal.timeout(2000) });
      if (answer.ok) return { address, stop };
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      await stop();
      throw new Error(`WebKitWebDriver did not answer in ${launchTimeoutMs} ms`);
    }
    await sleep(50);
  }
}

// Run in the page (before anything of it where the engine can): what it reports as errors.
function collectErrors() {
  window.pageErrors = [];
  window.addEventListener('error', (event) => window.pageErrors.push(event.message));
  window.addEventListener('unhandledrejection', (event) => window.pageErrors.push(String(event.reason)));
  const consoleError = console.error.bind(console);
  console.error = (...args) => {
    window.pageErrors.push(args.map(String).join(' '));
    consoleError(...args);
  };
}

// --- puppeteer-core: Chromium over CDP, Firefox over WebDriver BiDi -----------------------

export function puppeteerPage(page, engineName) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return {
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    // fn(arg) in the page until it gives a truthy value, which it returns.
    async waitFor(fn, arg, { timeout, polling = 'raf' }) {
      const handle = await page.waitForFunction(fn, { timeout, polling }, arg);
      return handle.jsonValue();
    },
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    async chord(modifier, key) {
      await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      await page.keyboard.up(modifier);
    },
    click: (selector) => page.click(selector),
    tap: (x, y) => page.touchscreen.tap(x, y),
    async screenshot() {
      return Buffer.from(await page.screenshot());
    },
    // Processor time of the page's main thread so far, in seconds (CDP alone has it).
    async busySeconds() {
      if (engineName !== 'chromium') return NaN;
      return (await page.metrics()).TaskDuration;
    },
    async errors() {
      return [...errors];
    },
    close: () => page.close(),
  };
}

async function openPuppeteerPage(browser, engineName, url, { preload, width, height, touch }) {
  const page = await browser.newPage();
  page.setDefaultTimeout(commandTimeoutMs);
  const wrapped = puppeteerPage(page, engineName);
  await page.setViewport({ width, height, ...(touch ? { hasTouch: true } : {}) });
  for (const [fn, arg] of preload) await page.evaluateOnNewDocument(fn, arg);
  await page.goto(url, { timeout: commandTimeoutMs });
  return wrapped;
}

async function puppeteerSession(engineName, browser, cleanUp) {
  const version = await browser.version();
  return {
    version,
    pid: browser.process()?.pid,
    // For checks that need more of the browser than the operations here (its contexts, CDP).
    puppeteer: browser,
    // Scripts run before the page's own: its clock can be fixed before it first reads it.
    preloads: true,
    // Firefox takes touch input over BiDi too, though the page then sees no touch screen
    // (no ontouchstart, no maxTouchPoints): the events come all the same.
    touch: true,
    open: (url, options) => openPuppeteerPage(browser, engineName, url, options),
    async close() {
      try {
        await within(closeTimeoutMs, `closing ${engineName}`, browser.close());
      } catch {
        browser.process()?.kill('SIGKILL');
      } finally {
        cleanUp();
      }
    },
  };
}

function findFirefox() {
  return findProgram('RTK_FIREFOX', 'firefox-esr', 'firefox');
}

const chromium = {
  name: 'chromium',
  missing() {
    return [!findChromium() && 'chromium', !loadPuppeteer() && 'puppeteer-core (tools/setup web)'].filter(Boolean);
  },
  async launch() {
    const browser = await within(launchTimeoutMs, 'starting chromium', launchBrowser(loadPuppeteer(), findChromium()));
    return puppeteerSession('chromium', browser, () => {});
  },
};

const firefox = {
  name: 'firefox',
  missing() {
    return [!findFirefox() && 'firefox-esr (tools/setup)', !loadPuppeteer() && 'puppeteer-core (tools/setup web)'].filter(Boolean);
  },
  async launch() {
    const userDataDir = mkdtempSync(join(tmpdir(), 'rtk-firefox-'));
    const cleanUp = () => rmSync(userDataDir, { recursive: true, force: true });
    try {
      // As root too: Firefox's content sandbox does not refuse it, unlike Chromium's.
      const browser = await loadPuppeteer().launch({
        browser: 'firefox', executablePath: findFirefox(), headless: true, userDataDir,
        timeout: launchTimeoutMs, protocolTimeout: commandTimeoutMs,
      });
      return puppeteerSession('firefox', browser, cleanUp);
    } catch (error) {
      cleanUp();
      throw error;
    }
  },
};

// --- selenium-webdriver: WebKitGTK over classic WebDriver ---------------------------------

function findMiniBrowser() {
  const named = findProgram('RTK_MINIBROWSER');
  if (named !== undefined) return named;
  // /usr/lib/<multiarch>/webkit2gtk-4.<n>/MiniBrowser
  const candidates = [];
  for (const arch of readdirSync('/usr/lib')) {
    const dir = join('/usr/lib', arch);
    let entries = [];
    try {
      entries = readdirSync(dir).filter((name) => name.startsWith('webkit2gtk-4.'));
    } catch {
      continue;  // not a folder
    }
    for (const name of entries) {
      if (existsSync(join(dir, name, 'MiniBrowser'))) candidates.push(join(dir, name, 'MiniBrowser'));
    }
  }
  return candidates.sort().at(-1) ?? null;
}

function findWebkitDriver() {
  return findProgram('RTK_WEBKIT_DRIVER', 'WebKitWebDriver');
}

// selenium-webdriver's key names for the ones the test presses by name.
function seleniumKey(Key, name) {
  return { Enter: Key.ENTER, Escape: Key.ESCAPE, Control: Key.CONTROL, Backspace: Key.BACK_SPACE }[name] ?? name;
}

// Each command bounded: the driver's own time limits cover scripts and loads, not the rest.
function webkitPage(driver, Key, By) {
  const command = (what, promise) => within(commandTimeoutMs, `${what} in webkit`, promise);
  const run = (fn, ...args) => command('a script', driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args));
  const perform = (what, actions) => command(what, actions.perform());
  const actions = () => driver.actions({ async: true });
  return {
    evaluate: run,
    async waitFor(fn, arg, { timeout, polling = 20 }) {
      const deadline = Date.now() + timeout;
      for (;;) {
        const value = await run(fn, arg);
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in vain for ${fn.name || 'a condition'} in the page`);
        await sleep(typeof polling === 'number' ? polling : 10);
      }
    },
    type: (text) => perform('typing', actions().sendKeys(text)),
    press: (key) => perform(`pressing ${key}`, actions().sendKeys(seleniumKey(Key, key))),
    chord: (modifier, key) => perform(`pressing ${modifier}+${key}`,
      actions().keyDown(seleniumKey(Key, modifier)).sendKeys(key).keyUp(seleniumKey(Key, modifier))),
    click: (selector) => command(`a click on ${selector}`, driver.findElement(By.css(selector)).then((element) => element.click())),
    tap() {
      throw new Error('WebKitGTK over WebDriver has no touch input');
    },
    async screenshot() {
      return Buffer.from(await command('a screenshot', driver.takeScreenshot()), 'base64');
    },
    busySeconds: async () => NaN,
    // Only those after load: no script runs in the page before its own.
    errors: () => run(() => [...(window.pageErrors ?? [])]),
    // One window for the whole session: a page is closed by leaving it.
    close: () => command('leaving the page', driver.get('about:blank')),
  };
}

// The page's own way to a new start, for a clock fixed after load: Ctrl+C at the title's
// prompt stops the program, a key ends it, and the next key starts it again, reading the
// clock afresh.
async function restartProgram(page) {
  const state = (wanted) => page.waitFor((s) => document.body.dataset.state === s, wanted, { timeout: commandTimeoutMs });
  await state('waiting');
  await page.chord('Control', 'c');
  await page.waitFor(() => document.body.dataset.state === 'waiting' &&
    window.term.buffer.active.getLine(18)?.translateToString().startsWith('Hit any key'), null, { timeout: commandTimeoutMs });
  await page.press('k');
  await state('ended');
  await page.press('k');
  await page.waitFor(() => document.body.dataset.state !== 'ended', null, { timeout: commandTimeoutMs });
}

const webkit = {
  name: 'webkit',
  missing() {
    return [
      !findWebkitDriver() && 'WebKitWebDriver (webkit2gtk-driver; tools/setup)',
      !findMiniBrowser() && 'MiniBrowser (webkit2gtk-driver; tools/setup)',
      !loadSelenium() && 'selenium-webdriver (tools/setup web)',
      !process.env.DISPLAY && 'an X display (xvfb-run, from xvfb; tools/setup)',
    ].filter(Boolean);
  },
  async launch() {
    const { webdriver, portprober } = loadSelenium();
    const { Builder, Capabilities, Key, By } = webdriver;
    // WebKit keeps its caches and data under the XDG folders: fresh ones, removed again.
    const home = mkdtempSync(join(tmpdir(), 'rtk-webkit-'));
    const env = {
      ...process.env,
      XDG_CACHE_HOME: join(home, 'cache'), XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'),
    };
    let service;
    let driver;
    const cleanUp = async () => {
      try {
        if (driver) await within(closeTimeoutMs, 'closing webkit', driver.quit()).catch(() => {});
      } finally {
        await service?.stop();
        // Its processes may still be writing their caches as they go.
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      }
    };
    try {
      service = await startWebkitDriver(await portprober.findFreePort('127.0.0.1'), env);
      // As root too: MiniBrowser's web process sandbox (bubblewrap) runs as it is.
      const capabilities = new Capabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
      });
      driver = await within(launchTimeoutMs, 'starting webkit',
        new Builder().usingServer(service.address).withCapabilities(capabilities).build());
      await driver.manage().setTimeouts({ script: commandTimeoutMs, pageLoad: commandTimeoutMs });
      const version = `MiniBrowser/${(await driver.getCapabilities()).get('browserVersion')}`;
      return {
        version,
        pid: undefined,
        preloads: false,
        touch: false,
        async open(url, { preload, width, height }) {
          const page = webkitPage(driver, Key, By);
          const browserWindow = () => driver.manage().window();
          // The window's size, less what is not the page's.
          await within(commandTimeoutMs, 'sizing the window', browserWindow().setRect({ width, height }));
          const inner = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
          await within(commandTimeoutMs, 'sizing the window',
            browserWindow().setRect({ width: 2 * width - inner[0], height: 2 * height - inner[1] }));
          await within(commandTimeoutMs, 'loading the page', driver.get(url));
          if (url === 'about:blank') return page;
          await page.waitFor(() => window.term !== undefined, null, { timeout: commandTimeoutMs });
          await page.evaluate(collectErrors);
          // Without a script before the page's own, what has to be there from the start
          // is put in now, and the program started again.
          for (const [fn, arg] of preload) await page.evaluate(fn, arg);
          if (preload.some(([fn]) => fn === fixClock)) await restartProgram(page);
          return page;
        },
        close: cleanUp,
      };
    } catch (error) {
      await cleanUp();
      throw error;
    }
  },
};

const engines = { chromium, firefox, webkit };

// The engine of that name: { name, missing() -> what it lacks, launch() -> session }. A
// session has version, pid (of the browser, where known), puppeteer (the puppeteer-core
// browser, where that drives the engine), preloads (whether scripts can run before the
// page's own), touch (whether it has touch input), open(url, { preload: [[fn, arg]...],
// width, height, touch }) -> page, and close(). A page has evaluate(fn, ...args),
// waitFor(fn, arg, { timeout, polling }), type(text), press(key), chord(modifier, key),
// click(selector), tap(x, y), screenshot() -> PNG, busySeconds(), errors() and close().
export function engine(name) {
  const found = engines[name];
  if (!found) throw new Error(`no engine ${name}: one of ${engineNames.join(', ')}`);
  return found;
}
