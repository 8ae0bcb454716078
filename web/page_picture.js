// The page's picture (see page.js): the frame on the canvas, laid out in its room as the C++
// side says, sharp or with the crt look, frames dropped or blended; the room measured in device pixels; the screenshot.
var tatitatiPicture = (function () {
  if (typeof document == 'undefined') return null;
  var page = tatitatiPage,
    state = page.state,
    tables = page.tables;
  var kWidth = 320,
    kHeight = 200;
  // The screenshot is the native one: each VGA pixel 5 x 6, 1600 x 1200, 4:3.
  var kShotX = 5,
    kShotY = 6;
  var view = page.view,
    canvas = page.canvas;
  var context = canvas.getContext('2d', {alpha: false});
  // The frame's 320 x 200 pixels go to `small`; where the picture is no whole multiple of them,
  // `mid` holds the whole multiple just above it, which the canvas scales down linearly.
  var small = document.createElement('canvas'),
    mid = document.createElement('canvas');
  small.width = kWidth;
  small.height = kHeight;
  var smallContext = small.getContext('2d'),
    midContext = mid.getContext('2d');
  var image = null; // the shown frame's 320 x 200 pixels, sharp (also under the look)
  var lookAsked = false; // whether the frame asked for the look to be drawn
  var area = null; // the picture's room in device pixels, as the browser last measured it

  // The room for the picture, measured in device pixels where the browser can (so that the
  // picture's pixels land on the screen's), else from its CSS size; the C++ side lays the
  // picture out in it by the window's rule.
  function measured(entries) {
    var entry = entries[0],
      box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    var scale = window.devicePixelRatio || 1;
    var width = Math.round(entry.contentRect.width * scale),
      height = Math.round(entry.contentRect.height * scale);
    // The device pixels' own count where it agrees with the ratio (under Chromium's emulation
    // of another ratio it gives the CSS size).
    area =
      box && Math.abs(box.inlineSize - width) < 2 && Math.abs(box.blockSize - height) < 2
        ? [box.inlineSize, box.blockSize]
        : [width, height];
    state.redraw = true;
    page.rouse();
  }
  var sizes = new ResizeObserver(measured);
  try {
    sizes.observe(view, {box: 'device-pixel-content-box'});
  } catch (e) {
    sizes.observe(view);
  }
  window.addEventListener('resize', function () {
    state.redraw = true;
  });

  // The size the look is to be drawn at for a picture of width x height device pixels, [0, 0]
  // for sharp pixels.
  function wantedLook(width, height) {
    lookAsked = false;
    if (!state.crt) {
      state.lookNote = '';
      return [0, 0];
    }
    if (height < tables.lookMinHeight) {
      state.lookNote = 'crt: under ' + tables.lookMinHeight + ' rows, sharp';
      return [0, 0];
    }
    state.lookNote = 'crt';
    lookAsked = true;
    if (width * height > tables.maxLookPixels) {
      var shrink = Math.sqrt(tables.maxLookPixels / (width * height));
      width = Math.floor(width * shrink);
      height = Math.max(tables.lookMinHeight, Math.floor(height * shrink));
      state.lookNote = 'crt at ' + width + ' x ' + height;
    }
    return [width, height];
  }

  function toggleLook() {
    state.crt = !state.crt;
    state.redraw = true;
    page.rouse();
    tatitatiStatus.say(state.crt ? 'crt look' : 'sharp pixels');
    tatitatiStatus.update();
  }

  // Blend or drop: the module's pacer takes the choice at its next animation frame and tells
  // the status what it does; the address keeps it, so that a shared link plays the same way.
  function toggleBlend() {
    state.blend = !state.blend;
    var url = new URL(location.href);
    if (state.blend) url.searchParams.set('sync', 'blend');
    else url.searchParams.delete('sync');
    history.replaceState(null, '', url.href);
    page.rouse();
    tatitatiStatus.say(state.blend ? 'blend: frames mixed' : 'drop: whole frames');
  }

  // Puts the frame on the canvas: the canvas is the picture's place in its room, in device
  // pixels, as the C++ side laid it out (x, y, w, h, whole, scale_x, scale_y): a whole multiple
  // of 320 x 200 is scaled by nearest alone; any other size by nearest to the whole multiple
  // just above it, then linearly down, so that every VGA pixel is as big as any other but for
  // one blended row or column. The crt look comes drawn at its size (stretched when it was
  // drawn smaller than the picture).
  function draw(look, width, height, layout) {
    var scale = window.devicePixelRatio || 1,
      style = canvas.style;
    var w = layout[2],
      h = layout[3];
    if (!look) ((width = w), (height = h));
    if (canvas.width != width || canvas.height != height) {
      canvas.width = width;
      canvas.height = height;
    }
    style.left = layout[0] / scale + 'px';
    style.top = layout[1] / scale + 'px';
    style.width = w / scale + 'px';
    style.height = h / scale + 'px';
    canvas.dataset.picture = layout.slice(0, 4).join(' ');
    if (look) {
      context.putImageData(
        new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, look, width * height * 4),
          width,
          height,
        ),
        0,
        0,
      );
      return;
    }
    smallContext.putImageData(image, 0, 0);
    var from = small;
    if (!layout[4]) {
      if (mid.width != kWidth * layout[5] || mid.height != kHeight * layout[6]) {
        mid.width = kWidth * layout[5];
        mid.height = kHeight * layout[6];
      }
      midContext.imageSmoothingEnabled = false;
      midContext.drawImage(small, 0, 0, mid.width, mid.height);
      from = mid;
    }
    context.imageSmoothingEnabled = !layout[4];
    context.imageSmoothingQuality = 'low';
    context.drawImage(from, 0, 0, w, h);
  }

  // The canvas's picture scaled 5 x 6, nearest, as a PNG download: the same pixels as the
  // native program's screenshot.
  function screenshot() {
    var shown = state.shown;
    if (!shown) return;
    var from = new Uint32Array(image.data.buffer, image.data.byteOffset, kWidth * kHeight);
    var big = document.createElement('canvas');
    big.width = kWidth * kShotX;
    big.height = kHeight * kShotY;
    var bigContext = big.getContext('2d', {alpha: false});
    var picture = bigContext.createImageData(big.width, big.height);
    var to = new Uint32Array(picture.data.buffer);
    for (var y = 0; y < kHeight; ++y) {
      var row = y * kShotY * big.width;
      for (var x = 0; x < kWidth; ++x)
        to.fill(from[y * kWidth + x], row + x * kShotX, row + x * kShotX + kShotX);
      for (var k = 1; k < kShotY; ++k) to.copyWithin(row + k * big.width, row, row + big.width);
    }
    bigContext.putImageData(picture, 0, 0);
    var name = 'tatitati-' + String(shown.frame).padStart(5, '0') + '.png';
    big.toBlob(function (blob) {
      var link = document.createElement('a');
      link.download = name;
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(function () {
        URL.revokeObjectURL(link.href);
      }, 10000);
      tatitatiStatus.say('saved ' + name);
    }, 'image/png');
  }

  return {
    screenshot: screenshot,
    toggleLook: toggleLook,
    toggleBlend: toggleBlend,
    // For the module (web/src/page.cpp).
    area: function () {
      var scale = window.devicePixelRatio || 1;
      return area || [Math.round(view.clientWidth * scale), Math.round(view.clientHeight * scale)];
    },
    wantedLook: wantedLook,
    takeRedraw: function () {
      var wanted = state.redraw;
      state.redraw = false;
      return wanted ? 1 : 0;
    },
    // The frame's sharp pixels at `rgba` and, where `look` is set, the look's lookWidth x
    // lookHeight pixels (drawn in lookMs), put where `layout` says.
    show: function (rgba, look, lookWidth, lookHeight, lookMs, layout) {
      // Memory does not grow, so a view made once stays valid.
      if (!image)
        image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, rgba, kWidth * kHeight * 4),
          kWidth,
          kHeight,
        );
      var start = performance.now();
      draw(look, lookWidth, lookHeight, layout);
      // The look asked for and not drawn: the frame has a reduced-flash picture, drawn sharp.
      if (!look && lookAsked) state.lookNote = 'crt: reduced flashing, sharp';
      // How long the look took: drawn in the module, then put on the canvas.
      canvas.dataset.look = look ? 'crt' : 'sharp';
      canvas.dataset.lookMs = lookMs;
      canvas.dataset.drawMs = lookMs + performance.now() - start;
    },
    // The screen the intro leaves at its end (text mode, with nothing on it).
    blank: function () {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
  };
})();
