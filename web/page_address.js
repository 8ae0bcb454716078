// The page's address, the first of the page's parts (see page.js): ?machine=386sx-16&
// free-memory=60000&look=crt chooses the run as the native options do (checked by the module,
// which says what is wrong); t (in the query or as #t=) the moment to open at; embed, autoplay,
// loop, controls and sync how the page plays. A line on the page names each part of the address that
// was wrong and what it takes; the page plays without it. While it plays, the address holds the
// moment on screen (#t=), so that it can be shared.
var tatitatiAddress = (function () {
  if (typeof document == 'undefined') return null;
  var problems = document.getElementById('problems');

  var kTimeHelp =
    'a time is seconds (12.5), m:ss.mmm (1:05.250), a scene (title, warp, logo, greets), ' +
    'a time into one (greets+5) or a frame (f3750)';
  function problem(text) {
    problems.textContent += (problems.textContent ? '\n' : '') + text + '; playing without it';
    problems.hidden = false;
  }

  var query = new URLSearchParams(location.search);
  // The single-character keys: on, needing Alt, or off (chosen in the help, or ?keys=).
  var kKeyModes = ['on', 'alt', 'off'];
  var kModuleOptions = ['machine', 'free-memory', 'look', 'flashes'];
  var flags = {embed: 0, autoplay: 1, loop: 0, controls: 1, inspect: 0};
  // What the other parts read and change: whether an embedding page asked for an event for
  // every frame, and the moment to open at (null: none) and where it came from.
  var address = {
    query: query,
    flags: flags,
    keyModes: kKeyModes,
    timeHelp: kTimeHelp,
    problem: problem,
    frameEvents: false,
    timeText: null,
    timeSource: '',
    sync: 'drop', // how frames meet the refreshes: drop or blend (?sync=)
  };
  var args = [];
  // A time as people paste it: a decimal comma (12,5), seconds marked (12.5s), a scene in
  // capitals (GREETS) are the time the module takes (12.5, greets).
  function pastedTime(text) {
    return text
      .trim()
      .toLowerCase()
      .replace(/(\d),(\d)/g, '$1.$2')
      .replace(/(\d)s$/, '$1');
  }
  address.pastedTime = pastedTime;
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
        address.timeText = pastedTime(decodeURIComponent(raw));
      } catch (e) {
        address.timeText = value;
      }
      address.timeSource = '?t=';
    } else if (name == 'sync') {
      if (value == 'drop' || value == 'blend') address.sync = value;
      else problem('?sync=' + value + ': takes drop or blend');
    } else if (name == 'events') {
      if (value == 'frames') address.frameEvents = true;
      else problem('?events=' + value + ': takes frames (an event for every frame shown)');
    } else {
      problem(
        '?' +
          name +
          ': no such option (the address takes ' +
          kModuleOptions.join(', ') +
          ', sync, t, embed, autoplay, loop, controls, keys, events and inspect)',
      );
    }
  });
  Module['arguments'] = args;
  address.embedded = window.parent !== window ? window.parent : null;
  if (flags.embed) document.body.classList.add('embed');
  if (!flags.controls) document.body.classList.add('nocontrols');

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
  if (location.hash) ((address.timeText = addressTime()), (address.timeSource = '#t='));

  // #t=TIME in the address shows that moment, paused.
  window.addEventListener('hashchange', function () {
    var text = addressTime();
    if (text === null) return;
    address.timeSource = '#t=';
    tatitatiPage.ask('time', 0, text);
    tatitatiPage.state.userPaused = true;
    tatitatiStatus.update();
  });

  // The address holds the moment on screen, so that it can be shared: the time as the program
  // writes it, which brings back this very frame; at a pause at once, while playing once a
  // second. An embedded player leaves its address as the embedding page gave it.
  var addressWritten = 0;
  address.write = function () {
    var shown = tatitatiPage.state.shown;
    if (!shown || flags.embed) return;
    var now = performance.now();
    if (!tatitatiPage.paused() && now - addressWritten < 1000) return;
    addressWritten = now;
    history.replaceState(null, '', '#t=' + shown.clock);
  };

  return address;
})();
