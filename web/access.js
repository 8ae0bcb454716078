// The page for a screen reader, beside page.js: the canvas is an image named by the scene on it
// and described in words; a polite live region says what the page says on screen (paused,
// playing, the scene when it changes, "link copied", "saved ...png", the end) and each of the
// intro's texts as it appears; the "texts" control shows them all as a transcript, each with
// its time (a button that shows that moment), the Finnish beside its English. The texts come
// from the C++ side (web/src/texts_page.cpp: IntroTexts, the list `tatitati --texts` prints).
var tatitatiAccess = (function () {
  if (typeof document == 'undefined') return null;
  function $(id) {
    return document.getElementById(id);
  }
  var canvas = $('screen');

  // What each scene shows, for those who do not see it.
  var kScenes = {
    title:
      'Lines of text on the left and a picture on the right behind a white line; then the ' +
      'screen scrolls up and one line of text stays.',
    warp: 'A picture laid out twice and mirrored, rippling in waves; parts of it flash fast.',
    logo:
      "The screen turns blue, the group's logo appears at the lower right and its lettering " +
      'blinks green.',
    greets:
      'A photograph on the right with a turning wire-frame cube in a window cut into it, ' +
      'greetings written on the left; then the screen scrolls away and the closing lines stay.',
  };

  var live = document.createElement('p');
  live.id = 'live';
  live.className = 'unseen';
  live.setAttribute('aria-live', 'polite');
  var described = document.createElement('p');
  described.id = 'scene-words';
  described.className = 'unseen';
  document.body.appendChild(live);
  document.body.appendChild(described);
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'TÄTITÄTI, the intro');
  canvas.setAttribute('aria-describedby', 'scene-words');

  // The transcript: a button in the bar and the table it shows.
  var button = document.createElement('button');
  button.type = 'button';
  button.id = 'texts';
  button.className = 'chrome';
  button.textContent = 'texts';
  button.setAttribute('aria-pressed', 'false');
  button.setAttribute('aria-controls', 'transcript');
  $('bar').insertBefore(button, $('help'));
  var panel = document.createElement('div');
  panel.id = 'transcript';
  panel.hidden = true;
  panel.setAttribute('role', 'region');
  panel.setAttribute('aria-label', "the intro's texts");
  panel.innerHTML =
    '<table><thead><tr><th scope="col">time</th><th scope="col">Finnish</th>' +
    '<th scope="col">English</th></tr></thead><tbody></tbody></table>';
  document.body.insertBefore(panel, $('controls').nextSibling);
  var rows = panel.querySelector('tbody');

  var texts = []; // {frame, clock, fi, en, row}
  var lastFrame = -1,
    lastScene = '';

  function announce(text) {
    if (!text) return;
    // The same words again are still said: the region changes first.
    live.textContent = live.textContent == text ? text + '\u00a0' : text;
  }

  function toggle() {
    // The focus in the transcript goes back to its button as it closes.
    if (!panel.hidden && panel.contains(document.activeElement)) button.focus();
    panel.hidden = !panel.hidden;
    button.setAttribute('aria-pressed', String(!panel.hidden));
    if (!panel.hidden) showCurrent();
  }
  button.addEventListener('click', function (e) {
    if (e.detail) button.blur();
    toggle();
  });

  // The texts on screen by now (the last of those written before the frame on screen) are
  // marked in the transcript.
  function showCurrent() {
    texts.forEach(function (text, i) {
      var next = texts[i + 1];
      var current =
        text.frame <= lastFrame && !(next && next.frame <= lastFrame && next.frame > text.frame);
      if (current) text.row.setAttribute('aria-current', 'true');
      else text.row.removeAttribute('aria-current');
    });
  }

  function cell(row, text, lang) {
    var td = document.createElement('td');
    td.textContent = text;
    if (lang) td.lang = lang;
    row.appendChild(td);
  }

  return {
    announce: announce,
    toggle: toggle,
    open: function () {
      return !panel.hidden;
    },
    // One of the intro's texts, from the C++ side, in the order written.
    addText: function (frame, clock, fi, en) {
      var row = document.createElement('tr');
      row.dataset.frame = frame;
      var at = document.createElement('td'),
        go = document.createElement('button');
      go.type = 'button';
      go.className = 'at';
      go.textContent = clock;
      go.title = 'show f' + frame;
      go.addEventListener('click', function () {
        location.hash = '#t=f' + frame;
      });
      at.appendChild(go);
      row.appendChild(at);
      cell(row, fi, 'fi');
      cell(row, en, 'en');
      rows.appendChild(row);
      texts.push({frame: frame, clock: clock, fi: fi, en: en, row: row});
    },
    // The page shows frame `frame` of scene `scene`; `playing` when it came in its time (not by a
    // move), so that the texts written since the last frame are said as they appear.
    shown: function (frame, scene, playing) {
      var said = [];
      if (scene != lastScene) {
        canvas.setAttribute('aria-label', 'TÄTITÄTI, the intro: ' + scene);
        described.textContent = kScenes[scene] || '';
        said.push(scene);
        lastScene = scene;
      }
      // A move (more than half a second on) says only the scene it lands in.
      if (playing && frame > lastFrame && frame - lastFrame <= 35) {
        texts.forEach(function (text) {
          if (text.frame > lastFrame && text.frame <= frame)
            said.push(text.fi == text.en ? text.fi : text.fi + ' (' + text.en + ')');
        });
      }
      lastFrame = frame;
      announce(said.join('. '));
      if (!panel.hidden) showCurrent();
    },
  };
})();
