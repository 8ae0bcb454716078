// The web page in Firefox, through Puppeteer over WebDriver BiDi with the system's Firefox
// ESR: the same checks as in Chromium (page_checks.js), with nothing logged as an error and
// nothing requested from outside the page's origin. The screenshot's file is taken from the
// page as it hands it to the browser (blob_download.js), so that no download dialog depends on
// the profile.
//   node firefox_test.js SITE_DIR NATIVE_FRAME_TOOL NODE_MODULES_DIR FIREFOX
'use strict';

const path = require('path');
const {main, kViewport} = require('./page_checks.js');
const {blobDownload} = require('./blob_download.js');

const [siteDir, nativeFrameTool, nodeModules, firefoxPath] = process.argv
  .slice(2)
  .map((p) => path.resolve(p));
const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));

// With {reducedMotion: true}, a browser that prefers reduced motion (Firefox's own setting:
// WebDriver BiDi has no media emulation).
async function open(origins, problems, options = {}) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    defaultViewport: kViewport,
    extraPrefsFirefox: options.reducedMotion ? {'ui.prefersReducedMotion': 1} : {},
  });
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (!origins.includes(url.origin) && !['blob:', 'data:', 'about:'].includes(url.protocol))
      problems.push(`request outside the origin: ${request.url()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  return {
    name: 'Firefox',
    page,
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, {timeout, polling: 20}, arg),
    screenshotCanvas: async () => (await page.$('#screen')).screenshot(),
    setViewport: (width, height) => page.setViewport({width, height}),
    download: (selector) => blobDownload(page, selector),
    close: () => browser.close(),
  };
}

main(siteDir, nativeFrameTool, open).then(
  (code) => process.exit(code),
  (error) => {
    console.log(`FAIL: ${error.stack || error}`);
    process.exit(1);
  },
);
