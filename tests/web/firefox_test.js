// The web page in Firefox, through Puppeteer over WebDriver BiDi with the system's Firefox
// ESR: the same checks as in Chromium (page_checks.js), with nothing logged as an error and
// nothing requested from outside the page's origin. The screenshot's file is taken from the
// page as it hands it to the browser (the Blob behind the download link), so that no download
// dialog depends on the profile.
//   node firefox_test.js SITE_DIR NATIVE_FRAME_TOOL NODE_MODULES_DIR FIREFOX
'use strict';

const path = require('path');
const {main, kViewport} = require('./page_checks.js');

const [siteDir, nativeFrameTool, nodeModules, firefoxPath] = process.argv.slice(2).map((p) => path.resolve(p));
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
    if (!origins.includes(url.origin) && !['blob:', 'data:', 'about:'].includes(url.protocol)) problems.push(`request outside the origin: ${request.url()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  return {
    name: 'Firefox',
    page,
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, {timeout, polling: 20}, arg),
    screenshotCanvas: async () => (await page.$('#screen')).screenshot(),
    setViewport: (width, height) => page.setViewport({width, height}),
    download: async (selector) => {
      const taken = page.evaluate(() => new Promise((resolve) => {
        const create = URL.createObjectURL, click = HTMLAnchorElement.prototype.click;
        let blob = null;
        URL.createObjectURL = (object) => (blob = object, create(object));
        HTMLAnchorElement.prototype.click = function () {
          URL.createObjectURL = create;
          HTMLAnchorElement.prototype.click = click;
          const name = this.download;
          blob.arrayBuffer().then((buffer) => {
            let binary = '';
            const bytes = new Uint8Array(buffer);
            for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
            resolve({name, data: btoa(binary)});
          });
        };
      }));
      await page.click(selector);
      const file = await taken;
      return {name: file.name, data: Buffer.from(file.data, 'base64')};
    },
    close: () => browser.close(),
  };
}

main(siteDir, nativeFrameTool, open).then((code) => process.exit(code), (error) => {
  console.log(`FAIL: ${error.stack || error}`);
  process.exit(1);
});
