// The page's flash safety, checked as a viewer meets it (page_checks.js runs these in each
// browser): the scrub bar marks the spans the native `tatitati --flash-report` names; with
// ?flashes=reduce and after the key h the canvas and the screenshot's file are the native
// `tatitati --flashes reduce --record x.png --from T`, drawn sharp under the crt look with the
// status line saying so; and in a browser that prefers reduced motion the page opens paused
// with a notice whose two choices play the original and the reduced picture. `h` holds
// page_checks.js's helpers; the native program is TATITATI_BINARY.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A paused moment in the warp, within its flashing.
const kWarpTime = '0:14.5';

function nativePng(binary, args, h) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tatitati-flash-'));
  try {
    const file = path.join(scratch, 'shot.png');
    childProcess.execFileSync(binary, ['--record', file, '--quiet', ...args], {stdio: 'pipe'});
    return h.decodePng(fs.readFileSync(file));
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

// The canvas's pixels, as the native 1600 x 1200 PNG's are, 5 x 6 each.
function sameAsShot(pixels, shot, h) {
  return (
    shot.width === 1600 &&
    shot.height === 1200 &&
    h.firstDifference(h.scaled(pixels), shot.rgba, shot.width) === null
  );
}

async function checkMarks(d, origin, binary, h) {
  await h.openPaused(d, `${origin}/?load=flash1#t=0:01`);
  const marks = await d.page.evaluate(() =>
    [...document.querySelectorAll('#scrub .flashing')].map((mark) => ({
      title: mark.title,
      label: mark.getAttribute('aria-label'),
      left: mark.style.left,
      width: mark.style.width,
    })),
  );
  const report = JSON.parse(
    childProcess.execFileSync(binary, ['--flash-report', '-'], {encoding: 'utf8'}),
  );
  const expected = report.viewings[0].spans.map(
    (span) => `flashing: ${span.start}\u2013${span.end}`,
  );
  const titles = marks.map((mark) => mark.title);
  h.check(
    JSON.stringify(titles) === JSON.stringify(expected) && marks.every((m) => m.label === m.title),
    `the scrub bar marks the spans --flash-report names: ${titles.join(', ')} (${expected.join(', ')} expected)`,
  );
  h.check(marks.length > 0 && marks.every((m) => parseFloat(m.width) > 0), 'each mark has a width');
}

async function checkReduced(d, origin, binary, h) {
  const reducedShot = nativePng(binary, ['--flashes', 'reduce', '--from', kWarpTime], h);
  const originalShot = nativePng(binary, ['--from', kWarpTime], h);
  h.check(
    h.firstDifference(reducedShot.rgba, originalShot.rgba, 1600) !== null,
    `the native reduced picture at ${kWarpTime} differs from the original`,
  );
  await h.openPaused(d, `${origin}/?flashes=reduce&load=flash2#t=${kWarpTime}`);
  let shown = await h.readPage(d.page);
  h.check(
    sameAsShot(shown.pixels, reducedShot, h),
    `?flashes=reduce#t=${kWarpTime}: the canvas (frame ${shown.frame}) is the native --flashes reduce --from ${kWarpTime}`,
  );
  const download = await d.download('#shot');
  const page = h.decodePng(download.data);
  h.check(
    page.width === 1600 && h.firstDifference(page.rgba, reducedShot.rgba, 1600) === null,
    'the screenshot of the reduced picture is the native one',
  );

  await d.page.keyboard.press('h');
  await sleep(300);
  shown = await h.readPage(d.page);
  const address = await d.page.evaluate(() => location.search);
  h.check(
    sameAsShot(shown.pixels, originalShot, h) && !/flashes/.test(address),
    `h: the original picture of frame ${shown.frame}, and the address drops ?flashes (${address})`,
  );
  await d.page.keyboard.press('h');
  await sleep(300);
  shown = await h.readPage(d.page);
  h.check(sameAsShot(shown.pixels, reducedShot, h), 'h again: the reduced picture');

  // With the crt look chosen the reduced picture is drawn sharp, and the status line says so;
  // the crt button keeps the choice, and h brings the look back.
  const look = () =>
    d.page.evaluate(() => [
      document.getElementById('screen').dataset.look,
      document.getElementById('look').getAttribute('aria-pressed'),
    ]);
  await h.openPaused(d, `${origin}/?flashes=reduce&look=crt&load=flash4#t=${kWarpTime}`);
  shown = await h.readPage(d.page);
  const [drawn, pressed] = await look();
  h.check(
    sameAsShot(shown.pixels, reducedShot, h) &&
      drawn === 'sharp' &&
      pressed === 'true' &&
      /reduced flashing, sharp/.test(shown.status),
    `?flashes=reduce&look=crt: the reduced picture, ${drawn}, the crt button pressed (${pressed}), ` +
      `the status line '${shown.status}'`,
  );
  await d.page.keyboard.press('h');
  await d.waitFor(() => document.getElementById('screen').dataset.look === 'crt', null, 5000);
  shown = await h.readPage(d.page);
  h.check(
    /crt$/.test(shown.status) && (await look())[1] === 'true',
    `h: the original picture with the crt look, the status line '${shown.status}'`,
  );

  // h and a seek in one refresh: the seek's frame, with the reduced picture.
  await h.openPaused(d, `${origin}/?load=flash5#t=0:10`);
  const from = (await h.readPage(d.page)).frame;
  await d.page.evaluate(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'h'}));
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight'}));
  });
  const to = from + 350;
  await d.waitFor((f) => Number(document.getElementById('screen').dataset.frame) === f, to, 10000);
  shown = await h.readPage(d.page);
  h.check(
    sameAsShot(shown.pixels, nativePng(binary, ['--flashes', 'reduce', '--from', `f${to}`], h), h),
    `h and \u2192 in one refresh from frame ${from}: frame ${shown.frame} (${to}), the native reduced picture`,
  );

  // Switched on after the page opened: the run plays again from its start unseen, so that
  // the filter has seen every frame, and shows the same picture.
  await h.openPaused(d, `${origin}/?load=flash3#t=${kWarpTime}`);
  await d.page.keyboard.press('h');
  await d.waitFor(() => /flashes=reduce/.test(location.search), null, 5000);
  await sleep(500);
  shown = await h.readPage(d.page);
  h.check(
    sameAsShot(shown.pixels, reducedShot, h),
    `h on a page opened with the original: the native reduced picture of frame ${shown.frame}`,
  );

  // h and Esc in one refresh: the run ends (the reduced picture's run from the start is not
  // made for a run that is over).
  await h.openPaused(d, `${origin}/?load=flash6#t=0:10`);
  await d.page.evaluate(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'h'}));
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));
  });
  await d.waitFor(() => document.getElementById('screen').dataset.ended === '-1', null, 10000);
  shown = await h.readPage(d.page);
  h.check(/ended/.test(shown.status), `h and Esc in one refresh: the run ends: '${shown.status}'`);
}

// `dr` is a driver of a browser that prefers reduced motion.
async function checkReducedMotion(dr, origin, binary, h) {
  const notice = () =>
    dr.page.evaluate(() => {
      const box = document.getElementById('motion');
      return (
        box && {
          shown: !box.hidden && box.getBoundingClientRect().width > 0,
          text: box.textContent,
          buttons: [...box.querySelectorAll('button')].map((b) => b.textContent),
          paused: document.getElementById('screen').dataset.paused,
          focused: document.activeElement && document.activeElement.textContent,
        }
      );
    });
  await dr.page.goto(`${origin}/?load=motion1`);
  await dr.waitFor(
    () => document.getElementById('screen').dataset.frame !== undefined,
    null,
    15000,
  );
  await sleep(500);
  let seen = await notice();
  const frame = (await h.readPage(dr.page)).frame;
  h.check(
    Boolean(seen) && seen.shown && seen.paused === '1' && frame === 0,
    `reduced motion: the page opens paused at frame ${frame} with a notice: '${seen && seen.text}'`,
  );
  h.check(
    Boolean(seen) && seen.buttons.join('|') === 'play with reduced flashing|play as it was',
    `its two choices, the reduced picture first: ${seen && seen.buttons.join(', ')}`,
  );
  await dr.page.keyboard.press('Tab');
  seen = await notice();
  h.check(seen.focused === 'play with reduced flashing', `the first Tab stop is '${seen.focused}'`);
  await dr.page.evaluate(() => document.activeElement.blur());
  // Space, a tap on the picture: neither passes the notice (their handlers run as they come).
  await dr.page.keyboard.press('Space');
  const box = await dr.page.evaluate(() =>
    document.getElementById('screen').getBoundingClientRect().toJSON(),
  );
  await dr.page.mouse.click(box.left + 5, box.top + 5);
  seen = await notice();
  h.check(
    seen.shown && seen.paused === '1' && seen.focused === 'play with reduced flashing',
    `Space and a tap on the notice do not play (paused ${seen.paused}); the focus goes to '${seen.focused}'`,
  );
  // Embedded in a small frame, the player's controls do not cover the choices: each is what
  // a click at its middle reaches.
  await dr.setViewport(360, 170);
  await dr.page.goto(`${origin}/?embed&load=motion3`);
  await dr.waitFor(() => document.getElementById('motion') !== null, null, 15000);
  const reached = await dr.page.evaluate(() =>
    [...document.querySelectorAll('#motion button')].map((b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b;
    }),
  );
  h.check(
    reached.length === 2 && reached.every(Boolean),
    `embedded at 360 x 170, the notice's choices are not covered (${reached})`,
  );
  await dr.setViewport(h.viewport.width, h.viewport.height);
  await dr.page.goto(`${origin}/?load=motion1b`);
  await dr.waitFor(() => document.getElementById('motion') !== null, null, 15000);

  await dr.page.click('#motion button:nth-of-type(2)');
  await dr.waitFor(() => document.getElementById('screen').dataset.paused === '0', null, 5000);
  seen = await notice();
  h.check(
    !seen.shown && !/flashes/.test(await dr.page.evaluate(() => location.search)),
    '"play as it was": the notice goes, the original plays',
  );

  // On a slow connection: the choice is made before the module has come, and the seek after.
  const release = h.holdModule();
  let early;
  try {
    await dr.page.goto(`${origin}/?load=motion2`);
    await dr.waitFor(() => document.getElementById('motion') !== null, null, 15000);
    await dr.page.click('#motion button:nth-of-type(1)');
    early = await dr.page.evaluate(
      () => document.getElementById('screen').dataset.frame === undefined,
    );
    await dr.page.evaluate((t) => {
      location.hash = `#t=${t}`;
    }, kWarpTime);
  } finally {
    release();
  }
  h.check(
    early && /flashes=reduce/.test(await dr.page.evaluate(() => location.search)),
    '"play with reduced flashing" before the module has loaded: the address says ?flashes=reduce',
  );
  const expected = h.firstFrameAt(14500000n * 1007n);
  await dr.waitFor(
    (f) =>
      Number(document.getElementById('screen').dataset.frame) === f &&
      document.getElementById('screen').dataset.paused === '1',
    expected,
    15000,
  );
  const shown = await h.readPage(dr.page);
  h.check(
    sameAsShot(shown.pixels, nativePng(binary, ['--flashes', 'reduce', '--from', kWarpTime], h), h),
    `and #t=${kWarpTime} shows the native --flashes reduce frame ${shown.frame}`,
  );
}

module.exports = {checkMarks, checkReduced, checkReducedMotion};
