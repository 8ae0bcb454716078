// The page's status (see page.js): the line under the picture (the scene and time, pause, the
// end, the look, the display's rate and what the frames do there), the overlay over it (key i), the notices that say what a key or a button did,
// the play button's word and the time slider's played part.
var tatitatiStatus = (function () {
  if (typeof document == 'undefined') return null;
  var page = tatitatiPage,
    state = page.state,
    $ = page.$;
  var body = document.body,
    canvas = page.canvas,
    statusLine = $('status'),
    overlay = $('overlay'),
    notice = $('notice'),
    scrub = $('scrub'),
    played = $('played'),
    thumb = $('thumb'),
    playButton = $('play');
  var noticeTimer = 0;

  // The slider's played part and its thumb at `percent` of the run.
  function setPlayed(percent) {
    played.style.width = percent + '%';
    thumb.style.left = percent + '%';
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

  function update() {
    var shown = state.shown,
      map = state.map,
      paused = page.paused();
    var text = state.endText;
    if (!state.ended) {
      text = shown ? page.sceneName() + '  ' + shown.clock : 'starting';
      if (paused) text += '  (paused)';
    }
    if (state.lookNote) text += '  ' + state.lookNote;
    if (state.syncNote) text += '  ' + state.syncNote;
    if (statusLine.textContent != text) statusLine.textContent = text;
    canvas.dataset.paused = paused ? '1' : '0';
    var play = state.ended || paused ? 'play' : 'pause';
    if (playButton.textContent != play) playButton.textContent = play;
    body.classList.toggle('paused', play == 'play');
    $('look').setAttribute('aria-pressed', state.crt);
    if (!overlay.hidden) {
      var lines = shown
        ? [page.sceneName(), shown.clock, 'f' + shown.frame + ' of f' + (map ? map.last : '?')]
        : ['starting'];
      lines.push(
        state.machine,
        state.ended ? state.endText.split('  (')[0] : paused ? 'paused' : 'playing',
      );
      if (state.syncNote) lines.push(state.syncNote);
      overlay.textContent = lines.join('\n');
    }
    if (map && shown) {
      scrub.setAttribute('aria-valuenow', shown.frame);
      scrub.setAttribute('aria-valuetext', shown.clock + ', ' + page.sceneName());
      if (!state.dragging) setPlayed((100 * shown.frame) / Math.max(1, map.last));
    }
  }

  // The display's rate, measured from the animation frames, and what the mode does there (as
  // the module counts it on the cadence): in drop, one frame in `oneIn` left out, or `uneven`
  // frames a second held for a refresh more or less than others (0: none). Where more than
  // half are left out (a display, or a browser, slower than 35 Hz), it says how many of the 70.
  function sync(hz, blend, oneIn, uneven) {
    var what = blend
      ? 'blend mixes the frames a refresh spans, every frame shown'
      : oneIn >= 2
        ? '1 frame in ' + Math.round(oneIn) + ' left out; b blends them'
        : oneIn
          ? Math.round(70.086 / oneIn) + ' of 70 frames a second left out; b blends them'
          : uneven
            ? uneven.toFixed(1) + ' frames a second held unevenly; b blends them'
            : 'every frame shown';
    state.syncNote = Math.round(hz) + ' Hz display: ' + what;
    page.canvas.dataset.sync = blend ? 'blend' : 'drop';
    update();
  }

  function toggleOverlay() {
    overlay.hidden = !overlay.hidden;
    update();
  }

  document.addEventListener('visibilitychange', update);
  update();

  return {say: say, update: update, setPlayed: setPlayed, toggleOverlay: toggleOverlay, sync: sync};
})();
