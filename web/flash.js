// The page's flash safety, beside page.js: the scrub bar marks where the picture breaks the
// photosensitivity (flash) thresholds; the reduced-flash picture (key h, ?flashes=reduce in the
// address) is drawn by the C++ side (web/src/flash_page.cpp, the native FlashReducer); and when
// the browser prefers reduced motion, the page starts paused, offering both pictures.
var tatitatiFlash = (function () {
  if (typeof document == 'undefined') return null;
  var reduce = false;
  var chosen = false; // the viewer has chosen: the module's start takes nothing back
  var scrub = document.getElementById('scrub');

  // The address keeps the choice, so that a shared link shows the same picture.
  function choose(on) {
    reduce = on;
    chosen = true;
    var address = new URL(location.href);
    if (on) address.searchParams.set('flashes', 'reduce');
    else address.searchParams.delete('flashes');
    history.replaceState(null, '', address.href);
  }

  if (window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches) {
    tatitatiPage.pause();
    var notice = document.createElement('div');
    notice.id = 'motion';
    notice.className = 'layer';
    notice.textContent = 'Parts of this intro flash fast over much of the screen.\n';
    // The reduced picture first: the first Tab stop is the safe choice.
    [
      ['play with reduced flashing', true],
      ['play as it was', false],
    ].forEach(function (choice) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = choice[0];
      button.addEventListener('click', function () {
        choose(choice[1]);
        notice.hidden = true;
        tatitatiPage.gate(null);
        tatitatiPage.play();
      });
      notice.appendChild(button);
    });
    document.getElementById('view').appendChild(notice);
    // Nothing else plays the run until a choice is made (Space, a tap, an embedding page).
    tatitatiPage.gate(notice);
  }

  return {
    // The command line's choice, as the module starts: a choice the viewer made while the
    // module was loading stays.
    start: function (reduced) {
      if (!chosen) reduce = reduced != 0;
    },
    // A span of frames `from` to `to` of the run's `last`, at the times `fromText` to `toText`.
    mark: function (from, to, last, fromText, toText) {
      var span = document.createElement('div');
      span.className = 'flashing';
      span.style.left = (100 * from) / Math.max(1, last) + '%';
      span.style.width = (100 * (to - from)) / Math.max(1, last) + '%';
      span.title = 'flashing: ' + fromText + '\u2013' + toText;
      span.setAttribute('role', 'img');
      span.setAttribute('aria-label', span.title);
      scrub.appendChild(span);
    },
    reduced: function () {
      return reduce ? 1 : 0;
    },
    toggle: function () {
      choose(!reduce);
      tatitatiPage.say(reduce ? 'reduced flashing' : 'original flashing');
    },
  };
})();
