// The picture of the effect pages: the exact 320x200 frame the program wrote, and the shown
// canvas, one canvas pixel per device pixel of its box, which holds it scaled crisply as the
// desktop window does: enlarged by the largest whole factor that fits, then smoothly to the
// box, so every screen column is equally wide at any size. The web host scales each frame shown
// (showScaled); the page's own canvas scale draws the same picture, within rounding, where no
// frame comes (a resize while paused) and for the 4:3 pictures that are saved and recorded.
"use strict";

const bumpfxPicture = (() => {
  const kWidth = 320;
  const kHeight = 200;

  let shown = null;         // the page's canvas
  let shownScaler = null;
  let exact, exactContext;  // the frame at 320x200, the pixels the program wrote

  // Draws the exact frame into `target` at its size: a whole-number nearest-neighbour
  // enlargement, then a bilinear scale (the desktop's linear texture filter).
  function createScaler(target) {
    const whole = document.createElement("canvas");
    const wholeContext = whole.getContext("2d", { alpha: false });
    let context = null;
    return () => {
      if (!exact || target.width === 0 || target.height === 0) return;
      const factor = Math.max(1, Math.floor(target.width / kWidth));
      if (whole.width !== kWidth * factor) {
        whole.width = kWidth * factor;  // a new size clears the canvas and its context's settings
        whole.height = kHeight * factor;
      }
      wholeContext.imageSmoothingEnabled = false;
      wholeContext.drawImage(exact, 0, 0, whole.width, whole.height);
      context ??= target.getContext("2d", { alpha: false });
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = "low";
      context.drawImage(whole, 0, 0, target.width, target.height);
    };
  }

  // The canvas holds one pixel per device pixel of its box: exact where the browser gives the
  // device size and it fits the ratio (an emulated ratio may not), else the CSS size times it.
  function watchSize() {
    const resize = (width, height) => {
      if (width === shown.width && height === shown.height) return;
      shown.width = width;
      shown.height = height;
      shownScaler();
    };
    if (typeof ResizeObserver === "undefined") {
      resize(kWidth, kHeight);
      return;
    }
    new ResizeObserver(([entry]) => {
      const box = entry.contentBoxSize[0];
      const width = Math.round(box.inlineSize * devicePixelRatio);
      const height = Math.round(box.blockSize * devicePixelRatio);
      const device = entry.devicePixelContentBoxSize?.[0];
      if (device && Math.abs(device.inlineSize - width) <= 1 && Math.abs(device.blockSize - height) <= 1) {
        resize(device.inlineSize, device.blockSize);
      } else {
        resize(width, height);
      }
    }).observe(shown);
  }

  function attach(canvas) {
    shown = canvas;
    shownScaler = createScaler(canvas);
    watchSize();
  }

  function showGraphics() {
    exact = document.createElement("canvas");
    exact.width = kWidth;
    exact.height = kHeight;
    exactContext = exact.getContext("2d", { alpha: false });
  }

  // Takes a new exact frame: once per frame shown, never for frames run unshown.
  function put(imageData) {
    exactContext.putImageData(imageData, 0, 0);
  }

  // Shows the host's picture of that frame, scaled for the canvas's size; should the canvas
  // have changed size since the host asked it, the page scales the frame itself.
  function showScaled(imageData) {
    if (imageData.width === shown.width && imageData.height === shown.height) {
      shown.getContext("2d", { alpha: false }).putImageData(imageData, 0, 0);
    } else {
      shownScaler();
    }
  }

  // The size of the 4:3 picture as the page shows it now, in device pixels, the width a multiple
  // of 8 so that both sides are even, as video encoders want them.
  function shownSize() {
    const width = Math.max(8, Math.round(shown.width / 8) * 8);
    return { width, height: (width * 3) / 4 };
  }

  return {
    width: kWidth, height: kHeight, attach, showGraphics, put, showScaled, redraw: () => shownScaler(),
    createScaler, shownSize, canvasSize: () => ({ width: shown.width, height: shown.height }), exact: () => exact,
  };
})();
