// The page's keys (see page.js): each key's command (the viewer's key table, in the module),
// carried out on the page or handed to the viewer; Esc closing what is open; the help (F1),
// which lists the keys; and the setting of the single-character keys.
var tatitatiKeys = (function () {
  if (typeof document == 'undefined') return null;
  var page = tatitatiPage,
    tables = page.tables,
    address = tatitatiAddress,
    $ = page.$;
  var keys = $('keys'),
    query = address.query,
    kKeyModes = address.keyModes;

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
      var url = new URL(location.href);
      url.searchParams.set('keys', mode);
      history.replaceState(null, '', url.href);
    }
    tatitatiStatus.say(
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
    Pause: function () {
      tatitatiControls.togglePause();
    },
    Screenshot: function () {
      tatitatiPicture.screenshot();
    },
    ToggleLook: function () {
      tatitatiPicture.toggleLook();
    },
    ToggleBlend: function () {
      tatitatiPicture.toggleBlend();
    },
    ToggleFlashes: function () {
      tatitatiFlash.toggle();
    },
    ToggleInspector: function () {
      tatitatiInspect.toggle();
    },
    ToggleStatus: function () {
      tatitatiStatus.toggleOverlay();
    },
    ToggleFullscreen: function () {
      tatitatiControls.toggleFullscreen();
    },
    ToggleKeys: toggleKeys,
    End: function () {
      page.ask('end');
    },
  };

  function commandNamed(number) {
    for (var name in tables.commands) if (tables.commands[name] == number) return name;
    return '';
  }

  function doCommand(number) {
    var action = kPageActions[commandNamed(number)];
    if (action) action();
    else page.ask('command', number);
  }

  // The command for a key, with Ctrl and Alt as held (letters in either case), as the
  // single-character keys' setting lets it through.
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
    return viewerCommand(key, e.ctrlKey, alt);
  }

  // The viewer's command for the key named `key` (as KeyboardEvent.key names it) with Ctrl and
  // Alt as given, from its key table in the module (the one the window's keys come from), or
  // -1 (also before the module has started). A name longer than any key's is no key.
  var encoder = new TextEncoder();
  function viewerCommand(key, ctrl, alt) {
    if (!tables.help.length) return -1; // the module has not started yet
    var name = Module['_tatitati_key_name'](),
      size = Module['_tatitati_key_name_size']();
    var written = encoder.encodeInto(key, HEAPU8.subarray(name, name + size - 1));
    if (written.read < key.length) return -1;
    HEAPU8[name + written.written] = 0;
    return Module['_tatitati_command_of_key'](ctrl ? 1 : 0, alt ? 1 : 0);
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

  return {
    toggleHelp: toggleKeys,
    // The wheel's `delta` scrolls the help while it is open (true), else does nothing here.
    scrollHelpBy: function (delta) {
      if (keys.hidden) return false;
      keys.scrollTop += delta;
      return true;
    },
  };
})();
