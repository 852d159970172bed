// Runs inside the game's module, before it starts: the progress store's folder on the page's
// IndexedDB, loaded before main runs and copied back whenever the game flushes its store (after
// every committed write, and when the page is hidden or left). Storage that the browser refuses
// or that is full leaves the game running on a store that lasts as long as the page, and says so.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  const folder = "/progress";
  const notice = (text) => { if (Module.hlNotice) Module.hlNotice(text); };
  let kept = typeof indexedDB !== "undefined";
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
  Module.hlSyncStore = function () {
    if (!kept) return;
    if (syncing) {
      again = true;  // copied once the copy under way is done
      return;
    }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) {
        notice("Your progress is not being kept: the browser's storage is full or refused it (" + err + ").");
      } else if (Module.hlStoreSynced) {
        Module.hlStoreSynced();
      }
      if (again) {
        again = false;
        Module.hlSyncStore();
      }
    });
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
