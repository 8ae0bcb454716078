// The page around the intro: canvas, status line and overlay, keys, scrub bar, screenshot,
// the crt look, the address's time. Put in front of the module's own script at link time, so the page loads
// one script. The C++ side calls into the object made here (web/src/page.cpp) and takes the
// viewer's requests from it; under node there is no page and the module runs headless.
var tatitatiPage = (function () {
  if (typeof document == 'undefined') {
    // Under node: read the wasm from beside this script rather than fetching it.
    Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tatitati.wasm'));
    return null;
  }

  var kWidth = 320, kHeight = 200;
  // The screenshot is the native one: each VGA pixel 5 x 6, 1600 x 1200, 4:3.
  var kShotX = 5, kShotY = 6;
  // What the C++ side defines, handed over as the module starts (page::SetTables): the key
  // table, the commands' numbers by name, the commands that repeat when held, the keys' help,
  // the scenes' names, and the crt look's limits (it is drawn by the C++ side, the native
  // CrtLook, at the canvas's size on screen in device pixels: from lookMinHeight rows and at
  // most maxLookPixels, what the module's memory has room for).
  var tables = {commands: {}, repeats: [], keys: [], help: [], scenes: [], lookMinHeight: 0, maxLookPixels: 0};

  function $(id) { return document.getElementById(id); }
  var view = $('view'), canvas = $('screen'), bar = $('bar'), statusLine = $('status');
  var overlay = $('overlay'), notice = $('notice'), keys = $('keys');
  var scrub = $('scrub'), played = $('played');
  var context = canvas.getContext('2d', {alpha: false});
  var image = null;  // the shown frame's 320 x 200 pixels, sharp (also under the look)
  var userPaused = false, ended = false, replayWanted = false;
  var shown = null;  // {frame, us, scene} of the frame on the canvas
  var map = null;    // {last, lastUs, exit, scenes: [{frame, us} or null]}, from the C++ side
  var machine = '';
  var request = null;  // the newest request not yet taken: {kind, value, text}
  var dragging = false;
  var endText = '';
  var noticeTimer = 0;
  var lookNote = '';     // what the status line says of the look
  var redraw = false;    // the look was switched or the screen resized: draw the frame again

  // The module's command line comes from the query: ?machine=386sx-16&free-memory=60000&look=crt.
  var query = new URLSearchParams(location.search);
  var crt = query.get('look') == 'crt';
  var args = [];
  ['machine', 'free-memory', 'look', 'flashes'].forEach(function (name) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  });
  Module['arguments'] = args;

  function paused() { return userPaused || document.hidden; }

  function say(text) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { notice.hidden = true; }, 2000);
  }

  function updateStatus() {
    var text = endText;
    if (!ended) {
      text = shown ? tables.scenes[shown.scene] + '  ' + shown.clock : 'starting';
      if (paused()) text += '  (paused)';
    }
    if (lookNote) text += '  ' + lookNote;
    if (statusLine.textContent != text) statusLine.textContent = text;
    canvas.dataset.paused = paused() ? '1' : '0';
    if (!overlay.hidden) {
      var lines = shown ? [tables.scenes[shown.scene], shown.clock,
                           'f' + shown.frame + ' of f' + (map ? map.last : '?')] : ['starting'];
      lines.push(machine, ended ? endText.split('  (')[0] : paused() ? 'paused' : 'playing');
      overlay.textContent = lines.join('\n');
    }
    if (map && !dragging) played.style.width = (shown ? 100 * shown.frame / Math.max(1, map.last) : 0) + '%';
  }

  // The largest 4:3 box that fits above the scrub bar and the status line, in whole pixels and
  // at a whole-pixel place (so that no row or column of the stretched screen is smeared),
  // centred on black.
  function fit() {
    var height = window.innerHeight - bar.offsetHeight - (scrub.offsetHeight ? scrub.offsetHeight + 4 : 0);
    var width = Math.min(window.innerWidth, Math.floor(height * 4 / 3));
    width = Math.max(4, width - width % 4);
    view.style.width = width + 'px';
    view.style.height = width * 3 / 4 + 'px';
    view.style.marginLeft = Math.floor((window.innerWidth - width) / 2) + 'px';
    view.style.marginTop = Math.max(0, Math.floor((height - width * 3 / 4) / 2)) + 'px';
    if (crt) redraw = true;
  }

  // The size the look is to be drawn at, [0, 0] for sharp pixels.
  function wantedLook() {
    if (!crt) {
      lookNote = '';
      return [0, 0];
    }
    var scale = window.devicePixelRatio || 1;
    var width = Math.round(view.clientWidth * scale), height = Math.round(view.clientHeight * scale);
    if (height < tables.lookMinHeight) {
      lookNote = 'crt: under ' + tables.lookMinHeight + ' rows, sharp';
      return [0, 0];
    }
    lookNote = 'crt';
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
    say(crt ? 'crt look' : 'sharp pixels');
  }

  // The address holds the moment on screen while paused, so that it can be shared: the time
  // as the program writes it, which brings back this very frame.
  function writeAddress() {
    if (!shown || !paused()) return;
    history.replaceState(null, '', '#t=' + shown.clock);
  }

  function ask(kind, value, text) {
    request = {kind: kind, value: value, text: text};
  }

  // #t=TIME in the address shows that moment, paused.
  function askAddress() {
    var match = /^#t=(.+)$/.exec(location.hash);
    if (!match) return;
    ask('time', 0, decodeURIComponent(match[1]));
    userPaused = true;
    updateStatus();
  }

  function togglePause() {
    if (ended) {
      replayWanted = true;
      return;
    }
    userPaused = !userPaused;
    say(userPaused ? 'paused' : 'playing');
    updateStatus();
    writeAddress();
  }

  function toggleFullscreen() {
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
      for (var x = 0; x < kWidth; ++x) to.fill(from[y * kWidth + x], row + x * kShotX, row + x * kShotX + kShotX);
      for (var k = 1; k < kShotY; ++k) to.copyWithin(row + k * big.width, row, row + big.width);
    }
    bigContext.putImageData(picture, 0, 0);
    var name = 'tatitati-' + String(shown.frame).padStart(5, '0') + '.png';
    big.toBlob(function (blob) {
      var link = document.createElement('a');
      link.download = name;
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
      say('saved ' + name);
    }, 'image/png');
  }

  function toggleKeys() {
    if (!keys.textContent) keys.textContent = tables.help.join('\n') + '\n#t=TIME in the address: open at a time';
    keys.hidden = !keys.hidden;
  }

  // The commands the page carries out itself, by name; the others are moves, which the C++
  // side's viewer makes.
  var kPageActions = {
    Pause: togglePause,
    Screenshot: screenshot,
    ToggleLook: toggleLook,
    ToggleFlashes: function () { tatitatiFlash.toggle(); },
    ToggleInspector: function () { tatitatiInspect.toggle(); },
    ToggleStatus: function () { overlay.hidden = !overlay.hidden; updateStatus(); },
    ToggleFullscreen: toggleFullscreen,
    ToggleKeys: toggleKeys,
    End: function () { ask('end'); },
  };

  function commandNamed(number) {
    for (var name in tables.commands) if (tables.commands[name] == number) return name;
    return '';
  }

  function doCommand(number) {
    var action = kPageActions[commandNamed(number)];
    if (action) action(); else ask('command', number);
  }

  // The key table's command for a key, with Ctrl and Alt as held (letters in either case).
  function commandOfKey(e) {
    var key = e.key.length == 1 ? e.key.toLowerCase() : e.key;
    for (var i = 0; i < tables.keys.length; ++i) {
      var binding = tables.keys[i];
      if (binding[0] == key && e.ctrlKey == (binding[1] == 'ctrl') && e.altKey == (binding[1] == 'alt'))
        return binding[2];
    }
    return -1;
  }

  window.addEventListener('keydown', function (e) {
    if (e.metaKey) return;
    var command = commandOfKey(e);
    if (command < 0) return;
    e.preventDefault();
    // Held keys repeat the moves and steps, not the switches.
    if (e.repeat && tables.repeats.indexOf(command) < 0) return;
    doCommand(command);
  });
  // As players do: a click pauses, a double-click switches fullscreen (and takes back the
  // pause of its first click), the wheel moves 5 s (up on, down back).
  canvas.addEventListener('click', function (e) {
    if (e.detail == 2) {
      togglePause();
      toggleFullscreen();
    } else {
      togglePause();
    }
  });
  canvas.addEventListener('wheel', function (e) {
    if (e.deltaY == 0) return;
    e.preventDefault();
    ask('command', tables.commands[e.deltaY < 0 ? 'Forward' : 'Back']);
  }, {passive: false});

  // The scrub bar: a press or a drag moves to the frame under the pointer (the run catches up
  // with the newest one as it can), and the release to the exact frame there.
  function scrubTo(e) {
    if (!map) return;
    var box = scrub.getBoundingClientRect();
    var fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    played.style.width = 100 * fraction + '%';
    ask('frame', Math.round(fraction * map.last));
  }
  scrub.addEventListener('pointerdown', function (e) {
    dragging = true;
    scrub.setPointerCapture(e.pointerId);
    scrubTo(e);
  });
  scrub.addEventListener('pointermove', function (e) { if (dragging) scrubTo(e); });
  scrub.addEventListener('pointerup', function (e) {
    if (!dragging) return;
    scrubTo(e);
    dragging = false;
  });
  scrub.addEventListener('pointercancel', function () { dragging = false; });

  function button(id, action) {
    $(id).addEventListener('click', function (e) {
      e.currentTarget.blur();
      action();
    });
  }
  button('shot', screenshot);
  button('look', toggleLook);
  button('fullscreen', toggleFullscreen);
  document.addEventListener('visibilitychange', updateStatus);
  document.addEventListener('fullscreenchange', fit);
  window.addEventListener('resize', fit);
  window.addEventListener('hashchange', askAddress);
  fit();
  askAddress();

  Module['onAbort'] = function (what) {
    ended = true;
    endText = 'the program failed: ' + what;
    updateStatus();
  };

  return {
    paused: function () { return paused() ? 1 : 0; },
    pause: function () {
      userPaused = true;
      updateStatus();
    },
    play: function () {
      userPaused = false;
      updateStatus();
    },
    say: say,
    // One entry of the table `table`: a command's name and number, a repeating command, a key
    // (its name, the modifier it needs, its command), a help line (keys, what they do, the
    // first column's width), a scene's name, or one of the look's limits.
    addToTable: function (table, a, b, n) {
      if (table == 'commands') tables.commands[a] = n;
      else if (table == 'repeats') tables.repeats.push(n);
      else if (table == 'keys') tables.keys.push([a, b, n]);
      else if (table == 'help') tables.help.push(a.padEnd(n) + b);
      else if (table == 'scenes') tables.scenes.push(a);
      else tables[table] = n;
    },
    setMap: function (numbers, name) {
      map = {last: numbers[0], lastUs: numbers[1], exit: numbers[2], scenes: []};
      for (var i = 0; i < 4; ++i) {
        var frame = numbers[3 + 2 * i];
        map.scenes.push(frame < 0 ? null : {frame: frame, us: numbers[4 + 2 * i]});
        if (frame < 0) continue;
        var mark = document.createElement('div');
        mark.className = 'mark';
        mark.style.left = 100 * frame / Math.max(1, map.last) + '%';
        var label = document.createElement('span');
        label.textContent = tables.scenes[i];
        mark.appendChild(label);
        scrub.appendChild(mark);
      }
      machine = name;
      canvas.dataset.lastFrame = map.last;
    },
    wantedLook: wantedLook,
    takeRedraw: function () {
      var wanted = redraw;
      redraw = false;
      return wanted ? 1 : 0;
    },
    show: function (rgba, look, lookWidth, lookHeight, lookMs, frame, us, clock, scene) {
      // Memory does not grow, so a view made once stays valid.
      if (!image) image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, kWidth * kHeight * 4), kWidth, kHeight);
      var width = look ? lookWidth : kWidth, height = look ? lookHeight : kHeight;
      if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
      }
      var start = performance.now();
      context.putImageData(look ? new ImageData(new Uint8ClampedArray(HEAPU8.buffer, look, width * height * 4), width, height) : image, 0, 0);
      // How long the look took: drawn in the module, then put on the canvas.
      canvas.dataset.look = look ? 'crt' : 'sharp';
      canvas.dataset.lookMs = lookMs;
      canvas.dataset.drawMs = lookMs + performance.now() - start;
      shown = {frame: frame, us: us, clock: clock, scene: scene};
      canvas.dataset.frame = frame;
      canvas.dataset.clock = clock;
      canvas.dataset.scene = tables.scenes[scene];
      canvas.dataset.us = us;
      updateStatus();
      writeAddress();
    },
    takeRequest: function () {
      var taken = request;
      request = null;
      return taken;
    },
    badTime: function () {
      say('no such time: ' + location.hash.slice(3));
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
      endText = (meaning || 'ended, exit code ' + exitCode) + (again ? '  (Space or click: play again)' : '');
      say(exitCode == -1 ? 'ended' : 'the run ended');
      canvas.dataset.ended = exitCode;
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
  };
})();
