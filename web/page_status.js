// The page's status (see page.js): the line under the picture (the scene and time, pause, the
// end, the look), the overlay over it (key i), the notices that say what a key or a button did,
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
      overlay.textContent = lines.join('\n');
    }
    if (map && shown) {
      scrub.setAttribute('aria-valuenow', shown.frame);
      scrub.setAttribute('aria-valuetext', shown.clock + ', ' + page.sceneName());
      if (!state.dragging) setPlayed((100 * shown.frame) / Math.max(1, map.last));
    }
  }

  function toggleOverlay() {
    overlay.hidden = !overlay.hidden;
    update();
  }

  document.addEventListener('visibilitychange', update);
  update();

  return {say: say, update: update, setPlayed: setPlayed, toggleOverlay: toggleOverlay};
})();
