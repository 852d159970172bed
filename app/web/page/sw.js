// Keeps the game's files for visits with no network: each answer from the network is kept, and
// when the network fails the kept one answers instead.
"use strict";
const CACHE = "haulage";

self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
      fetch(request)
          .then((response) => {
            if (response.ok) {
              const copy = response.clone();
              event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
            }
            return response;
          })
          .catch(() => caches.match(request, {ignoreSearch: true}).then((kept) => kept || Response.error())));
});
