// The page side of the browser host (host/web/web_host.cpp): the text screen shown before the
// graphics mode and after it, the queue of key events for the keyboard port, the pacing of the
// program's frames, and the page state the controls and tests read. Each effect page loads the
// other page scripts, then this, calls bumpfx.start with the program's name and its still frame,
// then loads the program's Emscripten script, which reads `Module`. With ?preview in the address
// the page is a silent preview for the index: paused on the still frame, played while hovered or
// after a tap, with no keys, bar or text screen; with ?embed it is the picture alone. With
// ?speed=S (above 0, at most 1) the same frames come at S times the rate. A program that flashes
// starts only once its notice is answered, on a first visit; the answer is remembered.
"use strict";

var Module;  // eslint-disable-line no-var -- the Emscripten script picks up this global

const bumpfx = (() => {
  const kTextColumns = 80;
  const kTextRows = 25;

  const page = {
    program: "",
    phase: "starting",  // then "running" (graphics screen), "stopped" (text again), "ended"
    frame: -1,          // the number of the frame the program last drew, 0 the first; -1 before it
    shownFrame: -1,     // the number of the frame on the canvas (the last of those run at once)
    port: 0,            // the byte the keyboard port took at the latest Esc test
    exitCode: null,
    paused: false,      // the page holds the program at the frame shown; keys still queue
    stillFrame: 0,      // the frame a paused start shows (reduced motion, previews)
    preview: false,
    embed: false,
    leaveRequested: false,  // the bar's leave: the program ends as a closed window does
    speed: 1,           // the share of the mode's rate the frames come at (?speed, or the notice's calm choice)
    notice: false,      // the flash notice is up: the program has not started
    clock: null,        // the frame clock, made when the program names its refresh
    // Time spent in the program between its turns (drawing a frame and converting it), summed.
    timing: { programMs: 0, frames: 0 },
  };

  let canvas, text;
  let framePointer = 0;  // where the host keeps the exact frame's RGBA pixels
  let keyQueue = [];
  let framesGranted = 0;   // frames the program may still draw in this animation frame
  let resumedAt = null;
  let waitingTick = null;  // the frame wait held by a pause, run again on play
  let seekingTo = -1;      // frames up to this one are run unshown and unpaced

  const element = (id) => document.getElementById(id);

  // Where the flash notice's answer is kept: "own" (watch at the program's rate) or "calm" (at its
  // calm speed). Storage a page may not use (a sandboxed frame) asks again every visit.
  const kNoticeKey = "bumpfx-flash-notice";
  const storedAnswer = () => {
    try {
      return localStorage.getItem(kNoticeKey);
    } catch {
      return null;
    }
  };
  const storeAnswer = (answer) => {
    try {
      localStorage.setItem(kNoticeKey, answer);
    } catch {
      // asked again next time
    }
  };

  // A speed as the desktop's --speed takes it: a decimal above 0 and at most 1, in thousandths.
  function parseSpeed(text) {
    if (text === null || !/^(\d+\.?\d*|\.\d+)$/.test(text)) return null;
    const thousandths = Math.floor(Number(text) * 1000 + 1e-9);
    return thousandths >= 1 && thousandths <= 1000 ? thousandths / 1000 : null;
  }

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

  const plainKey = (event) => !event.ctrlKey && !event.altKey && !event.metaKey;

  // The same keys as the desktop window's screenshot key, Shift for the exact frame.
  const isSaveKey = (event) => (event.code === "F12" || event.code === "PrintScreen") && plainKey(event);
  const isRecordKey = (event) => event.code === "KeyR" && plainKey(event) && !event.shiftKey;
  const isFullScreenKey = (event) => event.code === "KeyF" && plainKey(event) && !event.shiftKey;
  const isEnter = (event) => event.code === "Enter" || event.code === "NumpadEnter";

  // Keys that would scroll the page are the effect's; shortcuts stay the browser's, except F12,
  // which is the page's save key here, and Tab moves the focus to the bar's controls.
  function keepFromBrowser(event) {
    const shortcut = !plainKey(event) || /^F\d+$/.test(event.code) || event.code === "Tab";
    if (!shortcut || isSaveKey(event)) event.preventDefault();
  }

  // The page's own keys, each also a key of the effect: Space pauses and plays, Enter plays a
  // paused page, F full screen, F12 saves, R records, Tab shows the bar to reach its controls.
  function pageKey(event) {
    if (isSaveKey(event)) savePicture(event.shiftKey);
    if (isRecordKey(event)) toggleRecording();
    if (isFullScreenKey(event)) bumpfxControls.fullScreen();
    if (event.code === "Tab") bumpfxControls.showBar();
    if (page.phase !== "running" || !plainKey(event)) return;
    if (event.code === "Space") togglePause();
    else if (isEnter(event) && page.paused) setPaused(false);
  }

  function restart() {
    location.reload();
  }

  function backToIndex() {
    location.assign("index.html");
  }

  // The port sees every key, the page's own (save, record, pause...) too.
  function onKey(event) {
    if (page.preview || page.notice) return;  // the notice's buttons take their keys as buttons do
    const press = event.type === "keydown" && !event.repeat;
    // A link or button the focus is on (reached by Tab) takes Enter and Space as its own press.
    if (event.target.closest?.("a, button") && (event.code === "Space" || isEnter(event))) return;
    if (page.phase === "ended") {
      if (press && isEnter(event)) restart();
      if (press && event.code === "Escape" && !page.embed) backToIndex();
      return;
    }
    const code = bumpfxScanCodes.scanCode(event);
    if (code === 0) return;
    if (press) pageKey(event);
    keyQueue.push(code);  // a repeat is the make again
    keepFromBrowser(event);
    // Paused, the program would only take the keys on play; Esc as the latest key ends it at once,
    // without another frame, as it would have at the next frame.
    if (page.paused && escapeIsLatest()) releaseFrameWait();
  }

  function escapeIsLatest() {
    return keyQueue.length > 0 && keyQueue[keyQueue.length - 1] === bumpfxScanCodes.escapeDown;
  }

  function setVariable87() {
    const value = new URLSearchParams(location.search).get("87");
    if (value !== null) Module.ENV["87"] = value;
  }

  function failed(what) {
    printLine(`${page.program} could not start: ${what}`);
    page.phase = "ended";
  }

  // ---- what the controls do ----

  function leave() {
    if (page.phase !== "running") return;
    page.leaveRequested = true;
    bumpfxRecording.stop();
    releaseFrameWait();
    bumpfxControls.updateWakeLock();
  }

  // The picture on screen as shown, or with `exact` the 320x200 frame, named after its frame.
  function savePicture(exact = false) {
    if (page.phase !== "running" || page.shownFrame < 0) return;
    bumpfxSaving.savePicture(page.program, page.shownFrame, exact).then(bumpfxControls.showSaved,
                                                                         (error) => console.warn(error.message));
  }

  function toggleRecording() {
    if (bumpfxRecording.recording()) bumpfxRecording.stop();
    else if (page.phase === "running" && page.shownFrame >= 0) {
      bumpfxRecording.start(page.program, page.shownFrame, bumpfxControls.showRecording);
    }
  }

  function setPaused(paused) {
    page.paused = paused;
    document.body.classList.toggle("paused", paused);
    const button = element("pause");
    if (button) {
      button.ariaLabel = paused ? "Play" : "Pause";
      button.title = `${button.ariaLabel} (Space)`;
    }
    if (!paused && waitingTick !== null) {
      page.clock?.restart();
      const tick = waitingTick;
      waitingTick = null;
      requestAnimationFrame(tick);
    }
    bumpfxControls.updateWakeLock();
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

  function start(program, options = {}) {
    const query = new URLSearchParams(location.search);
    page.program = program;
    page.stillFrame = options.stillFrame ?? 0;
    page.preview = query.has("preview");
    page.embed = query.has("embed");
    canvas = element("graphics");
    text = element("text");
    clearText();
    // Back to a page that was left for the index: it runs again rather than show its end.
    addEventListener("pageshow", (event) => {
      if (event.persisted && page.leaveRequested) restart();
    });
    addEventListener("keydown", onKey);
    addEventListener("keyup", onKey);
    bumpfxPicture.attach(canvas);
    bumpfxControls.wire(page, {
      togglePause, setPaused, play: () => setPaused(false), leave, save: savePicture,
      record: toggleRecording, restart,
    });
    if (page.preview || matchMedia("(prefers-reduced-motion: reduce)").matches) {
      seekingTo = page.stillFrame;
      setPaused(true);
    }
    if (!page.preview) bumpfxUpdates.register();  // offline next time; the index registers for its previews
    const calmSpeed = options.calmSpeed ?? 1;
    const asked = parseSpeed(query.get("speed"));
    if (query.has("speed") && asked === null) console.warn(`?speed=${query.get("speed")} is no speed above 0 and at most 1`);
    // A preview plays before any notice was answered, so until Watch is chosen it runs calm.
    const calm = storedAnswer() === "calm" || (page.preview && storedAnswer() === null);
    page.speed = asked ?? (calm ? calmSpeed : 1);
    Module = {
      print: (line) => printLine(line.replace(/\r$/, "")),
      printErr: (line) => console.warn(line),
      preRun: [setVariable87],
      onAbort: failed,
    };
    if (calmSpeed < 1 && !page.preview && storedAnswer() === null) holdForNotice(calmSpeed);
  }

  // The flash notice, before the program runs at all: it starts when a button answers.
  function holdForNotice(calmSpeed) {
    const notice = element("flash-notice");
    if (!notice) return;
    page.notice = true;
    let ready = false, answered = false;
    Module.noInitialRun = true;
    Module.onRuntimeInitialized = () => {
      ready = true;
      if (answered) Module.callMain([]);
    };
    const answer = (choice) => {
      storeAnswer(choice);
      if (choice === "calm" && !new URLSearchParams(location.search).has("speed")) page.speed = calmSpeed;
      notice.hidden = true;
      document.body.classList.remove("notice");
      page.notice = false;
      answered = true;
      if (ready) Module.callMain([]);
    };
    element("flash-watch").onclick = () => answer("own");
    element("flash-calm").onclick = () => answer("calm");
    notice.hidden = false;
    document.body.classList.add("notice");
    element("flash-watch").focus();
  }

  // ---- what web_host.cpp calls ----

  function showGraphics(name, pixelsPointer, framePeriodMs) {
    page.clock = createFrameClock(framePeriodMs / page.speed);  // only time stretches
    framePointer = pixelsPointer;
    bumpfxPicture.showGraphics();
    document.title = name;
    text.hidden = true;
    canvas.hidden = false;
    page.phase = "running";
    page.frame = -1;
    page.shownFrame = -1;
    framesGranted = 1;  // frame 0, shown as soon as it is drawn
    document.body.classList.add("graphics");
    if (!page.embed) bumpfxControls.showBar();  // embedded, the picture stays alone until a tap
    bumpfxControls.updateWakeLock();
  }

  // The host's pixels at `pointer`, seen afresh each time: the memory moves when it grows.
  const hostImage = (pointer, width, height) =>
    new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4), width, height);

  // Called after every frame the program draws: the first call shows frame 0. Only the last of
  // the frames due at one animation frame is shown, and frames before the still frame of a
  // paused start are only counted, so the light never flashes past. True when the host is to
  // hand the picture of this frame to showPicture.
  function putScreen() {
    if (resumedAt !== null) {
      page.timing.programMs += performance.now() - resumedAt;
      page.timing.frames += 1;
    }
    page.frame += 1;
    if (page.frame < seekingTo) return false;
    seekingTo = -1;
    framesGranted -= 1;
    if (framesGranted > 0) return false;
    framesGranted = 0;
    page.shownFrame = page.frame;
    bumpfxPicture.put(hostImage(framePointer, 320, 200));
    bumpfxRecording.frameShown(page.frame);
    document.body.classList.add("drawn");
    return true;
  }

  function showPicture(pointer, width, height) {
    bumpfxPicture.showScaled(hostImage(pointer, width, height));
  }

  // The seek yields to the page between frames without the 4 ms floor of nested timers.
  const seekChannel = new MessageChannel();
  let seekResolve = null;
  seekChannel.port1.onmessage = () => seekResolve();
  function seekStep(resolve) {
    seekResolve = resolve;
    seekChannel.port2.postMessage(0);
  }

  // Resolves at once while frames of this animation frame are still to be drawn; else at the
  // first animation frame at which the frame clock has frames due. Only animation frames move it
  // on, so a hidden page, which gets none, draws nothing. Paused, the wait is held until play,
  // leave or Esc; a seek to the still frame runs unpaced.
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
        const due = page.clock.due(now);
        if (due === 0) {
          requestAnimationFrame(tick);
          return;
        }
        framesGranted = due;
        resumedAt = performance.now();
        resolve();
      };
      resumedAt = null;
      if (seekingTo >= 0) {
        seekStep(resolve);
      } else if (framesGranted > 0 && !page.leaveRequested) {
        resumedAt = performance.now();
        resolve();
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

  function leaveGraphics() {
    bumpfxRecording.stop();
    canvas.hidden = true;
    text.hidden = false;
    bumpfxControls.hideBar();
    document.body.classList.remove("graphics", "paused");
  }

  function showText() {
    leaveGraphics();
    clearText();  // the mode change clears the screen
    page.phase = "stopped";
    bumpfxControls.updateWakeLock();
  }

  // The bar's leave goes back to the index (embedded, the page around is where the visitor is);
  // Esc, the effect's own end, shows the ended screen.
  function ended(code) {
    leaveGraphics();
    page.exitCode = code;
    page.phase = "ended";
    document.body.classList.add("ended");
    bumpfxControls.updateWakeLock();
    printLine(`${page.program} ended with exit code ${code}.`);
    printLine("");
    printLine("Press Enter or tap the screen to run it again.");
    if (page.embed) return;
    printLine("Esc goes back to all effects.");
    if (page.leaveRequested) {
      backToIndex();
      return;
    }
    const again = document.createElement("button");
    again.type = "button";
    again.textContent = "Run again";
    const back = document.createElement("a");
    back.href = "index.html";
    back.textContent = "All effects";
    text.append("\n", again, " ", back);
  }

  return Object.assign(page, {
    start, showGraphics, putScreen, pictureSize: bumpfxPicture.canvasSize, showPicture, nextFrame, takeLatestKey,
    quitRequested, showText, ended,
    // the page's own controls, also for scripts and tests
    togglePause, setPaused, leave, savePicture, toggleRecording, fullScreen: bumpfxControls.fullScreen,
    redraw: bumpfxPicture.redraw, exactPicture: bumpfxPicture.exact,
  });
})();
