// The page for everyone, checked as its users meet it (page_checks.js runs these in each
// browser): a screen reader's page (the canvas named and described by its scene, in Chromium's
// accessibility tree too; a polite live region that says "paused", the scene, "link copied";
// the intro's texts announced as they appear, and a transcript with every text and time of the
// native `tatitati --texts`); the help that Esc closes first, and that reflows and scrolls at
// 400 % zoom; the single-character keys that can be turned off; focus and state of the toggles,
// and the slider's size. `h` holds page_checks.js's helpers; the native program is
// TATITATI_BINARY.
'use strict';

const childProcess = require('child_process');

// Every text the page's live region says from now on, in window.liveSaid.
const listenToLive = (d) =>
  d.page.evaluate(() => {
    window.liveSaid = [];
    const live = document.getElementById('live');
    new MutationObserver(() => window.liveSaid.push(live.textContent.trim())).observe(live, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
const waitForSaid = (d, pattern, what, h) =>
  d
    .waitFor((p) => window.liveSaid.some((s) => new RegExp(p).test(s)), pattern, 10000)
    .then(
      () => h.check(true, what),
      async () => {
        h.check(
          false,
          `${what}: the live region said ${JSON.stringify(await d.page.evaluate(() => window.liveSaid))}`,
        );
      },
    );

// Waits for the page's animation frames to go by, so that the module has taken what was asked.
const frames = (d, n) =>
  d.page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const next = (left) => (left ? requestAnimationFrame(() => next(left - 1)) : resolve());
        next(count);
      }),
    n,
  );

async function openAt(d, url) {
  await d.page.goto('about:blank');
  await d.page.goto(url);
  await d.waitFor(() => document.getElementById('screen').dataset.frame !== undefined, null, 15000);
}

async function checkScreenReader(d, origin, binary, h) {
  const texts = JSON.parse(
    childProcess.execFileSync(binary, ['--texts', 'json'], {encoding: 'utf8'}),
  ).texts;
  await openAt(d, `${origin}/?load=access1#t=warp+1`);
  await listenToLive(d);
  const canvas = await d.page.evaluate(() => {
    const c = document.getElementById('screen');
    const words = document.getElementById(c.getAttribute('aria-describedby'));
    return {
      role: c.getAttribute('role'),
      name: c.getAttribute('aria-label'),
      description: words && words.textContent,
      live: document.getElementById('live').getAttribute('aria-live'),
    };
  });
  h.check(
    canvas.role === 'img' &&
      /warp/.test(canvas.name) &&
      /waves/.test(canvas.description) &&
      canvas.live === 'polite',
    `the canvas is an image named '${canvas.name}', described '${canvas.description}'; a ${canvas.live} live region`,
  );
  await d.page.keyboard.press('Space');
  await waitForSaid(d, '^playing$', 'Space: the live region says "playing"', h);
  await d.page.keyboard.press('Space');
  await waitForSaid(d, '^paused$', 'Space again: the live region says "paused"', h);
  if (d.axTree) {
    // As a screen reader gets it: Chromium's accessibility tree.
    const nodes = await d.axTree();
    const image = nodes.find((n) => n.role === 'image' && /TÄTITÄTI/.test(n.name || ''));
    const live = nodes.filter((n) => n.live === 'polite');
    h.check(
      Boolean(image) &&
        /warp/.test(image.name) &&
        /waves/.test(image.description || '') &&
        live.some((n) => /paused/.test(n.text)),
      `the accessibility tree: the image '${image && image.name}' described '${image && image.description}', ` +
        `a polite live region saying ${JSON.stringify(live.map((n) => n.text))}`,
    );
  }
  await d.page.keyboard.press('PageDown');
  await waitForSaid(d, '^logo$', 'PgDn: the live region says the new scene, "logo"', h);
  const label = await d.page.evaluate(() =>
    document.getElementById('screen').getAttribute('aria-label'),
  );
  h.check(/logo/.test(label), `the canvas's name follows the scene: '${label}'`);
  await d.page.click('#link');
  await waitForSaid(d, 'link', 'copy link: the live region says so', h);

  // A text is said as it appears while the run plays: the first greeting's name.
  const name = texts.find((t) => t.fi === 'VELTOR');
  await openAt(d, `${origin}/?load=access2#t=f${name.frame - 20}`);
  await listenToLive(d);
  await d.page.keyboard.press('Space');
  await waitForSaid(
    d,
    '^VELTOR$',
    `playing on, "VELTOR" is said as it appears (frame ${name.frame})`,
    h,
  );

  // The transcript: every text of `tatitati --texts`, with the same times and frames.
  await d.page.click('#texts');
  const shown = await d.page.evaluate(() => ({
    pressed: document.getElementById('texts').getAttribute('aria-pressed'),
    visible:
      !document.getElementById('transcript').hidden &&
      document.getElementById('transcript').getBoundingClientRect().height > 0,
    rows: [...document.querySelectorAll('#transcript tbody tr')].map((r) => ({
      frame: Number(r.dataset.frame),
      time: r.cells[0].textContent,
      fi: r.cells[1].textContent,
      en: r.cells[2].textContent,
      langs: r.cells[1].lang + r.cells[2].lang,
    })),
  }));
  const expected = texts.map((t) => ({
    frame: t.frame,
    time: t.time,
    fi: t.fi,
    en: t.en,
    langs: 'fien',
  }));
  h.check(
    shown.visible &&
      shown.pressed === 'true' &&
      JSON.stringify(shown.rows) === JSON.stringify(expected),
    `the texts control (pressed ${shown.pressed}) shows the transcript of tatitati --texts: ${shown.rows.length} ` +
      `texts of ${expected.length}` +
      (JSON.stringify(shown.rows) === JSON.stringify(expected)
        ? ''
        : `: ${JSON.stringify(shown.rows.slice(0, 2))} ... expected ${JSON.stringify(expected.slice(0, 2))}`),
  );
  const last = texts[texts.length - 1];
  await d.page.click('#transcript tbody tr:last-child button');
  await d
    .waitFor(
      (f) => Number(document.getElementById('screen').dataset.frame) === f,
      last.frame,
      10000,
    )
    .then(
      () => h.check(true, `its time ${last.time} shows that text's frame ${last.frame}`),
      () => h.check(false, `its time ${last.time} shows that text's frame ${last.frame}`),
    );
  await d.page.keyboard.press('Escape');
  const after = await d.page.evaluate(() => ({
    hidden: document.getElementById('transcript').hidden,
    ended: document.getElementById('screen').dataset.ended,
  }));
  h.check(after.hidden && after.ended === undefined, 'Esc closes the transcript and ends nothing');
}

// Esc closes the help and the run goes on; the help reflows and scrolls at 400 % zoom (a
// 1280 x 960 screen is 320 x 240 CSS pixels), by the keys and the wheel, which then leave the
// intro where it is.
async function checkHelp(d, origin, h) {
  const page = d.page;
  await openAt(d, `${origin}/?load=help1`);
  await d.waitFor(() => Number(document.getElementById('screen').dataset.frame) > 10, null, 10000);
  await page.keyboard.press('F1');
  await page.keyboard.press('Escape');
  const start = await page.evaluate(() => Number(document.getElementById('screen').dataset.frame));
  await d
    .waitFor((f) => Number(document.getElementById('screen').dataset.frame) > f + 10, start, 10000)
    .catch(() => {});
  const state = await page.evaluate(() => ({
    help: document.getElementById('keys').hidden,
    ended: document.getElementById('screen').dataset.ended,
    frame: Number(document.getElementById('screen').dataset.frame),
  }));
  h.check(
    state.help && state.ended === undefined && state.frame > start + 10,
    `Esc with the help open closes the help (${state.help}) and the run goes on (frame ${start} -> ${state.frame})`,
  );

  await d.setViewport(320, 240);
  await openAt(d, `${origin}/?load=help2#t=warp+1`);
  await page.keyboard.press('F1');
  const box = () =>
    page.evaluate(() => {
      const help = document.getElementById('keys'),
        r = help.getBoundingClientRect();
      const last = help.lastElementChild.getBoundingClientRect();
      return {
        top: r.top,
        bottom: r.bottom,
        left: r.left,
        right: r.right,
        scrollTop: help.scrollTop,
        scrolls: help.scrollHeight > help.clientHeight,
        wide: help.scrollWidth > help.clientWidth + 1,
        last: {top: last.top, bottom: last.bottom},
        frame: Number(document.getElementById('screen').dataset.frame),
      };
    });
  const before = await box();
  h.check(
    before.scrolls &&
      !before.wide &&
      before.left >= 0 &&
      before.right <= 320.5 &&
      before.last.bottom > before.bottom,
    `at 400 % zoom the help fits the width (${before.left}-${before.right}), reflowed, and its last line is below (scrolls: ${before.scrolls})`,
  );
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowRight');
  await frames(d, 6);
  const end = await box();
  h.check(
    end.last.bottom <= end.bottom + 0.5 &&
      end.last.top >= end.top &&
      end.bottom <= 240.5 &&
      end.frame === before.frame,
    `End scrolls the help's last line into view (${end.last.top}-${end.last.bottom} in ${end.top}-${end.bottom}); ` +
      `the arrows leave the intro at frame ${end.frame}`,
  );
  await page.keyboard.press('Home');
  await page.mouse.move((end.left + end.right) / 2, (end.top + end.bottom) / 2);
  // Playwright takes (deltaX, deltaY), Puppeteer {deltaX, deltaY}.
  await (page.mouse.wheel.length === 2 ? page.mouse.wheel(0, 60) : page.mouse.wheel({deltaY: 60}));
  await d.waitFor(() => document.getElementById('keys').scrollTop > 0, null, 5000).catch(() => {});
  await frames(d, 6);
  const wheeled = await box();
  h.check(
    wheeled.scrollTop > 0 && wheeled.frame === before.frame,
    `the wheel scrolls the help (${wheeled.scrollTop} px), not the intro (frame ${wheeled.frame})`,
  );
  await d.setViewport(h.viewport.width, h.viewport.height);
}

// WCAG 2.1.4: the single-character keys can be turned off or made to need Alt, in the address
// or in the help (kept in local storage); the browser keeps F11 and Ctrl+F5.
async function checkKeySetting(d, origin, h) {
  const page = d.page;
  const overlay = () => page.evaluate(() => !document.getElementById('overlay').hidden);
  const press = (key, options = {}) =>
    page.evaluate(
      ([k, o]) => {
        const e = new KeyboardEvent('keydown', {
          key: k,
          code: o.code || '',
          altKey: Boolean(o.alt),
          ctrlKey: Boolean(o.ctrl),
          cancelable: true,
        });
        window.dispatchEvent(e);
        return e.defaultPrevented;
      },
      [key, options],
    );
  await openAt(d, `${origin}/?keys=off#t=warp+1`);
  await press('i');
  const off = await overlay();
  await page.keyboard.press('Space');
  const played = await page.evaluate(
    () => document.getElementById('screen').dataset.paused === '0',
  );
  h.check(!off && played, `?keys=off: i does nothing (${off}), Space still plays (${played})`);
  await openAt(d, `${origin}/?keys=alt#t=warp+1`);
  await press('i');
  const plain = await overlay();
  await press('\u0131', {alt: true, code: 'KeyI'}); // Alt changes the character on some systems
  const withAlt = await overlay();
  h.check(
    !plain && withAlt,
    `?keys=alt: i alone does nothing (${plain}), Alt+i shows the status (${withAlt})`,
  );

  // Chosen in the help, kept for the next visit.
  await openAt(d, `${origin}/#t=warp+1`);
  await page.keyboard.press('F1');
  await (page.selectOption ? page.selectOption('#keymode', 'off') : page.select('#keymode', 'off'));
  await page.focus('#keymode');
  await page.keyboard.press('Escape');
  const closed = await page.evaluate(() => [
    document.getElementById('keys').hidden,
    document.activeElement.id,
    // Whether it ended, as a boolean: WebDriver hands an undefined back as null.
    document.getElementById('screen').dataset.ended !== undefined,
  ]);
  h.check(
    closed[0] && closed[1] === 'help' && !closed[2],
    `Esc in the help's setting closes the help (${closed[0]}), the focus back on its button ` +
      `(${closed[1]}), the run not ended (${closed[2]})`,
  );
  await openAt(d, `${origin}/#t=warp+1`);
  await press('i');
  const kept = await overlay();
  h.check(!kept, `"off" chosen in the help: after a reload, i does nothing (${kept})`);
  await page.evaluate(() => localStorage.removeItem('tatitati-keys'));
  await openAt(d, `${origin}/#t=warp+1`);
  const taken = [await press('F11'), await press('F5', {ctrl: true})];
  h.check(
    !taken[0] && !taken[1],
    `the page leaves F11 and Ctrl+F5 to the browser (taken: ${taken})`,
  );
}

// Focus stays on the inspect and fullscreen buttons pressed by the keyboard; every toggle says
// its state; the slider is at least 24 px tall with a visible thumb at 3:1 contrast, and its
// arrows step as the help says.
async function checkFocusAndSlider(d, origin, h) {
  const page = d.page;
  await openAt(d, `${origin}/#t=greets+5`);
  await page.focus('#inspect');
  await page.keyboard.press('Enter');
  const inspect = await page.evaluate(() => [
    document.activeElement.id,
    document.getElementById('inspect').getAttribute('aria-pressed'),
  ]);
  await page.keyboard.press('Enter');
  const off = await page.evaluate(() => [
    document.activeElement.id,
    document.getElementById('inspect').getAttribute('aria-pressed'),
  ]);
  h.check(
    inspect[0] === 'inspect' && inspect[1] === 'true' && off[0] === 'inspect' && off[1] === 'false',
    `Enter on inspect keeps the focus there, aria-pressed ${inspect[1]} then ${off[1]} (focus: ${inspect[0]}, ${off[0]})`,
  );
  const toggles = await page.evaluate(() =>
    ['look', 'inspect', 'fullscreen', 'texts'].map(
      (id) => `${id}=${document.getElementById(id).getAttribute('aria-pressed')}`,
    ),
  );
  h.check(
    toggles.every((t) => /=(true|false)$/.test(t)),
    `every toggle has aria-pressed: ${toggles.join(' ')}`,
  );

  const slider = await page.evaluate(() => {
    const luminance = (colour) => {
      const [r, g, b] = colour
        .match(/\d+(\.\d+)?/g)
        .slice(0, 3)
        .map(Number)
        .map((c) => {
          c /= 255;
          return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    const scrub = document.getElementById('scrub'),
      thumb = document.getElementById('thumb');
    const s = getComputedStyle(scrub),
      t = getComputedStyle(thumb);
    return {
      height: scrub.getBoundingClientRect().height,
      thumb: thumb.getBoundingClientRect().toJSON(),
      thumbContrast: contrast(luminance(t.backgroundColor), luminance(s.backgroundColor)),
      edgeContrast: contrast(
        luminance(s.borderTopColor),
        luminance(getComputedStyle(document.body).backgroundColor),
      ),
      help: document.getElementById('keys').textContent,
    };
  });
  h.check(
    slider.height >= 24 &&
      slider.thumb.width >= 4 &&
      slider.thumb.height >= 24 &&
      slider.thumbContrast >= 3 &&
      slider.edgeContrast >= 3,
    `the slider is ${slider.height} px tall, its thumb ${slider.thumb.width} x ${slider.thumb.height} at ` +
      `${slider.thumbContrast.toFixed(1)}:1, its edge ${slider.edgeContrast.toFixed(1)}:1`,
  );
  const at = await page.evaluate(() => Number(document.getElementById('screen').dataset.frame));
  await page.focus('#scrub');
  await page.keyboard.press('ArrowRight');
  await d
    .waitFor((f) => Number(document.getElementById('screen').dataset.frame) === f + 1, at, 5000)
    .catch(() => {});
  await page.keyboard.press('F1');
  const stepped = await page.evaluate(() => [
    Number(document.getElementById('screen').dataset.frame),
    document.getElementById('keys').textContent,
  ]);
  await page.keyboard.press('F1');
  h.check(
    stepped[0] === at + 1 && /time slider.*Left, Right: a frame/.test(stepped[1]),
    `the slider's arrow steps a frame (${at} -> ${stepped[0]}), as the help says`,
  );
}

module.exports = {checkScreenReader, checkHelp, checkKeySetting, checkFocusAndSlider};
