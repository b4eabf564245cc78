// The effect page's own controls: the bar a tap, click or mouse move shows (pause, full screen,
// save picture, record a clip, leave), full screen with the screen kept awake while the effect
// plays there, and the two ways a page is shown inside another: the index's silent previews
// (?preview) and embedded in any page (?embed: the picture alone, the bar only after a tap).
"use strict";

const bumpfxControls = (() => {
  const kBarShownMs = 3000;  // the control bar fades after this long without a pointer or touch

  let page = null;     // bumpfx's page state
  let actions = null;  // what the buttons do: { togglePause, play, leave, save, record, restart }
  let barTimer = null;
  let wakeLock = null;  // the screen wake lock while held
  let wakeLockAsked = false;

  const element = (id) => document.getElementById(id);

  function showBar() {
    if (page.preview || page.phase !== "running") return;
    document.body.classList.add("bar-shown");
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      if (!element("bar").matches(":hover, :focus-within")) document.body.classList.remove("bar-shown");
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

  // The screen stays awake while the effect plays full screen in a visible page; the browser
  // drops the lock itself when the page is hidden, and it is asked again when it is back.
  function updateWakeLock() {
    const wanted = page.phase === "running" && !page.paused && !page.leaveRequested &&
                   document.fullscreenElement != null && document.visibilityState === "visible";
    if (wanted && wakeLock === null && !wakeLockAsked && navigator.wakeLock) {
      wakeLockAsked = true;
      navigator.wakeLock.request("screen").then((lock) => {
        wakeLockAsked = false;
        wakeLock = lock;
        lock.addEventListener("release", () => {
          if (wakeLock === lock) wakeLock = null;
        });
        updateWakeLock();  // no longer wanted by the time it came
      }, () => {
        wakeLockAsked = false;  // refused (no permission, power saving): the screen may sleep
      });
    } else if (!wanted && wakeLock !== null) {
      const lock = wakeLock;
      wakeLock = null;
      lock.release().catch(() => {});
    }
  }

  const kNoteMs = 3000;
  let noteTimer = null;
  let recordingTimer = null;
  let recordingShown = false;

  // A short "saved <file>" on the picture after a save or a clip, by key or by the bar.
  function showSaved(name) {
    const note = element("note");
    if (!note) return;
    note.textContent = `saved ${name}`;
    note.classList.add("shown");
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => note.classList.remove("shown"), kNoteMs);
  }

  // While a clip records, a red dot and its seconds on the picture (not in the clip, which is
  // drawn from the frame); `saved` names the file once it has ended.
  function showRecording(recording, saved = null) {
    document.body.classList.toggle("recording", recording);
    const button = element("record");
    if (button) {
      button.ariaLabel = recording ? "Stop recording" : "Record a clip";
      button.title = `${button.ariaLabel} (R)`;
    }
    const seconds = element("recording-seconds");
    if (recording !== recordingShown) clearInterval(recordingTimer);
    if (recording && !recordingShown && seconds) {
      const startedAt = performance.now();
      seconds.textContent = "0 s";
      recordingTimer = setInterval(() => {
        seconds.textContent = `${Math.floor((performance.now() - startedAt) / 1000)} s`;
      }, 250);
    }
    recordingShown = recording;
    if (saved !== null) showSaved(saved);
  }

  function wireBar() {
    const on = (id, action) => {
      element(id)?.addEventListener("click", (event) => {
        event.stopPropagation();
        if (event.detail > 0) event.currentTarget.blur();  // clicked: the keys stay the effect's; by Tab, the focus stays
        action(event);
        showBar();
      });
    };
    // iPhones have no full screen for a page: the button would do nothing there.
    if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) element("fullscreen").hidden = true;
    if (!bumpfxRecording.supported()) element("record").hidden = true;
    on("fullscreen", fullScreen);
    on("leave", actions.leave);
    on("save", (event) => actions.save(event.shiftKey));
    on("record", actions.record);
    on("pause", actions.togglePause);
    on("play", actions.play);
    // Embedded, a mouse passing over the frame leaves the picture alone; a tap or click shows the bar.
    const types = page.embed ? ["pointerdown"] : ["pointermove", "pointerdown"];
    for (const type of types) addEventListener(type, showBar, { passive: true });
    if (page.embed) element("leave").title = "Leave (Esc)";
    // The ended screen: a tap or click anywhere but on its link runs the program again.
    addEventListener("click", (event) => {
      if (page.phase === "ended" && !event.target.closest("a")) actions.restart();
    });
  }

  // The index page's previews: the index plays and pauses them on hover (by message); a tap or
  // click toggles.
  function wirePreview() {
    document.body.classList.add("preview");
    addEventListener("click", actions.togglePause);
    addEventListener("message", (event) => {
      if (event.source !== parent || event.origin !== location.origin) return;
      if (event.data === "bumpfx:play") actions.play();
      if (event.data === "bumpfx:pause") actions.setPaused(true);
    });
  }

  function wire(pageState, pageActions) {
    page = pageState;
    actions = pageActions;
    if (page.embed) document.body.classList.add("embed");
    if (page.preview) wirePreview();
    else wireBar();
    for (const type of ["fullscreenchange", "visibilitychange"]) document.addEventListener(type, updateWakeLock);
  }

  function hideBar() {
    clearTimeout(barTimer);
    document.body.classList.remove("bar-shown");
  }

  return { wire, showBar, hideBar, fullScreen, updateWakeLock, showRecording, showSaved };
})();
