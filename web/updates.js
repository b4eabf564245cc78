// The pages' side of the offline store (service_worker.js): registers it, and when a new build
// has been stored while a page is open, offers it ("A new version is ready", Reload) instead of
// switching under the visitor. A page that opens while a new build waits takes it at once: the
// visitor has seen nothing of the old one yet.
"use strict";

const bumpfxUpdates = (() => {
  const kCheckMs = 60 * 60 * 1000;  // a page open for hours still hears of a new build
  let reloading = false;

  function take(worker) {
    reloading = true;
    worker.postMessage("bumpfx:update");
  }

  function offer(worker) {
    let note = document.getElementById("update");
    if (note === null) {
      note = document.createElement("div");
      note.id = "update";
      note.className = "update";
      note.setAttribute("role", "status");
      note.append("A new version is ready. ");
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = "Reload";
      note.append(button);
      document.body.append(note);
    }
    note.querySelector("button").onclick = (event) => {
      event.stopPropagation();  // not a tap on the effect's screen
      take(worker);
    };
  }

  async function register() {
    const workers = navigator.serviceWorker;
    if (!workers) return;
    workers.addEventListener("controllerchange", () => {
      if (reloading) location.reload();
    });
    let registration;
    try {
      // The worker's own script never comes from the HTTP cache either.
      registration = await workers.register("service_worker.js", { updateViaCache: "none" });
    } catch {
      return;  // no store (a private window may refuse it): the pages simply need the network
    }
    if (registration.waiting && workers.controller) {
      take(registration.waiting);
      return;
    }
    const watch = (worker) => {
      if (!worker) return;
      const settled = () => {
        if (worker.state === "installed" && workers.controller) offer(worker);
      };
      worker.addEventListener("statechange", settled);
      settled();
    };
    watch(registration.installing);
    registration.addEventListener("updatefound", () => watch(registration.installing));
    setInterval(() => registration.update().catch(() => {}), kCheckMs);
  }

  return { register };
})();
