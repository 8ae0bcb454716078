// The checks of the web page, the same in every browser (browser_test.js drives Chromium
// through Playwright, firefox_test.js Firefox through Puppeteer and WebDriver BiDi; each hands
// over a small driver). The page is served from a local server, as a viewer gets it, and every
// frame it shows is compared with the native program's frame of the same number
// (tatitati_native_frame): after pauses, after each key's move, at the address's time, after
// the scrub bar, in the screenshot's file, and at the memory check's early end; with the crt
// look, the canvas is compared with the native CrtLook's drawing at the canvas's size.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const flashChecks = require('./flash_checks.js');
const inspectChecks = require('./inspect_checks.js');

const kWidth = 320, kHeight = 200;
// A 1600 x 1200 box is 4:3 with whole pixels (5 across, 6 down), so the browser's scaling of
// the canvas can be predicted exactly; the screenshot is that size too.
const kScaleX = 5, kScaleY = 6;
const kViewport = {width: kWidth * kScaleX, height: kHeight * kScaleY + 100};

let nativeFrameTool = '';
const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures.push(what);
}

// A static server for the site, as `make serve` gives it; it logs every request.
function serveSite(siteDir) {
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

function nativeFrame(number, args = []) {
  const rgba = childProcess.execFileSync(nativeFrameTool, [String(number), ...args], {maxBuffer: 1 << 22});
  if (rgba.length !== kWidth * kHeight * 4) throw new Error(`native frame ${number}: ${rgba.length} bytes`);
  return rgba;
}

// The native CrtLook's drawing of frame `number` at `width` x `height`, as RGBA bytes.
function nativeLook(number, width, height) {
  const rgba = childProcess.execFileSync(nativeFrameTool, ['crt', String(width), String(height), String(number)],
                                         {maxBuffer: width * height * 4 + 1024});
  if (rgba.length !== width * height * 4) throw new Error(`native look ${number}: ${rgba.length} bytes`);
  return rgba;
}

// Decodes the 8-bit RGB, RGBA or indexed PNG of a screenshot into RGBA bytes.
function decodePng(png) {
  let offset = 8, width = 0, height = 0, channels = 0, palette = null;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 3 && body[9] !== 6) || body[12] !== 0)
        throw new Error(`screenshot PNG of an unexpected kind (${body[8]}-bit, colour type ${body[9]})`);
      channels = body[9] === 6 ? 4 : body[9] === 3 ? 1 : 3;
    } else if (type === 'PLTE') {
      palette = body;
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
    if (channels === 1) {
      for (let k = 0; k < 3; ++k) rgba[4 * p + k] = palette[3 * rows[p] + k];
    } else {
      for (let k = 0; k < 3; ++k) rgba[4 * p + k] = rows[p * channels + k];
    }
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

// Virtual time, in ticks as the native program counts it (src/machine/time.h).
const kTicksPerSecond = 1007000000n;
const kFramePeriod = 14368000n;
const kRetraceStart = 412n * 800n * 40n;

// The first frame whose retrace starts at or after `t`.
function firstFrameAt(t) {
  return t <= kRetraceStart ? 0 : Number((t - kRetraceStart + kFramePeriod - 1n) / kFramePeriod);
}

// The native run's map: scene starts, the last frame (the screen a program left, when it
// ends in the graphics mode), and each frame's time.
function nativeMap(args = []) {
  const map = JSON.parse(childProcess.execFileSync(nativeFrameTool, ['map', ...args], {encoding: 'utf8'}));
  map.scenes = map.scenes.map((t) => (t === null ? null : BigInt(t)));
  map.sceneFrames = map.scenes.map((t) => (t === null ? null : firstFrameAt(t)));
  map.last = map.lastRetrace + (map.endsOnScreen ? 1 : 0);
  map.time = (n) => (map.endsOnScreen && n === map.last ? BigInt(map.endTicks) : BigInt(n) * kFramePeriod + kRetraceStart);
  return map;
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
      clock: canvas.dataset.clock,
      scene: canvas.dataset.scene,
      us: Number(canvas.dataset.us),
      paused: canvas.dataset.paused === '1',
      ended: canvas.dataset.ended,
      status: document.getElementById('status').textContent,
      hash: location.hash,
      pixels: btoa(binary),
    };
  });
  state.pixels = Buffer.from(state.pixels, 'base64');
  return state;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the canvas holds frame `number` and checks its pixels are the native frame's.
async function expectFrame(d, number, what, args = []) {
  try {
    await d.waitFor((n) => Number(document.getElementById('screen').dataset.frame) === n, number, 10000);
  } catch (error) {
    const shown = await readPage(d.page);
    check(false, `${what}: frame ${number} expected, the page shows ${shown.frame}`);
    return shown;
  }
  const shown = await readPage(d.page);
  const difference = firstDifference(shown.pixels, nativeFrame(number, args), kWidth);
  check(difference === null, `${what}: the canvas is the native frame ${number}` + (difference ? `: ${difference}` : ''));
  return shown;
}

async function waitForScene(d, scene, minimumUs, timeoutMs) {
  await d.waitFor(([name, us]) => {
    const canvas = document.getElementById('screen');
    return canvas.dataset.scene === name && Number(canvas.dataset.us) >= us;
  }, [scene, minimumUs], timeoutMs);
}

const noticeGone = (d) => d.waitFor(() => document.getElementById('notice').hidden, null, 5000);

// Pauses with Space, checks the canvas holds still and equals the native frame, also as
// stretched on screen (once the notice over it has gone), and goes on.
async function pauseAndCompare(d, what) {
  const page = d.page;
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.paused === '1', null, 5000);
  const paused = await readPage(page);
  await noticeGone(d);
  const shot = decodePng(Buffer.from(await d.screenshotCanvas()));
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
  await d.waitFor((frame) => {
    const canvas = document.getElementById('screen');
    return canvas.dataset.paused === '0' && Number(canvas.dataset.frame) > frame;
  }, paused.frame, 5000);
  check(true, `${what}: Space again, and the run goes on`);
  return paused;
}

// Presses `key` in the page and measures, by the page's clock, how long the canvas takes to
// show the next frame.
async function timedPress(d, key) {
  return d.page.evaluate((k) => new Promise((resolve) => {
    const canvas = document.getElementById('screen');
    const start = performance.now();
    new MutationObserver((records, observer) => {
      observer.disconnect();
      resolve(performance.now() - start);
    }).observe(canvas, {attributes: true, attributeFilter: ['data-frame']});
    window.dispatchEvent(new KeyboardEvent('keydown', {key: k}));
  }), key);
}

// The keys' moves, from a paused frame in the warp: each lands on the frame the native run
// shows at that retrace, and keeps the pause.
async function checkKeys(d, map) {
  const page = d.page;
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.paused === '1', null, 5000);
  let at = (await readPage(page)).frame;
  // 5 s is 350 frames, on and back alike, so that each undoes the other.
  const fiveSeconds = (n) => Math.min(n + 350, map.last);
  const fiveBack = (n) => Math.max(n - 350, 0);
  const [title, warp, logo, greets] = map.sceneFrames;
  const moves = [
    ['.', 'one frame forward', (n) => n + 1],
    ['.', 'one more', (n) => n + 1],
    [',', 'one frame back', (n) => n - 1],
    ['ArrowRight', '5 s forward', fiveSeconds],
    ['ArrowLeft', '5 s back: where the move on came from', fiveBack],
    ['PageDown', 'the next scene (logo)', () => logo],
    ['PageUp', 'in the logo\'s first second, the scene before (warp)', () => warp],
    ['ArrowRight', '5 s into the warp', fiveSeconds],
    ['PageUp', 'later in the warp, the warp\'s start', () => warp],
    ['PageUp', 'in the warp\'s first second, the title', () => title],
    ['PageDown', 'from the title, the warp', () => warp],
    ['Home', 'the start', () => 0],
    [',', 'before the start: frame 0', () => 0],
    ['ArrowLeft', '5 s before the start: frame 0', () => 0],
    ['PageDown', 'the warp', () => warp],
    ['PageDown', 'the logo', () => logo],
    ['PageDown', 'the greets', () => greets],
    ['PageDown', 'past the end: the last frame', () => map.last],
    ['.', 'a step past the end: still the last frame', () => map.last],
  ];
  for (const [key, what, to] of moves) {
    const expected = to(at);
    await page.keyboard.press(key);
    if (expected === at) await sleep(300);  // no new frame comes: let the page take the key
    const shown = await expectFrame(d, expected, `${key}: ${what} (${at} -> ${expected})`);
    check(shown.paused, `${key}: still paused`);
    at = shown.frame;
  }
  return at;
}

// The moves that reach back further than the run at hand run the intro again, unseen, up to
// the frame: the longest is from the end to the last frame.
async function checkSeekTimes(d, map) {
  const page = d.page;
  const back = await timedPress(d, ',');
  await expectFrame(d, map.last - 1, ', from the last frame: the frame before it');
  // Play to the end; then PgDn moves past the end again: a run from the start to the last frame.
  await page.keyboard.press('.');
  await expectFrame(d, map.last, '. to the last frame');
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '0', null, 5000);
  const ended = await readPage(page);
  check(/the end/.test(ended.status), `the run ends: '${ended.status}'`);
  const whole = await timedPress(d, 'PageDown');
  const shown = await expectFrame(d, map.last, 'PgDn after the end: the last frame');
  check(shown.paused && shown.ended === undefined, 'the last frame, paused, in a new run');
  console.log(`seek back from the end: to frame ${map.last - 1} in ${back.toFixed(1)} ms, ` +
              `to the last frame ${map.last} after the end in ${whole.toFixed(1)} ms (${d.name})`);
  check(whole <= 250 && back <= 250, `a move back across the whole run takes at most 250 ms (${whole.toFixed(1)} ms)`);
}

// While playing, a move goes on playing from its frame.
async function checkPlayingMove(d) {
  const page = d.page;
  await page.keyboard.press('Home');
  await expectFrame(d, 0, 'Home');
  await page.keyboard.press('Space');
  await waitForScene(d, 'title', 3000000, 10000);
  await page.keyboard.press('ArrowLeft');
  await d.waitFor(() => Number(document.getElementById('screen').dataset.frame) < 100, null, 5000);
  const from = await readPage(page);
  await d.waitFor((f) => Number(document.getElementById('screen').dataset.frame) > f + 20, from.frame, 5000);
  const later = await readPage(page);
  check(!from.paused && !later.paused, `playing, ← goes back (to ${from.frame}) and plays on (${later.frame})`);
}

// The address: #t=greets+5 opens paused on its frame; the address a pause writes opens there
// again.
async function checkAddress(d, origin, map) {
  const page = d.page;
  const expected = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  await page.goto(`${origin}/?load=1#t=greets+5`);
  const shown = await expectFrame(d, expected, '#t=greets+5');
  check(shown.paused && shown.scene === 'greets', `#t=greets+5 opens paused in the greets (${shown.status})`);
  await page.keyboard.press('.');
  const stepped = await expectFrame(d, expected + 1, '. after the address');
  check(/^#t=\d+:\d\d\.\d{3}$/.test(stepped.hash), `the address holds the paused moment: ${stepped.hash}`);
  await page.goto(`${origin}/?load=2${stepped.hash}`);  // a new load, not a jump within the page
  await expectFrame(d, expected + 1, `the address ${stepped.hash} opens`);
  await page.evaluate(() => { location.hash = '#t=warp+0:02.5'; });
  await expectFrame(d, firstFrameAt(map.scenes[1] + 2517500000n), '#t=warp+0:02.5, typed in the address');
  await page.evaluate(() => { location.hash = '#t=1:00.5'; });
  await expectFrame(d, firstFrameAt(60500000n * 1007n), '#t=1:00.5');
  await page.evaluate(() => { location.hash = '#t=nonsense'; });
  await d.waitFor(() => /no such time/.test(document.getElementById('notice').textContent), null, 5000);
  check(true, '#t=nonsense: the page says it is no time');
}

// As a user checks a shared link: the screenshot downloaded at a #t= link is the native
// program's `--record x.png --from <that text>`, and the time the status line then shows, fed
// back as #t=, opens that same frame again. The native program is TATITATI_BINARY.
async function checkLinksAreNativeFrom(d, origin) {
  const binary = process.env.TATITATI_BINARY;
  check(Boolean(binary) && fs.existsSync(binary), `the native program to compare with: ${binary}`);
  if (!binary) return;
  const scratch = fs.mkdtempSync(path.join(require('os').tmpdir(), 'tatitati-links-'));
  const shownAfter = async (hash, load) => {
    await d.page.goto(`${origin}/?load=${load}#t=${encodeURIComponent(hash)}`);
    await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined &&
                          document.getElementById('screen').dataset.paused === '1', null, 10000);
    await sleep(100);  // nothing else comes: the page holds the address's frame
    return readPage(d.page);
  };
  try {
    let load = 10;
    for (const text of ['0:53.518', 'f3750', 'greets+1.25', '0:31.902']) {
      const shown = await shownAfter(text, load++);
      const png = await d.download('#shot');
      const file = path.join(scratch, 'native.png');
      childProcess.execFileSync(binary, ['--record', file, '--from', text, '--force', '--quiet']);
      const native = decodePng(fs.readFileSync(file)), page = decodePng(png.data);
      const same = native.width === page.width && native.height === page.height &&
                   firstDifference(page.rgba, native.rgba, page.width) === null;
      check(same, `#t=${text}: the download (frame ${shown.frame}) is the native --from ${text}` +
            (same ? '' : `: ${firstDifference(page.rgba, native.rgba, page.width)}`));
      const status = /\d+:\d\d\.\d{3}/.exec(shown.status);
      check(Boolean(status), `#t=${text}: the status line has the time: '${shown.status}'`);
      if (!status) continue;
      const again = await shownAfter(status[0], load++);
      check(again.frame === shown.frame,
            `the status line's ${status[0]}, as #t=, opens frame ${again.frame} (${shown.frame} expected)`);
    }
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

// The scrub bar: a drag shows frames on the way, the release the frame under the pointer.
async function checkScrub(d, map) {
  const page = d.page;
  const box = await page.evaluate(() => {
    const r = document.getElementById('scrub').getBoundingClientRect();
    const marks = [...document.querySelectorAll('#scrub .mark')].map((m) => m.getBoundingClientRect().left - r.left);
    return {left: r.left, top: r.top, width: r.width, height: r.height, marks};
  });
  const markFrames = box.marks.map((x) => Math.round((x / box.width) * map.last));
  const near = map.sceneFrames.every((f, i) => Math.abs(markFrames[i] - f) <= map.last / box.width + 1);
  check(box.marks.length === 4 && near, `the scrub bar marks the four scenes (${markFrames} ~ ${map.sceneFrames})`);
  const y = Math.round(box.top + box.height / 2);
  const frameAt = (x) => Math.round(Math.min(1, Math.max(0, (x - box.left) / box.width)) * map.last);
  const x1 = Math.round(box.left + box.width * 0.7), x2 = Math.round(box.left + box.width * 0.3);
  await page.mouse.move(x1, y);
  await page.mouse.down();
  await expectFrame(d, frameAt(x1), 'the scrub bar pressed at 70 %');
  await page.mouse.move(x1 - 200, y, {steps: 5});
  await page.mouse.move(x2, y, {steps: 5});
  await page.mouse.up();
  const shown = await expectFrame(d, frameAt(x2), 'the scrub bar released at 30 %');
  check(shown.paused, 'the scrub bar keeps the pause');
}

// The screenshot button's file is the native screenshot: each pixel 5 x 6, 1600 x 1200.
async function checkScreenshot(d) {
  const shown = await readPage(d.page);
  const png = await d.download('#shot');
  const picture = decodePng(png.data);
  check(/^tatitati-\d+\.png$/.test(png.name), `the screenshot's name: ${png.name}`);
  const sizeOk = picture.width === 1600 && picture.height === 1200;
  check(sizeOk, `the screenshot is ${picture.width} x ${picture.height}`);
  if (sizeOk) {
    const difference = firstDifference(picture.rgba, scaled(nativeFrame(shown.frame)), picture.width);
    check(difference === null, `the screenshot is the native frame ${shown.frame} at 5 x 6` + (difference ? `: ${difference}` : ''));
  }
  await d.waitFor(() => /saved tatitati-\d+\.png/.test(document.getElementById('notice').textContent), null, 5000);
  check(true, 'the page says the screenshot is saved');
}

// i: the status over the picture; F1: the keys; Esc: the end, and Space plays again.
async function checkOverlaysAndEnd(d, map) {
  const page = d.page;
  const shown = await readPage(page);
  await page.keyboard.press('i');
  const overlay = await page.evaluate(() => ({hidden: document.getElementById('overlay').hidden,
                                              text: document.getElementById('overlay').textContent}));
  check(!overlay.hidden && overlay.text.includes(shown.scene) && overlay.text.includes(shown.clock) &&
        overlay.text.includes(`f${shown.frame} of f${map.last}`) && overlay.text.includes('486dx2-66') &&
        overlay.text.includes('paused'), `i: the status over the picture: ${JSON.stringify(overlay.text)}`);
  const pixels = (await readPage(page)).pixels;
  check(pixels.equals(shown.pixels), 'the status is not drawn into the picture');
  await page.keyboard.press('i');
  check(await page.evaluate(() => document.getElementById('overlay').hidden), 'i again: the status goes');
  await page.keyboard.press('F1');
  check(await page.evaluate(() => !document.getElementById('keys').hidden &&
                                  /PgDn/.test(document.getElementById('keys').textContent)), 'F1: the keys on screen');
  await page.keyboard.press('F1');
  check(await page.evaluate(() => document.getElementById('keys').hidden), 'F1 again: the keys go');
  await page.keyboard.press('Escape');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '-1', null, 5000);
  const ended = await readPage(page);
  check(/ended.*play again/.test(ended.status), `Esc: the run ends: '${ended.status}'`);
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === undefined &&
                        Number(document.getElementById('screen').dataset.frame) > 10, null, 10000);
  check(true, 'Space after the end: the intro plays again');
}

// The memory check's early end: the run ends with "Low on memory" on the title, at once, with
// no retrace after it; the page shows that screen and says so.
async function checkLowMemory(d, origin) {
  const args = ['486dx2-66', '64319'];
  const map = nativeMap(args);
  check(map.exit === 4 && map.endsOnScreen, 'the native run with 64319 bytes free ends with exit code 4 on the screen');
  const page = d.page;
  const nearEnd = (Number(BigInt(map.endTicks) / 1007000n) / 1e3 - 0.5).toFixed(3);
  await page.goto(`${origin}/?free-memory=64319#t=${nearEnd}`);
  await expectFrame(d, firstFrameAt(BigInt(Math.round(Number(nearEnd) * 1e6)) * 1007n), `low memory, #t=${nearEnd}`, args);
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '4', null, 10000);
  const ended = await readPage(page);
  check(ended.frame === map.last && /Low on memory/.test(ended.status),
        `the run ends with exit code 4 at frame ${ended.frame}: '${ended.status}'`);
  const difference = firstDifference(ended.pixels, nativeFrame(map.last, args), kWidth);
  check(difference === null, 'the canvas shows the screen the program left (Low on memory)' + (difference ? `: ${difference}` : ''));
}

// How far the page's look may be from the native one: the module's maths library and the
// native one may round a table entry of CrtLook's the other way, so a component may be off by
// this much, in at most kLookPixelShare of the pixels; anything else (a size, a beam line, a
// weight, a colour) would be off by far more and in far more pixels.
const kLookTolerance = 2, kLookPixelShare = 0.001;

function lookDifference(actual, expected, width) {
  let worst = 0, pixels = 0, first = '';
  for (let p = 0; p < expected.length / 4; ++p) {
    let off = 0;
    for (let c = 0; c < 4; ++c) off = Math.max(off, Math.abs(actual[4 * p + c] - expected[4 * p + c]));
    if (off === 0) continue;
    if (!first) first = `first at (${p % width}, ${Math.floor(p / width)})`;
    worst = Math.max(worst, off);
    ++pixels;
  }
  const ok = worst <= kLookTolerance && pixels <= kLookPixelShare * expected.length / 4;
  return {ok, text: `${pixels} pixels differ, by at most ${worst}${first ? ', ' + first : ''}`};
}

// The canvas as drawn, at its own size, with the page's marks.
async function readLook(page) {
  const state = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const parts = [];
    for (let i = 0; i < pixels.length; i += 0x8000) parts.push(String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000)));
    return {width: canvas.width, height: canvas.height, look: canvas.dataset.look, frame: Number(canvas.dataset.frame),
            status: document.getElementById('status').textContent, pixels: btoa(parts.join(''))};
  });
  state.pixels = Buffer.from(state.pixels, 'base64');
  return state;
}

const waitForLook = (d, look, width) => d.waitFor(([l, w]) => {
  const canvas = document.getElementById('screen');
  return canvas.dataset.look === l && canvas.width === w;
}, [look, width], 10000);

// Checks that the canvas shows frame `frame` with the look at `width` x `height`, as the native
// CrtLook draws it.
async function expectLook(d, frame, width, height, what) {
  await waitForLook(d, 'crt', width);
  const shown = await readLook(d.page);
  const sizeOk = shown.width === width && shown.height === height && shown.frame === frame;
  check(sizeOk, `${what}: frame ${shown.frame} with the crt look at ${shown.width} x ${shown.height}`);
  if (!sizeOk) return shown;
  const difference = lookDifference(shown.pixels, nativeLook(frame, width, height), width);
  check(difference.ok, `${what}: the native CrtLook's drawing, within ${kLookTolerance} a component ` +
        `(${difference.text})`);
  return shown;
}

async function expectSharp(d, frame, what) {
  await waitForLook(d, 'sharp', kWidth);
  const shown = await readLook(d.page);
  const difference = firstDifference(shown.pixels, nativeFrame(frame), kWidth);
  check(shown.width === kWidth && difference === null,
        `${what}: sharp, the native frame ${frame} at 320 x 200` + (difference ? `: ${difference}` : ''));
  return shown;
}

// The crt look: ?look=crt draws it at the canvas's size on screen, c and the button switch it
// (also while paused), a new size draws it again at that size, under 600 rows the picture stays
// sharp and the status line says so. And the time a frame with the look takes, at 1280 x 960.
async function checkCrtLook(d, origin, map) {
  const page = d.page;
  const frame = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  const viewport = async (width, height) => {
    await d.setViewport(width, height + kViewport.height - kHeight * kScaleY);
  };
  await page.goto(`${origin}/?look=crt#t=greets+5`);
  const first = await expectLook(d, frame, kWidth * kScaleX, kHeight * kScaleY, '?look=crt, #t=greets+5');
  check(/crt/.test(first.status), `the status line says '${first.status}'`);
  await page.keyboard.press('c');
  await expectSharp(d, frame, 'c, paused');
  await page.keyboard.press('c');
  await expectLook(d, frame, kWidth * kScaleX, kHeight * kScaleY, 'c again, paused');
  await page.click('#look');
  await expectSharp(d, frame, 'the crt button');
  await page.click('#look');
  await viewport(1000, 750);  // no whole multiple of 320 across
  await expectLook(d, frame, 1000, 750, 'the button again, on a 1000 x 750 screen');
  await viewport(700, 525);
  const small = await expectSharp(d, frame, 'a 700 x 525 screen');
  check(/under 600 rows, sharp/.test(small.status), `under 600 rows the status line says '${small.status}'`);

  await viewport(1280, 960);
  await expectLook(d, frame, 1280, 960, 'a 1280 x 960 screen');
  await page.keyboard.press('Space');
  const times = await page.evaluate(() => new Promise((resolve) => {
    const canvas = document.getElementById('screen');
    const draw = [], look = [];
    const observer = new MutationObserver(() => {
      if (canvas.dataset.look !== 'crt') return;
      draw.push(Number(canvas.dataset.drawMs));
      look.push(Number(canvas.dataset.lookMs));
    });
    observer.observe(canvas, {attributes: true, attributeFilter: ['data-frame']});
    setTimeout(() => {
      observer.disconnect();
      resolve({draw, look});
    }, 3000);
  }));
  await page.keyboard.press('Space');
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)] || 0;
  check(times.draw.length > 0, `playing with the crt look at 1280 x 960: ${times.draw.length} frames in 3 s`);
  console.log(`crt look at 1280 x 960 (${d.name}): a frame takes ${median(times.draw).toFixed(2)} ms ` +
              `(median; most ${Math.max(...times.draw).toFixed(2)} ms) of which the look in the module ` +
              `${median(times.look).toFixed(2)} ms, over ${times.draw.length} frames`);
  await d.setViewport(kViewport.width, kViewport.height);
}

async function checkFullscreen(d) {
  const page = d.page;
  const fullscreen = () => page.evaluate(() => ({
    on: document.fullscreenElement !== null,
    width: document.getElementById('screen').getBoundingClientRect().width,
    height: document.getElementById('screen').getBoundingClientRect().height,
    room: [window.innerWidth, window.innerHeight],
    bar: getComputedStyle(document.getElementById('bar')).display,
  }));
  await page.keyboard.press('f');
  await d.waitFor(() => document.fullscreenElement !== null, null, 5000);
  await sleep(300);
  const full = await fullscreen();
  check(full.bar === 'none' && Math.min(full.room[0] - full.width, full.room[1] - full.height) < 4,
        `f: fullscreen, the screen ${full.width} x ${full.height} fills ${full.room.join(' x ')}, ` +
        'the status line hidden');
  await page.keyboard.press('f');
  await d.waitFor(() => document.fullscreenElement === null, null, 5000);
  check(true, 'f again: fullscreen ends');
}

// Every check, in a browser the driver `d` runs: d.page (evaluate, keyboard, mouse, goto),
// d.waitFor(fn, arg, timeoutMs), d.screenshotCanvas() -> PNG, d.download(selector) ->
// {name, data}, d.setViewport(width, height), d.name; d.problems collects console errors and stray requests.
async function runChecks(d, origin) {
  const page = d.page;
  const map = nativeMap();
  await page.goto(`${origin}/`);
  // The title's six-second hold starts a fraction of a second in.
  await waitForScene(d, 'title', 2000000, 30000);
  check(true, 'the page plays on load and reaches the title\'s hold');
  await pauseAndCompare(d, 'title hold');

  // The warp changes the screen every frame: once it is under way, pausing must freeze it.
  await waitForScene(d, 'warp', 0, 60000);
  const start = await readPage(page);
  await d.waitFor((frame) => Number(document.getElementById('screen').dataset.frame) >= frame + 30, start.frame, 10000);
  await pauseAndCompare(d, 'warp');

  const style = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return {rendering: getComputedStyle(canvas).imageRendering, background: getComputedStyle(document.body).backgroundColor};
  });
  check(style.rendering === 'pixelated' && style.background === 'rgb(0, 0, 0)',
        `the canvas is scaled without smoothing (${style.rendering}) on black (${style.background})`);

  await checkKeys(d, map);
  await checkSeekTimes(d, map);
  await checkPlayingMove(d);
  await checkAddress(d, origin, map);
  await checkLinksAreNativeFrom(d, origin);
  await checkScrub(d, map);
  await checkScreenshot(d);
  await checkOverlaysAndEnd(d, map);
  await checkFullscreen(d);
  await checkLowMemory(d, origin);
  await checkCrtLook(d, origin, map);
}

// The flash safety's checks (flash_checks.js), the notice's in a second browser that prefers
// reduced motion, and the inspector's (inspect_checks.js).
async function runFlashChecks(d, origin, open, problems) {
  const binary = process.env.TATITATI_BINARY;
  const helpers = {check, readPage, decodePng, firstDifference, scaled};
  await flashChecks.checkMarks(d, origin, binary, helpers);
  await flashChecks.checkReduced(d, origin, binary, helpers);
  await inspectChecks.checkInspector(d, origin, binary, helpers);
  const reducedMotion = await open(origin, problems, {reducedMotion: true});
  try {
    await flashChecks.checkReducedMotion(reducedMotion, origin, binary, helpers);
  } finally {
    await reducedMotion.close();
  }
}

// Serves the site, runs the checks with the driver `open` makes for it and reports.
async function main(siteDir, tool, open) {
  nativeFrameTool = tool;
  const {server, served} = await serveSite(siteDir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const problems = [];
  let close = async () => {};
  try {
    const d = await open(origin, problems);
    close = d.close;
    await runChecks(d, origin);
    await runFlashChecks(d, origin, open, problems);
  } finally {
    await close();
    server.close();
  }
  check(problems.length === 0, 'no console errors or warnings, no request outside the page\'s origin' +
        (problems.length ? ':\n  ' + problems.join('\n  ') : ''));
  console.log(`requests served: ${[...new Set(served)].join(' ')}`);
  console.log(failures.length ? `${failures.length} check(s) failed` : 'all checks passed');
  return failures.length ? 1 : 0;
}

module.exports = {main, kViewport};
