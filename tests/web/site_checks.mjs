// The browser test's checks of the page as a site: kept by its service worker and played
// with the network gone, installable by its manifest, held to its Content-Security-Policy,
// and its files compressed beside themselves. Each check has a browser context of its own,
// and the offline ones a server of their own, which they stop, so that the other tests of
// the browser test are not touched. Called by browser_test.mjs with what it has set up.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { fixClock } from '../../tools/headless.mjs';
import { serveSite } from '../../web/serve.mjs';
import { puppeteerPage } from './engines.mjs';

const workerTimeoutMs = 20000;
const buildSite = new URL('../../web/build-site.mjs', import.meta.url).pathname;

// The site's files as the page asks for them, less the compressed forms and the worker.
function siteFiles(siteDir) {
  return readdirSync(siteDir, { recursive: true }).map(String)
    .filter((name) => statSync(join(siteDir, name)).isFile() && !/\.(gz|br)$/.test(name) && name !== 'sw.js')
    .map((name) => name.split('\\').join('/')).sort();
}

// A server of the checks' own, which notes what it is asked for and how many bytes it sends.
async function countingServer(siteDir) {
  const { server, url } = await serveSite(siteDir, 0);
  const counts = { bytes: 0, requests: [] };
  const open = new Set();
  server.on('connection', (socket) => {
    open.add(socket);
    socket.once('close', () => {
      counts.bytes += socket.bytesWritten;
      open.delete(socket);
    });
  });
  server.on('request', (request) => counts.requests.push(request.url));
  const sent = () => counts.bytes + [...open].reduce((sum, socket) => sum + socket.bytesWritten, 0);
  return { server, url, counts, sent };
}

// Run in the page before anything of it: every CSP violation, noted with the policy that
// reported it: the server's (the one with frame-ancestors, which a <meta> cannot carry) or
// the page's own.
function noteViolations() {
  window.cspViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    const policy = event.originalPolicy.includes('frame-ancestors') ? 'header' : 'meta';
    window.cspViolations.push(`${event.violatedDirective} ${event.blockedURI} ${policy}`);
  });
}

// A page of the context: puppeteer's own, with the answer to its navigation, and as the
// browser test's checks take it (view).
async function openIn(context, url, clock, { offline = false } = {}) {
  const page = await context.newPage();
  const view = puppeteerPage(page, 'chromium');
  await page.setViewport({ width: 1000, height: 600 });
  await page.evaluateOnNewDocument(fixClock, clock);
  await page.evaluateOnNewDocument(noteViolations);
  if (offline) await page.setOfflineMode(true);
  const answer = await page.goto(url);
  return { page, view, answer };
}

async function expectClean({ page, view }) {
  assert.deepEqual(await page.evaluate(() => window.cspViolations), [], 'no CSP violation');
  assert.deepEqual(await view.errors(), [], 'no error in the page');
}

// In the page: the paths of every file the site's caches hold, relative to the site.
function cachedPaths() {
  return (async () => {
    const paths = [];
    for (const name of await caches.keys()) {
      for (const request of await (await caches.open(name)).keys()) {
        paths.push(new URL(request.url).pathname.slice(1));
      }
    }
    return paths.sort();
  })();
}

const waitForControl = (page) => page.waitForFunction(
  () => navigator.serviceWorker.controller?.state === 'activated', { timeout: workerTimeoutMs });

// In the page: the folders of the files it loaded.
function foldersLoaded() {
  const paths = performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname.split('/'));
  return [...new Set(paths.filter((path) => path.length > 2).map((path) => path[1]))].sort();
}

const assetFolderOf = (dir) => readdirSync(dir).find((name) => statSync(join(dir, name)).isDirectory());

export function describeSiteChecks({
  engineName, getSession, siteDir, pageDir, twoDiceRun, twoDiceClock, expectTitle, expectScreen,
}) {
  const getBrowser = () => getSession().puppeteer;
  const figures = {};

  after(() => {
    if (Object.keys(figures).length === 0) return;
    const lines = ['figures of the site:'];
    if (figures.firstVisitBytes !== undefined) {
      lines.push(`  bytes sent by the server: first visit ${(figures.firstVisitBytes / 1024).toFixed(1)} KB, ` +
        `second ${(figures.secondVisitBytes / 1024).toFixed(1)} KB (${figures.secondVisitRequests.join(', ') || 'no request'})`);
    }
    if (figures.offlineTitleMs !== undefined) {
      lines.push(`  second visit with no network: title screen complete ${figures.offlineTitleMs.toFixed(0)} ms after navigation`);
    }
    console.log(lines.join('\n'));
  });

  const skip = engineName !== 'chromium' && 'the site\'s checks need CDP, which only Chromium speaks';
  describe('the site', { skip }, () => {
    it('is kept by its service worker, and a second visit plays from it with no network', async () => {
      const { server, url, counts, sent } = await countingServer(siteDir);
      const context = await getBrowser().createBrowserContext();
      try {
        const first = await openIn(context, url, twoDiceClock);
        await expectTitle(first.view);
        await waitForControl(first.page);
        // Every file of the site, as the build listed it for the worker.
        assert.deepEqual(await first.page.evaluate(cachedPaths), siteFiles(siteDir));
        await expectClean(first);
        figures.firstVisitBytes = sent();
        await first.page.close();

        const before = { bytes: sent(), requests: counts.requests.length };
        const second = await openIn(context, url, twoDiceClock);
        await expectTitle(second.view);
        await second.page.waitForNetworkIdle({ idleTime: 500, timeout: workerTimeoutMs });
        figures.secondVisitBytes = sent() - before.bytes;
        figures.secondVisitRequests = counts.requests.slice(before.requests);
        // The worker's look for a new build of itself is all that goes to the server.
        assert.deepEqual(figures.secondVisitRequests.filter((request) => request !== '/sw.js'), [],
          'the second visit is served from the cache');
        await second.page.close();

        server.closeAllConnections();
        await new Promise((done) => server.close(done));
        const offline = await openIn(context, url, twoDiceClock, { offline: true });
        figures.offlineTitleMs = await expectTitle(offline.view);
        await offline.page.keyboard.type('2');
        await offline.page.keyboard.press('Enter');
        await expectScreen(offline.view, twoDiceRun.rolls[0].screen, { shown: false });
        await expectClean(offline);
        await offline.page.close();
      } finally {
        await context.close();
        server.close();
      }
    });

    it('is replaced whole by a new build, once no page of the old one is open', async () => {
      // Two builds of the page's files as built, the second with one file changed.
      const scratch = mkdtempSync(join(tmpdir(), 'rtk-builds-'));
      const site = join(scratch, 'site');
      const build = (dir) => execFileSync(process.execPath, [buildSite, dir, site], { stdio: 'pipe' });
      cpSync(pageDir, join(scratch, 'page-a'), { recursive: true });
      cpSync(pageDir, join(scratch, 'page-b'), { recursive: true });
      appendFileSync(join(scratch, 'page-b', 'page.js'), '// the next build\n');
      build(join(scratch, 'page-a'));
      const oldFolder = assetFolderOf(site);
      const { server, url } = await countingServer(site);
      const context = await getBrowser().createBrowserContext();
      try {
        const first = await openIn(context, url, twoDiceClock);
        await expectTitle(first.view);
        await waitForControl(first.page);
        await first.page.close();

        build(join(scratch, 'page-b'));
        const newFolder = assetFolderOf(site);
        assert.notEqual(newFolder, oldFolder, 'the new build has a folder of its own');
        // The old build's worker still serves the old build, whole, while the new one is fetched.
        const during = await openIn(context, url, twoDiceClock);
        await expectTitle(during.view);
        assert.deepEqual(await during.page.evaluate(foldersLoaded), [oldFolder]);
        const waiting = await during.page.evaluate(async (limitMs) => {
          const registration = await navigator.serviceWorker.getRegistration();
          await registration.update();
          const deadline = performance.now() + limitMs;
          while (!registration.waiting && performance.now() < deadline) await new Promise((done) => setTimeout(done, 50));
          return registration.waiting !== null;
        }, workerTimeoutMs);
        assert.ok(waiting, 'the new build\'s worker waits while a page of the old one is open');
        await during.page.close();

        // With no page of it left open, the old worker and its files give way to the new.
        let later;
        for (let attempt = 0; attempt < 20 && !later; ++attempt) {
          later = await openIn(context, url, twoDiceClock);
          await expectTitle(later.view);
          if ((await later.page.evaluate(foldersLoaded)).includes(newFolder)) break;
          await later.page.close();
          later = null;
          await new Promise((done) => setTimeout(done, 250));
        }
        assert.ok(later, 'no page of the new build');
        assert.deepEqual(await later.page.evaluate(foldersLoaded), [newFolder]);
        await waitForControl(later.page);
        assert.deepEqual(await later.page.evaluate(cachedPaths), siteFiles(site), 'the cache holds the new build alone');
        await expectClean(later);
        await later.page.close();
      } finally {
        await context.close();
        server.close();
        rmSync(scratch, { recursive: true, force: true });
      }
    });

    it('can be installed: its manifest is valid and its icons load at their sizes', async () => {
      const { server, url } = await countingServer(siteDir);
      const context = await getBrowser().createBrowserContext();
      try {
        const visit = await openIn(context, url, twoDiceClock);
        await expectTitle(visit.view);
        await waitForControl(visit.page);
        const client = await visit.page.createCDPSession();
        const { url: manifestUrl, errors, data } = await client.send('Page.getAppManifest');
        assert.deepEqual(errors, [], 'Chromium reads the manifest without a complaint');
        const manifest = JSON.parse(data);
        assert.equal(manifest.name, 'Rattletumblekin');
        assert.ok(manifest.short_name, 'a short name');
        assert.equal(new URL(manifest.start_url, manifestUrl).href, url, 'it starts at the page');
        assert.equal(new URL(manifest.scope, manifestUrl).href, url);
        assert.ok(['standalone', 'fullscreen'].includes(manifest.display), manifest.display);
        assert.match(manifest.orientation, /^landscape/);
        assert.equal(manifest.background_color, '#000000');
        assert.equal(manifest.theme_color, '#000000');
        // Short of the test's own private browser context, nothing keeps Chromium from installing it.
        const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors.filter(({ errorId }) => errorId !== 'in-incognito'), [],
          'Chromium would install it');

        const icons = manifest.icons.map((icon) => ({ ...icon, href: new URL(icon.src, manifestUrl).href }));
        for (const size of ['192x192', '512x512']) {
          assert.ok(icons.some((icon) => icon.type === 'image/png' && icon.sizes === size), `a ${size} PNG icon`);
        }
        assert.ok(icons.some((icon) => (icon.purpose ?? '').split(' ').includes('maskable')), 'a maskable icon');
        const loaded = await visit.page.evaluate(async (list) => Promise.all(list.map(async ({ href, type }) => {
          const response = await fetch(href);
          const image = await createImageBitmap(await response.blob()).catch(() => null);
          if (image) return { status: response.status, type: response.headers.get('content-type'), size: `${image.width}x${image.height}` };
          // An SVG is drawn by an image element.
          const element = new Image();
          element.src = href;
          await element.decode();
          return { status: response.status, type: response.headers.get('content-type'), size: 'any', drawn: element.naturalWidth > 0 };
        })), icons.map(({ href, type }) => ({ href, type })));
        icons.forEach((icon, i) => {
          assert.equal(loaded[i].status, 200, icon.src);
          assert.equal(loaded[i].type, icon.type, icon.src);
          assert.equal(loaded[i].size, icon.sizes, `${icon.src} is ${loaded[i].size}`);
          if (icon.sizes === 'any') assert.ok(loaded[i].drawn, `${icon.src} is drawn`);
        });
        await expectClean(visit);
        await visit.page.close();
      } finally {
        await context.close();
        server.close();
      }
    });

    it('is held to its Content-Security-Policy, from the server and from the page itself', async () => {
      const { server, url } = await countingServer(siteDir);
      const context = await getBrowser().createBrowserContext();
      try {
        const visit = await openIn(context, url, twoDiceClock);
        await expectTitle(visit.view);
        const header = visit.answer.headers()['content-security-policy'] ?? '';
        const meta = await visit.page.$eval('meta[http-equiv="Content-Security-Policy"]', (element) => element.content);
        for (const policy of [header, meta]) {
          const directives = new Map(policy.split(';').map((text) => text.trim().split(/\s+/)).map(([name, ...sources]) => [name, sources]));
          // Nothing that is not named, scripts from the site and its WebAssembly alone, the
          // cells' font from the site.
          assert.deepEqual(directives.get('default-src'), ["'none'"], policy);
          assert.deepEqual(directives.get('script-src'), ["'self'", "'wasm-unsafe-eval'"], policy);
          assert.deepEqual(directives.get('font-src'), ["'self'"], policy);
          // No other origin, scheme or wildcard anywhere; inline styles alone (xterm.js's).
          for (const [name, sources] of directives) {
            const allowed = name === 'style-src' ? ["'self'", "'unsafe-inline'"] : ["'self'", "'none'", "'wasm-unsafe-eval'"];
            assert.deepEqual(sources.filter((source) => !allowed.includes(source)), [], `${name} in "${policy}"`);
          }
        }
        await expectClean(visit);
        // Both are in force: neither an inline script nor one from another origin runs, and
        // each policy reports each. (Code that the test runs in the page is exempt.)
        const elsewhere = `http://localhost:${new URL(url).port}/sw.js`;
        await visit.page.evaluate((foreignUrl) => {
          const inline = document.createElement('script');
          inline.textContent = 'window.inlineRan = true;';
          const foreign = document.createElement('script');
          foreign.src = foreignUrl;
          document.body.append(inline, foreign);
        }, elsewhere);
        await visit.page.waitForFunction(() => window.cspViolations.length >= 4, { timeout: workerTimeoutMs });
        assert.equal(await visit.page.evaluate(() => window.inlineRan), undefined, 'the inline script ran');
        assert.deepEqual(await visit.page.evaluate(() => window.cspViolations.sort()), [
          `script-src-elem ${elsewhere} header`, `script-src-elem ${elsewhere} meta`,
          'script-src-elem inline header', 'script-src-elem inline meta']);
        await visit.page.close();
      } finally {
        await context.close();
        server.close();
      }
    });

    it('has a .gz and a .br beside every text file and the .wasm, each the same file', () => {
      // All but the icons and the font, which their formats compress already.
      const compressible = siteFiles(siteDir).concat('sw.js').filter((name) => !/\.(png|woff)$/.test(name));
      assert.ok(compressible.some((name) => name.endsWith('.wasm')), 'the .wasm is among them');
      for (const name of compressible) {
        const content = readFileSync(join(siteDir, name));
        assert.ok(gunzipSync(readFileSync(join(siteDir, `${name}.gz`))).equals(content), `${name}.gz`);
        assert.ok(brotliDecompressSync(readFileSync(join(siteDir, `${name}.br`))).equals(content), `${name}.br`);
      }
    });
  });
}
