// The cargo driving view in a headless chromium at a phone's viewport (844x390 at 3 device pixels
// each): the browser's CPU per display frame over 10 s of driving, all its processes together.
//
//   node bench/browser_frame.mjs      (after cmake --build --preset web)
import {readdirSync, readFileSync} from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {launch, phonePage, serve} from "../tests/web/browser.mjs";

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
// CPU seconds so far of process `root` and all its descendants (the browser's renderer, GPU and
// utility processes).
function tree(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const p of readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const st = readFileSync(`/proc/${p}/stat`, "utf8");
      const rest = st.slice(st.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(p), Number(rest[1]));
      ticks.set(Number(p), Number(rest[11]) + Number(rest[12]));
    } catch {}
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    let q = pid;
    while (q && q !== root && parent.has(q)) q = parent.get(q);
    if (q === root) total += t;
  }
  return total / 100;
}
const server = await serve(path.join(root, "tools", "serve_web.py"), path.join(root, "build", "web", "page"));
const browser = await launch();
const log = [];
const page = await phonePage(browser, log);
const scenario = "ads error internal interstitial\nads error internal rewarded\nprefs int PP 1\nprefs int hl.consent.status 3\nprefs int hl.consent.answer 1\nphysics on\nset LevelSelection.LevelNo 0\nset Garage._index 0\nscene GamePlaySecne\nrun 3\nkey Up down\nrun 40\n";
await page.evaluateOnNewDocument((text) => { window.hlTest = {scenario: text}; }, scenario);
await page.goto(server.url, {waitUntil: "load"});
await page.evaluate(() => { window.hlFrames = 0; const f = () => { window.hlFrames++; requestAnimationFrame(f); }; requestAnimationFrame(f); });
await new Promise(r => setTimeout(r, 8000));
const pid = browser.process().pid;
const c0 = tree(pid), f0 = await page.evaluate("window.hlFrames"), t0 = Date.now();
await new Promise(r => setTimeout(r, 10000));
const c1 = tree(pid), f1 = await page.evaluate("window.hlFrames"), t1 = Date.now();
console.log(JSON.stringify({frames: f1 - f0, seconds: (t1 - t0) / 1000, cpu: c1 - c0, cpuPerFrameMs: 1000 * (c1 - c0) / (f1 - f0), wallPerFrameMs: (t1 - t0) / (f1 - f0)}));
await browser.close(); server.stop();
