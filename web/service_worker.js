// Keeps the pages working without a network: the first visit stores every page, script, style
// sheet, picture and program of this build; later visits are served from that store, and a new
// build (another version below) replaces it. Files not listed (the downloads) go to the network.
"use strict";

const kVersion = "@VERSION@";
const kFiles = [@FILES@];
const kCache = `bumpfx-${kVersion}`;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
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
