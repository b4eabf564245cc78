// The page side of the browser host (host/web/web_host.cpp): the canvas the screen is put on,
// the text screen shown before the graphics mode and after it, the queue of key events as PC
// scan codes, and the frame clock. Each effect page loads this, calls bumpfx.start with the
// program's name, then loads the program's Emscripten script, which reads `Module`.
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

  const page = {
    program: "",
    phase: "starting",  // then "running" (graphics screen), "stopped" (text again), "ended"
    frame: -1,          // the number of the frame on the canvas, 0 the first; -1 before it
    port: 0,            // the byte the keyboard port took at the latest Esc test
    exitCode: null,
    // Time spent in the program between its turns (drawing a frame and converting it), summed.
    timing: { programMs: 0, frames: 0 },
  };

  let canvas, context, image, text;
  let keyQueue = [];
  let clock = { anchor: null, frames: 0 };  // deadline n is anchor + n periods
  let resumedAt = null;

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

  // Keys that would scroll or move the page focus are the effect's; shortcuts stay the browser's.
  function keepFromBrowser(event) {
    const shortcut = event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code);
    if (!shortcut) event.preventDefault();
  }

  function onKey(event) {
    if (page.phase === "ended") {
      if (event.type === "keydown" && event.code.endsWith("Enter") && !event.repeat) location.reload();
      return;
    }
    const code = makeCode(event);
    if (code === 0) return;
    keyQueue.push(event.type === "keydown" ? code : code | kBreakBit);  // a repeat is the make again
    keepFromBrowser(event);
  }

  function setVariable87() {
    const value = new URLSearchParams(location.search).get("87");
    if (value !== null) Module.ENV["87"] = value;
  }

  function failed(what) {
    printLine(`${page.program} could not start: ${what}`);
    page.phase = "ended";
  }

  function start(program) {
    page.program = program;
    canvas = document.getElementById("graphics");
    text = document.getElementById("text");
    clearText();
    addEventListener("keydown", onKey);
    addEventListener("keyup", onKey);
    Module = {
      print: (line) => printLine(line.replace(/\r$/, "")),
      printErr: (line) => console.warn(line),
      preRun: [setVariable87],
      onAbort: failed,
    };
  }

  function showGraphics(name, pixelsPointer) {
    context = canvas.getContext("2d", { alpha: false });
    image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixelsPointer, kWidth * kHeight * 4),
                          kWidth, kHeight);
    document.title = name;
    text.hidden = true;
    canvas.hidden = false;
    page.phase = "running";
    page.frame = -1;
  }

  // Called after every frame the program draws: the first call shows frame 0.
  function putScreen() {
    context.putImageData(image, 0, 0);
    if (resumedAt !== null) {
      page.timing.programMs += performance.now() - resumedAt;
      page.timing.frames += 1;
    }
    page.frame += 1;
  }

  // Resolves at the first animation frame that reaches the next deadline on the 70.086 Hz clock,
  // so the effect never runs faster than the mode did; a display at 60 Hz takes every refresh.
  // A loop that has fallen more than a period behind is re-anchored instead of racing to catch up.
  function nextFrame() {
    return new Promise((resolve) => {
      const tick = (now) => {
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
      requestAnimationFrame(tick);
    });
  }

  function takeLatestKey() {
    if (keyQueue.length === 0) return -1;
    page.port = keyQueue[keyQueue.length - 1];
    keyQueue = [];
    return page.port;
  }

  function showText() {
    canvas.hidden = true;
    text.hidden = false;
    clearText();  // the mode change clears the screen
    page.phase = "stopped";
  }

  function ended(code) {
    text.hidden = false;
    canvas.hidden = true;
    page.exitCode = code;
    page.phase = "ended";
    printLine(`${page.program} ended with exit code ${code}.`);
    printLine("");
    printLine("Press Enter to run it again.");
    const back = document.createElement("a");
    back.href = "index.html";
    back.textContent = "Back to all effects";
    text.append("\n", back);
  }

  return Object.assign(page, { start, showGraphics, putScreen, nextFrame, takeLatestKey, showText, ended });
})();
