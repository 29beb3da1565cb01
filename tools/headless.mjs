// Headless Chromium for the browser test and the README's picture: Debian's chromium driven
// by puppeteer-core (no browser of its own is downloaded), and a page clock fixed in advance.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

// RTK_CHROMIUM, else chromium on PATH; null when there is none.
export function findChromium() {
  if (process.env.RTK_CHROMIUM) return existsSync(process.env.RTK_CHROMIUM) ? process.env.RTK_CHROMIUM : null;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (dir && existsSync(join(dir, name))) return join(dir, name);
    }
  }
  return null;
}

// puppeteer-core from web/node_modules (tools/setup web); null when it is not installed.
export function loadPuppeteer() {
  try {
    return createRequire(new URL('../web/package.json', import.meta.url))('puppeteer-core');
  } catch {
    return null;
  }
}

// A fresh profile each time, removed again by close().
export async function launchBrowser(puppeteer, chromium) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'rtk-chromium-'));
  // No GPU of the machine's; headless Chromium still gives pages WebGL2, in software, so the
  // page draws with its WebGL renderer here as in a browser on a desktop.
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${userDataDir}`];
  // Chromium's sandbox refuses to run as root; as anyone else it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// Run in the page before anything of it (page.evaluateOnNewDocument): Date reads the clock
// given as HH:MM:SS.CC, local time in the browser's time zone as the program reads it, and
// stands still there, so that the program's one reading at its start is exactly that however
// long loading takes. window.setTestClock sets another reading for a new start.
export function fixClock(clock) {
  const RealDate = Date;
  let fixedMs = 0;
  window.setTestClock = (text) => {
    const [hours, minutes, seconds, hundredths] = text.split(/[:.]/).map(Number);
    fixedMs = new RealDate(2024, 5, 10, hours, minutes, seconds, hundredths * 10).getTime();
  };
  window.setTestClock(clock);
  class FixedDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(fixedMs);
      else super(...args);
    }
    static now() {
      return fixedMs;
    }
  }
  window.Date = FixedDate;
}

// Run in the page before anything of it: a load or script that the site's
// Content-Security-Policy refuses is logged as an error of the page, for a test to look at.
export function reportPolicyViolations() {
  document.addEventListener('securitypolicyviolation', (event) => {
    console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
  });
}
