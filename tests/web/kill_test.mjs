// Progress survives a browser killed outright: a page writes to its store, waits until that write
// reached IndexedDB, writes again, and the browser gets SIGKILL the moment the second write has
// returned. A new browser on the same profile must find the first write (the second may be lost).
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
  // The first write is in IndexedDB; the second has just returned (its flush asked for).
  await page.waitForFunction("window.hlStoreFlushes && window.hlStoreFlushes.kept >= 1", {timeout: 60000});
  await page.waitForFunction("window.hlStoreFlushes.asked >= 2", {timeout: 60000, polling: 5});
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
