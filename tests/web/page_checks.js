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
const accessChecks = require('./access_checks.js');

const kWidth = 320,
  kHeight = 200;
// A 1600 x 1200 box is 4:3 with whole pixels (5 across, 6 down), so the browser's scaling of
// the canvas can be predicted exactly; the screenshot is that size too.
const kScaleX = 5,
  kScaleY = 6;
const kViewport = {width: kWidth * kScaleX, height: kHeight * kScaleY + 100};

let nativeFrameTool = '';
const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures.push(what);
}

// A static server for the site, as `make serve` gives it; it logs every request. While
// `moduleHeld` is set (holdModule), the module's download waits for it to be released: a slow
// connection, at the test's command rather than after a guess of time.
let moduleHeld = null;
function holdModule() {
  let release = () => {};
  const held = new Promise((resolve) => {
    release = resolve;
  });
  moduleHeld = held;
  return () => {
    if (moduleHeld === held) moduleHeld = null;
    release();
  };
}
function serveSite(siteDir) {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm',
  };
  const served = [];
  const server = http.createServer(async (request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    served.push(request.url);
    if (name === '/tatitati.wasm' && moduleHeld) await moduleHeld;
    const file = path.join(siteDir, path.normalize(name));
    if (
      !file.startsWith(path.resolve(siteDir)) ||
      !fs.existsSync(file) ||
      !fs.statSync(file).isFile()
    ) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({server, served})));
}

// A page of another origin that embeds the player as a site would (host.html?src=PLAYER, with
// &allow=0 an iframe that may not go fullscreen), taller than the window, and keeps every
// message the player sends it in window.events; readme.html?origin=PLAYER_ORIGIN is the
// README's snippet as it stands, but for the player's address.
const kRecordEvents =
  '<script>window.events = [];' +
  'addEventListener("message", (e) => { if (e.data && e.data.tatitati) window.events.push(e.data); });</script>';
function readmeSnippet() {
  const readme = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
  const part = readme.slice(readme.indexOf('The page embeds in any site'));
  return /```html\n([^]*?)```/.exec(part)[1];
}
function serveHost() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let page;
    if (url.pathname === '/readme.html') {
      page =
        '<!DOCTYPE html><title>host</title>' +
        kRecordEvents +
        readmeSnippet().replace(
          /https:\/\/example\.org\/tatitati\//g,
          url.searchParams.get('origin') + '/',
        );
    } else {
      page =
        '<!DOCTYPE html><title>host</title><body style="margin:0;height:3000px">' +
        kRecordEvents +
        `<iframe style="width:640px;height:480px;border:0"${url.searchParams.get('allow') === '0' ? '' : ' allow="fullscreen"'}></iframe>` +
        '<script>document.querySelector("iframe").src = new URLSearchParams(location.search).get("src");</script>';
    }
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'}).end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function nativeFrame(number, args = []) {
  const rgba = childProcess.execFileSync(nativeFrameTool, [String(number), ...args], {
    maxBuffer: 1 << 22,
  });
  if (rgba.length !== kWidth * kHeight * 4)
    throw new Error(`native frame ${number}: ${rgba.length} bytes`);
  return rgba;
}

// The native CrtLook's drawing of frame `number` at `width` x `height`, as RGBA bytes.
function nativeLook(number, width, height) {
  const rgba = childProcess.execFileSync(
    nativeFrameTool,
    ['crt', String(width), String(height), String(number)],
    {maxBuffer: width * height * 4 + 1024},
  );
  if (rgba.length !== width * height * 4)
    throw new Error(`native look ${number}: ${rgba.length} bytes`);
  return rgba;
}

// Decodes the 8-bit RGB, RGBA or indexed PNG of a screenshot into RGBA bytes.
function decodePng(png) {
  let offset = 8,
    width = 0,
    height = 0,
    channels = 0,
    palette = null;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 3 && body[9] !== 6) || body[12] !== 0)
        throw new Error(
          `screenshot PNG of an unexpected kind (${body[8]}-bit, colour type ${body[9]})`,
        );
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
        const p = a + b - c,
          pa = Math.abs(p - a),
          pb = Math.abs(p - b),
          pc = Math.abs(p - c);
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
      return (
        `pixel (${p % width}, ${Math.floor(p / width)}) is ${[...actual.subarray(4 * p, 4 * p + 3)]}, ` +
        `expected ${[...expected.subarray(4 * p, 4 * p + 3)]}`
      );
    }
  }
  return null;
}

function scaled(rgba) {
  const width = kWidth * kScaleX,
    height = kHeight * kScaleY;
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
  const map = JSON.parse(
    childProcess.execFileSync(nativeFrameTool, ['map', ...args], {encoding: 'utf8'}),
  );
  map.scenes = map.scenes.map((t) => (t === null ? null : BigInt(t)));
  map.sceneFrames = map.scenes.map((t) => (t === null ? null : firstFrameAt(t)));
  map.last = map.lastRetrace + (map.endsOnScreen ? 1 : 0);
  map.time = (n) =>
    map.endsOnScreen && n === map.last
      ? BigInt(map.endTicks)
      : BigInt(n) * kFramePeriod + kRetraceStart;
  return map;
}

// What the page shows: the frame's number, scene and time as the page marks them, the
// canvas's own pixels and the status line.
async function readPage(page) {
  const state = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const all = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // The picture is drawn at its size on screen: each VGA pixel is read where it is unblended
    // (the middle of its block, or next to it where the block is under two pixels).
    const pick = (n, size) =>
      Array.from({length: n}, (_, i) => Math.min(size - 1, Math.floor(((i + 0.5) * size) / n)));
    const xs = pick(320, canvas.width),
      ys = pick(200, canvas.height);
    const pixels = new Uint8Array(320 * 200 * 4);
    for (let y = 0; y < 200; ++y)
      for (let x = 0; x < 320; ++x)
        pixels.set(
          all.subarray(4 * (ys[y] * canvas.width + xs[x]), 4 * (ys[y] * canvas.width + xs[x]) + 4),
          4 * (y * 320 + x),
        );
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
      mix: canvas.dataset.mix || '',
      pixels: btoa(binary),
    };
  });
  state.pixels = Buffer.from(state.pixels, 'base64');
  return state;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens `url` as a new load, also where it differs from the page's address only after its #.
async function fresh(d, url) {
  await d.page.goto('about:blank');
  await d.page.goto(url);
}

// Opens `url` as a new load and waits until the page holds the frame its address names,
// paused; hands back what the page shows.
async function openPaused(d, url) {
  await fresh(d, url);
  await d.waitFor(
    () =>
      document.getElementById('screen').dataset.frame !== undefined &&
      document.getElementById('screen').dataset.paused === '1',
    null,
    30000,
  );
  await sleep(200); // nothing else comes: the page holds the address's frame
  return readPage(d.page);
}

// Waits until the canvas holds frame `number` and checks its pixels are the native frame's.
async function expectFrame(d, number, what, args = []) {
  try {
    await d.waitFor(
      (n) => Number(document.getElementById('screen').dataset.frame) === n,
      number,
      10000,
    );
  } catch (error) {
    const shown = await readPage(d.page);
    check(false, `${what}: frame ${number} expected, the page shows ${shown.frame}`);
    return shown;
  }
  const shown = await readPage(d.page);
  const difference = firstDifference(shown.pixels, nativeFrame(number, args), kWidth);
  check(
    difference === null,
    `${what}: the canvas is the native frame ${number}` + (difference ? `: ${difference}` : ''),
  );
  return shown;
}

async function waitForScene(d, scene, minimumUs, timeoutMs) {
  await d.waitFor(
    ([name, us]) => {
      const canvas = document.getElementById('screen');
      return canvas.dataset.scene === name && Number(canvas.dataset.us) >= us;
    },
    [scene, minimumUs],
    timeoutMs,
  );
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
  check(
    later.frame === paused.frame && later.pixels.equals(paused.pixels),
    `${what}: paused, the canvas stays at frame ${paused.frame} (${paused.scene}, ${paused.us} us)`,
  );
  check(
    /paused/.test(paused.status) && paused.status.includes(paused.scene),
    `${what}: the status line says '${paused.status}'`,
  );

  const native = nativeFrame(paused.frame);
  const canvasDifference = firstDifference(paused.pixels, native, kWidth);
  check(
    canvasDifference === null,
    `${what}: the canvas's pixels are the native frame ${paused.frame}` +
      (canvasDifference ? `: ${canvasDifference}` : ''),
  );
  const sizeOk = shot.width === kWidth * kScaleX && shot.height === kHeight * kScaleY;
  check(sizeOk, `${what}: the canvas is shown ${shot.width} x ${shot.height} (4:3)`);
  if (sizeOk) {
    const shotDifference = firstDifference(shot.rgba, scaled(native), shot.width);
    check(
      shotDifference === null,
      `${what}: on screen it is the native frame stretched 5 x 6 with sharp pixels` +
        (shotDifference ? `: ${shotDifference}` : ''),
    );
  }

  await page.keyboard.press('Space');
  await d.waitFor(
    (frame) => {
      const canvas = document.getElementById('screen');
      return canvas.dataset.paused === '0' && Number(canvas.dataset.frame) > frame;
    },
    paused.frame,
    5000,
  );
  check(true, `${what}: Space again, and the run goes on`);
  return paused;
}

// Presses `key` in the page and measures, by the page's clock, how long the canvas takes to
// show the next frame.
async function timedPress(d, key) {
  return d.page.evaluate(
    (k) =>
      new Promise((resolve) => {
        const canvas = document.getElementById('screen');
        const start = performance.now();
        new MutationObserver((records, observer) => {
          observer.disconnect();
          resolve(performance.now() - start);
        }).observe(canvas, {attributes: true, attributeFilter: ['data-frame']});
        window.dispatchEvent(new KeyboardEvent('keydown', {key: k}));
      }),
    key,
  );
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
    ['PageUp', "in the logo's first second, the scene before (warp)", () => warp],
    ['ArrowRight', '5 s into the warp', fiveSeconds],
    ['PageUp', "later in the warp, the warp's start", () => warp],
    ['PageUp', "in the warp's first second, the title", () => title],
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
    if (expected === at) await sleep(300); // no new frame comes: let the page take the key
    const shown = await expectFrame(d, expected, `${key}: ${what} (${at} -> ${expected})`);
    check(shown.paused, `${key}: still paused`);
    at = shown.frame;
  }
  // Keys pressed faster than frames come are each taken, in order, from the frame the one
  // before moved to: Home . . is frame 2, and four PgDn from there the last frame.
  for (const [keys, expected] of [
    [['Home', '.', '.'], 2],
    [['PageDown', 'PageDown', 'PageDown', 'PageDown'], map.last],
  ]) {
    await page.evaluate((ks) => {
      for (const k of ks) window.dispatchEvent(new KeyboardEvent('keydown', {key: k}));
    }, keys);
    const shown = await expectFrame(d, expected, `${keys.join(' ')} at once`);
    check(shown.paused, `${keys.join(' ')} at once: still paused`);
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
  // How long they take is a measurement, not a check: it depends on the machine and its load.
  console.log(
    `seek back from the end: to frame ${map.last - 1} in ${back.toFixed(1)} ms, ` +
      `to the last frame ${map.last} after the end in ${whole.toFixed(1)} ms (${d.name})`,
  );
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
  await d.waitFor(
    (f) => Number(document.getElementById('screen').dataset.frame) > f + 20,
    from.frame,
    5000,
  );
  const later = await readPage(page);
  check(
    !from.paused && !later.paused,
    `playing, ← goes back (to ${from.frame}) and plays on (${later.frame})`,
  );
}

// The address: #t=greets+5 opens paused on its frame; the address a pause writes opens there
// again.
async function checkAddress(d, origin, map) {
  const page = d.page;
  const expected = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  await fresh(d, `${origin}/#t=greets+5`);
  const shown = await expectFrame(d, expected, '#t=greets+5');
  check(
    shown.paused && shown.scene === 'greets',
    `#t=greets+5 opens paused in the greets (${shown.status})`,
  );
  await page.keyboard.press('.');
  const stepped = await expectFrame(d, expected + 1, '. after the address');
  check(
    /^#t=\d+:\d\d\.\d{3}$/.test(stepped.hash),
    `the address holds the paused moment: ${stepped.hash}`,
  );
  await fresh(d, `${origin}/${stepped.hash}`);
  await expectFrame(d, expected + 1, `the address ${stepped.hash} opens`);
  await page.evaluate(() => {
    location.hash = '#t=warp+0:02.5';
  });
  await expectFrame(
    d,
    firstFrameAt(map.scenes[1] + 2517500000n),
    '#t=warp+0:02.5, typed in the address',
  );
  await page.evaluate(() => {
    location.hash = '#t=1:00.5';
  });
  await expectFrame(d, firstFrameAt(60500000n * 1007n), '#t=1:00.5');
  await page.evaluate(() => {
    location.hash = '#t=nonsense';
  });
  await d.waitFor(
    () => /no such time/.test(document.getElementById('notice').textContent),
    null,
    5000,
  );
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
  const shownAfter = (hash) => openPaused(d, `${origin}/#t=${encodeURIComponent(hash)}`);
  try {
    for (const text of ['0:53.518', 'f3750', 'greets+1.25', '0:31.902']) {
      const shown = await shownAfter(text);
      const png = await d.download('#shot');
      const file = path.join(scratch, 'native.png');
      childProcess.execFileSync(binary, ['--record', file, '--from', text, '--force', '--quiet']);
      const native = decodePng(fs.readFileSync(file)),
        page = decodePng(png.data);
      const same =
        native.width === page.width &&
        native.height === page.height &&
        firstDifference(page.rgba, native.rgba, page.width) === null;
      check(
        same,
        `#t=${text}: the download (frame ${shown.frame}) is the native --from ${text}` +
          (same ? '' : `: ${firstDifference(page.rgba, native.rgba, page.width)}`),
      );
      const status = /\d+:\d\d\.\d{3}/.exec(shown.status);
      check(Boolean(status), `#t=${text}: the status line has the time: '${shown.status}'`);
      if (!status) continue;
      const again = await shownAfter(status[0]);
      check(
        again.frame === shown.frame,
        `the status line's ${status[0]}, as #t=, opens frame ${again.frame} (${shown.frame} expected)`,
      );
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
    const marks = [...document.querySelectorAll('#scrub .mark')].map(
      (m) => m.getBoundingClientRect().left - r.left,
    );
    return {left: r.left, top: r.top, width: r.width, height: r.height, marks};
  });
  const markFrames = box.marks.map((x) => Math.round((x / box.width) * map.last));
  const near = map.sceneFrames.every(
    (f, i) => Math.abs(markFrames[i] - f) <= map.last / box.width + 1,
  );
  check(
    box.marks.length === 4 && near,
    `the scrub bar marks the four scenes (${markFrames} ~ ${map.sceneFrames})`,
  );
  const y = Math.round(box.top + box.height / 2);
  const frameAt = (x) =>
    Math.round(Math.min(1, Math.max(0, (x - box.left) / box.width)) * map.last);
  const x1 = Math.round(box.left + box.width * 0.7),
    x2 = Math.round(box.left + box.width * 0.3);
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
    const difference = firstDifference(
      picture.rgba,
      scaled(nativeFrame(shown.frame)),
      picture.width,
    );
    check(
      difference === null,
      `the screenshot is the native frame ${shown.frame} at 5 x 6` +
        (difference ? `: ${difference}` : ''),
    );
  }
  await d.waitFor(
    () => /saved tatitati-\d+\.png/.test(document.getElementById('notice').textContent),
    null,
    5000,
  );
  check(true, 'the page says the screenshot is saved');
}

// i: the status over the picture; F1: the keys; Esc: the end, and Space plays again.
async function checkOverlaysAndEnd(d, map) {
  const page = d.page;
  const shown = await readPage(page);
  await page.keyboard.press('i');
  const overlay = await page.evaluate(() => ({
    hidden: document.getElementById('overlay').hidden,
    text: document.getElementById('overlay').textContent,
  }));
  check(
    !overlay.hidden &&
      overlay.text.includes(shown.scene) &&
      overlay.text.includes(shown.clock) &&
      overlay.text.includes(`f${shown.frame} of f${map.last}`) &&
      overlay.text.includes('486dx2-66') &&
      overlay.text.includes('paused'),
    `i: the status over the picture: ${JSON.stringify(overlay.text)}`,
  );
  const pixels = (await readPage(page)).pixels;
  check(pixels.equals(shown.pixels), 'the status is not drawn into the picture');
  await page.keyboard.press('i');
  check(
    await page.evaluate(() => document.getElementById('overlay').hidden),
    'i again: the status goes',
  );
  await page.keyboard.press('F1');
  check(
    await page.evaluate(
      () =>
        !document.getElementById('keys').hidden &&
        /PgDn/.test(document.getElementById('keys').textContent),
    ),
    'F1: the keys on screen',
  );
  await page.keyboard.press('F1');
  check(await page.evaluate(() => document.getElementById('keys').hidden), 'F1 again: the keys go');
  await page.keyboard.press('Escape');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '-1', null, 5000);
  const ended = await readPage(page);
  check(/ended.*play again/.test(ended.status), `Esc: the run ends: '${ended.status}'`);
  await page.keyboard.press('Space');
  await d.waitFor(
    () =>
      document.getElementById('screen').dataset.ended === undefined &&
      Number(document.getElementById('screen').dataset.frame) > 10,
    null,
    10000,
  );
  check(true, 'Space after the end: the intro plays again');
}

// The memory check's early end: the run ends with "Low on memory" on the title, at once, with
// no retrace after it; the page shows that screen and says so.
async function checkLowMemory(d, origin) {
  const args = ['486dx2-66', '64319'];
  const map = nativeMap(args);
  check(
    map.exit === 4 && map.endsOnScreen,
    'the native run with 64319 bytes free ends with exit code 4 on the screen',
  );
  const page = d.page;
  const nearEnd = (Number(BigInt(map.endTicks) / 1007000n) / 1e3 - 0.5).toFixed(3);
  await page.goto(`${origin}/?free-memory=64319#t=${nearEnd}`);
  await expectFrame(
    d,
    firstFrameAt(BigInt(Math.round(Number(nearEnd) * 1e6)) * 1007n),
    `low memory, #t=${nearEnd}`,
    args,
  );
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '4', null, 10000);
  const ended = await readPage(page);
  check(
    ended.frame === map.last && /Low on memory/.test(ended.status),
    `the run ends with exit code 4 at frame ${ended.frame}: '${ended.status}'`,
  );
  const difference = firstDifference(ended.pixels, nativeFrame(map.last, args), kWidth);
  check(
    difference === null,
    'the canvas shows the screen the program left (Low on memory)' +
      (difference ? `: ${difference}` : ''),
  );
}

// How far the page's look may be from the native one: the module's maths library and the
// native one may round a table entry of CrtLook's the other way, so a component may be off by
// this much, in at most kLookPixelShare of the pixels; anything else (a size, a beam line, a
// weight, a colour) would be off by far more and in far more pixels.
const kLookTolerance = 2,
  kLookPixelShare = 0.001;

function lookDifference(actual, expected, width) {
  let worst = 0,
    pixels = 0,
    first = '';
  for (let p = 0; p < expected.length / 4; ++p) {
    let off = 0;
    for (let c = 0; c < 4; ++c)
      off = Math.max(off, Math.abs(actual[4 * p + c] - expected[4 * p + c]));
    if (off === 0) continue;
    if (!first) first = `first at (${p % width}, ${Math.floor(p / width)})`;
    worst = Math.max(worst, off);
    ++pixels;
  }
  const ok = worst <= kLookTolerance && pixels <= (kLookPixelShare * expected.length) / 4;
  return {ok, text: `${pixels} pixels differ, by at most ${worst}${first ? ', ' + first : ''}`};
}

// The canvas as drawn, at its own size, with the page's marks.
async function readLook(page) {
  const state = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const parts = [];
    for (let i = 0; i < pixels.length; i += 0x8000)
      parts.push(String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000)));
    return {
      width: canvas.width,
      height: canvas.height,
      look: canvas.dataset.look,
      frame: Number(canvas.dataset.frame),
      status: document.getElementById('status').textContent,
      pixels: btoa(parts.join('')),
    };
  });
  state.pixels = Buffer.from(state.pixels, 'base64');
  return state;
}

// Waits for the look `look` on a canvas `width` pixels wide (any, for null).
const waitForLook = (d, look, width) =>
  d.waitFor(
    ([l, w]) => {
      const canvas = document.getElementById('screen');
      return canvas.dataset.look === l && (w === null || canvas.width === w);
    },
    [look, width],
    10000,
  );

// Checks that the canvas shows frame `frame` with the look at `width` x `height`, as the native
// CrtLook draws it.
async function expectLook(d, frame, width, height, what) {
  await waitForLook(d, 'crt', width);
  const shown = await readLook(d.page);
  const sizeOk = shown.width === width && shown.height === height && shown.frame === frame;
  check(
    sizeOk,
    `${what}: frame ${shown.frame} with the crt look at ${shown.width} x ${shown.height}`,
  );
  if (!sizeOk) return shown;
  const difference = lookDifference(shown.pixels, nativeLook(frame, width, height), width);
  check(
    difference.ok,
    `${what}: the native CrtLook's drawing, within ${kLookTolerance} a component ` +
      `(${difference.text})`,
  );
  return shown;
}

async function expectSharp(d, frame, what) {
  await waitForLook(d, 'sharp', null);
  const shown = await readLook(d.page);
  const difference = firstDifference((await readPage(d.page)).pixels, nativeFrame(frame), kWidth);
  check(
    difference === null,
    `${what}: sharp, the native frame ${frame} at ${shown.width} x ${shown.height}` +
      (difference ? `: ${difference}` : ''),
  );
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
  const first = await expectLook(
    d,
    frame,
    kWidth * kScaleX,
    kHeight * kScaleY,
    '?look=crt, #t=greets+5',
  );
  check(/crt/.test(first.status), `the status line says '${first.status}'`);
  await page.keyboard.press('c');
  await expectSharp(d, frame, 'c, paused');
  await page.keyboard.press('c');
  await expectLook(d, frame, kWidth * kScaleX, kHeight * kScaleY, 'c again, paused');
  await page.click('#look');
  await expectSharp(d, frame, 'the crt button');
  await page.click('#look');
  await viewport(1000, 750); // no whole multiple of 320 across
  await expectLook(d, frame, 1000, 750, 'the button again, on a 1000 x 750 screen');
  await viewport(700, 525);
  const small = await expectSharp(d, frame, 'a 700 x 525 screen');
  check(
    /under 600 rows, sharp/.test(small.status),
    `under 600 rows the status line says '${small.status}'`,
  );

  await viewport(1280, 960);
  await expectLook(d, frame, 1280, 960, 'a 1280 x 960 screen');
  await page.keyboard.press('Space');
  const times = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const canvas = document.getElementById('screen');
        const draw = [],
          look = [];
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
      }),
  );
  await page.keyboard.press('Space');
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)] || 0;
  check(
    times.draw.length > 0,
    `playing with the crt look at 1280 x 960: ${times.draw.length} frames in 3 s`,
  );
  console.log(
    `crt look at 1280 x 960 (${d.name}): a frame takes ${median(times.draw).toFixed(2)} ms ` +
      `(median; most ${Math.max(...times.draw).toFixed(2)} ms) of which the look in the module ` +
      `${median(times.look).toFixed(2)} ms, over ${times.draw.length} frames`,
  );
  await d.setViewport(kViewport.width, kViewport.height);
}

// Fullscreen keeps its controls, over the picture: Tab reaches the play control, and the
// fullscreen button, pressed by the keyboard, leaves it with the focus still on it.
async function checkFullscreen(d) {
  const page = d.page;
  const fullscreen = () =>
    page.evaluate(() => ({
      on: document.fullscreenElement !== null,
      width: document.getElementById('screen').getBoundingClientRect().width,
      height: document.getElementById('screen').getBoundingClientRect().height,
      room: [window.innerWidth, window.innerHeight],
      bar: getComputedStyle(document.getElementById('controls')).display,
      button: [
        document.getElementById('fullscreen').textContent,
        document.getElementById('fullscreen').getAttribute('aria-pressed'),
      ],
    }));
  await page.keyboard.press('f');
  await d.waitFor(() => document.fullscreenElement !== null, null, 5000);
  await d.waitFor(() => document.body.classList.contains('full'), null, 5000);
  // The picture is laid out again at the next frame after the new size is measured.
  await d
    .waitFor(
      () => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return Math.min(innerWidth - r.width, innerHeight - r.height) < 4;
      },
      null,
      5000,
    )
    .catch(() => {});
  const full = await fullscreen();
  check(
    full.bar !== 'none' &&
      Math.min(full.room[0] - full.width, full.room[1] - full.height) < 4 &&
      full.button[0] === 'exit fullscreen' &&
      full.button[1] === 'true',
    `f: fullscreen, the screen ${full.width} x ${full.height} fills ${full.room.join(' x ')}, ` +
      `the controls over it (${full.bar}), the button '${full.button[0]}' pressed ${full.button[1]}`,
  );
  const reached = [];
  for (let i = 0; i < 16 && reached[reached.length - 1] !== 'play'; ++i) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement && document.activeElement.id));
  }
  const shown = await page.evaluate(
    () => getComputedStyle(document.getElementById('controls')).opacity,
  );
  check(
    reached.includes('play') &&
      reached.every((id) => id) &&
      shown === '1' &&
      (await fullscreen()).on,
    `in fullscreen Tab reaches the play control, the focus staying in the page (${reached.join(' ')}), ` +
      `the controls shown (opacity ${shown})`,
  );
  await page.focus('#fullscreen');
  await page.keyboard.press('Enter');
  await d.waitFor(() => document.fullscreenElement === null, null, 5000);
  const focus = await page.evaluate(() => document.activeElement && document.activeElement.id);
  check(
    focus === 'fullscreen',
    `the exit button ends fullscreen, the focus stays on it (${focus})`,
  );
  await page.evaluate(() => document.activeElement.blur());
}

// The controls as a new user meets them: on a small phone, a phone and a 4K screen every
// control is inside the viewport; the keyboard reaches each of them (and the scrub bar) with a
// visible focus; the crt button says whether the look is on.
const kControls = [
  '#play',
  '#scrub',
  '#look',
  '#shot',
  '#link',
  '#embedcode',
  '#fullscreen',
  '#texts',
  '#help',
  '#status',
];
async function checkControlsFit(d, origin) {
  const page = d.page;
  for (const [width, height] of [
    [320, 568],
    [390, 844],
    [844, 390],
    [3840, 2160],
  ]) {
    await d.setViewport(width, height);
    await fresh(d, `${origin}/#t=greets+5`);
    await d.waitFor(
      () => document.getElementById('screen').dataset.frame !== undefined,
      null,
      10000,
    );
    await sleep(200);
    const boxes = await page.evaluate(
      (ids) =>
        ids
          .map((id) => {
            const r = document.querySelector(id).getBoundingClientRect();
            return {id, left: r.left, top: r.top, right: r.right, bottom: r.bottom};
          })
          .concat([
            {id: '#screen', ...document.getElementById('screen').getBoundingClientRect().toJSON()},
          ]),
      kControls,
    );
    const outside = boxes.filter(
      (b) =>
        b.left < 0 ||
        b.top < 0 ||
        b.right > width + 0.5 ||
        b.bottom > height + 0.5 ||
        b.right <= b.left ||
        b.bottom <= b.top,
    );
    check(
      outside.length === 0,
      `at ${width} x ${height} every control and the picture are inside the viewport` +
        (outside.length ? `: outside: ${JSON.stringify(outside)}` : ''),
    );
  }
  await d.setViewport(kViewport.width, kViewport.height);
  await fresh(d, `${origin}/#t=greets+5`);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 10000);
  const reached = [];
  for (let i = 0; i < 10 && !reached.some((r) => r.startsWith('help:')); ++i) {
    await page.keyboard.press('Tab');
    reached.push(
      await page.evaluate(() => {
        const e = document.activeElement;
        return e && e.id ? `${e.id}:${getComputedStyle(e).outlineStyle}` : '';
      }),
    );
  }
  const ids = kControls.filter((id) => id !== '#status').map((id) => id.slice(1));
  const missing = ids.filter((id) => !reached.some((r) => r.startsWith(id + ':')));
  const unseen = reached.filter((r) => r.endsWith(':none'));
  check(
    missing.length === 0 && unseen.length === 0,
    `Tab reaches every control with a visible focus (${[...new Set(reached)].join(' ')})`,
  );
  const pressed = () =>
    page.evaluate(() => document.getElementById('look').getAttribute('aria-pressed'));
  const before = await pressed();
  await page.keyboard.press('c');
  const after = await pressed();
  await page.keyboard.press('c');
  check(
    before === 'false' && after === 'true',
    `the crt button's aria-pressed: ${before}, after c ${after}`,
  );
}

// The scrub bar by the keyboard: a slider whose arrows step a frame (a second with Shift),
// Home and End the first and the last frame, and which tells the time and the scene.
async function checkScrubKeys(d, origin, map) {
  const page = d.page;
  const expected = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  await fresh(d, `${origin}/#t=greets+5`);
  await expectFrame(d, expected, 'the slider: #t=greets+5');
  await page.focus('#scrub');
  const steps = [
    ['ArrowRight', expected + 1],
    ['ArrowLeft', expected],
    ['Shift+ArrowRight', expected + 70],
    ['Home', 0],
    ['End', map.last],
    ['ArrowLeft', map.last - 1],
  ];
  for (const [key, frame] of steps) {
    const [modifier, name] = key.includes('+') ? key.split('+') : [null, key];
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(name);
    if (modifier) await page.keyboard.up(modifier);
    await expectFrame(d, frame, `the slider, ${key}`);
  }
  const aria = await page.evaluate(() => {
    const s = document.getElementById('scrub');
    return {
      role: s.getAttribute('role'),
      now: s.getAttribute('aria-valuenow'),
      max: s.getAttribute('aria-valuemax'),
      text: s.getAttribute('aria-valuetext'),
      clock: document.getElementById('screen').dataset.clock,
      marks: [...s.querySelectorAll('.mark')].map((m) => m.textContent),
    };
  });
  check(
    aria.role === 'slider' &&
      Number(aria.now) === map.last - 1 &&
      Number(aria.max) === map.last &&
      aria.text === `${aria.clock}, greets` &&
      aria.marks.join() === 'title,warp,logo,greets',
    `the slider says ${JSON.stringify(aria)}`,
  );
}

// The address: every wrong part is named on the page with what it takes, and the intro plays.
async function checkBadAddresses(d, origin) {
  const cases = [
    ['#t=%', /#t=%: a broken %-escape; a time is seconds/],
    ['#t=%E0%A4%A', /#t=%E0%A4%A: a broken %-escape/],
    ['#t=bogus', /#t=bogus: no such time; a time is/],
    ['?machine=foo', /\?machine=foo: unknown machine 'foo' \(known: .*486dx2-66/],
    ['?look=x', /\?look=x: .*sharp.*crt/],
    ['?free-memory=lots', /\?free-memory=lots: .*from 0 to 655360/],
    [
      '?volume=11',
      /\?volume: no such option \(the address takes machine, .*controls, keys, events and inspect\)/,
    ],
    ['?autoplay=maybe', /\?autoplay=maybe: takes 1 or 0/],
    ['?sync=often', /\?sync=often: takes drop or blend/],
  ];
  for (const [address, said] of cases) {
    await fresh(d, `${origin}/${address}`);
    let shown = null;
    try {
      await d.waitFor(
        () => Number(document.getElementById('screen').dataset.frame) > 30,
        null,
        15000,
      );
    } catch (error) {
      shown = error;
    }
    const state = await d.page.evaluate(() => ({
      text: document.getElementById('problems').textContent,
      shown: !document.getElementById('problems').hidden,
      paused: document.getElementById('screen').dataset.paused,
    }));
    check(
      shown === null &&
        state.shown &&
        said.test(state.text) &&
        state.paused === '0' &&
        !/--help/.test(state.text),
      `${address}: the page says '${state.text}' and plays`,
    );
  }
}

// ?sync=blend: once the page has measured the display's rate from its animation frames, the
// status names it and says blend; b goes to drop (the status says what drop does at that rate,
// the address loses ?sync) and b again back to blend, which the address keeps.
async function checkSync(d, origin) {
  const page = d.page;
  await fresh(d, `${origin}/?sync=blend`);
  const said = (pattern) =>
    d.waitFor(
      (source) => new RegExp(source).test(document.getElementById('status').textContent),
      pattern.source,
      20000,
    );
  const read = () =>
    page.evaluate(() => ({
      status: document.getElementById('status').textContent,
      sync: document.getElementById('screen').dataset.sync,
      search: location.search,
    }));
  const blendSaid = / (\d+) Hz display: blend mixes the frames a refresh spans, every frame shown/;
  const dropSaid =
    / (\d+) Hz display: (1 frame in \d+ left out|\d+ of 70 frames a second left out|[\d.]+ frames a second held unevenly|every frame shown)/;
  let state = null;
  try {
    await said(blendSaid);
  } catch (error) {
    // read below
  }
  state = await read();
  const rate = Number((blendSaid.exec(state.status) || [0, 0])[1]);
  check(
    rate > 0 && rate <= 500 && state.sync === 'blend',
    `?sync=blend: the status names the display's rate and blend: '${state.status}'`,
  );
  await page.keyboard.press('b');
  try {
    await said(dropSaid);
  } catch (error) {
    // read below
  }
  state = await read();
  check(
    dropSaid.test(state.status) &&
      !/blend mixes/.test(state.status) &&
      state.sync === 'drop' &&
      !/sync=/.test(state.search),
    `b: drop, said with the rate: '${state.status}' (address '${state.search}')`,
  );
  await page.keyboard.press('F1');
  const help = await page.evaluate(() => document.getElementById('keys').textContent);
  check(/bblend frames \/ drop them/.test(help), `F1: the help lists b: '${help.slice(0, 80)}…'`);
  await page.keyboard.press('F1');
  await page.keyboard.press('b');
  try {
    await said(blendSaid);
  } catch (error) {
    // read below
  }
  state = await read();
  check(
    blendSaid.test(state.status) && state.sync === 'blend' && /sync=blend/.test(state.search),
    `b again: blend, kept in the address: '${state.status}' (address '${state.search}')`,
  );
  // Playing in blend at a rate that is no multiple of the VGA's, refreshes between two frames
  // show their mix; paused, the picture is the native frame on screen, whole.
  let mixedSeen = true;
  try {
    await d.waitFor(() => document.getElementById('screen').dataset.mix !== '', null, 10000);
  } catch (error) {
    mixedSeen = false;
  }
  check(mixedSeen || rate % 70 === 0, `blend at ${rate} Hz: refreshes show mixes of frames`);
  await page.keyboard.press('Space');
  await d.waitFor(() => document.getElementById('screen').dataset.mix === '', null, 5000);
  const paused = await readPage(page);
  await expectFrame(d, paused.frame, 'blend, paused: the frame on screen whole');

  // A refresh between two frames, read as the page shows it playing the warp (which changes
  // every frame): each pixel is the mix of the two native frames by the shares the page names
  // (each channel rounded), and a pixel the same in both is exactly itself.
  await fresh(d, `${origin}/?sync=blend#t=warp+1`);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 10000);
  await page.keyboard.press('Space');
  let mixed = null;
  for (let i = 0; i < 300 && !mixed; ++i) {
    const shown = await readPage(page);
    if (/^\d+ \d+$/.test(shown.mix) && !shown.paused) mixed = shown;
  }
  await page.keyboard.press('Space');
  if (!mixed) {
    check(rate % 70 === 0, `blend at ${rate} Hz: a refresh between two frames seen`);
    return;
  }
  const [older, newer] = mixed.mix.split(' ').map(Number);
  const a = nativeFrame(mixed.frame - 1),
    b = nativeFrame(mixed.frame);
  let wrong = null,
    same = 0,
    blended = 0;
  for (let p = 0; p < kWidth * kHeight && !wrong; ++p) {
    const i = 4 * p;
    const equal = a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2];
    if (equal) ++same;
    else ++blended;
    for (let c = 0; c < 3; ++c) {
      const want = equal ? a[i + c] : (a[i + c] * older + b[i + c] * newer + 128) >> 8;
      if (mixed.pixels[i + c] !== want)
        wrong =
          `pixel (${p % kWidth}, ${Math.floor(p / kWidth)}) is ` +
          `${[...mixed.pixels.subarray(i, i + 3)]}, not ${want} in channel ${c} ` +
          `(from ${[...a.subarray(i, i + 3)]} and ${[...b.subarray(i, i + 3)]})`;
    }
  }
  check(
    !wrong && older + newer === 256 && same > 0 && blended > 0,
    `blend: the canvas is frames ${mixed.frame - 1} and ${mixed.frame} mixed ${older}:${newer}, ` +
      `${same} pixels the same in both as they are` +
      (wrong ? `; ${wrong}` : ''),
  );
}

// A screenshot of the page, as a user takes one, at a laptop's and a desktop's size: every VGA
// pixel is drawn the same size but for one blended row or column at its edge, as the window's
// rule scales it (nearest to the whole multiple above, then linear).
function sharpAxis(n, out) {
  const k = Math.max(1, Math.ceil(out / n)),
    up = k * n;
  return Array.from({length: out}, (_, p) => {
    const u = Math.max(0, ((p + 0.5) * up) / out - 0.5),
      i0 = Math.floor(u);
    return {a: Math.floor(i0 / k), b: Math.floor(Math.min(i0 + 1, up - 1) / k), f: u - i0};
  });
}
// Checks the picture `box` (CSS pixels, `scale` device pixels to one) of the page's screenshot
// `png` against the window's rule for the native frame `native`.
function checkSharpRule(what, png, box, scale, native) {
  const shot = decodePng(Buffer.from(png));
  const left = Math.round(box.left * scale),
    top = Math.round(box.top * scale);
  const xs = sharpAxis(kWidth, Math.round(box.width * scale)),
    ys = sharpAxis(kHeight, Math.round(box.height * scale));
  // A blend's weight may be rounded to a sixteenth (Skia's raster does so) in each axis.
  let worst = 0,
    worstAt = '';
  const colour = (x, y, c) => native[4 * (y * kWidth + x) + c];
  for (let y = 0; y < ys.length; ++y) {
    for (let x = 0; x < xs.length; ++x) {
      const sx = xs[x],
        sy = ys[y],
        at = 4 * ((top + y) * shot.width + left + x);
      const slack = (sx.a !== sx.b ? 1 / 16 : 0) + (sy.a !== sy.b ? 1 / 16 : 0);
      for (let c = 0; c < 3; ++c) {
        const four = [
          colour(sx.a, sy.a, c),
          colour(sx.b, sy.a, c),
          colour(sx.a, sy.b, c),
          colour(sx.b, sy.b, c),
        ];
        const upper = four[0] + (four[1] - four[0]) * sx.f,
          lower = four[2] + (four[3] - four[2]) * sx.f;
        const off =
          Math.abs(shot.rgba[at + c] - (upper + (lower - upper) * sy.f)) /
          (2 + (Math.max(...four) - Math.min(...four)) * slack);
        if (off > worst) ((worst = off), (worstAt = `(${x}, ${y})`));
      }
    }
  }
  // How many rows and columns show each VGA pixel unblended, and how many blend two.
  const runs = (axis) => {
    const pure = new Map();
    let run = 0,
      blended = 0;
    for (const s of axis) {
      const only = s.a === s.b || s.f < 1 / 16 ? s.a : s.f > 15 / 16 ? s.b : -1;
      if (only >= 0) pure.set(only, (pure.get(only) || 0) + 1);
      run = only >= 0 ? 0 : run + 1;
      blended = Math.max(blended, run);
    }
    const counts = [...pure.values()];
    return {min: Math.min(...counts), max: Math.max(...counts), blended, sources: pure.size};
  };
  const across = runs(xs),
    down = runs(ys);
  const even =
    across.max - across.min <= 1 &&
    down.max - down.min <= 1 &&
    across.blended <= 1 &&
    down.blended <= 1 &&
    across.sources === kWidth &&
    down.sources === kHeight;
  check(
    even && worst <= 1,
    `${what} the picture is ${xs.length} x ${ys.length} device pixels: each VGA pixel ${across.min}-${across.max} ` +
      `columns by ${down.min}-${down.max} rows, at most one blended between two; the screenshot is that ` +
      `within ${worst.toFixed(2)} of the allowed rounding (worst at ${worstAt})`,
  );
}

async function checkEvenPixels(d, origin, map) {
  const frame = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond),
    native = nativeFrame(frame);
  const pictureBox = (page) =>
    page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
  for (const [width, height] of [
    [1366, 768],
    [1920, 1080],
    [3840, 2160],
  ]) {
    await d.setViewport(width, height);
    await fresh(d, `${origin}/#t=greets+5`);
    await expectFrame(d, frame, `at ${width} x ${height}`);
    await noticeGone(d);
    const box = await pictureBox(d.page);
    checkSharpRule(`at ${width} x ${height}`, await d.page.screenshot(), box, 1, native);
    // A large screen is filled: the largest 4:3 picture under the controls, as in the window.
    if (width === 3840)
      check(
        box.width >= 2800 && box.height >= 2100,
        `at 3840 x 2160 the picture is ${box.width} x ${box.height}`,
      );
  }
  await d.setViewport(kViewport.width, kViewport.height);
  if (!d.scaledPage) return;
  // A screen of 1.25 device pixels to a CSS pixel (where the driver can make one).
  const scaled = await d.scaledPage(1366, 768, 1.25);
  await scaled.goto(`${origin}/#t=greets+5`);
  await scaled.waitForFunction(
    (f) =>
      Number(document.getElementById('screen').dataset.frame) === f &&
      document.getElementById('notice').hidden,
    frame,
    {timeout: 10000},
  );
  checkSharpRule(
    'at 1366 x 768, 1.25 device pixels a pixel,',
    await scaled.screenshot(),
    await pictureBox(scaled),
    1.25,
    native,
  );
  await scaled.close();
  // A 4K screen at two device pixels a CSS pixel: the picture, laid out at its device pixels,
  // fills it too.
  const double = await d.scaledPage(1920, 1080, 2);
  await double.goto(`${origin}/#t=greets+5`);
  await double.waitForFunction(
    (f) => Number(document.getElementById('screen').dataset.frame) === f,
    frame,
    {timeout: 10000},
  );
  const laid = await double.evaluate(() =>
    document.getElementById('screen').dataset.picture.split(' ').map(Number),
  );
  check(
    laid[2] >= 2700 && laid[3] >= 2000,
    `at 1920 x 1080 and 2 device pixels a pixel the picture is ${laid[2]} x ${laid[3]} device pixels`,
  );
  await double.close();
}

// The copy-link button's link names the exact frame (#t=f<frame>), and opens it; the address
// follows the run while it plays, at most once a second; the link previews' metadata.
async function checkSharing(d, origin, map) {
  const page = d.page;
  const expected = firstFrameAt(map.scenes[2] + 3n * kTicksPerSecond);
  await fresh(d, `${origin}/#t=logo+3`);
  await expectFrame(d, expected, '#t=logo+3');
  await page.click('#link');
  await d.waitFor(() => /link/.test(document.getElementById('notice').textContent), null, 5000);
  const link = await page.evaluate(() => document.getElementById('link').dataset.link);
  check(link === `${origin}/#t=f${expected}`, `copy link: ${link}`);
  await fresh(d, link);
  await expectFrame(d, expected, `the copied link ${link} opens`);
  const writes = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const replace = history.replaceState.bind(history),
          hashes = [];
        history.replaceState = (state, title, url) => (
          hashes.push(url),
          replace(state, title, url)
        );
        window.dispatchEvent(new KeyboardEvent('keydown', {key: ' '}));
        setTimeout(() => resolve({hashes, now: location.hash}), 3500);
      }),
  );
  await page.keyboard.press('Space');
  check(
    writes.hashes.length >= 3 &&
      writes.hashes.length <= 5 &&
      /^#t=\d+:\d\d\.\d{3}$/.test(writes.now),
    `playing 3.5 s writes the address ${writes.hashes.length} times (${writes.hashes.join(' ')})`,
  );
  const meta = await page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('meta[property], meta[name]')].map((m) => [
        m.getAttribute('property') || m.getAttribute('name'),
        m.content,
      ]),
    ),
  );
  check(
    meta['og:title'] &&
      meta['og:description'] &&
      meta['og:image'] === 'poster.png' &&
      meta['twitter:card'] === 'summary_large_image' &&
      meta['twitter:image'] === 'poster.png',
    `link previews: ${meta['og:title']}, ${meta['og:image']}, ${meta['twitter:card']}`,
  );
}

// The player embedded in a page of another origin (another port), driven by postMessage:
// play, pause and seek, with the events it sends back.
async function checkEmbedded(d, origin, hostOrigin, map) {
  const page = d.page;
  // ?t= as a site writes it by hand: logo+2, its + a plus.
  const opening = firstFrameAt(map.scenes[2] + 2n * kTicksPerSecond);
  await fresh(
    d,
    `${hostOrigin}/host.html?src=${encodeURIComponent(origin + '/?embed&events=frames&t=logo+2')}`,
  );
  const events = () => page.evaluate(() => window.events.splice(0));
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'ready'), null, 15000);
  const send = (m) =>
    page.evaluate(
      (message) => document.querySelector('iframe').contentWindow.postMessage(message, '*'),
      m,
    );
  const frameOf = (list) => list.filter((e) => e.tatitati === 'frame').map((e) => e.frame);
  await sleep(300);
  let got = frameOf(await events());
  check(
    got.length === 1 && got[0] === opening,
    `?embed&t=logo+2: the embedded player holds at frame ${opening} (${got})`,
  );
  await send({tatitati: 'play'});
  await sleep(1500);
  got = frameOf(await events());
  check(
    got.length > 20 && got[got.length - 1] > got[0],
    `play: frames ${got[0]} to ${got[got.length - 1]} (${got.length} events)`,
  );
  await send({tatitati: 'pause'});
  await sleep(300);
  await events();
  await sleep(500);
  got = frameOf(await events());
  check(got.length === 0, `pause: no frame comes (${got})`);
  const expected = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  await send({tatitati: 'seek', t: 'greets+5'});
  await d.waitFor(
    (f) => window.events.some((e) => e.tatitati === 'frame' && e.frame === f),
    expected,
    10000,
  );
  const list = await events();
  check(
    list.some((e) => e.tatitati === 'scene' && e.scene === 'greets'),
    `seek greets+5: frame ${expected}, the scene event greets`,
  );
  const inFrame =
    d.frameEvaluate ||
    ((fn) =>
      page
        .frames()
        .find((f) => f.url().startsWith(origin))
        .evaluate(fn));
  const inside = await inFrame(() => ({
    frame: Number(document.getElementById('screen').dataset.frame),
    fills:
      document.getElementById('screen').getBoundingClientRect().width >= innerWidth - 1 ||
      document.getElementById('screen').getBoundingClientRect().height >= innerHeight - 1,
    chrome: ['status', 'shot', 'link', 'embedcode', 'help'].filter(
      (id) => getComputedStyle(document.getElementById(id)).display !== 'none',
    ),
  }));
  check(
    inside.frame === expected && inside.fills && inside.chrome.length === 0,
    `embedded: the picture fills the frame, no page chrome (${JSON.stringify(inside)})`,
  );
  await send({tatitati: 'seek', t: `f${map.last}`});
  await send({tatitati: 'play'});
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'end'), null, 10000);
  check(true, 'at the end the player sends the end event');
}

// The embed as a web developer drops it in: no frame events unless asked for, play and pause
// events, no inspector, keys that never scroll the page around it, no fullscreen button where
// the iframe may not go fullscreen, and the README's snippet working as it stands.
async function checkEmbedToDropIn(d, origin, hostOrigin) {
  const page = d.page;
  const events = () => page.evaluate(() => window.events.splice(0));
  const send = (m) =>
    page.evaluate(
      (message) => document.querySelector('iframe').contentWindow.postMessage(message, '*'),
      m,
    );
  const inFrame =
    d.frameEvaluate ||
    ((fn) =>
      page
        .frames()
        .find((f) => f.url().startsWith(origin))
        .evaluate(fn));
  const kinds = (list, kind) => list.filter((e) => e.tatitati === kind);
  await fresh(d, `${hostOrigin}/host.html?src=${encodeURIComponent(origin + '/?embed&t=logo+2')}`);
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'ready'), null, 15000);
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'pause'), null, 10000);
  await events();
  await send({tatitati: 'play'});
  await sleep(3000);
  let got = await events();
  check(
    kinds(got, 'frame').length === 0 && kinds(got, 'play').length === 1,
    `embedded without asking: no frame event in 3 s of play (${kinds(got, 'frame').length}), one play event`,
  );
  await send({tatitati: 'events', frames: true});
  const asked = await d
    .waitFor(() => window.events.filter((e) => e.tatitati === 'frame').length >= 3, null, 10000)
    .then(
      () => true,
      () => false,
    );
  got = await events();
  check(
    asked,
    `{tatitati: 'events', frames: true}: frame events come (${kinds(got, 'frame').length} of them)`,
  );
  await send({tatitati: 'pause'});
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'pause'), null, 5000);
  const pausedAt = kinds(await events(), 'pause')[0];
  check(
    Number.isInteger(pausedAt.frame) && pausedAt.frame > 0,
    `pause: the pause event at frame ${pausedAt.frame}`,
  );
  const inside = await inFrame(() => ({
    inspect: document.getElementById('inspect') !== null,
    fullscreen: getComputedStyle(document.getElementById('fullscreen')).display,
  }));
  check(
    !inside.inspect && inside.fullscreen !== 'none',
    `embedded: no inspect button, a fullscreen button where allowed (${JSON.stringify(inside)})`,
  );
  // A click on the player's play button (the iframe is at the host page's corner) puts the
  // keys in the player, as a user's does.
  const play = await inFrame(() =>
    document.getElementById('play').getBoundingClientRect().toJSON(),
  );
  await page.mouse.click(play.left + play.width / 2, play.top + play.height / 2);
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'play'), null, 5000);
  for (const key of ['ArrowDown', 'PageDown', 'End', 'ArrowUp', 'ArrowDown'])
    await page.keyboard.press(key);
  await sleep(300);
  const scrolled = await page.evaluate(() => window.scrollY);
  check(
    scrolled === 0,
    `keys inside the player do not scroll the page around it (scrollY ${scrolled})`,
  );

  await fresh(
    d,
    `${hostOrigin}/host.html?allow=0&src=${encodeURIComponent(origin + '/?embed&inspect=1')}`,
  );
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'ready'), null, 15000);
  const barred = await inFrame(() => ({
    inspect: document.getElementById('inspect') !== null,
    fullscreen: getComputedStyle(document.getElementById('fullscreen')).display,
  }));
  check(
    barred.inspect && barred.fullscreen === 'none',
    `without allow="fullscreen": no fullscreen button; with ?inspect=1 the inspect button (${JSON.stringify(barred)})`,
  );

  await fresh(d, `${hostOrigin}/readme.html?origin=${encodeURIComponent(origin)}`);
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'ready'), null, 15000);
  const frame = await page.evaluate(() => {
    const f = document.querySelector('iframe');
    return {title: f.title, allow: f.getAttribute('allow')};
  });
  await page.mouse.click(700, 20); // outside the player: the snippet's click plays it
  await d.waitFor(() => window.events.some((e) => e.tatitati === 'play'), null, 10000);
  check(
    Boolean(frame.title) && /fullscreen/.test(frame.allow),
    `the README's snippet as it stands: title '${frame.title}', allow="${frame.allow}", a click plays`,
  );
}

// The picture under a finger or the mouse: a tap or a click pauses, a drag across it moves
// through the run (the picture's width is the whole run) and does not pause; with a touch
// screen and no mouse (where the driver can make one) there is no keys hint.
async function checkPictureGestures(d, origin, map) {
  const page = d.page;
  const expected = firstFrameAt(map.scenes[1] + kTicksPerSecond);
  await fresh(d, `${origin}/#t=warp+1`);
  await expectFrame(d, expected, '#t=warp+1');
  const box = await page.evaluate(() =>
    document.getElementById('screen').getBoundingClientRect().toJSON(),
  );
  const y = box.top + box.height / 2,
    x = box.left + box.width / 4,
    dx = Math.round(box.width / 4);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y, {steps: 4});
  await page.mouse.move(x + dx, y, {steps: 4});
  await page.mouse.up();
  const to = Math.min(map.last, expected + Math.round((dx / box.width) * map.last));
  const shown = await expectFrame(
    d,
    to,
    'a drag across a quarter of the picture: a quarter of the run on',
  );
  check(shown.paused, 'the drag keeps the pause');
  await page.mouse.click(x, y);
  await d.waitFor(() => document.getElementById('screen').dataset.paused === '0', null, 5000);
  check(true, 'a click on the picture plays');
  if (!d.touchPage) return;
  const touch = await d.touchPage(390, 844);
  await touch.goto(`${origin}/`);
  await touch.waitForFunction(
    () => Number(document.getElementById('screen').dataset.frame) > 10,
    null,
    {timeout: 10000},
  );
  const hint = await touch.evaluate(
    () => getComputedStyle(document.getElementById('hint')).display,
  );
  const r = await touch.evaluate(() =>
    document.getElementById('screen').getBoundingClientRect().toJSON(),
  );
  await touch.touchscreen.tap(r.left + r.width / 2, r.top + r.height / 2);
  await touch.waitForFunction(
    () => document.getElementById('screen').dataset.paused === '1',
    null,
    {timeout: 5000},
  );
  check(hint === 'none', `on a touch phone: no keys hint (${hint}), a tap pauses`);
  await touch.close();
}

// A still page takes no time: paused, and after the end, the page asks the browser for no
// animation frame in 2 s (every requestAnimationFrame call counted); playing, it asks for them
// (the count says the counting works, not how fast a loaded machine draws).
async function checkStillPage(d, origin, map) {
  // The animation frames the page asks for in `ms`, and the events that came then which rouse a
  // still page to look once (a late focus or resize from the browser, on a busy machine): a
  // still page asks for no more frames than those.
  const frames = (ms) =>
    d.page.evaluate(
      (wait) =>
        new Promise((resolve) => {
          const ask = window.requestAnimationFrame;
          const rousing = ['keydown', 'keyup', 'pointerdown', 'pointerup', 'click', 'wheel'];
          rousing.push('message', 'resize', 'hashchange', 'fullscreenchange', 'focus');
          let count = 0,
            events = 0;
          const seen = () => ++events;
          window.requestAnimationFrame = (callback) => (++count, ask.call(window, callback));
          for (const name of rousing) window.addEventListener(name, seen, true);
          document.addEventListener('visibilitychange', seen);
          setTimeout(() => {
            window.requestAnimationFrame = ask;
            for (const name of rousing) window.removeEventListener(name, seen, true);
            document.removeEventListener('visibilitychange', seen);
            resolve({count, events});
          }, wait);
        }),
      ms,
    );
  const expected = firstFrameAt(map.scenes[3] + 5n * kTicksPerSecond);
  await fresh(d, `${origin}/#t=greets+5`);
  await expectFrame(d, expected, 'a still page: #t=greets+5');
  await noticeGone(d);
  const paused = await frames(2000);
  await d.page.keyboard.press('Space');
  await d.waitFor(
    (f) => Number(document.getElementById('screen').dataset.frame) > f,
    expected,
    5000,
  );
  const playing = await frames(1000);
  await d.page.keyboard.press('Escape');
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '-1', null, 5000);
  await sleep(100);
  const ended = await frames(2000);
  const told = ({count, events}) => `${count}` + (events ? ` (${events} events)` : '');
  check(
    paused.count <= paused.events && ended.count <= ended.events && playing.count > 0,
    `a still page asks for no animation frame: ${told(paused)} in 2 s paused, ${told(ended)} ` +
      `in 2 s after the end (${playing.count} in 1 s playing)`,
  );
  await d.page.keyboard.press('Space');
  await d.waitFor(() => Number(document.getElementById('screen').dataset.frame) > 10, null, 10000);
  check(true, 'after the still end, Space plays again');
}

// Links as people paste them: a decimal comma, seconds marked with s, a scene in capitals open
// the frame of the time as the page writes it; a repeated option is named and the first taken;
// where the clipboard is refused, "copy link" and "copy embed code" show the text selected in a
// field to copy from.
async function checkPastedLinks(d, origin, map) {
  const page = d.page;
  const opened = async (hash) => (await openPaused(d, `${origin}/${hash}`)).frame;
  const at12 = firstFrameAt(12500000n * 1007n);
  for (const [pasted, frame] of [
    ['#t=12,5', at12],
    ['#t=12.5s', at12],
    ['#t=0:12,500', at12],
    ['#t=GREETS', map.sceneFrames[3]],
    ['#t=Logo+3s', firstFrameAt(map.scenes[2] + 3n * kTicksPerSecond)],
  ]) {
    const shown = await opened(pasted);
    check(shown === frame, `${pasted} opens frame ${shown} (${frame} expected)`);
  }
  await fresh(d, `${origin}/?look=crt&look=sharp#t=greets+5`);
  await waitForLook(d, 'crt', null);
  const said = await page.evaluate(() => document.getElementById('problems').textContent);
  check(
    /\?look=sharp: is given twice \(\?look=crt is taken\)/.test(said),
    `?look=crt&look=sharp: the crt look, and the page says '${said}'`,
  );

  await fresh(d, `${origin}/#t=greets+5`);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 10000);
  await page.evaluate(() =>
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: {writeText: () => Promise.reject(new DOMException('refused', 'NotAllowedError'))},
    }),
  );
  for (const [button, wanted] of [
    ['#link', /#t=f\d+$/],
    ['#embedcode', /^<iframe src=".*\?embed&amp;t=f\d+" title=".+" .*allow="fullscreen"/],
  ]) {
    await page.click(button);
    await d.waitFor(
      () => document.activeElement && document.activeElement.id === 'copyfield',
      null,
      5000,
    );
    const field = await page.evaluate(() => {
      const f = document.getElementById('copyfield');
      return {
        value: f.value,
        selected: f.selectionStart === 0 && f.selectionEnd === f.value.length,
        shown: !f.hidden,
      };
    });
    check(
      field.shown && field.selected && wanted.test(field.value),
      `the clipboard refused, ${button} shows the text selected to copy: ${JSON.stringify(field)}`,
    );
    await page.keyboard.press('Escape');
    await d.waitFor(() => document.getElementById('copyfield').hidden, null, 5000);
  }
  const still = await readPage(page);
  check(
    still.ended === undefined && still.paused,
    'Esc in the field puts it away, and ends nothing',
  );
}

// Phones: the screen is kept on while the run plays and let go when it pauses or ends (the
// Screen Wake Lock, as the page asks the browser for it, counted here); the Media Session says
// what plays and whether; where the browser has no fullscreen for a page, the fullscreen button
// fills the window instead and says so; a landscape phone's picture takes the whole height.
async function checkPhones(d, origin) {
  const page = d.page;
  await fresh(d, `${origin}/#t=greets+5`);
  await d.waitFor(() => document.getElementById('screen').dataset.paused === '1', null, 10000);
  await page.evaluate(() => {
    window.locks = {held: 0, asked: 0};
    Object.defineProperty(navigator, 'wakeLock', {
      configurable: true,
      value: {
        request: (type) => {
          if (type !== 'screen') return Promise.reject(new TypeError(type));
          ++locks.asked;
          ++locks.held;
          let released = false;
          return Promise.resolve({
            release: () => (released || ((released = true), --locks.held), Promise.resolve()),
          });
        },
      },
    });
  });
  const state = () =>
    page.evaluate(() => ({
      held: locks.held,
      asked: locks.asked,
      media: navigator.mediaSession ? navigator.mediaSession.playbackState : 'none',
    }));
  const steps = [];
  for (const [key, held, what] of [
    ['Space', 1, 'playing'],
    ['Space', 0, 'paused'],
    ['Space', 1, 'playing again'],
    ['Escape', 0, 'at the end'],
  ]) {
    await page.keyboard.press(key);
    await d.waitFor((h) => locks.held === h, held, 5000).catch(() => {});
    const s = await state();
    steps.push(`${what}: ${s.held} held (${s.media})`);
    check(
      s.held === held && (s.media === 'none' || s.media === (held ? 'playing' : 'paused')),
      `the screen wake lock: ${steps.join(', ')}`,
    );
  }
  const title = await page.evaluate(() =>
    navigator.mediaSession && navigator.mediaSession.metadata
      ? navigator.mediaSession.metadata.title
      : null,
  );
  check(title === null || /T.TIT.TI/.test(title), `the Media Session's title: ${title}`);

  await fresh(d, `${origin}/#t=greets+5`);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 10000);
  await page.evaluate(() => {
    delete Element.prototype.requestFullscreen;
  });
  await page.click('#fullscreen');
  await d
    .waitFor(() => document.documentElement.classList.contains('filled'), null, 5000)
    .catch(() => {});
  const filled = await page.evaluate(() => {
    const b = document.getElementById('fullscreen'),
      c = document.getElementById('controls').getBoundingClientRect();
    return {
      on: document.documentElement.classList.contains('filled'),
      text: b.textContent,
      pressed: b.getAttribute('aria-pressed'),
      chrome: ['shot', 'link', 'status'].filter(
        (id) => getComputedStyle(document.getElementById(id)).display !== 'none',
      ),
      bottom: c.bottom,
      room: innerHeight,
    };
  });
  check(
    filled.on &&
      filled.text === 'fill screen' &&
      filled.pressed === 'true' &&
      filled.chrome.length === 0 &&
      filled.bottom <= filled.room + 0.5,
    `no requestFullscreen: the button fills the window with the picture and the controls (${JSON.stringify(filled)})`,
  );
  await page.click('#fullscreen');
  check(
    !(await page.evaluate(() => document.documentElement.classList.contains('filled'))),
    'and again: the page as it was',
  );

  await d.setViewport(844, 390);
  await fresh(d, `${origin}/#t=greets+5`);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 10000);
  await d
    .waitFor(
      () => document.getElementById('screen').getBoundingClientRect().height >= 385,
      null,
      5000,
    )
    .catch(() => {});
  const picture = await page.evaluate(() =>
    document.getElementById('screen').getBoundingClientRect().toJSON(),
  );
  check(
    picture.height >= 385,
    `a landscape phone (844 x 390): the picture is ${picture.width} x ${picture.height}, the whole height`,
  );
  await d.setViewport(kViewport.width, kViewport.height);
}

// Every check, in a browser the driver `d` runs: d.page (evaluate, keyboard, mouse, goto),
// d.waitFor(fn, arg, timeoutMs), d.screenshotCanvas() -> PNG, d.download(selector) ->
// {name, data}, d.setViewport(width, height), d.name; d.problems collects console errors and stray requests.
async function runChecks(d, origin, hostOrigin) {
  const page = d.page;
  const map = nativeMap();
  await page.goto(`${origin}/`);
  // The title's six-second hold starts a fraction of a second in.
  await waitForScene(d, 'title', 2000000, 30000);
  check(true, "the page plays on load and reaches the title's hold");
  await pauseAndCompare(d, 'title hold');

  // The warp changes the screen every frame: once it is under way, pausing must freeze it.
  await waitForScene(d, 'warp', 0, 60000);
  const start = await readPage(page);
  await d.waitFor(
    (frame) => Number(document.getElementById('screen').dataset.frame) >= frame + 30,
    start.frame,
    10000,
  );
  await pauseAndCompare(d, 'warp');

  const style = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return {
      rendering: getComputedStyle(canvas).imageRendering,
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
  check(
    style.rendering === 'pixelated' && style.background === 'rgb(0, 0, 0)',
    `the canvas is scaled without smoothing (${style.rendering}) on black (${style.background})`,
  );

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
  await checkControlsFit(d, origin);
  await checkScrubKeys(d, origin, map);
  await checkBadAddresses(d, origin);
  await checkSync(d, origin);
  await checkEvenPixels(d, origin, map);
  await checkSharing(d, origin, map);
  await checkPictureGestures(d, origin, map);
  await checkStillPage(d, origin, map);
  await checkPastedLinks(d, origin, map);
  await checkPhones(d, origin);
  await checkEmbedded(d, origin, hostOrigin, map);
  await checkEmbedToDropIn(d, origin, hostOrigin);
}

// The flash safety's checks (flash_checks.js), the notice's in a second browser that prefers
// reduced motion, and the inspector's (inspect_checks.js).
async function runFlashChecks(d, origin, open, problems) {
  const binary = process.env.TATITATI_BINARY;
  const helpers = {
    check,
    readPage,
    decodePng,
    firstDifference,
    scaled,
    holdModule,
    firstFrameAt,
    openPaused,
    kTicksPerSecond,
    viewport: kViewport,
  };
  await accessChecks.checkScreenReader(d, origin, binary, helpers);
  await accessChecks.checkHelp(d, origin, helpers);
  await accessChecks.checkKeySetting(d, origin, helpers);
  await accessChecks.checkFocusAndSlider(d, origin, helpers);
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
  const host = await serveHost();
  const hostOrigin = `http://127.0.0.1:${host.address().port}`;
  const problems = [];
  let close = async () => {};
  try {
    const d = await open([origin, hostOrigin], problems);
    close = d.close;
    await runChecks(d, origin, hostOrigin);
    await runFlashChecks(d, origin, open, problems);
  } finally {
    await close();
    server.close();
    host.close();
  }
  check(
    problems.length === 0,
    "no console errors or warnings, no request outside the page's origin" +
      (problems.length ? ':\n  ' + problems.join('\n  ') : ''),
  );
  console.log(`requests served: ${[...new Set(served)].join(' ')}`);
  console.log(failures.length ? `${failures.length} check(s) failed` : 'all checks passed');
  return failures.length ? 1 : 0;
}

module.exports = {main, kViewport, decodePng};
