// What the browser tests share: the page served by tools/serve_web.py, Debian's chromium driven
// through puppeteer-core at a phone's viewport with touch, scenarios played in the page, and the
// PNG screenshots it keeps, decoded for pixel checks.
import {spawn} from "node:child_process";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

export const PHONE = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true};

export function fail(message) {
  console.error("FAILED: " + message);
  process.exit(1);
}

export function check(ok, what, actual) {
  if (!ok) fail(what + (actual === undefined ? "" : " (" + actual + ")"));
  console.log("ok: " + what);
}

// Serves `folder` on a free port of 127.0.0.1; resolves to {url, stop}.
export function serve(server, folder) {
  return new Promise((resolve, reject) => {
    const child = spawn("python3", [server, "--port", "0", folder], {stdio: ["ignore", "pipe", "inherit"]});
    child.on("error", reject);
    process.on("exit", () => child.kill());  // also when a check fails and exits at once
    child.on("exit", (code) => reject(new Error("the page's server exited with " + code)));
    child.stdout.setEncoding("utf8");
    child.stdout.once("data", (line) => {  // once every file is compressed
      const url = /http:\/\/\S+\//.exec(line);
      if (!url) return reject(new Error("the server said: " + line));
      resolve({url: url[0], stop: () => child.kill()});
    });
  });
}

// A browser on a profile of its own (a folder kept across browsers when `profile` is given).
export async function launch(profile) {
  const own = !profile;
  const dir = profile || mkdtempSync(path.join(tmpdir(), "haulage-profile-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    userDataDir: dir,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--no-first-run",
           "--autoplay-policy=no-user-gesture-required", "--disable-background-timer-throttling"],
  });
  browser.on("disconnected", () => {
    // The browser's last writes may still land meanwhile: a profile left behind is only litter.
    if (own) try { rmSync(dir, {recursive: true, force: true, maxRetries: 5, retryDelay: 200}); } catch {}
  });
  return browser;
}

// A page at the phone's viewport, its console kept in `log`.
export async function phonePage(browser, log) {
  const page = await browser.newPage();
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push("page error: " + e.message));
  await page.setViewport(PHONE);
  return page;
}

// Plays `scenario` (its text) in the page at `url`; resolves to the exit code.
export async function playScenario(page, url, scenario, seconds) {
  await page.evaluateOnNewDocument((text) => { window.hlTest = {scenario: text}; }, scenario);
  await page.goto(url, {waitUntil: "load"});
  try {
    await page.waitForFunction("window.hlExitCode !== undefined", {timeout: seconds * 1000, polling: 250});
  } catch (e) {
    return "none after " + seconds + " s";
  }
  return page.evaluate("window.hlExitCode");
}

// The screenshots the page kept, as {name: {width, height, rgba}}.
export async function screenshots(page) {
  const kept = await page.evaluate(() => {
    const out = {};
    for (const [name, address] of Object.entries(window.Module.screenshots || {})) out[name] = address.split(",")[1];
    return out;
  });
  const pictures = {};
  for (const [name, b64] of Object.entries(kept)) pictures[name] = {png: Buffer.from(b64, "base64"), ...decodePng(Buffer.from(b64, "base64"))};
  return pictures;
}

// An 8-bit RGB or RGBA PNG, not interlaced (what a browser's canvas writes), as RGBA.
export function decodePng(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let at = 8, width = 0, height = 0, type = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), kind = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) throw new Error("an unexpected PNG layout");
    } else if (kind === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predicted) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) rgba[(y * width + x) * 4 + k] = line[x * channels + k];
      rgba[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    previous = line;
  }
  return {width, height, rgba};
}

// The share of the pixels in the box (fractions of the picture) for which `test(r, g, b)` holds.
export function share(picture, box, test) {
  const x0 = Math.floor(box[0] * picture.width), y0 = Math.floor(box[1] * picture.height);
  const x1 = Math.ceil(box[2] * picture.width), y1 = Math.ceil(box[3] * picture.height);
  let hits = 0, all = 0;
  for (let y = y0; y < y1; y += 2)
    for (let x = x0; x < x1; x += 2) {
      const i = (y * picture.width + x) * 4;
      all++;
      if (test(picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2])) hits++;
    }
  return all ? hits / all : 0;
}

// As the desktop's blank-frame check: distinct colours at 5 bits a channel, and the share of the
// most common one.
export function colourStats(picture) {
  const counts = new Map();
  const n = picture.width * picture.height;
  for (let i = 0; i < n * 4; i += 4) {
    const key = (picture.rgba[i] >> 3) << 10 | (picture.rgba[i + 1] >> 3) << 5 | picture.rgba[i + 2] >> 3;
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  return {colours: counts.size, dominant: Math.max(...counts.values()) / n};
}
