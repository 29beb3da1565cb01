// Lighthouse's figures of the page, on the mobile and the desktop profile: the scores for
// performance, accessibility and best practices, the first and largest contentful paint and
// the blocking time, and what it would save most. Figures, never a pass mark: the run fails
// only when Lighthouse cannot measure the page.
//   node tests/web/lighthouse.mjs [URL]   (default: RTK_WEB_SITE, else build-web/site,
//                                          served by web/serve.mjs on 127.0.0.1)
// Each profile runs in a fresh headless Chromium, launched as the browser test launches it.
// Missing pieces skip it with exit status 77, except under CI, where they fail it.
import { createRequire } from 'node:module';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { findChromium, launchBrowser, loadPuppeteer } from '../../tools/headless.mjs';

// Lighthouse's own limits, and one for the whole run, so that it can never hang make test.
const pageLoadLimitMs = 45000;
const wholeRunLimitMs = 240000;

const siteDir = process.env.RTK_WEB_SITE ?? new URL('../../build-web/site', import.meta.url).pathname;
const givenUrl = process.argv[2];

const webRequire = createRequire(new URL('../../web/package.json', import.meta.url));
async function loadLighthouse() {
  try {
    const main = webRequire.resolve('lighthouse');
    const lighthouse = await import(main);
    const desktop = await import(join(main, '../config/desktop-config.js'));
    const { version } = JSON.parse(readFileSync(join(main, '../../package.json'), 'utf8'));
    return { run: lighthouse.default, desktopConfig: desktop.default, version };
  } catch {
    return null;
  }
}

const chromium = findChromium();
const puppeteer = loadPuppeteer();
const lighthouse = await loadLighthouse();
const missing = [
  !givenUrl && !existsSync(join(siteDir, 'index.html')) && `the site (${siteDir}; make web)`,
  !chromium && 'chromium',
  !puppeteer && 'puppeteer-core (tools/setup web)',
  !lighthouse && 'lighthouse (tools/setup web)',
].filter(Boolean);
if (missing.length > 0) {
  console.log(`lighthouse: missing ${missing.join(', ')}`);
  process.exit(process.env.CI ? 1 : 77);
}

const watchdog = setTimeout(() => {
  console.error(`lighthouse: no result after ${wholeRunLimitMs / 1000} s`);
  process.exit(1);
}, wholeRunLimitMs);

const metricNames = {
  'first-contentful-paint': 'first paint',
  'largest-contentful-paint': 'largest paint',
  'total-blocking-time': 'blocking time',
};

async function measure(url, profile, config) {
  const browser = await launchBrowser(puppeteer, chromium);
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await lighthouse.run(url, {
      port,
      output: 'json',
      logLevel: 'error',
      onlyCategories: ['performance', 'accessibility', 'best-practices'],
      maxWaitForLoad: pageLoadLimitMs,
      maxWaitForFcp: pageLoadLimitMs,
    }, config);
    const { lhr } = result;
    if (lhr.runtimeError) throw new Error(`${lhr.runtimeError.code}: ${lhr.runtimeError.message}`);
    const scores = Object.values(lhr.categories).map((category) => {
      if (category.score === null) throw new Error(`no score for ${category.title}`);
      return `${category.title.toLowerCase()} ${Math.round(category.score * 100)}`;
    });
    const metrics = Object.entries(metricNames).map(([id, name]) => `${name} ${lhr.audits[id].displayValue}`);
    // What keeps a score down: the audits of the three categories that did not pass.
    const weak = new Set(Object.values(lhr.categories).flatMap((category) => category.auditRefs.map((ref) => ref.id)));
    const failing = [...weak].map((id) => lhr.audits[id])
      .filter((audit) => audit.score !== null && audit.score < 0.9 && audit.scoreDisplayMode !== 'informative'
        && audit.scoreDisplayMode !== 'manual' && audit.scoreDisplayMode !== 'notApplicable')
      .map((audit) => (audit.displayValue ? `${audit.title} (${audit.displayValue})` : audit.title));
    const lines = [`  ${profile}: ${scores.join(', ')}`, `    ${metrics.join(', ')}`];
    if (failing.length > 0) lines.push(`    not passed: ${failing.join('; ')}`);
    return lines.join('\n');
  } finally {
    await browser.close();
  }
}

let server;
let failed = false;
try {
  let url = givenUrl;
  if (!url) {
    const { serveSite } = await import('../../web/serve.mjs');
    ({ server, url } = await serveSite(siteDir, 0));
  }
  console.log(`lighthouse ${lighthouse.version} on ${url}:`);
  for (const [profile, config] of [['mobile', undefined], ['desktop', lighthouse.desktopConfig]]) {
    try {
      console.log(await measure(url, profile, config));
    } catch (error) {
      failed = true;
      console.log(`  ${profile}: not measured: ${error.message}`);
    }
  }
} finally {
  server?.close();
  clearTimeout(watchdog);
}
process.exit(failed ? 1 : 0);
