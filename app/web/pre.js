// Runs inside the game's module, before it starts: the progress store's folder on the page's
// IndexedDB, loaded before main runs and copied back whenever the game flushes its store (after
// every committed write, and when the page is hidden or left). Storage that the browser refuses
// or that is full leaves the game running on a store that lasts as long as the page, and says so.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  const folder = "/progress";
  const notice = (text) => { if (Module.hlNotice) Module.hlNotice(text); };
  let kept = typeof indexedDB !== "undefined";
  // A copy counts as done once IndexedDB has committed it to the disk, so that a browser killed
  // right after keeps it: its writes are asked to reach the disk before they complete (by default
  // a browser may hold them in memory for a while), and the copy's end waits for them to complete
  // (the file system's own callback comes as soon as the writes are queued).
  let writing = 0;
  let written = [];
  const whenWritten = (then) => (writing === 0 ? then() : written.push(then));
  if (kept && typeof IDBDatabase !== "undefined") {
    const transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (stores, mode, options) {
      const t = transaction.call(this, stores, mode, Object.assign({durability: "strict"}, options));
      if (mode === "readwrite") {
        writing++;
        const ended = () => {
          if (--writing > 0) return;
          const waiting = written;
          written = [];
          for (const then of waiting) then();
        };
        t.addEventListener("complete", ended);
        t.addEventListener("abort", ended);
      }
      return t;
    };
  }
  FS.mkdir(folder);
  if (kept) {
    try {
      FS.mount(IDBFS, {}, folder);
    } catch (e) {
      kept = false;
    }
  }
  const refused = (why) => {
    kept = false;
    notice("Your progress will not be kept after this visit: the browser refused the page's storage (" + why + ").");
  };
  let syncing = false;
  let again = false;
  // Flushes asked for, and how many of them a finished copy took in (for the page's tests).
  const flushes = (window.hlStoreFlushes = {asked: 0, kept: 0});
  function copy() {
    syncing = true;
    const covered = flushes.asked;
    FS.syncfs(false, (err) => whenWritten(() => {
      syncing = false;
      if (err) {
        notice("Your progress is not being kept: the browser's storage is full or refused it (" + err + ").");
      } else {
        flushes.kept = covered;
      }
      if (again) {
        again = false;
        copy();
      }
    }));
  }
  Module.hlSyncStore = function () {
    if (!kept) return;
    flushes.asked++;
    if (syncing) {
      again = true;  // copied once the copy under way is done
      return;
    }
    copy();
  };
  if (!kept) {
    refused("no IndexedDB");
    return;
  }
  addRunDependency("hl-progress");
  FS.syncfs(true, function (err) {
    if (err) refused(String(err));
    removeRunDependency("hl-progress");
  });
});
