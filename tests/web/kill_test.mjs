// Progress survives a browser killed outright: a page writes to its store (the privacy panel
// accepted), waits until every write reached IndexedDB, writes again (the consent form answered),
// and the browser gets SIGKILL the moment that write has returned. A new browser on the same
// profile must find the earlier writes (the last may be lost).
//
//   node tests/web/kill_test.mjs PAGE_FOLDER
import {mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {check, fail, launch, phonePage, playScenario, serve} from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [pageFolder] = process.argv.slice(2);
if (!pageFolder) fail("usage: kill_test.mjs PAGE_FOLDER");
const server = await serve(path.join(here, "..", "..", "tools", "serve_web.py"), pageFolder);
const profile = mkdtempSync(path.join(tmpdir(), "haulage-kill-"));
const log = [];
try {
  let browser = await launch(profile);
  const page = await phonePage(browser, log);
  await page.evaluateOnNewDocument((text) => { window.hlTest = {scenario: text}; },
                                   readFileSync(path.join(here, "store_writes.scenario"), "utf8"));
  await page.goto(server.url, {waitUntil: "load"});
  // Every write up to the accepted privacy panel is in IndexedDB (the game's start writes too)...
  await page.waitForFunction("window.hlStoreFlushes && window.hlStoreFlushes.asked >= 2 && " +
                             "window.hlStoreFlushes.kept === window.hlStoreFlushes.asked", {timeout: 60000});
  const before = await page.evaluate("window.hlStoreFlushes.asked");
  // ...and the next write, the consent form's answer, has just returned (its flush asked for).
  await page.waitForFunction(`window.hlStoreFlushes.asked > ${before}`, {timeout: 60000, polling: 5})
      .catch(() => fail("no write came after the privacy panel's while the test waited"));
  const at = await page.evaluate("JSON.stringify(window.hlStoreFlushes)");
  process.kill(browser.process().pid, "SIGKILL");
  await new Promise((resolve) => browser.once("disconnected", resolve));
  console.log("killed the browser with the store's flushes at " + at);
  // Its helper processes (the storage service among them, which holds the profile's IndexedDB)
  // end once they find it gone.
  await new Promise((resolve) => setTimeout(resolve, 3000));

  browser = await launch(profile);
  const again = await phonePage(browser, log);
  const code = await playScenario(again, server.url, "expect pref int PP 1\n", 60);
  check(code === 0, "the write before the kill is in the new browser's store", "exit " + code + "\n" + log.join("\n"));
  await browser.close();
} finally {
  server.stop();
  rmSync(profile, {recursive: true, force: true});
}
