// The page around the intro: canvas, controls, status line and overlay, keys, scrub bar,
// screenshot, the crt look, the address's options and time, the messages of an embedding page. Put in front of the module's own script at link time, so the page loads
// one script. The C++ side calls into the object made here (web/src/page.cpp) and takes the
// viewer's requests from it; under node there is no page and the module runs headless.
var tatitatiPage = (function () {
  if (typeof document == 'undefined') {
    // Under node: read the wasm from beside this script rather than fetching it.
    Module['wasmBinary'] = require('fs').readFileSync(
      require('path').join(__dirname, 'tatitati.wasm'),
    );
    return null;
  }

  var kWidth = 320,
    kHeight = 200;
  // The screenshot is the native one: each VGA pixel 5 x 6, 1600 x 1200, 4:3.
  var kShotX = 5,
    kShotY = 6;
  // A second, in frames (the retrace comes 70.09 times a second): the scrub bar's long step.
  var kSecondFrames = 70;
  // What the C++ side defines, handed over as the module starts (page::SetTables): the key
  // table, the commands' numbers by name, the commands that repeat when held, the keys' help,
  // the scenes' names, and the crt look's limits (it is drawn by the C++ side, the native
  // CrtLook, at the picture's size on screen in device pixels: from lookMinHeight rows and at
  // most maxLookPixels, what the module's memory has room for).
  var tables = {
    commands: {},
    repeats: [],
    keys: [],
    help: [],
    scenes: [],
    lookMinHeight: 0,
    maxLookPixels: 0,
  };

  function $(id) {
    return document.getElementById(id);
  }
  var body = document.body,
    view = $('view'),
    canvas = $('screen'),
    statusLine = $('status');
  var overlay = $('overlay'),
    notice = $('notice'),
    keys = $('keys'),
    problems = $('problems');
  var scrub = $('scrub'),
    played = $('played'),
    thumb = $('thumb'),
    playButton = $('play');
  // The slider's played part and its thumb at `percent` of the run.
  function setPlayed(percent) {
    played.style.width = percent + '%';
    thumb.style.left = percent + '%';
  }
  var context = canvas.getContext('2d', {alpha: false});
  // The frame's 320 x 200 pixels go to `small`; where the picture is no whole multiple of them,
  // `mid` holds the whole multiple just above it, which the canvas scales down linearly.
  var small = document.createElement('canvas'),
    mid = document.createElement('canvas');
  small.width = kWidth;
  small.height = kHeight;
  var smallContext = small.getContext('2d'),
    midContext = mid.getContext('2d');
  var image = null; // the shown frame's 320 x 200 pixels, sharp (also under the look)
  var userPaused = false,
    ended = false,
    replayWanted = false;
  var shown = null; // {frame, us, clock, scene} of the frame on the canvas
  var map = null; // {last, lastUs, exit, scenes: [{frame, us} or null]}, from the C++ side
  var machine = '';
  var request = null; // the newest request not yet taken: {kind, value, text}
  var dragging = false;
  var endText = '';
  var noticeTimer = 0,
    idleTimer = 0;
  var lookNote = ''; // what the status line says of the look
  var lookAsked = false; // whether the frame asked for the look to be drawn
  var redraw = false; // the look was switched or the picture's room changed: draw it again
  var area = null; // the picture's room in device pixels, as the browser last measured it
  var addressWritten = 0;
  var posted = -1,
    postedScene = -1; // the frame and scene last told to an embedding page

  // A line on the page for each part of the address that was wrong, naming it and what it
  // takes; the page plays without it.
  var kTimeHelp =
    'a time is seconds (12.5), m:ss.mmm (1:05.250), a scene (title, warp, logo, greets), ' +
    'a time into one (greets+5) or a frame (f3750)';
  function problem(text) {
    problems.textContent += (problems.textContent ? '\n' : '') + text + '; playing without it';
    problems.hidden = false;
  }

  // The address: ?machine=386sx-16&free-memory=60000&look=crt chooses the run as the native
  // options do (checked by the module, which says what is wrong); t (in the query or as #t=)
  // the moment to open at; embed, autoplay, loop and controls how the page plays.
  var query = new URLSearchParams(location.search);
  // The single-character keys: on, needing Alt, or off (chosen in the help, or ?keys=).
  var kKeyModes = ['on', 'alt', 'off'];
  var kModuleOptions = ['machine', 'free-memory', 'look', 'flashes'];
  var flags = {embed: 0, autoplay: 1, loop: 0, controls: 1, inspect: 0};
  var frameEvents = false; // whether an embedding page asked for an event for every frame
  var args = [],
    timeText = null,
    timeSource = '';
  // A time as people paste it: a decimal comma (12,5), seconds marked (12.5s), a scene in
  // capitals (GREETS) are the time the module takes (12.5, greets).
  function pastedTime(text) {
    return text
      .trim()
      .toLowerCase()
      .replace(/(\d),(\d)/g, '$1.$2')
      .replace(/(\d)s$/, '$1');
  }
  // An option given twice is named and the second left out, as the command line refuses it.
  var given = {};
  query.forEach(function (value, name) {
    if (given[name])
      return problem(
        '?' + name + '=' + value + ': is given twice (?' + name + '=' + given[name] + ' is taken)',
      );
    given[name] = value || '1';
    if (kModuleOptions.indexOf(name) >= 0) {
      args.push('--' + name + '=' + value);
    } else if (name in flags) {
      if (value == '' || value == '1') flags[name] = 1;
      else if (value == '0') flags[name] = 0;
      else problem('?' + name + '=' + value + ': takes 1 or 0');
    } else if (name == 'keys') {
      if (kKeyModes.indexOf(value) < 0) problem('?keys=' + value + ': takes on, alt or off');
    } else if (name == 't') {
      // As written: a query's + is a space to URLSearchParams, but a time's + is a plus.
      var raw = (/[?&]t=([^&]*)/.exec(location.search) || [0, ''])[1];
      try {
        timeText = pastedTime(decodeURIComponent(raw));
      } catch (e) {
        timeText = value;
      }
      timeSource = '?t=';
    } else if (name == 'events') {
      if (value == 'frames') frameEvents = true;
      else problem('?events=' + value + ': takes frames (an event for every frame shown)');
    } else {
      problem(
        '?' +
          name +
          ': no such option (the address takes ' +
          kModuleOptions.join(', ') +
          ', t, embed, autoplay, loop, controls, keys, events and inspect)',
      );
    }
  });
  Module['arguments'] = args;
  var crt = query.get('look') == 'crt';
  var embedded = window.parent !== window ? window.parent : null;
  if (flags.embed) body.classList.add('embed');
  if (!flags.controls) body.classList.add('nocontrols');

  // The #t= of the address, decoded, or null (after saying what is wrong with it).
  function addressTime() {
    var hash = location.hash;
    if (!hash || hash == '#') return null;
    var match = /^#t=(.*)$/.exec(hash);
    if (!match) {
      problem(hash + ": the address's # takes t=TIME; " + kTimeHelp);
      return null;
    }
    try {
      return pastedTime(decodeURIComponent(match[1]));
    } catch (e) {
      problem(hash + ': a broken %-escape; ' + kTimeHelp);
      return null;
    }
  }

  function paused() {
    return userPaused || document.hidden;
  }

  function say(text) {
    notice.textContent = text;
    notice.hidden = false;
    if (tatitatiAccess) tatitatiAccess.announce(text);
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () {
      notice.hidden = true;
    }, 2000);
  }

  // To the page that embeds this one, if any: what is shown, never anything else. Any page may
  // embed the player, so the messages go to any origin ('*').
  function post(message) {
    if (embedded) embedded.postMessage(message, '*');
  }

  function sceneName() {
    return shown ? tables.scenes[shown.scene] : '';
  }

  function updateStatus() {
    var text = endText;
    if (!ended) {
      text = shown ? sceneName() + '  ' + shown.clock : 'starting';
      if (paused()) text += '  (paused)';
    }
    if (lookNote) text += '  ' + lookNote;
    if (statusLine.textContent != text) statusLine.textContent = text;
    canvas.dataset.paused = paused() ? '1' : '0';
    var play = ended || paused() ? 'play' : 'pause';
    if (playButton.textContent != play) playButton.textContent = play;
    body.classList.toggle('paused', play == 'play');
    $('look').setAttribute('aria-pressed', crt);
    if (!overlay.hidden) {
      var lines = shown
        ? [sceneName(), shown.clock, 'f' + shown.frame + ' of f' + (map ? map.last : '?')]
        : ['starting'];
      lines.push(machine, ended ? endText.split('  (')[0] : paused() ? 'paused' : 'playing');
      overlay.textContent = lines.join('\n');
    }
    if (map && shown) {
      scrub.setAttribute('aria-valuenow', shown.frame);
      scrub.setAttribute('aria-valuetext', shown.clock + ', ' + sceneName());
      if (!dragging) setPlayed((100 * shown.frame) / Math.max(1, map.last));
    }
  }

  // The room for the picture, measured in device pixels where the browser can (so that the
  // picture's pixels land on the screen's), else from its CSS size; the C++ side lays the
  // picture out in it by the window's rule.
  function measured(entries) {
    var entry = entries[0],
      box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    var scale = window.devicePixelRatio || 1;
    var width = Math.round(entry.contentRect.width * scale),
      height = Math.round(entry.contentRect.height * scale);
    // The device pixels' own count where it agrees with the ratio (under Chromium's emulation
    // of another ratio it gives the CSS size).
    area =
      box && Math.abs(box.inlineSize - width) < 2 && Math.abs(box.blockSize - height) < 2
        ? [box.inlineSize, box.blockSize]
        : [width, height];
    redraw = true;
    rouse();
  }
  var sizes = new ResizeObserver(measured);
  try {
    sizes.observe(view, {box: 'device-pixel-content-box'});
  } catch (e) {
    sizes.observe(view);
  }

  // The size the look is to be drawn at for a picture of width x height device pixels, [0, 0]
  // for sharp pixels.
  function wantedLook(width, height) {
    lookAsked = false;
    if (!crt) {
      lookNote = '';
      return [0, 0];
    }
    if (height < tables.lookMinHeight) {
      lookNote = 'crt: under ' + tables.lookMinHeight + ' rows, sharp';
      return [0, 0];
    }
    lookNote = 'crt';
    lookAsked = true;
    if (width * height > tables.maxLookPixels) {
      var shrink = Math.sqrt(tables.maxLookPixels / (width * height));
      width = Math.floor(width * shrink);
      height = Math.max(tables.lookMinHeight, Math.floor(height * shrink));
      lookNote = 'crt at ' + width + ' x ' + height;
    }
    return [width, height];
  }

  function toggleLook() {
    crt = !crt;
    redraw = true;
    rouse();
    say(crt ? 'crt look' : 'sharp pixels');
    updateStatus();
  }

  // The address holds the moment on screen, so that it can be shared: the time as the program
  // writes it, which brings back this very frame; at a pause at once, while playing once a
  // second. An embedded player leaves its address as the embedding page gave it.
  function writeAddress() {
    if (!shown || flags.embed) return;
    var now = performance.now();
    if (!paused() && now - addressWritten < 1000) return;
    addressWritten = now;
    history.replaceState(null, '', '#t=' + shown.clock);
  }

  var timeAsked = '',
    opening = true; // opening: nothing shown yet
  function ask(kind, value, text) {
    request = {kind: kind, value: value, text: text};
    rouse();
    if (kind == 'time') timeAsked = text;
  }

  // #t=TIME in the address shows that moment, paused.
  function askAddress() {
    var text = addressTime();
    if (text === null) return;
    timeSource = '#t=';
    ask('time', 0, text);
    userPaused = true;
    updateStatus();
  }

  // The play gate: while a notice asks the viewer to choose first (the reduced-motion notice,
  // flash.js), nothing plays the run: not Space, a tap, nor an embedding page's play. The gate
  // is the notice's element; an attempt to play brings the focus to its first choice.
  var playGate = null;
  function gated() {
    if (!playGate) return false;
    var first = playGate.querySelector('button');
    if (first) first.focus();
    say('choose a picture first');
    return true;
  }

  function setPaused(pause) {
    if (!pause && gated()) return;
    rouse();
    if (ended) {
      replayWanted = replayWanted || !pause;
      return;
    }
    if (userPaused == pause) return;
    userPaused = pause;
    say(pause ? 'paused' : 'playing');
    updateStatus();
    writeAddress();
  }
  function togglePause() {
    if ((ended || userPaused) && gated()) return;
    rouse();
    if (ended) replayWanted = true;
    else setPaused(!userPaused);
  }

  // In fullscreen the controls stay, over the picture, as in the embed: they show when the
  // pointer moves or a key is pressed and hide while playing; the button leaves it.
  document.addEventListener('fullscreenchange', function () {
    var full = document.fullscreenElement !== null;
    body.classList.toggle('full', full);
    $('fullscreen').textContent = full ? 'exit fullscreen' : 'fullscreen';
    $('fullscreen').setAttribute('aria-pressed', String(full));
    wake();
  });

  // In fullscreen, Tab goes round the page's controls and never leaves to the browser's.
  window.addEventListener(
    'keydown',
    function (e) {
      if (e.key != 'Tab' || !document.fullscreenElement) return;
      var stops = [].filter.call(
        document.querySelectorAll('button, select, [tabindex="0"]'),
        function (stop) {
          return !stop.disabled && stop.getClientRects().length > 0;
        },
      );
      var at = stops.indexOf(document.activeElement),
        to = e.shiftKey ? at - 1 : at + 1;
      if (!stops.length || (to >= 0 && to < stops.length && at >= 0)) return;
      e.preventDefault();
      stops[(to + stops.length) % stops.length].focus();
    },
    true,
  );

  function toggleFullscreen() {
    if (!document.documentElement.requestFullscreen && !embedded) return toggleFill();
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }

  // The canvas's picture scaled 5 x 6, nearest, as a PNG download: the same pixels as the
  // native program's screenshot.
  function screenshot() {
    if (!shown) return;
    var from = new Uint32Array(image.data.buffer, image.data.byteOffset, kWidth * kHeight);
    var big = document.createElement('canvas');
    big.width = kWidth * kShotX;
    big.height = kHeight * kShotY;
    var bigContext = big.getContext('2d', {alpha: false});
    var picture = bigContext.createImageData(big.width, big.height);
    var to = new Uint32Array(picture.data.buffer);
    for (var y = 0; y < kHeight; ++y) {
      var row = y * kShotY * big.width;
      for (var x = 0; x < kWidth; ++x)
        to.fill(from[y * kWidth + x], row + x * kShotX, row + x * kShotX + kShotX);
      for (var k = 1; k < kShotY; ++k) to.copyWithin(row + k * big.width, row, row + big.width);
    }
    bigContext.putImageData(picture, 0, 0);
    var name = 'tatitati-' + String(shown.frame).padStart(5, '0') + '.png';
    big.toBlob(function (blob) {
      var link = document.createElement('a');
      link.download = name;
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(function () {
        URL.revokeObjectURL(link.href);
      }, 10000);
      say('saved ' + name);
    }, 'image/png');
  }

  // A link to the exact frame on screen (#t=f<frame>), to the clipboard where the browser lets
  // the page write it, else shown to copy by hand.
  function copyLink() {
    if (!shown) return;
    var url = location.href.split('#')[0] + '#t=f' + shown.frame;
    $('link').dataset.link = url;
    var copied = navigator.clipboard ? navigator.clipboard.writeText(url) : Promise.reject();
    copied.then(
      function () {
        say('link copied: ' + url);
      },
      function () {
        say('link: ' + url);
        toCopy(url);
      },
    );
  }

  // --- The help: the keys (as the module's table has them, less those the browser keeps), the
  // slider's and the address's, and the setting of the single-character keys. It reflows to
  // the width and scrolls; while it is open the wheel, a swipe and the arrow keys scroll it.
  var kBrowserKeys = [', Ctrl+F5', ', F11'];
  function helpRow(list, left, right) {
    var term = document.createElement('dt'),
      what = document.createElement('dd');
    term.textContent = left;
    what.textContent = right;
    list.appendChild(term);
    list.appendChild(what);
  }
  function toggleKeys() {
    if (!keys.firstChild) {
      var list = document.createElement('dl');
      tables.help.forEach(function (row) {
        var left = row[0];
        kBrowserKeys.forEach(function (key) {
          left = left.replace(key, '');
        });
        helpRow(list, left, row[1]);
      });
      helpRow(
        list,
        'on the time slider',
        'Left, Right: a frame back / forward (a second with Shift); Home, End: the first / last frame',
      );
      helpRow(list, 'tap', 'pause / resume; drag across the picture: move in time');
      helpRow(list, '#t=TIME', 'in the address: open at a time');
      keys.appendChild(list);
      var setting = document.createElement('label');
      setting.textContent = 'single-character keys ';
      var choice = document.createElement('select');
      choice.id = 'keymode';
      [
        ['on', 'on'],
        ['alt', 'with Alt'],
        ['off', 'off'],
      ].forEach(function (option) {
        var item = document.createElement('option');
        item.value = option[0];
        item.textContent = option[1];
        choice.appendChild(item);
      });
      choice.value = keyMode;
      choice.addEventListener('change', function () {
        setKeyMode(choice.value);
      });
      setting.appendChild(choice);
      keys.appendChild(setting);
    }
    // The focus in the help goes back to its button as it closes.
    if (!keys.hidden && keys.contains(document.activeElement)) $('help').focus();
    keys.hidden = !keys.hidden;
    $('help').setAttribute('aria-expanded', !keys.hidden);
    if (!keys.hidden) keys.scrollTop = 0;
  }
  var kScrollKeys = {
    ArrowDown: 1,
    ArrowUp: -1,
    ArrowRight: 0,
    ArrowLeft: 0,
    PageDown: 2,
    PageUp: -2,
    Home: -3,
    End: 3,
  };
  function scrollHelp(key) {
    var step = kScrollKeys[key],
      line = 21;
    if (Math.abs(step) == 3) keys.scrollTop = step > 0 ? keys.scrollHeight : 0;
    else
      keys.scrollTop +=
        Math.abs(step) == 2
          ? Math.sign(step) * Math.max(line, keys.clientHeight - line)
          : step * line;
  }

  // --- Keys people can turn off (WCAG 2.1.4): the single-character shortcuts (letters, digits,
  // punctuation) work as they are, only with Alt held, or not at all; Space, the arrows, the
  // function keys and Esc always work. The choice is kept in the address (?keys=) when it is
  // there, else in local storage.
  var keyMode = 'on';
  (function () {
    var stored = null;
    try {
      stored = localStorage.getItem('tatitati-keys');
    } catch (e) {}
    if (kKeyModes.indexOf(query.get('keys')) >= 0) keyMode = query.get('keys');
    else if (kKeyModes.indexOf(stored) >= 0) keyMode = stored;
  })();
  function setKeyMode(mode) {
    keyMode = mode;
    try {
      localStorage.setItem('tatitati-keys', mode);
    } catch (e) {}
    if (query.has('keys')) {
      var address = new URL(location.href);
      address.searchParams.set('keys', mode);
      history.replaceState(null, '', address.href);
    }
    say(
      mode == 'on'
        ? 'single-character keys on'
        : mode == 'alt'
          ? 'single-character keys with Alt'
          : 'single-character keys off',
    );
  }
  // The character a key stands for with Alt held, by its place on the keyboard (Alt changes
  // e.key on some systems).
  function characterUnderAlt(e) {
    var letter = /^Key([A-Z])$/.exec(e.code);
    if (letter) return letter[1].toLowerCase();
    return {Period: '.', Comma: ',', Slash: e.shiftKey ? '?' : '/'}[e.code] || e.key;
  }

  // The commands the page carries out itself, by name; the others are moves, which the C++
  // side's viewer makes.
  var kPageActions = {
    Pause: togglePause,
    Screenshot: screenshot,
    ToggleLook: toggleLook,
    ToggleFlashes: function () {
      tatitatiFlash.toggle();
    },
    ToggleInspector: function () {
      tatitatiInspect.toggle();
    },
    ToggleStatus: function () {
      overlay.hidden = !overlay.hidden;
      updateStatus();
    },
    ToggleFullscreen: toggleFullscreen,
    ToggleKeys: toggleKeys,
    End: function () {
      ask('end');
    },
  };

  function commandNamed(number) {
    for (var name in tables.commands) if (tables.commands[name] == number) return name;
    return '';
  }

  function doCommand(number) {
    var action = kPageActions[commandNamed(number)];
    if (action) action();
    else ask('command', number);
  }

  // The key table's command for a key, with Ctrl and Alt as held (letters in either case).
  function commandOfKey(e) {
    var key = e.key.length == 1 ? e.key.toLowerCase() : e.key,
      alt = e.altKey;
    if (e.key.length == 1 && e.key != ' ') {
      if (keyMode == 'off') return -1;
      if (keyMode == 'alt') {
        if (!alt) return -1;
        key = characterUnderAlt(e);
        alt = false;
      }
    }
    // F11 and Ctrl+F5 stay the browser's (fullscreen, a fresh reload).
    if (key == 'F11' || (key == 'F5' && e.ctrlKey)) return -1;
    for (var i = 0; i < tables.keys.length; ++i) {
      var binding = tables.keys[i];
      if (binding[0] == key && e.ctrlKey == (binding[1] == 'ctrl') && alt == (binding[1] == 'alt'))
        return binding[2];
    }
    return -1;
  }

  // Esc closes what is open, the topmost first: the help, the transcript, the inspector, then
  // fullscreen; true when it closed something (and so ends nothing).
  function closeTopmost() {
    if (!keys.hidden) {
      toggleKeys();
      return true;
    }
    if (tatitatiAccess && tatitatiAccess.open()) {
      tatitatiAccess.toggle();
      return true;
    }
    if (tatitatiInspect && tatitatiInspect.on()) {
      tatitatiInspect.toggle();
      return true;
    }
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return true;
    }
    return false;
  }

  window.addEventListener('keydown', function (e) {
    // Space and Enter on a focused button press that button; a list or a field takes its own
    // keys.
    if (
      e.metaKey ||
      e.target.tagName == 'INPUT' ||
      (e.target.tagName == 'BUTTON' && (e.key == ' ' || e.key == 'Enter'))
    )
      return;
    if (e.key == 'Escape' && !e.ctrlKey && !e.altKey && closeTopmost()) {
      e.preventDefault();
      return;
    }
    if (e.target.tagName == 'SELECT') return;
    if (!keys.hidden && e.key in kScrollKeys) {
      e.preventDefault();
      scrollHelp(e.key);
      return;
    }
    var command = commandOfKey(e);
    if (command < 0) return;
    e.preventDefault();
    // Held keys repeat the moves and steps, not the switches.
    if (e.repeat && tables.repeats.indexOf(command) < 0) return;
    doCommand(command);
  });

  // As players do: a click or a tap pauses, a double-click switches fullscreen (and takes back
  // the pause of its first click), the wheel moves 5 s (up on, down back), and a drag across
  // the picture moves through the run (its width is the whole run).
  var press = null,
    scrubbed = false;
  canvas.addEventListener('pointerdown', function (e) {
    press = {x: e.clientX, y: e.clientY, frame: shown ? shown.frame : 0};
    scrubbed = false;
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', function (e) {
    if (!press || !map) return;
    var dx = e.clientX - press.x;
    if (!dragging && Math.abs(dx) > 12 && Math.abs(dx) > Math.abs(e.clientY - press.y))
      dragging = scrubbed = true;
    if (dragging)
      ask(
        'frame',
        Math.max(
          0,
          Math.min(map.last, press.frame + Math.round((dx / canvas.clientWidth) * map.last)),
        ),
      );
  });
  canvas.addEventListener('pointerup', function () {
    press = null;
    dragging = false;
  });
  canvas.addEventListener('pointercancel', function () {
    press = null;
    dragging = false;
  });
  canvas.addEventListener('click', function (e) {
    if (scrubbed) return;
    togglePause();
    if (e.detail == 2) toggleFullscreen();
  });
  canvas.addEventListener(
    'wheel',
    function (e) {
      if (e.deltaY == 0) return;
      e.preventDefault();
      // While the help is open the wheel scrolls it, wherever the pointer is.
      if (!keys.hidden) {
        keys.scrollTop += e.deltaY;
        return;
      }
      ask('command', tables.commands[e.deltaY < 0 ? 'Forward' : 'Back']);
    },
    {passive: false},
  );

  // The scrub bar, a slider: a press or a drag moves to the frame under the pointer (the run
  // catches up with the newest one as it can), and the release to the exact frame there; with
  // the keyboard, the arrows step a frame (a second with Shift, Ctrl or Alt), Home and End go
  // to the first and the last frame.
  function scrubTo(e) {
    if (!map) return;
    var box = scrub.getBoundingClientRect();
    var fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    setPlayed(100 * fraction);
    ask('frame', Math.round(fraction * map.last));
  }
  scrub.addEventListener('pointerdown', function (e) {
    dragging = true;
    scrub.setPointerCapture(e.pointerId);
    scrubTo(e);
  });
  scrub.addEventListener('pointermove', function (e) {
    if (dragging) scrubTo(e);
  });
  scrub.addEventListener('pointerup', function (e) {
    if (!dragging) return;
    scrubTo(e);
    dragging = false;
  });
  scrub.addEventListener('pointercancel', function () {
    dragging = false;
  });
  scrub.addEventListener('keydown', function (e) {
    if (!map || !shown) return;
    var step = {ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1}[e.key];
    var to = step
      ? shown.frame + step * (e.shiftKey || e.ctrlKey || e.altKey ? kSecondFrames : 1)
      : e.key == 'Home'
        ? 0
        : e.key == 'End'
          ? map.last
          : -1;
    if (to < 0 && !step) return;
    e.preventDefault();
    e.stopPropagation();
    ask('frame', Math.max(0, Math.min(map.last, to)));
  });

  // A scene's mark on the scrub bar, named; other marks go on it the same way.
  function addMark(frame, name, kind) {
    var mark = document.createElement('div');
    mark.className = kind;
    mark.style.left = (100 * frame) / Math.max(1, map.last) + '%';
    mark.title = name;
    var label = document.createElement('span');
    label.textContent = name;
    mark.appendChild(label);
    scrub.appendChild(mark);
    return mark;
  }

  function button(id, action) {
    $(id).addEventListener('click', function (e) {
      // A click leaves no focus behind, so that Space goes on pausing; a key keeps it.
      if (e.detail) e.currentTarget.blur();
      action();
    });
  }
  button('play', togglePause);
  button('shot', screenshot);
  button('look', toggleLook);
  button('link', copyLink);
  button('fullscreen', toggleFullscreen);
  button('embedcode', copyEmbedCode);
  button('help', toggleKeys);

  // The run's rest between frames: while nothing can change on screen (paused, hidden or
  // ended, no request waiting, nothing to draw again) it waits for something to happen instead
  // of the next animation frame, so that a still page draws nothing and takes no time. Every
  // event a viewer or an embedding page makes (and every request, pause and new size) rouses
  // it to the next animation frame, where the C++ side looks again.
  var rest = null;
  function still() {
    return (paused() || ended) && !request && !redraw && !replayWanted;
  }
  function rouse() {
    if (!rest) return;
    var resolve = rest;
    rest = null;
    requestAnimationFrame(resolve);
  }
  function nextFrame() {
    return new Promise(function (resolve) {
      if (still()) rest = resolve;
      else requestAnimationFrame(resolve);
    });
  }
  [
    'keydown',
    'keyup',
    'pointerdown',
    'pointerup',
    'click',
    'wheel',
    'message',
    'resize',
    'hashchange',
    'fullscreenchange',
    'focus',
  ].forEach(function (name) {
    window.addEventListener(name, rouse, true);
  });
  document.addEventListener('visibilitychange', rouse);

  // Embedded or in fullscreen, the controls show while paused, and for a moment after the
  // pointer moves or a key is pressed.
  function wake() {
    body.classList.remove('idle');
    clearTimeout(idleTimer);
    if (flags.embed || document.fullscreenElement)
      idleTimer = setTimeout(function () {
        body.classList.add('idle');
      }, 2500);
  }
  ['pointermove', 'pointerdown', 'keydown'].forEach(function (name) {
    window.addEventListener(name, wake);
  });
  wake();

  // The embedding page's commands: {tatitati: 'play'}, {tatitati: 'pause'} and
  // {tatitati: 'seek', t: TIME} (a time as the address takes it). Only the page that embeds
  // this one is listened to, from whatever origin: the commands only play.
  window.addEventListener('message', function (e) {
    var m = e.data;
    if (!embedded || e.source !== embedded || !m || typeof m != 'object') return;
    if (m.tatitati == 'play' || m.tatitati == 'pause') setPaused(m.tatitati == 'pause');
    else if (m.tatitati == 'events') frameEvents = m.frames === true;
    else if (m.tatitati == 'seek') {
      timeSource = 'seek ';
      ask('time', 0, pastedTime(String(m.t)));
    }
  });

  // For an embedding page: {tatitati: 'play', frame} and {tatitati: 'pause', frame} as the run
  // starts and stops (also at its end), from the canvas's own marks.
  var postedPaused = null;
  new MutationObserver(function () {
    var now = canvas.dataset.paused;
    if (now === undefined || now === postedPaused) return;
    postedPaused = now;
    post({tatitati: now == '1' ? 'pause' : 'play', frame: shown ? shown.frame : 0});
  }).observe(canvas, {attributes: true, attributeFilter: ['data-paused']});

  // The keys the player takes, and those that would scroll, never scroll the page around it
  // (an embedding page's scroll would take them once the player's own is at its end).
  var kPageScrollKeys = [
    ' ',
    'ArrowUp',
    'ArrowDown',
    'ArrowLeft',
    'ArrowRight',
    'PageUp',
    'PageDown',
    'Home',
    'End',
  ];
  window.addEventListener('keydown', function (e) {
    if (
      kPageScrollKeys.indexOf(e.key) < 0 ||
      (e.key == ' ' && e.target.tagName == 'BUTTON') ||
      e.target.tagName == 'INPUT'
    )
      return;
    e.preventDefault();
  });
  // Where the page may not go fullscreen (an iframe without allow="fullscreen"), no button.
  if (embedded && document.fullscreenEnabled === false) $('fullscreen').hidden = true;

  // Where the browser refuses the page the clipboard (plain http, no permission), the text is
  // shown selected in a field to copy from; Esc, Enter or leaving it puts it away.
  var copyField = null;
  function toCopy(text) {
    if (!copyField) {
      copyField = document.createElement('input');
      copyField.id = 'copyfield';
      copyField.className = 'layer';
      copyField.readOnly = true;
      copyField.setAttribute('aria-label', 'copy this');
      copyField.addEventListener('blur', function () {
        copyField.hidden = true;
      });
      copyField.addEventListener('keydown', function (e) {
        if (e.key == 'Escape' || e.key == 'Enter') copyField.blur();
      });
      view.appendChild(copyField);
    }
    copyField.value = text;
    copyField.hidden = false;
    copyField.focus();
    copyField.select();
  }

  // Phones. Where the browser has no fullscreen for a page (an iPhone's), the button fills the
  // window with the picture and the controls instead, and says so.
  var fillButton = $('fullscreen');
  function toggleFill() {
    var on = document.documentElement.classList.toggle('filled');
    fillButton.textContent = 'fill screen';
    fillButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    say(on ? 'the picture fills the screen' : 'the page as it was');
  }
  if (!document.documentElement.requestFullscreen && !embedded) {
    fillButton.textContent = 'fill screen';
    fillButton.setAttribute('aria-pressed', 'false');
  }

  // While the run plays the screen stays on (the Screen Wake Lock, taken again when the page
  // comes back into view); paused, hidden or at the end it is let go. The system's media keys
  // and lock screen play, pause and seek it (the Media Session).
  var wakeLock = null,
    wanted = false;
  // An iframe may hold it only where its page allows it (allow="screen-wake-lock").
  var mayLock = !document.featurePolicy || document.featurePolicy.allowsFeature('screen-wake-lock');
  function holdScreen() {
    wanted = canvas.dataset.paused == '0' && canvas.dataset.ended === undefined && !document.hidden;
    if (wanted && !wakeLock && navigator.wakeLock && mayLock) {
      wakeLock = navigator.wakeLock.request('screen').then(
        function (lock) {
          if (wanted) return lock;
          lock.release();
          return null;
        },
        function () {
          return null;
        },
      );
      wakeLock.then(function (lock) {
        if (!lock) wakeLock = null;
      });
    } else if (!wanted && wakeLock) {
      var letGo = wakeLock;
      wakeLock = null;
      letGo.then(function (lock) {
        if (lock) lock.release();
      });
    }
    if (navigator.mediaSession)
      navigator.mediaSession.playbackState = wanted ? 'playing' : 'paused';
  }
  new MutationObserver(holdScreen).observe(canvas, {
    attributes: true,
    attributeFilter: ['data-paused', 'data-ended'],
  });
  document.addEventListener('visibilitychange', holdScreen);
  if (navigator.mediaSession) {
    try {
      navigator.mediaSession.metadata = new MediaMetadata({
        title: 'T\u00c4TIT\u00c4TI',
        artist: 'VORTAMI PERCENTS',
        album: 'a DOS intro of 1997',
      });
    } catch (e) {
      // no MediaMetadata: the handlers alone
    }
    var media = {
      play: function () {
        setPaused(false);
      },
      pause: function () {
        setPaused(true);
      },
      seekbackward: function () {
        ask('command', tables.commands.Back);
      },
      seekforward: function () {
        ask('command', tables.commands.Forward);
      },
      seekto: function (details) {
        if (map)
          ask(
            'frame',
            Math.max(
              0,
              Math.min(map.last, Math.round(((details.seekTime * 1e6) / map.lastUs) * map.last)),
            ),
          );
      },
    };
    Object.keys(media).forEach(function (action) {
      try {
        navigator.mediaSession.setActionHandler(action, media[action]);
      } catch (e) {
        // an action this browser does not know
      }
    });
  }

  // The code that embeds the player at the frame on screen, as the README gives it.
  function embedCode() {
    var url = location.href.split('#')[0].split('?')[0] + '?embed&t=f' + (shown ? shown.frame : 0);
    return (
      '<iframe src="' +
      url.replace(/&/g, '&amp;').replace(/"/g, '&quot;') +
      '" title="T\u00c4TIT\u00c4TI, a DOS intro of 1997" ' +
      'width="640" height="480" allow="fullscreen" style="border:0"></iframe>'
    );
  }
  function copyEmbedCode() {
    var code = embedCode();
    $('embedcode').dataset.code = code;
    var copied = navigator.clipboard ? navigator.clipboard.writeText(code) : Promise.reject();
    copied.then(
      function () {
        say('embed code copied');
      },
      function () {
        say('embed code: ' + code);
        toCopy(code);
      },
    );
  }

  document.addEventListener('visibilitychange', updateStatus);
  window.addEventListener('resize', function () {
    redraw = true;
  });
  window.addEventListener('hashchange', askAddress);
  if (location.hash) ((timeText = addressTime()), (timeSource = '#t='));
  if (timeText !== null) {
    // A moment to open at: paused there, unless autoplay is asked for.
    ask('time', 0, timeText);
    userPaused = !query.has('autoplay') || !flags.autoplay;
  } else if (!flags.autoplay) {
    ask('frame', 0);
    userPaused = true;
  }
  updateStatus();

  Module['onAbort'] = function (what) {
    ended = true;
    endText = 'the program failed: ' + what;
    updateStatus();
  };

  // Puts the frame on the canvas: the canvas is the picture's place in its room, in device
  // pixels, as the C++ side laid it out (x, y, w, h, whole, scale_x, scale_y): a whole multiple
  // of 320 x 200 is scaled by nearest alone; any other size by nearest to the whole multiple
  // just above it, then linearly down, so that every VGA pixel is as big as any other but for
  // one blended row or column. The crt look comes drawn at its size (stretched when it was
  // drawn smaller than the picture).
  function draw(look, width, height, layout) {
    var scale = window.devicePixelRatio || 1,
      style = canvas.style;
    var w = layout[2],
      h = layout[3];
    if (!look) ((width = w), (height = h));
    if (canvas.width != width || canvas.height != height) {
      canvas.width = width;
      canvas.height = height;
    }
    style.left = layout[0] / scale + 'px';
    style.top = layout[1] / scale + 'px';
    style.width = w / scale + 'px';
    style.height = h / scale + 'px';
    canvas.dataset.picture = layout.slice(0, 4).join(' ');
    if (look) {
      context.putImageData(
        new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, look, width * height * 4),
          width,
          height,
        ),
        0,
        0,
      );
      return;
    }
    smallContext.putImageData(image, 0, 0);
    var from = small;
    if (!layout[4]) {
      if (mid.width != kWidth * layout[5] || mid.height != kHeight * layout[6]) {
        mid.width = kWidth * layout[5];
        mid.height = kHeight * layout[6];
      }
      midContext.imageSmoothingEnabled = false;
      midContext.drawImage(small, 0, 0, mid.width, mid.height);
      from = mid;
    }
    context.imageSmoothingEnabled = !layout[4];
    context.imageSmoothingQuality = 'low';
    context.drawImage(from, 0, 0, w, h);
  }

  return {
    paused: function () {
      return paused() ? 1 : 0;
    },
    pause: function () {
      userPaused = true;
      updateStatus();
    },
    play: function () {
      userPaused = false;
      rouse();
      updateStatus();
    },
    // Holds playing back while `element` (a notice with the choices) waits for one; null
    // lets it play again.
    gate: function (element) {
      playGate = element;
    },
    nextFrame: nextFrame,
    flags: flags,
    say: say,
    // One entry of the table `table`: a command's name and number, a repeating command, a key
    // (its name, the modifier it needs, its command), a help line (keys, what they do, the
    // first column's width), a scene's name, or one of the look's limits.
    addToTable: function (table, a, b, n) {
      if (table == 'commands') tables.commands[a] = n;
      else if (table == 'repeats') tables.repeats.push(n);
      else if (table == 'keys') tables.keys.push([a, b, n]);
      else if (table == 'help') tables.help.push([a, b]);
      else if (table == 'scenes') tables.scenes.push(a);
      else tables[table] = n;
    },
    setMap: function (numbers, name) {
      map = {last: numbers[0], lastUs: numbers[1], exit: numbers[2], scenes: []};
      for (var i = 0; i < 4; ++i) {
        var frame = numbers[3 + 2 * i];
        map.scenes.push(frame < 0 ? null : {frame: frame, us: numbers[4 + 2 * i]});
        if (frame >= 0) addMark(frame, tables.scenes[i], 'mark');
      }
      machine = name;
      canvas.dataset.lastFrame = map.last;
      scrub.setAttribute('aria-valuemax', map.last);
      post({tatitati: 'ready', lastFrame: map.last, machine: name});
    },
    area: function () {
      var scale = window.devicePixelRatio || 1;
      return area || [Math.round(view.clientWidth * scale), Math.round(view.clientHeight * scale)];
    },
    wantedLook: wantedLook,
    takeRedraw: function () {
      var wanted = redraw;
      redraw = false;
      return wanted ? 1 : 0;
    },
    show: function (rgba, look, lookWidth, lookHeight, lookMs, frame, us, clock, scene, layout) {
      // Memory does not grow, so a view made once stays valid.
      if (!image)
        image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, rgba, kWidth * kHeight * 4),
          kWidth,
          kHeight,
        );
      var start = performance.now();
      draw(look, lookWidth, lookHeight, layout);
      // The look asked for and not drawn: the frame has a reduced-flash picture, drawn sharp.
      if (!look && lookAsked) lookNote = 'crt: reduced flashing, sharp';
      // How long the look took: drawn in the module, then put on the canvas.
      canvas.dataset.look = look ? 'crt' : 'sharp';
      canvas.dataset.lookMs = lookMs;
      canvas.dataset.drawMs = lookMs + performance.now() - start;
      shown = {frame: frame, us: us, clock: clock, scene: scene};
      opening = false;
      canvas.dataset.frame = frame;
      canvas.dataset.clock = clock;
      canvas.dataset.scene = tables.scenes[scene];
      canvas.dataset.us = us;
      if (tatitatiAccess) tatitatiAccess.shown(frame, tables.scenes[scene], !paused() && !ended);
      updateStatus();
      writeAddress();
      if (frame != posted && frameEvents)
        post({tatitati: 'frame', frame: frame, time: clock, us: us, scene: tables.scenes[scene]});
      if (scene != postedScene)
        post({tatitati: 'scene', scene: tables.scenes[scene], frame: frame});
      posted = frame;
      postedScene = scene;
    },
    takeRequest: function () {
      var taken = request;
      request = null;
      return taken;
    },
    badTime: function () {
      var text = timeAsked;
      say('no such time');
      problem(timeSource + text + ': no such time; ' + kTimeHelp);
      post({tatitati: 'error', message: 'no such time: ' + text});
      // The address's moment was no time: the page opens as it would without it.
      if (opening) userPaused = !flags.autoplay;
      updateStatus();
    },
    // "--machine: unknown machine 'foo' (known: ...)", as the command line says it, for the
    // address's "?machine=foo".
    badOption: function (error) {
      var match = /^--([\w-]+)(=\S*)?: (.*)$/.exec(error);
      problem(match ? '?' + match[1] + '=' + (query.get(match[1]) || '') + ': ' + match[3] : error);
    },
    starting: function () {
      ended = false;
      delete canvas.dataset.ended;
      updateStatus();
    },
    // The run ended with `exitCode` (-1: the viewer ended it), which means `meaning`; `again`
    // when another run is offered.
    ended: function (exitCode, meaning, again) {
      ended = true;
      userPaused = false;
      if (exitCode == 0) {
        // The intro leaves the display in text mode, which has nothing on it.
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      }
      endText =
        (meaning || 'ended, exit code ' + exitCode) +
        (again ? '  (Space or click: play again)' : '');
      say(exitCode == -1 ? 'ended' : 'the run ended');
      canvas.dataset.ended = exitCode;
      post({tatitati: 'end', exitCode: exitCode});
      if (flags.loop && exitCode == 0) replayWanted = true;
      updateStatus();
    },
    takeReplay: function () {
      if (!replayWanted) return 0;
      replayWanted = false;
      ended = false;
      shown = null;
      delete canvas.dataset.ended;
      updateStatus();
      return 1;
    },
    // For the page's other parts: marks on the scrub bar (addMark(frame, name, className)) and
    // the picture's box (#view), which panels over the picture go in.
    addMark: addMark,
    view: view,
  };
})();
