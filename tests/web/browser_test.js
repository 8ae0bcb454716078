// The web page in Chromium, through Playwright with the system's Chromium: the checks of
// page_checks.js (the page plays, pauses, moves by its keys, its address and its scrub bar to
// the native frames, saves the native screenshot, shows the memory check's early end), with
// nothing logged as an error and nothing requested from outside the page's origin.
//   node browser_test.js SITE_DIR NATIVE_FRAME_TOOL NODE_MODULES_DIR CHROMIUM
'use strict';

const fs = require('fs');
const path = require('path');
const {main, kViewport} = require('./page_checks.js');

const [siteDir, nativeFrameTool, nodeModules, chromiumPath] = process.argv
  .slice(2)
  .map((p) => path.resolve(p));
const {chromium} = require(path.join(nodeModules, 'playwright-core'));

// With {reducedMotion: true}, a browser that prefers reduced motion.
async function open(origins, problems, options = {}) {
  const browser = await chromium.launch({executablePath: chromiumPath});
  const page = await browser.newPage({
    viewport: kViewport,
    acceptDownloads: true,
    reducedMotion: options.reducedMotion ? 'reduce' : 'no-preference',
  });
  page.on('console', (message) => {
    // Chromium's hint about the test's own repeated getImageData readbacks is no fault of the
    // page's.
    if (message.type() === 'warning' && message.text().includes('willReadFrequently')) return;
    if (message.type() === 'error' || message.type() === 'warning')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (!origins.includes(url.origin) && !['blob:', 'data:', 'about:'].includes(url.protocol))
      problems.push(`request outside the origin: ${request.url()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  const pageLike = async (options) => {
    const other = await (await browser.newContext(options)).newPage();
    other.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    return other;
  };
  return {
    name: 'Chromium',
    page,
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, arg, {timeout, polling: 20}),
    screenshotCanvas: () => page.locator('#screen').screenshot(),
    setViewport: (width, height) => page.setViewportSize({width, height}),
    // A real download, as the browser saves it.
    download: async (selector) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
      return {name: download.suggestedFilename(), data: fs.readFileSync(await download.path())};
    },
    // A phone's page: a touch screen and no mouse, as the browser's media queries see them.
    touchPage: (width, height) =>
      pageLike({viewport: {width, height}, hasTouch: true, isMobile: true}),
    // A page on a screen of `scale` device pixels to a CSS pixel.
    scaledPage: (width, height, scale) =>
      pageLike({viewport: {width, height}, deviceScaleFactor: scale}),
    // Chromium's accessibility tree, as a screen reader gets it: each node's role, name,
    // description, live region, and the text of the static text inside it.
    axTree: async () => {
      const client = await page.context().newCDPSession(page);
      const {nodes} = await client.send('Accessibility.getFullAXTree');
      await client.detach();
      const byId = new Map(nodes.map((n) => [n.nodeId, n]));
      const text = (n) =>
        n.role && n.role.value === 'StaticText'
          ? (n.name && n.name.value) || ''
          : (n.childIds || []).map((id) => (byId.has(id) ? text(byId.get(id)) : '')).join('');
      return nodes.map((n) => {
        const live = (n.properties || []).find((p) => p.name === 'live');
        return {
          role: n.role && n.role.value,
          name: n.name && n.name.value,
          description: n.description && n.description.value,
          live: live && live.value.value,
          text: text(n),
        };
      });
    },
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
