// The game in a headless chromium at a phone's viewport (844x390 CSS pixels at 3 device pixels
// each, touch): the first cargo level played from launch to its completion panel in the page, on
// the page's store (cargo_level1.scenario), its coins checked, and photographs of the menu, the
// driving view and the completion panel checked pixel by pixel; then a new page finds the
// progress (progress_kept.scenario), and the game itself starts, online and with no network.
//
//   node tests/web/play_test.mjs PAGE_FOLDER SCREENSHOT_FOLDER
import {mkdirSync, readFileSync, writeFileSync} from "node:fs";
import path from "node:path";
import {fileURLToPath} from "node:url";
import {check, colourStats, decodePng, fail, launch, phonePage, playScenario, screenshots, serve, share} from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [pageFolder, out] = process.argv.slice(2);
if (!pageFolder || !out) fail("usage: play_test.mjs PAGE_FOLDER SCREENSHOT_FOLDER");
mkdirSync(out, {recursive: true});
const scenario = (name) => readFileSync(path.join(here, name), "utf8");

const server = await serve(path.join(here, "..", "..", "tools", "serve_web.py"), pageFolder);
const browser = await launch();
const log = [];
try {
  // The level, played.
  let page = await phonePage(browser, log);
  const code = await playScenario(page, server.url, scenario("cargo_level1.scenario"), 300);
  const summary = log.find((l) => /\d+ passed, \d+ failed/.test(l));
  check(code === 0 && summary && / 0 failed/.test(summary), "the level played to its end in the page, coins paid",
        "exit " + code + ", " + summary + "\n" + log.join("\n"));
  const size = await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
  check(size[0] === 2532 && size[1] === 1170, "the canvas has the phone's device pixels", size.join("x"));

  const shots = await screenshots(page);
  for (const [name, picture] of Object.entries(shots)) writeFileSync(path.join(out, name), picture.png);
  for (const name of ["menu.png", "driving.png", "complete.png"]) {
    const picture = shots[name];
    if (!picture) fail("no screenshot " + name);
    const s = colourStats(picture);
    check(picture.width === 2532 && picture.height === 1170 && s.colours >= 16 && s.dominant < 0.985,
          name + " is a full, drawn frame", picture.width + "x" + picture.height + ", " + s.colours + " colours, " +
          Math.round(s.dominant * 100) + "% one colour");
  }
  await page.close();

  // A new page on the same profile finds the progress, and the game starts on it.
  page = await phonePage(browser, log);
  check(await playScenario(page, server.url, scenario("progress_kept.scenario"), 60) === 0,
        "a new page finds the progress in the page's store", log.slice(-5).join("\n"));
  await page.close();

  // The game itself: its first frame, and then again with no network, from the service worker.
  for (const offline of [false, true]) {
    page = await phonePage(browser, log);
    await page.setOfflineMode(offline);
    await page.goto(server.url, {waitUntil: "load"});
    await page.waitForFunction("window.hlFirstFrame", {timeout: 60000});
    const first = await page.evaluate("window.hlFirstFrame");
    console.log((offline ? "with no network: " : "") + "the first frame " + Math.round(first) + " ms after navigation");
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const png = await page.screenshot({type: "png"});
    writeFileSync(path.join(out, offline ? "launch_offline.png" : "launch.png"), png);
    const shown = decodePng(png);
    // Its loading screen: white text on a dark backdrop.
    const s = colourStats(shown);
    const text = share(shown, [0, 0, 1, 1], (r, g, b) => r > 200 && g > 200 && b > 200);
    check(s.colours >= 16 && text > 0.0005, "the game plays" + (offline ? " with no network" : ""),
          s.colours + " colours, " + (text * 100).toFixed(2) + "% white");
    await page.close();
  }
  // The driving view: the world drawn around the truck, not only the sky and the controls.
  checkDriving(shots["driving.png"]);
} finally {
  await browser.close();
  server.stop();
}

function checkDriving(picture) {
  const sky = (r, g, b) => b > r + 25 && b > 150;
  const road = (r, g, b) => Math.abs(r - g) < 14 && Math.abs(g - b) < 18 && r < 95;
  const shares = {
    // The sky stays above the horizon, never filling the ground's half.
    skyBelow: share(picture, [0, 0.6, 1, 1], sky),
    // The truck in the lower middle, where the chase camera keeps it: not the road behind it.
    roadAtTruck: share(picture, [0.44, 0.36, 0.56, 0.64], road),
    // Buildings either side of the street, above the horizon: not the sky behind them.
    skyAtBuildings: Math.max(share(picture, [0.31, 0.06, 0.4, 0.28], sky), share(picture, [0.56, 0.06, 0.66, 0.28], sky)),
  };
  const seen = JSON.stringify(shares, (k, v) => (typeof v === "number" ? Number(v.toFixed(3)) : v));
  check(shares.skyBelow < 0.2 && shares.roadAtTruck < 0.5 && shares.skyAtBuildings < 0.6,
        "the driving view shows the ground, the truck and the buildings", seen);
}
