// Starts the game in the page: checks for WebGL2, downloads the game's files (with a message and
// a retry when that fails), and hands them to the game's module. The player's first tap asks for
// what browsers give only from a gesture: the full screen turned sideways, and the device's
// motion (some phones ask the player first). A service worker keeps the files for visits with
// no network.
"use strict";
(function () {
  const messageBox = document.getElementById("message");
  const messageText = document.getElementById("message-text");
  const retry = document.getElementById("retry");
  const noticeBox = document.getElementById("notice");
  let noticeTimer = 0;

  function showMessage(text, retryable) {
    messageText.textContent = text;
    retry.hidden = !retryable;
    messageBox.classList.add("shown");
  }
  function notice(text) {
    console.warn(text);
    noticeBox.textContent = text;
    noticeBox.classList.add("shown");
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => noticeBox.classList.remove("shown"), 8000);
  }

  function hasWebGL2() {
    try {
      return !!document.createElement("canvas").getContext("webgl2");
    } catch (e) {
      return false;
    }
  }
  if (!hasWebGL2()) {
    showMessage("Haulage needs WebGL2, which this browser does not offer or has switched off. " +
                "Try an up-to-date Chrome, Firefox or Safari, with hardware acceleration on.", false);
    return;
  }

  // The first tap: full screen, turned sideways, and the motion sensors, where the browser allows.
  function firstGesture() {
    window.removeEventListener("pointerup", firstGesture, true);
    window.removeEventListener("touchend", firstGesture, true);
    const phone = window.matchMedia && window.matchMedia("(pointer: coarse)").matches;
    const root = document.documentElement;
    if (phone && !document.fullscreenElement && root.requestFullscreen) {
      root.requestFullscreen({navigationUI: "hide"})
          .then(() => screen.orientation && screen.orientation.lock ? screen.orientation.lock("landscape") : null)
          .catch(() => {});
    }
    for (const sensor of [window.DeviceMotionEvent, window.DeviceOrientationEvent]) {
      if (sensor && typeof sensor.requestPermission === "function") sensor.requestPermission().catch(() => {});
    }
  }
  window.addEventListener("pointerup", firstGesture, true);
  window.addEventListener("touchend", firstGesture, true);

  // Files for a visit with no network: the service worker answers from its cache when the
  // network does not. The first visit waits for it briefly, so that its downloads are kept.
  function worker() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return Promise.resolve();
    const ready = navigator.serviceWorker.register("sw.js").then(() => {
      if (navigator.serviceWorker.controller) return;
      return new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", resolve));
    });
    return Promise.race([ready.catch(() => {}), new Promise((resolve) => setTimeout(resolve, 1500))]);
  }

  function download(name) {
    return fetch(name).then((r) => {
      if (!r.ok) throw new Error(name + ": " + r.status + " " + r.statusText);
      return r.arrayBuffer();
    });
  }

  let started = false;
  function start() {
    messageBox.classList.remove("shown");
    Promise.all([download("haulage.wasm"), download("haulage.data")]).then(([wasm, data]) => {
      if (started) return;
      started = true;
      const Module = (window.Module = {
        canvas: document.getElementById("canvas"),
        wasmBinary: wasm,
        getPreloadedPackage: () => data,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        hlNotice: notice,
        hlEnded: (code) => {
          window.hlExitCode = code;
          if (code !== 0) showMessage("The game stopped (exit code " + code + "). Reload the page to play again.", false);
        },
        postRun: [() => requestAnimationFrame(() => { window.hlFirstFrame = performance.now(); })],
      });
      // The browser test plays a scenario in the page, on the page's store, as fast as it draws.
      const test = window.hlTest;
      if (test && typeof test.scenario === "string") {
        Module.preRun = [() => FS.writeFile("/test.scenario", test.scenario)];
        Module.arguments = ["--script", "/test.scenario", "--prefs", "/progress/progress.db", "--fast"];
      }
      const script = document.createElement("script");
      script.src = "haulage.js";
      script.onerror = () => {
        started = false;
        showMessage("The game's files could not be downloaded (haulage.js). Check the connection and retry.", true);
      };
      document.body.appendChild(script);
    }).catch((e) => {
      showMessage("The game's files could not be downloaded (" + e.message + "). Check the connection and retry.", true);
    });
  }
  retry.addEventListener("click", start);

  window.addEventListener("pagehide", () => { if (window.Module && Module.hlSyncStore) Module.hlSyncStore(); });
  worker().then(start);
})();
