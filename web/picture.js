// The picture of the effect pages: the exact 320x200 frame the program wrote, and the shown
// canvas, which holds it enlarged by the largest whole factor that fits the screen's box; the
// browser scales that smoothly to the box, so every screen column is equally wide at any size.
// The same two steps, done here in full, give the 4:3 pictures that are saved and recorded.
"use strict";

const bumpfxPicture = (() => {
  const kWidth = 320;
  const kHeight = 200;

  let shown, shownContext;  // the page's canvas, kWidth x kHeight times the whole factor
  let exact, exactContext;  // the frame at 320x200, the pixels the program wrote
  let factor = 1;

  // The largest whole factor that does not enlarge past the box's width in device pixels.
  const wholeFactor = (deviceWidth) => Math.max(1, Math.floor(deviceWidth / kWidth));

  function drawShown() {
    if (!exact) return;
    shownContext.imageSmoothingEnabled = false;
    shownContext.drawImage(exact, 0, 0, shown.width, shown.height);
  }

  function setFactor(newFactor) {
    if (newFactor === factor && shown.width === kWidth * factor) return;
    factor = newFactor;
    shown.width = kWidth * factor;  // a new size clears the canvas and its context's settings
    shown.height = kHeight * factor;
    drawShown();
  }

  // The device pixels of the canvas's box: exact where the browser gives them and they fit the
  // ratio (an emulated ratio may not), else the CSS size times the ratio.
  function deviceWidth(entry) {
    const width = Math.round(entry.contentBoxSize[0].inlineSize * devicePixelRatio);
    const device = entry.devicePixelContentBoxSize?.[0];
    return device && Math.abs(device.inlineSize - width) <= 1 ? device.inlineSize : width;
  }

  function attach(canvas) {
    shown = canvas;
    if (typeof ResizeObserver === "undefined") return;
    new ResizeObserver(([entry]) => setFactor(wholeFactor(deviceWidth(entry)))).observe(canvas);
  }

  function showGraphics() {
    shownContext = shown.getContext("2d", { alpha: false });
    exact = document.createElement("canvas");
    exact.width = kWidth;
    exact.height = kHeight;
    exactContext = exact.getContext("2d", { alpha: false });
    setFactor(factor);
  }

  // Puts a new frame on the page: once per frame shown, never for frames run unshown.
  function put(imageData) {
    exactContext.putImageData(imageData, 0, 0);
    drawShown();
  }

  // The shown picture at 4:3 in `width` x `height`, drawn into `target` (a canvas of that size):
  // the whole-number enlargement, then a bilinear scale, as the desktop window draws it.
  function drawScaled(target) {
    const whole = document.createElement("canvas");
    const wholeScale = wholeFactor(target.width);
    whole.width = kWidth * wholeScale;
    whole.height = kHeight * wholeScale;
    const wholeContext = whole.getContext("2d", { alpha: false });
    wholeContext.imageSmoothingEnabled = false;
    wholeContext.drawImage(exact, 0, 0, whole.width, whole.height);
    const context = target.getContext("2d", { alpha: false });
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";  // bilinear: the linear texture filter of the desktop
    context.drawImage(whole, 0, 0, target.width, target.height);
  }

  // The size of the 4:3 picture as the page shows it now, in device pixels.
  function shownSize() {
    const box = shown.getBoundingClientRect();
    const width = Math.round((box.width * devicePixelRatio) / 4) * 4;
    return { width, height: (width * 3) / 4 };
  }

  return {
    width: kWidth, height: kHeight, attach, showGraphics, put, redraw: drawShown, drawScaled, shownSize,
    exact: () => exact,
  };
})();
