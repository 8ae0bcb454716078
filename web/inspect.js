// The page's inspector, beside page.js: turned on (key k, or the button), it pauses; the pixel
// under the pointer is outlined and a panel shows what `tatitati --explain X,Y --from T` prints
// for it, with a strip of the 256 palette entries (hover: the entry and its setter). The texts
// come from the inspector's own module (inspector.js, inspector.wasm: web/src/inspect_main.cpp),
// fetched the first time it is turned on, which runs the intro to the frame once more with the
// bookkeeping on: in a Web Worker (inspect_worker.js), so that the page's own thread is never
// held up by it and the page stays responsive. Everything is drawn over the canvas, never into
// its picture or screenshot.
var tatitatiInspect = (function () {
  if (typeof document == 'undefined') return null;
  function $(id) {
    return document.getElementById(id);
  }
  var view = $('view'),
    canvas = $('screen');
  var oneFile = typeof tatitatiOneFile != 'undefined'; // tatitati.html: no inspector beside it
  // An embedded player offers the inspector only where its address asks for it (?inspect=1).
  var offered = !tatitatiPage.flags.embed || tatitatiPage.flags.inspect;
  var on = false,
    loading = null,
    inspector = null;
  var machine = '',
    freeMemory = 0;
  var frame = -1; // the frame inspected
  var entries = []; // its palette's lines, by entry
  var pointer = null; // [x, y] under the pointer
  var box = document.createElement('div');
  box.id = 'inspector';
  box.hidden = true;
  box.innerHTML =
    '<div id="outline"></div><pre id="explained" class="layer"></pre>' +
    '<div id="entries" class="layer"><canvas id="strip" width="256" height="1"></canvas><pre id="entry"></pre></div>';
  view.appendChild(box);
  var outline = $('outline'),
    panel = $('explained'),
    strip = $('strip'),
    entry = $('entry');
  var button = document.createElement('button');
  button.type = 'button';
  button.id = 'inspect';
  button.textContent = 'inspect';
  button.setAttribute('aria-pressed', 'false');
  // A click leaves no focus behind (Space goes on pausing); a key keeps it on the button.
  button.addEventListener('click', function (e) {
    if (e.detail) button.blur();
    toggle();
  });
  if (!oneFile && offered) $('bar').appendChild(button);

  // The worker answers each question in turn: {inspect: [machine, free memory, frame]} with
  // {frame, palette}, {explain: [x, y]} with the text.
  var answers = [];
  function load() {
    if (!loading)
      loading = new Promise(function (resolve, reject) {
        var worker = new Worker('inspect_worker.js');
        worker.onmessage = function (e) {
          if (e.data.ready) resolve(worker);
          else answers.shift()(e.data.answer);
        };
        worker.onerror = function (e) {
          e.preventDefault();
          reject(e);
        };
      });
    return loading;
  }
  function ask(question) {
    return new Promise(function (resolve) {
      answers.push(resolve);
      inspector.postMessage(question);
    });
  }

  function showPixel() {
    if (!pointer || frame < 0) return;
    var start = performance.now();
    var x = pointer[0],
      y = pointer[1],
      w = canvas.clientWidth / 320,
      h = canvas.clientHeight / 200;
    outline.style.left = canvas.offsetLeft + x * w + 'px';
    outline.style.top = canvas.offsetTop + y * h + 'px';
    outline.style.width = w + 'px';
    outline.style.height = h + 'px';
    ask({explain: [x, y]}).then(function (text) {
      panel.textContent = text;
      panel.dataset.pixel = x + ',' + y;
      panel.dataset.ms = performance.now() - start;
    });
  }

  // Inspects the frame on the canvas (again, when it is another).
  var asked = -1; // the frame the worker is inspecting
  function inspect() {
    var wanted = Number(canvas.dataset.frame);
    if (!on || !inspector || isNaN(wanted) || wanted == frame || asked >= 0) return;
    asked = wanted;
    var start = performance.now();
    ask({inspect: [machine, freeMemory, wanted]}).then(function (answer) {
      asked = -1;
      if (on) show(answer, start);
      inspect(); // the canvas may have moved on meanwhile
    });
  }
  function show(answer, start) {
    frame = answer.frame;
    entries = answer.palette.split('\n').slice(1, 257);
    var context = strip.getContext('2d'),
      colours = context.createImageData(256, 1);
    entries.forEach(function (line, i) {
      var colour = /#([0-9a-f]{6})/.exec(line);
      var rgb = colour ? parseInt(colour[1], 16) : 0;
      colours.data.set([rgb >> 16, (rgb >> 8) & 255, rgb & 255, 255], 4 * i);
    });
    context.putImageData(colours, 0, 0);
    box.dataset.frame = frame;
    box.dataset.ms = performance.now() - start;
    showPixel();
  }

  function toggle() {
    if (oneFile) return tatitatiPage.say('the inspector is in the served page only');
    if (!offered) return tatitatiPage.say('the inspector: ?inspect=1 in the address');
    on = !on;
    box.hidden = !on;
    button.classList.toggle('on', on);
    button.setAttribute('aria-pressed', String(on));
    if (!on) return;
    tatitatiPage.pause();
    frame = -1;
    load().then(
      function (module) {
        inspector = module;
        inspect();
      },
      function () {
        on = false;
        box.hidden = true;
        tatitatiPage.say('the inspector did not load');
      },
    );
  }

  // Hover, or a tap: the pixel under the pointer. A click inspects, and does not pause or play.
  function point(e) {
    if (!on) return;
    var rect = canvas.getBoundingClientRect();
    pointer = [
      Math.max(0, Math.min(319, Math.floor(((e.clientX - rect.left) / rect.width) * 320))),
      Math.max(0, Math.min(199, Math.floor(((e.clientY - rect.top) / rect.height) * 200))),
    ];
    showPixel();
  }
  canvas.addEventListener('pointermove', point);
  canvas.addEventListener('pointerdown', point);
  view.addEventListener(
    'click',
    function (e) {
      if (on) e.stopPropagation();
    },
    true,
  );
  strip.addEventListener('pointermove', function (e) {
    entry.textContent =
      entries[Math.min(255, Math.floor((e.offsetX / strip.clientWidth) * 256))] || '';
  });
  // A step moves to another frame, which is inspected in turn; play ends the inspection.
  new MutationObserver(function () {
    if (!on) return;
    if (canvas.dataset.paused == '0') toggle();
    else inspect();
  }).observe(canvas, {attributes: true, attributeFilter: ['data-frame', 'data-paused']});

  return {
    // The run's machine and free memory, from the C++ side, before anything is shown.
    run: function (name, bytes) {
      machine = name;
      freeMemory = bytes;
    },
    toggle: toggle,
    on: function () {
      return on;
    },
  };
})();
