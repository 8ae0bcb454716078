// The web page in Chromium, as a viewer gets it: served from a local server, it plays on load;
// in the title's hold and again in the warp, Space pauses it (the canvas stops changing and
// Space goes on), and the paused canvas holds exactly the native program's frame of the same
// number: its 320 x 200 pixels, and on screen the same frame stretched to 4:3 with sharp
// pixels. Nothing is logged as an error and nothing is requested from outside the page's
// origin.
//   node browser_test.js SITE_DIR NATIVE_FRAME_TOOL NODE_MODULES_DIR CHROMIUM
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const [siteDir, nativeFrameTool, nodeModules, chromiumPath] = process.argv.slice(2).map((p) => path.resolve(p));
const {chromium} = require(path.join(nodeModules, 'playwright-core'));

const kWidth = 320, kHeight = 200;
// A 1600 x 1200 box is 4:3 with whole pixels (5 across, 6 down), so the browser's scaling of
// the canvas can be predicted exactly.
const kScaleX = 5, kScaleY = 6;
const kViewport = {width: kWidth * kScaleX, height: kHeight * kScaleY + 100};

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures.push(what);
}

// A static server for the site, as `make serve` gives it; it logs every request.
function serveSite() {
  const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const served = [];
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    served.push(request.url);
    const file = path.join(siteDir, path.normalize(name));
    if (!file.startsWith(path.resolve(siteDir)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({server, served})));
}

function nativeFrame(number) {
  const rgba = childProcess.execFileSync(nativeFrameTool, [String(number)], {maxBuffer: 1 << 22});
  if (rgba.length !== kWidth * kHeight * 4) throw new Error(`native frame ${number}: ${rgba.length} bytes`);
  return rgba;
}

// Decodes the 8-bit RGB or RGBA PNG of a screenshot into RGBA bytes.
function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error(`screenshot PNG of an unexpected kind (${body[8]}-bit, colour type ${body[9]})`);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    for (let k = 0; k < 3; ++k) rgba[4 * p + k] = rows[p * channels + k];
    rgba[4 * p + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return {width, height, rgba};
}

// Where two RGBA images of the same size first differ, or null.
function firstDifference(actual, expected, width) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      const p = i >> 2;
      return `pixel (${p % width}, ${Math.floor(p / width)}) is ${[...actual.subarray(4 * p, 4 * p + 3)]}, ` +
             `expected ${[...expected.subarray(4 * p, 4 * p + 3)]}`;
    }
  }
  return null;
}

function scaled(rgba) {
  const width = kWidth * kScaleX, height = kHeight * kScaleY;
  const out = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = 4 * (Math.floor(y / kScaleY) * kWidth + Math.floor(x / kScaleX));
      rgba.copy(out, 4 * (y * width + x), from, from + 4);
    }
  }
  return out;
}

// What the page shows: the frame's number, scene and time as the page marks them, the
// canvas's own pixels and the status line.
async function readPage(page) {
  const state = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return {
      frame: Number(canvas.dataset.frame),
      scene: canvas.dataset.scene,
      us: Number(canvas.dataset.us),
      paused: canvas.dataset.paused === '1',
      status: document.getElementById('status').textContent,
      pixels: btoa(binary),
    };
  });
  state.pixels = Buffer.from(state.pixels, 'base64');
  return state;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForScene(page, scene, minimumUs, timeoutMs) {
  await page.waitForFunction(([name, us]) => {
    const canvas = document.getElementById('screen');
    return canvas.dataset.scene === name && Number(canvas.dataset.us) >= us;
  }, [scene, minimumUs], {timeout: timeoutMs, polling: 50});
}

// Pauses with Space, checks the canvas holds still and equals the native frame, and goes on.
async function pauseAndCompare(page, what) {
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.getElementById('screen').dataset.paused === '1');
  const paused = await readPage(page);
  const shot = decodePng(await page.locator('#screen').screenshot());
  await sleep(700);
  const later = await readPage(page);
  check(later.frame === paused.frame && later.pixels.equals(paused.pixels),
        `${what}: paused, the canvas stays at frame ${paused.frame} (${paused.scene}, ${paused.us} us)`);
  check(/paused/.test(paused.status) && paused.status.includes(paused.scene),
        `${what}: the status line says '${paused.status}'`);

  const native = nativeFrame(paused.frame);
  const canvasDifference = firstDifference(paused.pixels, native, kWidth);
  check(canvasDifference === null,
        `${what}: the canvas's pixels are the native frame ${paused.frame}` +
        (canvasDifference ? `: ${canvasDifference}` : ''));
  const sizeOk = shot.width === kWidth * kScaleX && shot.height === kHeight * kScaleY;
  check(sizeOk, `${what}: the canvas is shown ${shot.width} x ${shot.height} (4:3)`);
  if (sizeOk) {
    const shotDifference = firstDifference(shot.rgba, scaled(native), shot.width);
    check(shotDifference === null,
          `${what}: on screen it is the native frame stretched 5 x 6 with sharp pixels` +
          (shotDifference ? `: ${shotDifference}` : ''));
  }

  await page.keyboard.press('Space');
  await page.waitForFunction((frame) => {
    const canvas = document.getElementById('screen');
    return canvas.dataset.paused === '0' && Number(canvas.dataset.frame) > frame;
  }, paused.frame, {timeout: 5000});
  check(true, `${what}: Space again, and the run goes on`);
  return paused;
}

async function main() {
  const {server, served} = await serveSite();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({executablePath: chromiumPath});
  const problems = [];
  try {
    const page = await browser.newPage({viewport: kViewport});
    page.on('console', (message) => {
      // Chromium's hint about this test's own repeated getImageData readbacks is no fault of
      // the page's.
      if (message.type() === 'warning' && message.text().includes('willReadFrequently')) return;
      if (message.type() === 'error' || message.type() === 'warning')
        problems.push(`console ${message.type()}: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('request', (request) => {
      if (new URL(request.url()).origin !== origin) problems.push(`request outside the origin: ${request.url()}`);
    });
    page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));

    await page.goto(`${origin}/`);
    // The title's six-second hold starts a fraction of a second in.
    await waitForScene(page, 'title', 2000000, 30000);
    check(true, 'the page plays on load and reaches the title\'s hold');
    await pauseAndCompare(page, 'title hold');

    // The warp changes the screen every frame: once it is under way, pausing must freeze it.
    await waitForScene(page, 'warp', 0, 60000);
    const start = await readPage(page);
    await page.waitForFunction((frame) => Number(document.getElementById('screen').dataset.frame) >= frame + 30,
                               start.frame, {timeout: 10000});
    await pauseAndCompare(page, 'warp');

    const style = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return {rendering: getComputedStyle(canvas).imageRendering, background: getComputedStyle(document.body).backgroundColor};
    });
    check(style.rendering === 'pixelated' && style.background === 'rgb(0, 0, 0)',
          `the canvas is scaled without smoothing (${style.rendering}) on black (${style.background})`);

    // F: fullscreen, where the screen takes the whole height; F again leaves it.
    const fullscreen = () => page.evaluate(() => ({
      on: document.fullscreenElement !== null,
      width: document.getElementById('screen').getBoundingClientRect().width,
      height: document.getElementById('screen').getBoundingClientRect().height,
      room: [window.innerWidth, window.innerHeight],
      bar: getComputedStyle(document.getElementById('bar')).display,
    }));
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {timeout: 5000});
    await sleep(200);
    const full = await fullscreen();
    check(full.bar === 'none' && Math.min(full.room[0] - full.width, full.room[1] - full.height) < 4,
          `F: fullscreen, the screen ${full.width} x ${full.height} fills ${full.room.join(' x ')}, ` +
          'the status line hidden');
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null, null, {timeout: 5000});
    check(true, 'F again: fullscreen ends');
  } finally {
    await browser.close();
    server.close();
  }
  check(problems.length === 0, 'no console errors or warnings, no request outside the page\'s origin' +
        (problems.length ? ':\n  ' + problems.join('\n  ') : ''));
  console.log(`requests served: ${[...new Set(served)].join(' ')}`);
  console.log(failures.length ? `${failures.length} check(s) failed` : 'all checks passed');
  process.exit(failures.length ? 1 : 0);
}

main().catch((error) => {
  console.log(`FAIL: ${error.stack || error}`);
  process.exit(1);
});
