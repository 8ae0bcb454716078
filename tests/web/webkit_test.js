// The web page in WebKit: the system's WebKitGTK (its MiniBrowser) through WebKitWebDriver,
// driven over classic W3C WebDriver from here (HTTP and JSON; no npm package drives WebKitGTK),
// on a virtual display of its own (Xvfb: WebKitGTK has no headless mode). The same checks as in
// Chromium and Firefox (page_checks.js), through a driver made here with the calls they use.
// WebDriver has no console or network events: every page the checks open gets a listener for
// its errors and console warnings, and the addresses it loaded (the Resource Timing entries)
// are read before the next one opens; what a page logs before its script has run is not seen.
//   node webkit_test.js SITE_DIR NATIVE_FRAME_TOOL WEBKIT_WEBDRIVER
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {main, kViewport, decodePng} = require('./page_checks.js');
const {blobDownload} = require('./blob_download.js');

const [siteDir, nativeFrameTool, driverPath] = process.argv.slice(2).map((p) => path.resolve(p));
// The screen is large enough for the largest viewport the checks ask for (3840 x 2160) and the
// browser's window around it.
const kScreen = '4096x2400x24';

// The keys by the names the checks use, as WebDriver's key codes.
const kKeys = {
  Space: '\uE00D',
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Shift: '\uE008',
  Backspace: '\uE003',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  End: '\uE010',
  Home: '\uE011',
  F1: '\uE031',
};
const keyCode = (name) => kKeys[name] || name;

const children = [];
process.on('exit', () =>
  children.forEach((child) => child.exitCode === null && child.kill('SIGKILL')),
);
// Ended from outside (ctest's timeout, Ctrl-C), the display and the browsers end too.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP'])
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));

// An X server in memory on the first free display number (Xvfb finds it and says which).
function startDisplay() {
  return new Promise((resolve, reject) => {
    const xvfb = childProcess.spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', kScreen, '-nolisten', 'tcp', '-noreset'],
      {stdio: ['ignore', 'ignore', 'ignore', 'pipe']},
    );
    children.push(xvfb);
    let number = '';
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it said its display`)));
    xvfb.stdio[3].on('data', (chunk) => {
      number += chunk.toString();
      if (number.includes('\n')) resolve(`:${number.trim()}`);
    });
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One WebKitWebDriver with its browser, on `display`, with `env` added to its environment.
async function startDriver(display, env) {
  for (let attempt = 0; ; ++attempt) {
    const port = await freePort();
    const driver = childProcess.spawn(driverPath, [`--port=${port}`], {
      stdio: 'ignore',
      env: {...process.env, ...env, DISPLAY: display},
    });
    children.push(driver);
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 200 && driver.exitCode === null; ++i) {
      try {
        const status = await (await fetch(`${base}/status`)).json();
        if (status.value && status.value.ready) return {driver, base};
      } catch (error) {
        // not listening yet
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    driver.kill('SIGKILL');
    if (attempt === 3) throw new Error('WebKitWebDriver did not start');
  }
}

async function command(base, method, url, body) {
  const response = await fetch(base + url, {
    method,
    headers: {'Content-Type': 'application/json'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (reply.value && reply.value.error)
    throw new Error(`WebDriver ${method} ${url}: ${reply.value.error}: ${reply.value.message}`);
  return reply.value;
}

// Installed in every page the checks open: its errors and console warnings are kept.
const kWatch = `if (!window.tatitatiProblems) {
  window.tatitatiProblems = [];
  addEventListener('error', (e) => tatitatiProblems.push('page error: ' + e.message));
  addEventListener('unhandledrejection', (e) => tatitatiProblems.push('page error: ' + e.reason));
  for (const kind of ['error', 'warn']) {
    const log = console[kind].bind(console);
    console[kind] = (...parts) => (tatitatiProblems.push('console ' + kind + ': ' + parts.join(' ')), log(...parts));
  }
}`;

let display = null;

// A window manager on the display (openbox), which gives the browser's window the focus that a
// user's window has: without one no window is active, and no element matches :focus.
// It says it is ready by its --startup command, which makes a file.
async function startWindowManager(on) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tatitati-openbox-')),
    ready = path.join(folder, 'ready');
  const manager = childProcess.spawn('openbox', ['--startup', `touch ${ready}`], {
    stdio: 'ignore',
    env: {...process.env, DISPLAY: on},
  });
  children.push(manager);
  try {
    for (let waited = 0; !fs.existsSync(ready); waited += 20) {
      if (manager.exitCode !== null || waited > 20000) throw new Error('openbox did not start');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// The PNG of the part `box` (whole pixels) of the PNG `png`, as decodePng reads it.
function cropPng(png, box) {
  const {width, rgba} = decodePng(png);
  const rows = [];
  for (let y = box.top; y < box.top + box.height; ++y) {
    rows.push(
      Buffer.from([0]),
      rgba.subarray(4 * (y * width + box.left), 4 * (y * width + box.left + box.width)),
    );
  }
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(box.width, 0);
  header.writeUInt32BE(box.height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

async function open(origins, problems, options = {}) {
  if (!display) {
    display = await startDisplay();
    await startWindowManager(display);
  }
  // The browser's GTK settings: its bar's widgets drawn without padding, so that the window
  // can be as narrow as a phone (MiniBrowser's bar is 447 pixels wide at least); and with
  // {reducedMotion: true}, GTK's own setting that WebKitGTK's prefers-reduced-motion follows.
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'tatitati-webkit-'));
  fs.mkdirSync(path.join(config, 'gtk-3.0'));
  fs.writeFileSync(
    path.join(config, 'gtk-3.0', 'gtk.css'),
    '* { min-width: 0; min-height: 0; padding: 0; margin: 0; font-size: 1px; border-width: 0; }\n' +
      'image { -gtk-icon-transform: scale(0.1); }\n',
  );
  if (options.reducedMotion)
    fs.writeFileSync(
      path.join(config, 'gtk-3.0', 'settings.ini'),
      '[Settings]\ngtk-enable-animations=false\n',
    );
  // JSC_useWasmOSR=false, JSC_useOMGJIT=false: the WebKitGTK of Debian 12 (2.50.6) now and then
  // breaks the module where its optimizing tier takes over (an out-of-bounds access, or no
  // frame). With only the tier's entry into running loops off it still did, in one run of the
  // checks in three on a busy machine; with the optimizing tier off, in none of six, at the
  // same speed. The other engines never did.
  const {driver, base} = await startDriver(display, {
    XDG_CONFIG_HOME: config,
    JSC_useWasmOSR: 'false',
    JSC_useOMGJIT: 'false',
  });
  const session = await command(base, 'POST', '/session', {capabilities: {alwaysMatch: {}}});
  const s = (method, url, body) =>
    command(base, method, `/session/${session.sessionId}${url}`, body);
  await s('POST', '/timeouts', {script: 120000, pageLoad: 60000});

  const run = async (fn, arg) => {
    const script = `const done = arguments[arguments.length - 1];
${kWatch}
Promise.resolve().then(() => (${fn})(arguments[0])).then(
  (value) => done({json: value === undefined ? undefined : JSON.stringify(value)}),
  (error) => done({error: String(error && error.stack || error)}));`;
    // The value comes back as JSON, as the other drivers hand it over (a field that is
    // undefined is left out).
    const reply = await s('POST', '/execute/async', {
      script,
      args: [arg === undefined ? null : arg],
    });
    if (reply && reply.error) throw new Error(`in the page: ${reply.error}`);
    return reply && typeof reply.json === 'string' ? JSON.parse(reply.json) : undefined;
  };
  // What the page in the window logged and loaded, read before it is left.
  const collect = async () => {
    let seen = null;
    try {
      seen = await run(() => ({
        problems: window.tatitatiProblems || [],
        loaded: performance.getEntriesByType('resource').map((e) => e.name),
      }));
    } catch (error) {
      return;
    }
    problems.push(...seen.problems);
    for (const address of seen.loaded) {
      const url = new URL(address);
      if (!origins.includes(url.origin) && !['blob:', 'data:', 'about:'].includes(url.protocol))
        problems.push(`request outside the origin: ${address}`);
    }
  };

  // What the page drew has reached the screen: two frames on (the screenshot is the window's).
  const settle = () =>
    run(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );
  const pointer = {x: 0, y: 0};
  const actions = (list) => s('POST', '/actions', {actions: list});
  const keyActions = (steps) => actions([{type: 'key', id: 'keyboard', actions: steps}]);
  const mouseActions = (steps) =>
    actions([{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions: steps}]);
  const moveTo = (x, y) => ({
    type: 'pointerMove',
    duration: 0,
    origin: 'viewport',
    x: Math.round(x),
    y: Math.round(y),
  });
  const mouse = {
    move: async (x, y, moveOptions = {}) => {
      const steps = moveOptions.steps || 1,
        from = {...pointer};
      const list = [];
      for (let i = 1; i <= steps; ++i)
        list.push(moveTo(from.x + ((x - from.x) * i) / steps, from.y + ((y - from.y) * i) / steps));
      pointer.x = x;
      pointer.y = y;
      await mouseActions(list);
    },
    down: () => mouseActions([{type: 'pointerDown', button: 0}]),
    up: () => mouseActions([{type: 'pointerUp', button: 0}]),
    // As Puppeteer's mouse.wheel({deltaY}): WebDriver's wheel at the pointer, or where the
    // driver has no wheel input, the wheel event the page would be sent there.
    wheel: async ({deltaX = 0, deltaY = 0} = {}) => {
      const at = {x: Math.round(pointer.x), y: Math.round(pointer.y)};
      try {
        await actions([
          {
            type: 'wheel',
            id: 'wheel',
            actions: [{type: 'scroll', ...at, deltaX, deltaY, duration: 0, origin: 'viewport'}],
          },
        ]);
      } catch (e) {
        await run(
          ([x, y, dx, dy]) => {
            const options = {deltaX: dx, deltaY: dy, clientX: x, clientY: y};
            const wheel = new WheelEvent('wheel', {...options, bubbles: true, cancelable: true});
            document.elementFromPoint(x, y).dispatchEvent(wheel);
          },
          [at.x, at.y, deltaX, deltaY],
        );
      }
    },
    click: async (x, y) => {
      pointer.x = x;
      pointer.y = y;
      await mouseActions([
        moveTo(x, y),
        {type: 'pointerDown', button: 0},
        {type: 'pointerUp', button: 0},
      ]);
    },
  };
  const page = {
    goto: async (url) => {
      await collect();
      await s('POST', '/url', {url});
    },
    evaluate: run,
    keyboard: {
      press: (key) =>
        keyActions([
          {type: 'keyDown', value: keyCode(key)},
          {type: 'keyUp', value: keyCode(key)},
        ]),
      down: (key) => keyActions([{type: 'keyDown', value: keyCode(key)}]),
      up: (key) => keyActions([{type: 'keyUp', value: keyCode(key)}]),
    },
    mouse,
    // As a user clicks: the element scrolled into view, the pointer pressed on its middle.
    click: async (selector) => {
      const box = await run((query) => {
        const element = document.querySelector(query);
        element.scrollIntoView({block: 'nearest', inline: 'nearest'});
        const r = element.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
      }, selector);
      await mouse.click(box.x, box.y);
    },
    focus: (selector) => run((query) => document.querySelector(query).focus(), selector),
    // As Puppeteer's page.select: the option chosen, and the events a user's choice sends.
    select: (selector, value) =>
      run(
        ([query, chosen]) => {
          const element = document.querySelector(query);
          element.value = chosen;
          element.dispatchEvent(new Event('input', {bubbles: true}));
          element.dispatchEvent(new Event('change', {bubbles: true}));
          return [chosen];
        },
        [selector, value],
      ),
    screenshot: async () => {
      await settle();
      return Buffer.from(await s('GET', '/screenshot'), 'base64');
    },
  };

  // Sets the viewport (the window less the browser's own bar) to `width` x `height`.
  const setViewport = async (width, height) => {
    let outer = {width, height};
    for (let i = 0; i < 4; ++i) {
      await s('POST', '/window/rect', outer);
      const inner = await run(
        () =>
          new Promise((resolve) => requestAnimationFrame(() => resolve([innerWidth, innerHeight]))),
      );
      if (inner[0] === width && inner[1] === height) return;
      outer = {width: outer.width + width - inner[0], height: outer.height + height - inner[1]};
    }
    throw new Error(`the viewport cannot be made ${width} x ${height}`);
  };
  await s('POST', '/url', {url: 'about:blank'});
  await setViewport(kViewport.width, kViewport.height);

  // Waits, in the page, until `fn(arg)` holds; a page that opens meanwhile is waited in again.
  const waitFor = async (fn, arg, timeout) => {
    const deadline = Date.now() + timeout;
    for (;;) {
      const left = deadline - Date.now();
      let met = false;
      try {
        met = await run(
          `(arg) => new Promise((resolve) => {
          const end = performance.now() + ${Math.max(0, Math.min(left, 2000))};
          const poll = () => {
            let ok = false;
            try { ok = (${fn})(arg); } catch (error) { ok = false; }
            if (ok || performance.now() >= end) resolve(Boolean(ok)); else setTimeout(poll, 20);
          };
          poll();
        })`,
          arg,
        );
      } catch (error) {
        if (!/in the page/.test(error.message) && !/WebDriver/.test(error.message)) throw error;
      }
      if (met) return true;
      if (Date.now() >= deadline) throw new Error(`waited ${timeout} ms for ${fn}`);
    }
  };

  return {
    name: 'WebKit',
    page,
    waitFor,
    // The canvas's part of the window's screenshot (WebKitGTK's own element screenshot is
    // taken some rows off where the browser's bar is not its usual height).
    screenshotCanvas: async () => {
      const box = await run(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {
          left: Math.round(r.left),
          top: Math.round(r.top),
          width: Math.round(r.width),
          height: Math.round(r.height),
        };
      });
      return cropPng(await page.screenshot(), box);
    },
    setViewport,
    download: (selector) => blobDownload(page, selector),
    // Runs `fn` in the page's (first) iframe.
    frameEvaluate: async (fn) => {
      const element = await s('POST', '/element', {using: 'css selector', value: 'iframe'});
      await s('POST', '/frame', {id: element});
      try {
        return await run(fn);
      } finally {
        await s('POST', '/frame/parent', {});
      }
    },
    close: async () => {
      await collect();
      await s('DELETE', '');
      driver.kill('SIGTERM');
      fs.rmSync(config, {recursive: true, force: true});
    },
  };
}

if (require.main === module)
  main(siteDir, nativeFrameTool, open).then(
    (code) => process.exit(code),
    (error) => {
      console.log(`FAIL: ${error.stack || error}`);
      process.exit(1);
    },
  );

module.exports = {open};
