// The page's inspector, checked as a viewer uses it (page_checks.js runs these in each browser):
// k (or the button) pauses and inspects the frame on the canvas; hovering a pixel outlines it
// and the panel's text is what the native `tatitati --explain X,Y --from T` prints for the time
// the page shows; the palette strip's entries are the lines of `--explain palette`; a step
// inspects the next frame; and the screenshot is the native picture, without the inspector.
// `h` holds page_checks.js's helpers; the native program is TATITATI_BINARY.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function nativeExplain(binary, what, time) {
  return childProcess.execFileSync(binary, ['--explain', what, '--from', time], {encoding: 'utf8'});
}

const shown = (page) =>
  page.evaluate(() => {
    const canvas = document.getElementById('screen'),
      box = document.getElementById('inspector');
    const panel = document.getElementById('explained');
    return {
      frame: Number(canvas.dataset.frame),
      clock: canvas.dataset.clock,
      paused: canvas.dataset.paused,
      on: !box.hidden,
      inspected: Number(box.dataset.frame),
      inspectMs: Number(box.dataset.ms),
      pixel: panel.dataset.pixel,
      text: panel.textContent,
      pixelMs: Number(panel.dataset.ms),
      entry: document.getElementById('entry').textContent,
    };
  });

// Moves the pointer over the middle of pixel x, y of the canvas (or of entry x of the strip).
async function hover(d, id, x, y, across, down) {
  const box = await d.page.evaluate((element) => {
    const rect = document.getElementById(element).getBoundingClientRect();
    return {left: rect.left, top: rect.top, width: rect.width, height: rect.height};
  }, id);
  await d.page.mouse.move(
    box.left + ((x + 0.5) * box.width) / across,
    box.top + ((y + 0.5) * box.height) / down,
  );
}

async function pixelText(d, x, y) {
  await hover(d, 'screen', x, y, 320, 200);
  await d.waitFor(
    (p) => document.getElementById('explained').dataset.pixel === p,
    `${x},${y}`,
    5000,
  );
  return shown(d.page);
}

async function checkInspector(d, origin, binary, h) {
  const page = d.page;
  // A photograph pixel in the title, a warp pixel, the logo, a greets text pixel, the cube, the
  // background.
  const cases = [
    ['title+3', 100, 60],
    ['warp+3', 160, 100],
    ['logo+1', 160, 60],
    ['greets+2', 160, 100],
    ['greets+2', 20, 190],
  ];
  let loaded = false;
  const longestTasks = [];
  for (const [n, [time, x, y]] of cases.entries()) {
    await page.goto(`${origin}/?load=inspect${n}#t=${time}`);
    await d.waitFor(
      () =>
        document.getElementById('screen').dataset.paused === '1' &&
        document.getElementById('screen').dataset.frame !== undefined,
      null,
      15000,
    );
    await sleep(200);
    // The page's own thread while it inspects: its longest task (the Long Tasks API, where the
    // browser has it), with the inspector's module in its worker.
    await page.evaluate(() => {
      window.longestTask = null;
      if (
        !PerformanceObserver.supportedEntryTypes ||
        !PerformanceObserver.supportedEntryTypes.includes('longtask')
      )
        return;
      window.longestTask = 0;
      new PerformanceObserver((list) =>
        list.getEntries().forEach((e) => {
          longestTask = Math.max(longestTask, e.duration);
        }),
      ).observe({type: 'longtask'});
    });
    const started = Date.now();
    if (!loaded) await page.click('#inspect');
    else await page.keyboard.press('k');
    await d.waitFor(
      () => {
        const box = document.getElementById('inspector');
        return !box.hidden && box.dataset.frame === document.getElementById('screen').dataset.frame;
      },
      null,
      20000,
    );
    const first = Date.now() - started;
    await sleep(100); // a long task is reported after it ends
    const longest = await page.evaluate(() => window.longestTask);
    if (longest !== null) longestTasks.push(longest);
    const seen = await pixelText(d, x, y);
    const native = nativeExplain(binary, `${x},${y}`, seen.clock);
    h.check(
      seen.text === native && seen.paused === '1',
      `#t=${time}, ${loaded ? 'k' : 'the inspect button'}: the panel for ${x},${y} is --explain ${x},${y} --from ${seen.clock}` +
        (seen.text === native ? '' : `:\n${seen.text}\nexpected:\n${native}`),
    );
    console.log(
      `inspector (${d.name}) at ${seen.clock}: ${loaded ? '' : 'loaded and '}inspected in ` +
        `${first} ms (the frame's run ${seen.inspectMs.toFixed(1)} ms), a pixel's text ${seen.pixelMs.toFixed(2)} ms`,
    );
    loaded = true;
  }

  if (longestTasks.length)
    h.check(
      Math.max(...longestTasks) < 50,
      `while it inspects, the page's longest task is ${Math.max(...longestTasks)} ms (under 50 ms)`,
    );
  else console.log(`inspector (${d.name}): no Long Tasks API here to measure the page's thread by`);

  // The palette strip: entry 15's line is --explain palette's.
  const before = await shown(page);
  await hover(d, 'strip', 15, 0, 256, 1);
  await d.waitFor(() => document.getElementById('entry').textContent !== '', null, 5000);
  const entry = (await shown(page)).entry;
  const palette = nativeExplain(binary, 'palette', before.clock).split('\n');
  h.check(entry === palette[16], `the strip's entry 15 is --explain palette's line: '${entry}'`);

  // A step inspects the next frame; the screenshot has no inspector in it.
  await page.keyboard.press('.');
  await d.waitFor(
    (f) => Number(document.getElementById('inspector').dataset.frame) === f + 1,
    before.frame,
    10000,
  );
  const stepped = await pixelText(d, 30, 40);
  h.check(
    stepped.text === nativeExplain(binary, '30,40', stepped.clock),
    `. steps to frame ${stepped.frame}, inspected: the panel for 30,40 is --explain's`,
  );
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tatitati-inspect-'));
  try {
    const file = path.join(scratch, 'shot.png');
    childProcess.execFileSync(binary, ['--record', file, '--from', stepped.clock, '--quiet'], {
      stdio: 'pipe',
    });
    const native = h.decodePng(fs.readFileSync(file));
    const shot = h.decodePng((await d.download('#shot')).data);
    h.check(
      shot.width === native.width && h.firstDifference(shot.rgba, native.rgba, shot.width) === null,
      'the screenshot with the inspector on is the native picture',
    );
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
  await page.keyboard.press('k');
  const off = await shown(page);
  h.check(!off.on && off.paused === '1', 'k again: the inspector goes, the page stays paused');
}

module.exports = {checkInspector};
