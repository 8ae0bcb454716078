// The one-file page (tatitati.html) opened from the file system, as a user opens a download:
// in Chromium (Playwright) or Firefox (Puppeteer over WebDriver BiDi), both the system's, it
// opens at an address's frame showing the same canvas as the served site at that frame, then
// plays (frames go on), with nothing logged as an error (a blocked script or policy breach is
// one) and nothing requested beyond the file itself (but data: and blob: addresses).
//   node offline_test.js chromium|firefox SITE_DIR ONE_FILE NODE_MODULES_DIR BROWSER
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const {pathToFileURL} = require('url');

const [browserName, ...paths] = process.argv.slice(2);
const [siteDir, oneFile, nodeModules, browserPath] = paths.map((p) => path.resolve(p));
// Wide enough that the served page's controls (with the inspect button, which the one-file page
// lacks) take one row as the one-file page's do: the picture has the same room in both.
const kViewport = {width: 1280, height: 800};
const kFrame = 2585; // in the greets: the cube, the scroller and the picture
let failed = false;

function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failed = true;
}

// The served site, as `make serve` serves it.
function serveSite() {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1) || 'index.html';
    const file = path.join(siteDir, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch(problems, allowed) {
  const watch = (page, warning) => {
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === warning)
        problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('request', (request) => {
      const url = request.url();
      if (!allowed(url) && !url.startsWith('data:') && !url.startsWith('blob:'))
        problems.push(`request: ${url}`);
    });
  };
  if (browserName === 'chromium') {
    const {chromium} = require(path.join(nodeModules, 'playwright-core'));
    const browser = await chromium.launch({executablePath: browserPath});
    const page = await browser.newPage({viewport: kViewport});
    watch(page, 'warning');
    return {
      page,
      browser,
      waitFor: (fn, arg, timeout) => page.waitForFunction(fn, arg, {timeout, polling: 20}),
    };
  }
  const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: browserPath,
    headless: true,
    defaultViewport: kViewport,
  });
  const page = await browser.newPage();
  watch(page, 'warn');
  return {
    page,
    browser,
    waitFor: (fn, arg, timeout) => page.waitForFunction(fn, {timeout, polling: 20}, arg),
  };
}

// Opens `url` (an address at frame kFrame) and returns the canvas at that frame: its size and
// the SHA-256 of its pixels.
async function canvasAt(d, url) {
  await d.page.goto(url);
  await d.waitFor(
    (frame) => {
      const screen = document.getElementById('screen');
      return screen.dataset.frame === String(frame) && screen.dataset.paused === '1';
    },
    kFrame,
    20000,
  );
  const canvas = await d.page.evaluate(() => {
    const screen = document.getElementById('screen');
    const data = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return {width: screen.width, height: screen.height, pixels: btoa(binary)};
  });
  const pixels = Buffer.from(canvas.pixels, 'base64');
  return {
    size: `${canvas.width} x ${canvas.height}`,
    hash: crypto.createHash('sha256').update(pixels).digest('hex'),
    lit: pixels.some((v, i) => i % 4 !== 3 && v !== 0),
  };
}

async function main() {
  const fileUrl = pathToFileURL(path.resolve(oneFile)).href;
  const server = await serveSite();
  const origin = `http://127.0.0.1:${server.address().port}`;

  const servedProblems = [];
  const served = await launch(servedProblems, (url) => url.startsWith(origin));
  const expected = await canvasAt(served, `${origin}/#t=f${kFrame}`);
  await served.browser.close();
  server.close();
  check(
    expected.lit && servedProblems.length === 0,
    `the served site shows frame ${kFrame} (${expected.size})`,
  );
  for (const problem of servedProblems) check(false, `the served site: ${problem}`);

  const problems = [];
  const d = await launch(problems, (url) => url.split('#')[0] === fileUrl);
  const shown = await canvasAt(d, `${fileUrl}#t=f${kFrame}`);
  check(
    shown.size === expected.size && shown.hash === expected.hash,
    `${path.basename(oneFile)} from ${fileUrl.split(':')[0]}:// shows frame ${kFrame} as the served site does ` +
      `(${shown.size}, sha256 ${shown.hash.slice(0, 16)})`,
  );
  const inspect = await d.page.evaluate(() => document.getElementById('inspect') === null);
  check(inspect, 'no inspect button: the inspector is a file beside the served page');
  await d.page.keyboard.press('Space');
  await d
    .waitFor(
      (frame) => {
        const screen = document.getElementById('screen');
        return Number(screen.dataset.frame) > frame + 30 && screen.dataset.paused === '0';
      },
      kFrame,
      10000,
    )
    .then(
      () => check(true, 'Space: it plays on'),
      (error) => check(false, `Space: it plays on (${error.message})`),
    );
  await d.browser.close();
  for (const problem of problems) check(false, problem);
  if (!problems.length) check(true, 'no console errors or warnings, no request beyond the file');
  console.log(failed ? 'some checks failed' : 'all checks passed');
  return failed ? 1 : 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.log(`FAIL: ${error.stack || error}`);
    process.exit(1);
  },
);
