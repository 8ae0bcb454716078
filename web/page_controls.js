// The page's controls (see page.js): pause and play, fullscreen (or filling the window where
// there is none), the buttons, the pointer on the picture, the time slider, the controls that
// hide while playing, and, while the run plays, the screen kept on and the system's media keys.
var tatitatiControls = (function () {
  if (typeof document == 'undefined') return null;
  var page = tatitatiPage,
    state = page.state,
    tables = page.tables,
    flags = page.flags,
    $ = page.$;
  var body = document.body,
    canvas = page.canvas,
    scrub = $('scrub'),
    embedded = tatitatiAddress.embedded;
  var ask = page.ask,
    rouse = page.rouse;
  // A second, in frames (the retrace comes 70.09 times a second): the scrub bar's long step.
  var kSecondFrames = 70;
  var idleTimer = 0;

  function say(text) {
    tatitatiStatus.say(text);
  }

  // While a notice gates playing (page.js), an attempt to play brings the focus to its first
  // choice.
  function gated() {
    if (!state.playGate) return false;
    var first = state.playGate.querySelector('button');
    if (first) first.focus();
    say('choose a picture first');
    return true;
  }

  function setPaused(pause) {
    if (!pause && gated()) return;
    rouse();
    if (state.ended) {
      state.replayWanted = state.replayWanted || !pause;
      return;
    }
    if (state.userPaused == pause) return;
    state.userPaused = pause;
    say(pause ? 'paused' : 'playing');
    tatitatiStatus.update();
    tatitatiAddress.write();
  }
  function togglePause() {
    if ((state.ended || state.userPaused) && gated()) return;
    rouse();
    if (state.ended) state.replayWanted = true;
    else setPaused(!state.userPaused);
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
        var map = state.map;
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

  // As players do: a click or a tap pauses, a double-click switches fullscreen (and takes back
  // the pause of its first click), the wheel moves 5 s (up on, down back), and a drag across
  // the picture moves through the run (its width is the whole run).
  var press = null,
    scrubbed = false;
  canvas.addEventListener('pointerdown', function (e) {
    press = {x: e.clientX, y: e.clientY, frame: state.shown ? state.shown.frame : 0};
    scrubbed = false;
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', function (e) {
    var map = state.map;
    if (!press || !map) return;
    var dx = e.clientX - press.x;
    if (!state.dragging && Math.abs(dx) > 12 && Math.abs(dx) > Math.abs(e.clientY - press.y))
      state.dragging = scrubbed = true;
    if (state.dragging)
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
    state.dragging = false;
  });
  canvas.addEventListener('pointercancel', function () {
    press = null;
    state.dragging = false;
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
      if (tatitatiKeys.scrollHelpBy(e.deltaY)) return;
      ask('command', tables.commands[e.deltaY < 0 ? 'Forward' : 'Back']);
    },
    {passive: false},
  );

  // The scrub bar, a slider: a press or a drag moves to the frame under the pointer (the run
  // catches up with the newest one as it can), and the release to the exact frame there; with
  // the keyboard, the arrows step a frame (a second with Shift, Ctrl or Alt), Home and End go
  // to the first and the last frame.
  function scrubTo(e) {
    if (!state.map) return;
    var box = scrub.getBoundingClientRect();
    var fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    tatitatiStatus.setPlayed(100 * fraction);
    ask('frame', Math.round(fraction * state.map.last));
  }
  scrub.addEventListener('pointerdown', function (e) {
    state.dragging = true;
    scrub.setPointerCapture(e.pointerId);
    scrubTo(e);
  });
  scrub.addEventListener('pointermove', function (e) {
    if (state.dragging) scrubTo(e);
  });
  scrub.addEventListener('pointerup', function (e) {
    if (!state.dragging) return;
    scrubTo(e);
    state.dragging = false;
  });
  scrub.addEventListener('pointercancel', function () {
    state.dragging = false;
  });
  scrub.addEventListener('keydown', function (e) {
    var map = state.map,
      shown = state.shown;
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
    mark.style.left = (100 * frame) / Math.max(1, state.map.last) + '%';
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
  button('shot', function () {
    tatitatiPicture.screenshot();
  });
  button('look', function () {
    tatitatiPicture.toggleLook();
  });
  button('link', function () {
    tatitatiEmbed.copyLink();
  });
  button('fullscreen', toggleFullscreen);
  button('embedcode', function () {
    tatitatiEmbed.copyEmbedCode();
  });
  button('help', function () {
    tatitatiKeys.toggleHelp();
  });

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

  return {
    setPaused: setPaused,
    togglePause: togglePause,
    toggleFullscreen: toggleFullscreen,
    addMark: addMark,
  };
})();
