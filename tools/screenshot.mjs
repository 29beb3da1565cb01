// The README's picture of the page: headless Chromium plays a roll of two dice from a fixed
// clock and takes a screenshot once the faces are shown.
//   node tools/screenshot.mjs [OUTPUT.png] [HH:MM:SS.CC]   (defaults: doc/web.png, 09:15:30.25,
//   whose first roll is a double of twos, in light cyan)
import { fixClock, findChromium, launchBrowser, loadPuppeteer } from './headless.mjs';
import { serveSite } from '../web/serve.mjs';

const output = process.argv[2] ?? 'doc/web.png';
const clock = process.argv[3] ?? '09:15:30.25';
const siteDir = new URL('../build-web/site', import.meta.url).pathname;

const puppeteer = loadPuppeteer();
const chromium = findChromium();
if (!puppeteer || !chromium) {
  console.error('needs chromium and puppeteer-core: run tools/setup web');
  process.exit(1);
}
const { server, url } = await serveSite(siteDir, 0);
const browser = await launchBrowser(puppeteer, chromium);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 560 });
  await page.evaluateOnNewDocument(fixClock, clock);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'waiting');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  // Back in the wait for a key: the faces are drawn.
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  await page.waitForFunction(() => document.body.dataset.state === 'waiting');
  await page.screenshot({ path: output });
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
  server.close();
}
