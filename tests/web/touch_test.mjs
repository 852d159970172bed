// The game in a headless chromium at a phone's viewport, played as a player plays it: from launch,
// fingers on the screen (chromium's touch events) where the game lays its buttons out, through the
// privacy panel, the consent form, the main menu, the garage, the cargo mode and its first level;
// then the truck driven by touch, the GO pedal held while a second finger turns the steering
// wheel, and its world position and heading read from the page.
//
//   node tests/web/touch_test.mjs PAGE_FOLDER
import path from "node:path";
import {fileURLToPath} from "node:url";
import {check, fail, launch, phonePage, serve} from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [pageFolder] = process.argv.slice(2);
if (!pageFolder) fail("usage: touch_test.mjs PAGE_FOLDER");

const server = await serve(path.join(here, "..", "..", "tools", "serve_web.py"), pageFolder);
const browser = await launch();
const log = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
try {
  const page = await phonePage(browser, log);
  const cdp = await page.target().createCDPSession();
  const touch = (type, points) =>
    cdp.send("Input.dispatchTouchEvent", {type, touchPoints: points.map(([x, y], id) => ({x, y, id}))});
  const centre = (box) => [box[0] + box[2] / 2, box[1] + box[3] / 2];
  const tap = async (at) => {
    await touch("touchStart", [at]);
    await sleep(250);
    await touch("touchEnd", []);
  };
  const probe = (what, ...args) => page.evaluate((w, a) => (window.Module && Module[w] ? Module[w](...a) : null), what, args);
  const until = async (what, test, seconds) => {
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(250))
      if (await test()) return;
    if (process.env.HL_FAILED_SHOT) await page.screenshot({path: process.env.HL_FAILED_SHOT});
    fail(what + " after " + seconds + " s\n" + log.slice(-10).join("\n"));
  };
  // Taps the widget at `where` once it is on screen and has settled, getting past the consent form
  // and any full-screen ad on the way as a player does; resolves to how many of those it tapped.
  const tapWidget = async (where, seconds) => {
    let past = 0;
    await until(where + " is not on screen", async () => {
      const way = await probe("hlWayOn");
      if (way) {
        await tap(centre(way));
        past++;
        await sleep(500);
        return false;
      }
      return !!(await probe("hlWidgetBox", where));
    }, seconds);
    await sleep(1500);
    const box = await probe("hlWidgetBox", where);
    if (!box || (await probe("hlWayOn"))) return past + (await tapWidget(where, seconds));
    await tap(centre(box));
    return past;
  };

  await page.goto(server.url, {waitUntil: "load"});
  // The consent form comes up over the privacy panel as the game starts.
  check(await tapWidget("BootGate/PrivacyPanel/Accept", 60) >= 1, "the consent form is answered by a tap");
  await tapWidget("Canvas/MainMneu/MainmenuPanel/Play", 90);
  await tapWidget("Canvas/Garage/Select", 20);
  await tapWidget("Canvas/ModeSelect/Cargo", 20);
  await tapWidget("Canvas/LevelSelect/LevelPanel/Level1", 20);

  // The level's driving controls, once its scene plays: each tap above led to the next screen.
  await until("no driving controls after the level was chosen", async () => {
    const way = await probe("hlWayOn");
    if (way) await tap(centre(way));
    return !way && page.evaluate(() => !!(Module.hlControl("accelerate") && Module.hlControl("wheel") && Module.hlVehicle()));
  }, 90);
  check(true, "a player's taps lead from the consent form and the privacy panel to the first cargo level");
  await sleep(2000);
  const go = centre(await page.evaluate(() => Module.hlControl("accelerate")));
  const wheel = await page.evaluate(() => Module.hlControl("wheel"));
  const [wx, wy] = centre(wheel), r = Math.min(wheel[2], wheel[3]) * 0.35;
  const pose = () => page.evaluate(() => Module.hlVehicle());
  const turned = (a, b) => Math.abs(((b[3] - a[3] + 540) % 360) - 180);
  const moved = (a, b) => Math.hypot(b[0] - a[0], b[2] - a[2]);

  // The pedal alone: the truck rolls ahead without turning.
  const start = await pose();
  await touch("touchStart", [go]);
  await sleep(3000);
  const rolled = await pose();
  // A second finger turns the wheel by a quarter while the first keeps the pedal down.
  await touch("touchStart", [go, [wx, wy - r]]);
  for (let step = 1; step <= 8; ++step) {
    const a = (step / 8) * (Math.PI / 2);
    await touch("touchMove", [go, [wx + r * Math.sin(a), wy - r * Math.cos(a)]]);
    await sleep(60);
  }
  await sleep(3000);
  const steered = await pose();
  await touch("touchEnd", [go]);
  await touch("touchEnd", []);
  const seen = [start, rolled, steered].map((p) => p.map((v) => v.toFixed(1)).join(" ")).join(" / ");
  check(moved(start, rolled) > 2 && turned(start, rolled) < 5, "the GO pedal drives the truck ahead", seen);
  check(moved(rolled, steered) > 2 && turned(rolled, steered) > 15, "the wheel turns it while the pedal is held", seen);
  if (log.some((l) => /page error/.test(l))) fail("the page reported an error\n" + log.join("\n"));
} finally {
  await browser.close();
  server.stop();
}
