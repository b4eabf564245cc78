// Keeps the pages working without a network: the first visit stores every page, script, style
// sheet, picture and program of this build; later visits are served from that store. A new build
// (another version below) fills a store of its own from the network, never from the HTTP cache,
// and waits: it takes over when no page of the old build is open any more, or at once when a page
// asks (its "reload" to the new version, or a page starting while the new build waits). Files not
// listed (the downloads) go to the network.
"use strict";

const kVersion = "@VERSION@";
const kFiles = [@FILES@];
const kCache = `bumpfx-${kVersion}`;

self.addEventListener("install", (event) => {
  // "reload": a server that sends no Cache-Control lets the HTTP cache hand back the old build.
  event.waitUntil(caches.open(kCache).then((cache) =>
    cache.addAll(kFiles.map((file) => new Request(file, { cache: "reload" })))));
});

self.addEventListener("message", (event) => {
  if (event.data === "bumpfx:update") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("bumpfx-") && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The address's query (?embed, ?preview, ?87=N) picks nothing from the store: the page reads it.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const stored = await cache.match(event.request, { ignoreSearch: true });
    return stored ?? fetch(event.request);
  })());
});
