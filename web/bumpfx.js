// The page side of the browser host (host/web/web_host.cpp): the canvas the screen is put on,
// the text screen shown before the graphics mode and after it, the queue of key events as PC
// scan codes, the frame clock, and the page's own controls (the bar, pause, the still frame).
// Each effect page loads this, calls bumpfx.start with the program's name and its still frame,
// then loads the program's Emscripten script, which reads `Module`. With ?preview in the address
// the page is a silent preview for the index: paused on the still frame, played while hovered or
// after a tap, with no keys, bar or text screen.
"use strict";

var Module;  // eslint-disable-line no-var -- the Emscripten script picks up this global

const bumpfx = (() => {
  const kWidth = 320;
  const kHeight = 200;
  const kTextColumns = 80;
  const kTextRows = 25;
  // One refresh of the VGA 320x200 mode, 800 x 449 dot clocks at 25.175 MHz: 70.086 Hz.
  const kFramePeriodMs = (800 * 449) / 25175;
  // Animation frame times jitter; a refresh this close before a deadline still takes the frame.
  const kDeadlineSlackMs = 2;

  // Set-1 make codes by KeyboardEvent.code. Keys that send an E0-prefixed sequence give the byte
  // after the prefix, the last one the port holds (the arrows read like the keypad's).
  const kMakeCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
    Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c,
    Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
    KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, KeyA: 0x1e, KeyS: 0x1f, KeyD: 0x20,
    KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
    Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d,
    KeyC: 0x2e, KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
    Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
    CapsLock: 0x3a, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
    Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c,
    Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
    NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58, IntlRo: 0x73, IntlYen: 0x7d,
    // E0-prefixed
    NumpadEnter: 0x1c, ControlRight: 0x1d, NumpadDivide: 0x35, PrintScreen: 0x37, AltRight: 0x38,
    Pause: 0x45, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d,
    End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5b,
    MetaRight: 0x5c, ContextMenu: 0x5d,
  };
  const kBreakBit = 0x80;

  const kEscapeDown = 0x01;
  const kBarShownMs = 3000;  // the control bar fades after this long without a pointer or touch

  const page = {
    program: "",
    phase: "starting",  // then "running" (graphics screen), "stopped" (text again), "ended"
    frame: -1,          // the number of the frame the program last drew, 0 the first; -1 before it
    shownFrame: -1,     // the number of the frame on the canvas (a seek draws only its last)
    port: 0,            // the byte the keyboard port took at the latest Esc test
    exitCode: null,
    paused: false,      // the page holds the program at the frame shown; keys still queue
    stillFrame: 0,      // the frame a paused start shows (reduced motion, previews)
    preview: false,
    leaveRequested: false,  // the bar's leave: the program ends as a closed window does
    // Time spent in the program between its turns (drawing a frame and converting it), summed.
    timing: { programMs: 0, frames: 0 },
  };

  let canvas, context, image, text;
  let exactCanvas, exactContext;      // the frame at 320x200, the pixels the program wrote
  let prescaled, prescaledContext;    // the frame enlarged by the largest whole factor
  let keyQueue = [];
  let clock = { anchor: null, frames: 0 };  // deadline n is anchor + n periods
  let resumedAt = null;
  let waitingTick = null;  // the frame wait held by a pause, run again on play
  let seekingTo = -1;      // frames up to this one are run unshown and unpaced
  let barTimer = null;

  const element = (id) => document.getElementById(id);

  function textLines() {
    return text.textContent === "" ? [] : text.textContent.split("\n");
  }

  // Appends a line as a text screen would: wrapped at 80 columns, the top scrolling away past 25.
  function printLine(line) {
    const lines = textLines();
    for (let start = 0; start === 0 || start < line.length; start += kTextColumns) {
      lines.push(line.slice(start, start + kTextColumns));
    }
    text.textContent = lines.slice(-(kTextRows - 1)).join("\n");
  }

  function clearText() {
    text.textContent = "";
  }

  function makeCode(event) {
    return Object.prototype.hasOwnProperty.call(kMakeCodes, event.code) ? kMakeCodes[event.code] : 0;
  }

  // Keys that would scroll or move the page focus are the effect's; shortcuts stay the browser's,
  // except F12, which is the page's save key here.
  function keepFromBrowser(event) {
    const shortcut = event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code);
    if (!shortcut || isSaveKey(event)) event.preventDefault();
  }

  // The same keys as the desktop window's screenshot key; the port still sees them as any key.
  function isSaveKey(event) {
    return (event.code === "F12" || event.code === "PrintScreen") && !event.ctrlKey && !event.altKey &&
           !event.metaKey && !event.shiftKey;
  }

  function restart() {
    location.reload();
  }

  function onKey(event) {
    if (page.preview) return;
    if (page.phase === "ended") {
      if (event.type === "keydown" && event.code.endsWith("Enter") && !event.repeat) restart();
      return;
    }
    const code = makeCode(event);
    if (code === 0) return;
    if (event.type === "keydown" && !event.repeat && isSaveKey(event)) savePicture();
    keyQueue.push(event.type === "keydown" ? code : code | kBreakBit);  // a repeat is the make again
    keepFromBrowser(event);
    // Paused, the program would only take the keys on play; Esc as the latest key ends it at once,
    // without another frame, as it would have at the next frame.
    if (page.paused && escapeIsLatest()) releaseFrameWait();
  }

  function escapeIsLatest() {
    return keyQueue.length > 0 && keyQueue[keyQueue.length - 1] === kEscapeDown;
  }

  function setVariable87() {
    const value = new URLSearchParams(location.search).get("87");
    if (value !== null) Module.ENV["87"] = value;
  }

  function failed(what) {
    printLine(`${page.program} could not start: ${what}`);
    page.phase = "ended";
  }

  // ---- the picture: exact at 320x200, shown crisp at any size ----

  // The desktop host's crisp scale: a whole-number nearest-neighbour enlargement, then a smooth
  // scale to the shown size, so every screen column is equally wide at any window size.
  function prescaleFactor(shownWidth) {
    return Math.max(1, Math.floor(shownWidth / kWidth));
  }

  function drawShown() {
    if (!exactCanvas || canvas.width === 0 || canvas.height === 0) return;
    const factor = prescaleFactor(canvas.width);
    if (prescaled.width !== kWidth * factor) {
      prescaled.width = kWidth * factor;
      prescaled.height = kHeight * factor;
    }
    prescaledContext.imageSmoothingEnabled = false;
    prescaledContext.drawImage(exactCanvas, 0, 0, prescaled.width, prescaled.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";  // bilinear: the linear texture filter of the desktop
    context.drawImage(prescaled, 0, 0, canvas.width, canvas.height);
  }

  // The canvas holds one pixel per device pixel of its box, so the page's own scale is the only one.
  function watchCanvasSize() {
    const resize = (width, height) => {
      if (width === canvas.width && height === canvas.height) return;
      canvas.width = width;
      canvas.height = height;
      drawShown();
    };
    if (typeof ResizeObserver === "undefined") {
      resize(kWidth, kHeight);
      return;
    }
    new ResizeObserver(([entry]) => {
      const box = entry.contentBoxSize[0];
      const width = Math.round(box.inlineSize * devicePixelRatio);
      const height = Math.round(box.blockSize * devicePixelRatio);
      // The exact device size where the browser gives one that fits the ratio (an emulated
      // ratio may not be in it).
      const device = entry.devicePixelContentBoxSize?.[0];
      if (device && Math.abs(device.inlineSize - width) <= 1 && Math.abs(device.blockSize - height) <= 1) {
        resize(device.inlineSize, device.blockSize);
      } else {
        resize(width, height);
      }
    }).observe(canvas);
  }

  // ---- the page's controls ----

  function showBar() {
    if (page.preview || page.phase !== "running") return;
    document.body.classList.add("bar-shown");
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      if (!element("bar").matches(":hover")) document.body.classList.remove("bar-shown");
      else showBar();
    }, kBarShownMs);
  }

  function fullScreen() {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen?.().catch(() => {});
      return;
    }
    const request = root.requestFullscreen ?? root.webkitRequestFullscreen;
    if (!request) return;
    // Phones turn to landscape where the browser allows it; elsewhere the lock is simply refused.
    Promise.resolve(request.call(root, { navigationUI: "hide" }))
      .then(() => screen.orientation?.lock?.("landscape"))
      .catch(() => {});
  }

  function leave() {
    if (page.phase !== "running") return;
    page.leaveRequested = true;
    releaseFrameWait();
  }

  // An exact PNG of the frame on screen, named as bumpshot's capture of that frame would be.
  function savePicture() {
    if (page.phase !== "running" || page.shownFrame < 0) return;
    const name = `${page.program}-${page.shownFrame}.png`;
    exactCanvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }, "image/png");
  }

  function setPaused(paused) {
    page.paused = paused;
    document.body.classList.toggle("paused", paused);
    const button = element("pause");
    if (button) button.title = button.ariaLabel = paused ? "Play" : "Pause";
    if (!paused && waitingTick !== null) {
      clock = { anchor: null, frames: 0 };  // the time paused is no debt to catch up
      const tick = waitingTick;
      waitingTick = null;
      requestAnimationFrame(tick);
    }
  }

  function togglePause() {
    setPaused(!page.paused);
  }

  // Lets the held frame wait return now, paused or not: for leave and for Esc.
  function releaseFrameWait() {
    if (waitingTick === null) return;
    const tick = waitingTick;
    waitingTick = null;
    tick(null);
  }

  function wireControls() {
    const on = (id, action) => {
      element(id)?.addEventListener("click", (event) => {
        event.stopPropagation();
        event.currentTarget.blur();  // the keys stay the effect's
        action();
        showBar();
      });
    };
    // iPhones have no full screen for a page: the button would do nothing there.
    if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) element("fullscreen").hidden = true;
    on("fullscreen", fullScreen);
    on("leave", leave);
    on("save", savePicture);
    on("pause", togglePause);
    on("play", () => setPaused(false));
    for (const type of ["pointermove", "pointerdown"]) addEventListener(type, showBar, { passive: true });
    // The ended screen: a tap or click anywhere but on its link runs the program again.
    addEventListener("click", (event) => {
      if (page.phase === "ended" && !page.preview && !event.target.closest("a")) restart();
    });
  }

  // The index page's previews: the index plays and pauses them on hover (by message); a tap or
  // click toggles.
  function wirePreview() {
    document.body.classList.add("preview");
    addEventListener("click", togglePause);
    addEventListener("message", (event) => {
      if (event.source !== parent || event.origin !== location.origin) return;
      if (event.data === "bumpfx:play") setPaused(false);
      if (event.data === "bumpfx:pause") setPaused(true);
    });
  }

  function start(program, options = {}) {
    const query = new URLSearchParams(location.search);
    page.program = program;
    page.stillFrame = options.stillFrame ?? 0;
    page.preview = query.has("preview");
    canvas = element("graphics");
    text = element("text");
    clearText();
    addEventListener("keydown", onKey);
    addEventListener("keyup", onKey);
    watchCanvasSize();
    const startPaused = page.preview || matchMedia("(prefers-reduced-motion: reduce)").matches;
    if (page.preview) wirePreview();
    else wireControls();
    if (startPaused) {
      seekingTo = page.stillFrame;
      setPaused(true);
    }
    Module = {
      print: (line) => printLine(line.replace(/\r$/, "")),
      printErr: (line) => console.warn(line),
      preRun: [setVariable87],
      onAbort: failed,
    };
  }

  // ---- what web_host.cpp calls ----

  function showGraphics(name, pixelsPointer) {
    context = canvas.getContext("2d", { alpha: false });
    exactCanvas = document.createElement("canvas");
    exactCanvas.width = kWidth;
    exactCanvas.height = kHeight;
    exactContext = exactCanvas.getContext("2d", { alpha: false });
    prescaled = document.createElement("canvas");
    prescaledContext = prescaled.getContext("2d", { alpha: false });
    image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixelsPointer, kWidth * kHeight * 4),
                          kWidth, kHeight);
    document.title = name;
    text.hidden = true;
    canvas.hidden = false;
    page.phase = "running";
    page.frame = -1;
    page.shownFrame = -1;
    document.body.classList.add("graphics");
    showBar();
  }

  // Called after every frame the program draws: the first call shows frame 0. Frames before the
  // still frame of a paused start are only counted, so the light never flashes past.
  function putScreen() {
    if (resumedAt !== null) {
      page.timing.programMs += performance.now() - resumedAt;
      page.timing.frames += 1;
    }
    page.frame += 1;
    if (page.frame < seekingTo) return;
    seekingTo = -1;
    page.shownFrame = page.frame;
    exactContext.putImageData(image, 0, 0);
    drawShown();
    document.body.classList.add("drawn");
  }

  // The seek yields to the page between frames without the 4 ms floor of nested timers.
  const seekChannel = new MessageChannel();
  let seekResolve = null;
  seekChannel.port1.onmessage = () => seekResolve();
  function seekStep(resolve) {
    seekResolve = resolve;
    seekChannel.port2.postMessage(0);
  }

  // Resolves at the first animation frame that reaches the next deadline on the 70.086 Hz clock,
  // so the effect never runs faster than the mode did; a display at 60 Hz takes every refresh.
  // A loop that has fallen more than a period behind is re-anchored instead of racing to catch up.
  // Only animation frames move it on, so a hidden page, which gets none, draws nothing. Paused,
  // the wait is held until play, leave or Esc; a seek to the still frame runs unpaced.
  function nextFrame() {
    return new Promise((resolve) => {
      const tick = (now) => {
        if (now === null || page.leaveRequested) {
          resolve();  // released for leave or Esc: the program ends without another frame
          return;
        }
        if (page.paused && seekingTo < 0 && !escapeIsLatest()) {
          waitingTick = tick;
          return;
        }
        if (clock.anchor === null) clock.anchor = now;
        const deadline = clock.anchor + clock.frames * kFramePeriodMs;
        if (now + kDeadlineSlackMs < deadline) {
          requestAnimationFrame(tick);
          return;
        }
        if (now - deadline > kFramePeriodMs) {
          clock = { anchor: now, frames: 0 };
        }
        clock.frames += 1;
        resumedAt = performance.now();
        resolve();
      };
      resumedAt = null;
      if (seekingTo >= 0) {
        seekStep(resolve);
      } else if (page.paused && !escapeIsLatest()) {
        waitingTick = tick;
      } else {
        requestAnimationFrame(tick);
      }
    });
  }

  function takeLatestKey() {
    if (keyQueue.length === 0) return -1;
    page.port = keyQueue[keyQueue.length - 1];
    keyQueue = [];
    return page.port;
  }

  function quitRequested() {
    return page.leaveRequested;
  }

  function showText() {
    canvas.hidden = true;
    text.hidden = false;
    clearText();  // the mode change clears the screen
    page.phase = "stopped";
    document.body.classList.remove("graphics", "bar-shown", "paused");
  }

  function ended(code) {
    text.hidden = false;
    canvas.hidden = true;
    page.exitCode = code;
    page.phase = "ended";
    document.body.classList.remove("graphics", "bar-shown", "paused");
    printLine(`${page.program} ended with exit code ${code}.`);
    printLine("");
    printLine("Press Enter or tap the screen to run it again.");
    const back = document.createElement("a");
    back.href = "index.html";
    back.textContent = "Back to all effects";
    text.append("\n", back);
  }

  return Object.assign(page, {
    start, showGraphics, putScreen, nextFrame, takeLatestKey, quitRequested, showText, ended,
    // the page's own controls, also for scripts and tests
    togglePause, setPaused, leave, savePicture, fullScreen, redraw: drawShown,
    exactPicture: () => exactCanvas,
  });
})();
