// The page around the intro: canvas, status line, keys, pause. Put in front of the module's
// own script at link time, so the page loads one script. The C++ side calls into the object
// made here (web/src/page.cpp); under node there is no page and the module runs headless.
var tatitatiPage = (function () {
  if (typeof document == 'undefined') {
    // Under node: read the wasm from beside this script rather than fetching it.
    Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'tatitati.wasm'));
    return null;
  }

  var kWidth = 320, kHeight = 200;
  var kSceneNames = ['title', 'warp', 'logo', 'greets'];
  var canvas = document.getElementById('screen');
  var bar = document.getElementById('bar');
  var statusLine = document.getElementById('status');
  var fullscreenButton = document.getElementById('fullscreen');
  var context = canvas.getContext('2d', {alpha: false});
  var image = null;
  var userPaused = false, ended = false, replayWanted = false;
  var shown = null;  // {frame, us, scene} of the frame on the canvas
  var endText = '';

  // The module's command line comes from the query: ?machine=386sx-16&free-memory=60000.
  var query = new URLSearchParams(location.search);
  var args = [];
  ['machine', 'free-memory'].forEach(function (name) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  });
  Module['arguments'] = args;

  function paused() { return userPaused || document.hidden; }

  function clock(us) {
    var tenths = Math.floor(us / 100000);
    var seconds = Math.floor(tenths / 10) % 60;
    return Math.floor(tenths / 600) + ':' + (seconds < 10 ? '0' : '') + seconds + '.' + tenths % 10;
  }

  function updateStatus() {
    var text = endText;
    if (!ended) {
      text = shown ? kSceneNames[shown.scene] + '  ' + clock(shown.us) : 'starting';
      if (paused()) text += '  (paused)';
    }
    if (statusLine.textContent != text) statusLine.textContent = text;
    canvas.dataset.paused = paused() ? '1' : '0';
  }

  // The largest 4:3 box that fits above the status line, in whole pixels and at a whole-pixel
  // place (so that no row or column of the stretched screen is smeared), centred on black.
  function fit() {
    var height = window.innerHeight - bar.offsetHeight;
    var width = Math.min(window.innerWidth, Math.floor(height * 4 / 3));
    width = Math.max(4, width - width % 4);
    canvas.style.width = width + 'px';
    canvas.style.height = width * 3 / 4 + 'px';
    canvas.style.marginLeft = Math.floor((window.innerWidth - width) / 2) + 'px';
    canvas.style.marginTop = Math.max(0, Math.floor((height - width * 3 / 4) / 2)) + 'px';
  }

  function togglePause() {
    if (ended) {
      replayWanted = true;
    } else {
      userPaused = !userPaused;
      updateStatus();
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }

  window.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.code == 'Space' || e.code == 'KeyF') {
      e.preventDefault();
      if (e.repeat) return;
      if (e.code == 'Space') togglePause(); else toggleFullscreen();
    }
  });
  canvas.addEventListener('click', togglePause);
  fullscreenButton.addEventListener('click', function () {
    fullscreenButton.blur();
    toggleFullscreen();
  });
  document.addEventListener('visibilitychange', updateStatus);
  document.addEventListener('fullscreenchange', fit);
  window.addEventListener('resize', fit);
  fit();

  Module['onAbort'] = function (what) {
    ended = true;
    endText = 'the program failed: ' + what;
    updateStatus();
  };

  return {
    paused: function () { return paused() ? 1 : 0; },
    show: function (rgba, frame, us, scene) {
      // Memory does not grow, so a view made once stays valid.
      if (!image) image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, kWidth * kHeight * 4), kWidth, kHeight);
      context.putImageData(image, 0, 0);
      shown = {frame: frame, us: us, scene: scene};
      canvas.dataset.frame = frame;
      canvas.dataset.scene = kSceneNames[scene];
      canvas.dataset.us = us;
      updateStatus();
    },
    ended: function (exitCode) {
      ended = true;
      userPaused = false;
      var again = '  (Space or click: play again)';
      if (exitCode == 0) {
        // The intro leaves the display in text mode, which has nothing on it.
        context.fillStyle = '#000';
        context.fillRect(0, 0, kWidth, kHeight);
        endText = 'the end' + again;
      } else if (exitCode == 2) {
        endText = 'the address has a bad option (the console says which)';
      } else {
        endText = (exitCode == 4 ? 'Low on memory' : 'ended') + ', exit code ' + exitCode + again;
      }
      canvas.dataset.ended = exitCode;
      updateStatus();
    },
    takeReplay: function () {
      if (!replayWanted) return 0;
      replayWanted = false;
      ended = false;
      shown = null;
      delete canvas.dataset.ended;
      updateStatus();
      return 1;
    },
  };
})();
