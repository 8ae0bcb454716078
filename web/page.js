// The page around the intro, in parts by job, each a script of its own that defines one object;
// the build puts them in front of the module's own script at link time, in this order, so that
// the page loads one script (web/CMakeLists.txt):
//   page_address.js   the address: the options, the moment to open at, how the page plays
//   page.js           the run's state the parts share, the tables the C++ side hands over, the
//                     requests to it and the run's rest between frames (this file)
//   page_status.js    the status line, the overlay, the notices and the time slider's place
//   page_picture.js   the canvas: the frame, the crt look, the picture's room, the screenshot
//   page_embed.js     an embedding page's messages, the link and the embed code to copy
//   page_controls.js  pause, fullscreen, the buttons, the pointer, the time slider, the screen's
//                     wake lock and the system's media keys
//   page_keys.js      the keys (the viewer's table in the module), the help and its setting
// then flash.js, inspect.js and access.js. The C++ side calls into the objects made here (web/
// src/page.cpp) and takes the viewer's requests from this one; under node there is no page and
// the module runs headless.
var tatitatiPage = (function () {
  if (typeof document == 'undefined') {
    // Under node: read the wasm from beside this script rather than fetching it.
    Module['wasmBinary'] = require('fs').readFileSync(
      require('path').join(__dirname, 'tatitati.wasm'),
    );
    return null;
  }
  var address = tatitatiAddress,
    flags = address.flags;

  // What the C++ side defines, handed over as the module starts (page::SetTables): the
  // commands' numbers by name, the commands that repeat when held, the keys' help, the scenes'
  // names, and the crt look's limits (it is drawn by the C++ side, the native CrtLook, at the
  // picture's size on screen in device pixels: from lookMinHeight rows and at most
  // maxLookPixels, what the module's memory has room for).
  var tables = {
    commands: {},
    repeats: [],
    help: [],
    scenes: [],
    lookMinHeight: 0,
    maxLookPixels: 0,
  };

  function $(id) {
    return document.getElementById(id);
  }
  var canvas = $('screen');
  // The run on the page, as the parts see and change it.
  var state = {
    userPaused: false,
    ended: false,
    replayWanted: false,
    shown: null, // {frame, us, clock, scene} of the frame on the canvas
    map: null, // {last, lastUs, exit, scenes: [{frame, us} or null]}, from the C++ side
    machine: '',
    dragging: false, // the time slider or the picture is being dragged
    endText: '',
    crt: address.query.get('look') == 'crt',
    lookNote: '', // what the status line says of the look
    redraw: false, // the look was switched or the picture's room changed: draw it again
    timeAsked: '',
    opening: true, // nothing shown yet
    // The play gate: while a notice asks the viewer to choose first (the reduced-motion
    // notice, flash.js), nothing plays the run: not Space, a tap, nor an embedding page's play.
    // The gate is the notice's element; an attempt to play brings the focus to its first choice.
    playGate: null,
    blend: address.sync == 'blend', // a refresh between two frames shows their mix
    syncNote: '', // the display's rate and what the mode does there, once measured
  };
  // The requests not yet taken, {kind, value, text}, in the order they came: the viewer takes
  // one at a time, each from the frame the one before it moved to (Home then . is frame 1). A
  // move to a frame or time replaces such a move just before it: a drag of the scrub bar goes
  // to its last place, not through each place on the way.
  var requests = [];

  function paused() {
    return state.userPaused || document.hidden;
  }

  function sceneName() {
    return state.shown ? tables.scenes[state.shown.scene] : '';
  }

  function absolute(kind) {
    return kind == 'frame' || kind == 'time';
  }
  function ask(kind, value, text) {
    var last = requests[requests.length - 1];
    if (last && absolute(last.kind) && absolute(kind)) requests.pop();
    requests.push({kind: kind, value: value, text: text});
    rouse();
    if (kind == 'time') state.timeAsked = text;
  }

  // The run's rest between frames: while nothing can change on screen (paused, hidden or
  // ended, no request waiting, nothing to draw again) it waits for something to happen instead
  // of the next animation frame, so that a still page draws nothing and takes no time. Every
  // event a viewer or an embedding page makes (and every request, pause and new size) rouses
  // it to the next animation frame, where the C++ side looks again.
  var rest = null;
  function still() {
    return (paused() || state.ended) && !requests.length && !state.redraw && !state.replayWanted;
  }
  function rouse() {
    if (!rest) return;
    var resolve = rest;
    rest = null;
    requestAnimationFrame(resolve);
  }
  var frameMs = 0; // the last animation frame's time
  function nextFrame() {
    return new Promise(function (resolve) {
      var begun = function (time) {
        frameMs = time;
        resolve();
      };
      if (still()) rest = begun;
      else requestAnimationFrame(begun);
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

  if (address.timeText !== null) {
    // A moment to open at: paused there, unless autoplay is asked for.
    ask('time', 0, address.timeText);
    state.userPaused = !address.query.has('autoplay') || !flags.autoplay;
  } else if (!flags.autoplay) {
    ask('frame', 0);
    state.userPaused = true;
  }

  Module['onAbort'] = function (what) {
    state.ended = true;
    state.endText = 'the program failed: ' + what;
    tatitatiStatus.update();
  };

  return {
    // For the page's parts.
    state: state,
    tables: tables,
    $: $,
    ask: ask,
    rouse: rouse,
    sceneName: sceneName,
    view: $('view'),
    canvas: canvas,
    // For the page's parts and the module.
    paused: function () {
      return paused() ? 1 : 0;
    },
    pause: function () {
      state.userPaused = true;
      tatitatiStatus.update();
    },
    play: function () {
      state.userPaused = false;
      rouse();
      tatitatiStatus.update();
    },
    // Holds playing back while `element` (a notice with the choices) waits for one; null
    // lets it play again.
    gate: function (element) {
      state.playGate = element;
    },
    nextFrame: nextFrame,
    frameMs: function () {
      return frameMs;
    },
    blend: function () {
      return state.blend ? 1 : 0;
    },
    flags: flags,
    say: function (text) {
      tatitatiStatus.say(text);
    },
    // One entry of the table `table`: a command's name and number, a repeating command, a help
    // line (keys, what they do, the first column's width), a scene's name, or one of the look's
    // limits.
    addToTable: function (table, a, b, n) {
      if (table == 'commands') tables.commands[a] = n;
      else if (table == 'repeats') tables.repeats.push(n);
      else if (table == 'help') tables.help.push([a, b]);
      else if (table == 'scenes') tables.scenes.push(a);
      else tables[table] = n;
    },
    setMap: function (numbers, name) {
      var map = {last: numbers[0], lastUs: numbers[1], exit: numbers[2], scenes: []};
      state.map = map;
      for (var i = 0; i < 4; ++i) {
        var frame = numbers[3 + 2 * i];
        map.scenes.push(frame < 0 ? null : {frame: frame, us: numbers[4 + 2 * i]});
        if (frame >= 0) tatitatiControls.addMark(frame, tables.scenes[i], 'mark');
      }
      state.machine = name;
      canvas.dataset.lastFrame = map.last;
      $('scrub').setAttribute('aria-valuemax', map.last);
      tatitatiEmbed.post({tatitati: 'ready', lastFrame: map.last, machine: name});
    },
    // (`mix`: in blend, the shares of the frames mixed up to this one, or none.)
    show: function (
      rgba,
      look,
      lookWidth,
      lookHeight,
      lookMs,
      frame,
      us,
      clock,
      scene,
      layout,
      mix,
    ) {
      tatitatiPicture.show(rgba, look, lookWidth, lookHeight, lookMs, layout);
      canvas.dataset.mix = mix.join(' ');
      state.shown = {frame: frame, us: us, clock: clock, scene: scene};
      state.opening = false;
      canvas.dataset.frame = frame;
      canvas.dataset.clock = clock;
      canvas.dataset.scene = tables.scenes[scene];
      canvas.dataset.us = us;
      if (tatitatiAccess)
        tatitatiAccess.shown(frame, tables.scenes[scene], !paused() && !state.ended);
      tatitatiStatus.update();
      address.write();
      tatitatiEmbed.shown(frame, clock, us, tables.scenes[scene]);
    },
    takeRequest: function () {
      return requests.shift() || null;
    },
    badTime: function () {
      var text = state.timeAsked;
      tatitatiStatus.say('no such time');
      address.problem(address.timeSource + text + ': no such time; ' + address.timeHelp);
      tatitatiEmbed.post({tatitati: 'error', message: 'no such time: ' + text});
      // The address's moment was no time: the page opens as it would without it.
      if (state.opening) state.userPaused = !flags.autoplay;
      tatitatiStatus.update();
    },
    // "--machine: unknown machine 'foo' (known: ...)", as the command line says it, for the
    // address's "?machine=foo".
    badOption: function (error) {
      var match = /^--([\w-]+)(=\S*)?: (.*)$/.exec(error);
      address.problem(
        match
          ? '?' + match[1] + '=' + (address.query.get(match[1]) || '') + ': ' + match[3]
          : error,
      );
    },
    starting: function () {
      state.ended = false;
      delete canvas.dataset.ended;
      tatitatiStatus.update();
    },
    // The run ended with `exitCode` (-1: the viewer ended it), which means `meaning`; `again`
    // when another run is offered.
    ended: function (exitCode, meaning, again) {
      state.ended = true;
      state.userPaused = false;
      // The intro leaves the display in text mode, which has nothing on it.
      if (exitCode == 0) tatitatiPicture.blank();
      state.endText =
        (meaning || 'ended, exit code ' + exitCode) +
        (again ? '  (Space or click: play again)' : '');
      tatitatiStatus.say(exitCode == -1 ? 'ended' : 'the run ended');
      canvas.dataset.ended = exitCode;
      tatitatiEmbed.post({tatitati: 'end', exitCode: exitCode});
      if (flags.loop && exitCode == 0) state.replayWanted = true;
      tatitatiStatus.update();
    },
    takeReplay: function () {
      if (!state.replayWanted) return 0;
      state.replayWanted = false;
      state.ended = false;
      state.shown = null;
      delete canvas.dataset.ended;
      tatitatiStatus.update();
      return 1;
    },
    // For the page's other parts: marks on the scrub bar (addMark(frame, name, className)) and
    // the picture's box (#view), which panels over the picture go in.
    addMark: function (frame, name, kind) {
      return tatitatiControls.addMark(frame, name, kind);
    },
  };
})();
