// The page with others (see page.js): the messages to and from a page that embeds this one, and
// what is copied to share it: the link to the frame on screen and the code that embeds the
// player at it.
var tatitatiEmbed = (function () {
  if (typeof document == 'undefined') return null;
  var page = tatitatiPage,
    state = page.state,
    address = tatitatiAddress,
    $ = page.$;
  var embedded = address.embedded,
    canvas = page.canvas;
  var posted = -1,
    postedScene = -1; // the frame and scene last told to an embedding page

  // To the page that embeds this one, if any: what is shown, never anything else. Any page may
  // embed the player, so the messages go to any origin ('*').
  function post(message) {
    if (embedded) embedded.postMessage(message, '*');
  }

  // The embedding page's commands: {tatitati: 'play'}, {tatitati: 'pause'} and
  // {tatitati: 'seek', t: TIME} (a time as the address takes it). Only the page that embeds
  // this one is listened to, from whatever origin: the commands only play.
  window.addEventListener('message', function (e) {
    var m = e.data;
    if (!embedded || e.source !== embedded || !m || typeof m != 'object') return;
    if (m.tatitati == 'play' || m.tatitati == 'pause')
      tatitatiControls.setPaused(m.tatitati == 'pause');
    else if (m.tatitati == 'events') address.frameEvents = m.frames === true;
    else if (m.tatitati == 'seek') {
      address.timeSource = 'seek ';
      page.ask('time', 0, address.pastedTime(String(m.t)));
    }
  });

  // For an embedding page: {tatitati: 'play', frame} and {tatitati: 'pause', frame} as the run
  // starts and stops (also at its end), from the canvas's own marks.
  var postedPaused = null;
  new MutationObserver(function () {
    var now = canvas.dataset.paused;
    if (now === undefined || now === postedPaused) return;
    postedPaused = now;
    post({tatitati: now == '1' ? 'pause' : 'play', frame: state.shown ? state.shown.frame : 0});
  }).observe(canvas, {attributes: true, attributeFilter: ['data-paused']});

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
      page.view.appendChild(copyField);
    }
    copyField.value = text;
    copyField.hidden = false;
    copyField.focus();
    copyField.select();
  }

  // `text` to the clipboard where the browser lets the page write it (saying `what` copied),
  // else shown to copy by hand.
  function copy(text, what, done) {
    var copied = navigator.clipboard ? navigator.clipboard.writeText(text) : Promise.reject();
    copied.then(
      function () {
        tatitatiStatus.say(done);
      },
      function () {
        tatitatiStatus.say(what + ': ' + text);
        toCopy(text);
      },
    );
  }

  // A link to the exact frame on screen (#t=f<frame>).
  function copyLink() {
    if (!state.shown) return;
    var url = location.href.split('#')[0] + '#t=f' + state.shown.frame;
    $('link').dataset.link = url;
    copy(url, 'link', 'link copied: ' + url);
  }

  // The code that embeds the player at the frame on screen, as the README gives it.
  function embedCode() {
    var url =
      location.href.split('#')[0].split('?')[0] +
      '?embed&t=f' +
      (state.shown ? state.shown.frame : 0);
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
    copy(code, 'embed code', 'embed code copied');
  }

  return {
    post: post,
    copyLink: copyLink,
    copyEmbedCode: copyEmbedCode,
    // The frame on screen, `frame` at `clock` (`us`) in `scene`: an event for it where the
    // embedding page asked for every frame, and one for a new scene.
    shown: function (frame, clock, us, scene) {
      if (frame != posted && address.frameEvents)
        post({tatitati: 'frame', frame: frame, time: clock, us: us, scene: scene});
      var sceneNumber = state.shown.scene;
      if (sceneNumber != postedScene) post({tatitati: 'scene', scene: scene, frame: frame});
      posted = frame;
      postedScene = sceneNumber;
    },
  };
})();
