// The effect pages in headless Chromium, served from build/web on 127.0.0.1: each page's frame
// matches bumpshot's frame for the frame number the page reports, ordinary keys leave it
// running, Esc ends it with the ended screen and code 0, and ?87=N stops it with the message
// and code 255. On phones (touch, portrait and landscape) and desktops: the control bar, leave
// (back to the index), save picture, full screen, the ended screen and restart by a tap, even
// columns at every size; the keys of every control; reduced motion starts paused; the flash notice
// on a first visit; the index page's previews and link-sharing tags; a new build arriving through
// the offline store; the recording mark kept out of clips. Also diffs the light path of the
// WebAssembly build against the native one.
// usage: node browser_test.mjs PAGES-DIR BUMPSHOT NATIVE-LIGHT-CHECK WASM-LIGHT-CHECK.js PROGRAM...
// BUMPFX_BROWSER_TESTS=REGEX runs only the tests whose names match (the light path check too).
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import zlib from "node:zlib";
import { findOnPath, launchChromium, serveDirectory } from "./browser.mjs";

const run = promisify(execFile);
const kTestTimeoutMs = 60_000;
const kWaitMs = 15_000;
const kLightCheckTimeoutMs = 10 * 60_000;

const [pagesDir, bumpshot, nativeLightCheck, wasmLightCheck, ...kPrograms] = process.argv.slice(2);
if (kPrograms.length === 0) {
  console.error("usage: node browser_test.mjs PAGES-DIR BUMPSHOT NATIVE-LIGHT-CHECK WASM-LIGHT-CHECK.js PROGRAM...");
  process.exit(2);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "bumpfx-web-"));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// ---- page helpers ----

async function openEffect(context) {
  const page = await context.newPage();
  page.setDefaultTimeout(kWaitMs);
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.problems = problems;
  return page;
}

async function startEffect(context, program, query = "") {
  const page = await openEffect(context);
  await page.goto(`${server.url}${program}.html${query}`);
  return page;
}

const pageState = (page) =>
  page.evaluate(() => ({
    phase: bumpfx.phase, frame: bumpfx.frame, port: bumpfx.port, exitCode: bumpfx.exitCode,
    text: document.getElementById("text").textContent,
    canvasHidden: document.getElementById("graphics").hidden,
  }));

const waitForFrame = (page, frame) =>
  page.waitForFunction((least) => bumpfx.phase === "running" && bumpfx.frame >= least, frame);

const waitForEnd = (page) => page.waitForFunction(() => bumpfx.phase === "ended");

// The effect page in the iframe `selector` names, once its script is there: a new frame holds an
// empty document first.
async function effectFrame(page, selector) {
  const frame = await (await page.waitForSelector(selector)).contentFrame();
  await frame.waitForFunction(() => typeof bumpfx !== "undefined");
  return frame;
}

// Waits until the program has taken `count` more Esc tests (each one a frame on the canvas).
async function waitFrames(page, count) {
  const { frame } = await pageState(page);
  await waitForFrame(page, frame + count);
}

// Reads the frame and its number in one turn of the page, while the program is suspended; with
// `shown`, the picture on the page's canvas instead of the exact frame.
const captureCanvas = (page, shown = false) =>
  page.evaluate((onPage) => {
    const canvas = onPage ? document.getElementById("graphics") : bumpfx.exactPicture();
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    window.capturedScreens = [...(window.capturedScreens ?? []), pixels];
    return { frame: bumpfx.frame, index: window.capturedScreens.length - 1, size: `${canvas.width}x${canvas.height}` };
  }, shown);

// bumpshot's exact frame, or with `size` ("WxH") its 4:3 picture as the window shows it.
async function bumpshotPng(program, frame, size = null) {
  const file = path.join(scratch, `${program}-${frame}-${size ?? "exact"}.png`);
  await run(bumpshot, [...(size ? ["--size", size] : []), program, String(frame), file], { timeout: 60_000 });
  return fs.readFileSync(file).toString("base64");
}

// Decodes the PNG in the page and counts the pixels whose RGBA differs from the capture.
const compareWithPng = (page, index, pngBase64) =>
  page.evaluate(async ({ index, pngBase64 }) => {
    const bytes = Uint8Array.from(atob(pngBase64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                           { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const surface = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    surface.drawImage(bitmap, 0, 0);
    const expected = surface.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const actual = window.capturedScreens[index];
    if (actual.length !== expected.length) return { width: bitmap.width, height: bitmap.height, differing: -1 };
    let differing = 0;
    let first = null;
    for (let p = 0; p < actual.length / 4; ++p) {
      const same = [0, 1, 2, 3].every((c) => actual[4 * p + c] === expected[4 * p + c]);
      if (same) continue;
      differing += 1;
      first ??= { x: p % bitmap.width, y: Math.floor(p / bitmap.width), actual: [...actual.slice(4 * p, 4 * p + 4)],
                  expected: [...expected.slice(4 * p, 4 * p + 4)] };
    }
    let lit = 0;
    for (let p = 0; p < actual.length; p += 4) lit += actual[p + 2] > 0 ? 1 : 0;
    return { width: bitmap.width, height: bitmap.height, differing, first, lit };
  }, { index, pngBase64 });

// Decodes two PNGs in the page: the channel values that differ, and the mean absolute difference
// of the red, green and blue values (0 to 255); with `region` ({ x, y, width, height }) in that
// part of the pictures only.
const comparePngs = (page, actualBase64, expectedBase64, region = null) =>
  page.evaluate(async ([region, ...pngs]) => {
    const decode = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                             { colorSpaceConversion: "none", premultiplyAlpha: "none" });
      const surface = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
      surface.drawImage(bitmap, 0, 0);
      const { x, y, width, height } = region ?? { x: 0, y: 0, width: bitmap.width, height: bitmap.height };
      return { width: bitmap.width, height: bitmap.height, data: surface.getImageData(x, y, width, height).data };
    };
    const [actual, expected] = await Promise.all(pngs.map(decode));
    let differing = 0;
    let sum = 0;
    if (actual.width === expected.width && actual.height === expected.height) {
      for (let i = 0; i < actual.data.length; ++i) {
        differing += actual.data[i] === expected.data[i] ? 0 : 1;
        if (i % 4 !== 3) sum += Math.abs(actual.data[i] - expected.data[i]);
      }
    }
    return { width: actual.width, height: actual.height, differing,
             mean: differing === 0 ? 0 : sum / ((actual.data.length / 4) * 3) };
  }, [region, actualBase64, expectedBase64]);

// Holds the program (the page's pause) and puts 1-pixel black and white columns on the frame, so
// a screenshot shows how wide each screen column is drawn.
const showColumnStripes = (page) =>
  page.evaluate(async () => {
    bumpfx.setPaused(true);
    await new Promise((resolve) => setTimeout(resolve, 100));  // a frame in progress lands first
    const stripes = new ImageData(320, 200);
    for (let p = 0; p < 320 * 200; ++p) {
      const white = (p % 320) % 2 === 0 ? 255 : 0;
      stripes.data.set([white, white, white, 255], 4 * p);
    }
    bumpfx.exactPicture().getContext("2d").putImageData(stripes, 0, 0);
    bumpfx.redraw();
    const r = document.getElementById("graphics").getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });

// The white columns of one row of a screenshot: each one's run of at least half-white pixels and
// its coverage (the sum of its brightness, in pixels), the columns at the picture's edges left out.
const measureColumns = (page, pngBase64, row) =>
  page.evaluate(async ({ pngBase64, row }) => {
    const bytes = Uint8Array.from(atob(pngBase64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const surface = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    surface.drawImage(bitmap, 0, 0);
    const y = Math.floor(bitmap.height * row);
    const line = surface.getImageData(0, y, bitmap.width, 1).data;
    const columns = [];
    let current = null;
    for (let x = 0; x < bitmap.width; ++x) {
      const value = line[4 * x + 1];
      if (value < 8) {
        if (current) columns.push(current);
        current = null;
        continue;
      }
      current ??= { run: 0, coverage: 0 };
      current.run += value >= 128 ? 1 : 0;
      current.coverage += value / 255;
    }
    if (current) columns.push(current);
    return { screenshotWidth: bitmap.width, columns: columns.slice(1, -1) };
  }, { pngBase64, row });

// The chunks of a PNG file, each with its type, data and whether its CRC is right.
const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function pngChunks(bytes) {
  const chunks = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const typeAndData = bytes.subarray(at + 4, at + 8 + length);
    let crc = 0xffffffff;
    for (const byte of typeAndData) crc = kCrcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    chunks.push({ type: typeAndData.subarray(0, 4).toString("latin1"), data: typeAndData.subarray(4),
                  crcRight: ((crc ^ 0xffffffff) >>> 0) === bytes.readUInt32BE(at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

// The most the page's 4:3 picture may differ from bumpshot's at the same size, on average per
// channel (0 to 255): both scale the same way, and the browser's bilinear filter rounds a little
// differently (0.00 to 0.05 in Chromium 156).
const kScaledMeanLimit = 0.25;

// A saved picture: the exact frame (named -320x200, the pixels of bumpshot's frame, a pHYs chunk
// of 6 by 5 pixels a unit right after IHDR), or the 4:3 picture as shown at `shownWidth` device
// pixels and at least 1280x960, close to bumpshot's at that size. Returns the frame it names.
async function checkSavedPicture(page, saved, program, exact, shownWidth) {
  const match = new RegExp(`^${program}-(\\d+)${exact ? "-320x200" : ""}\\.png$`).exec(saved.name);
  check(match, `saved as ${saved.name}`);
  const frame = Number(match[1]);
  const bytes = Buffer.from(saved.base64, "base64");
  const width = exact ? 320 : Math.max(1280, Math.round(shownWidth / 8) * 8);
  const size = exact ? null : `${width}x${(width * 3) / 4}`;
  const same = await comparePngs(page, saved.base64, await bumpshotPng(program, frame, size));
  check(same.width === width && same.height === (exact ? 200 : (width * 3) / 4),
        `${saved.name}: ${same.width}x${same.height}, want ${size ?? "320x200"}`);
  if (exact) {
    check(same.differing === 0, `${saved.name}: ${same.differing} channel values differ from bumpshot's`);
    const chunks = pngChunks(bytes);
    check(chunks.every((chunk) => chunk.crcRight), `${saved.name}: a chunk's CRC is wrong`);
    const phys = chunks.filter((chunk) => chunk.type === "pHYs");
    check(chunks[1]?.type === "pHYs" && phys.length === 1, `${saved.name}: chunks ${chunks.map((c) => c.type)}`);
    const [x, y, unit] = [phys[0].data.readUInt32BE(0), phys[0].data.readUInt32BE(4), phys[0].data[8]];
    check(x === 6 && y === 5 && unit === 0, `${saved.name}: pHYs ${x} by ${y}, unit ${unit}`);
  } else {
    check(same.mean <= kScaledMeanLimit,
          `${saved.name}: differs from bumpshot's ${size} picture by ${same.mean.toFixed(2)} on average`);
  }
  return frame;
}

const savedDownload = async (download) => ({
  name: download.suggestedFilename(),
  base64: fs.readFileSync(await download.path()).toString("base64"),
});

// Counts the page's requests for full screen, then lets the browser answer them as it would.
const kFullscreenSpy = `(() => {
  window.fullscreenRequests = 0;
  const request = Element.prototype.requestFullscreen;
  Element.prototype.requestFullscreen = function (...args) {
    window.fullscreenRequests += 1;
    return request.apply(this, args);
  };
})();`;

// Keeps an effect page's exit code and port in the tab's session storage as the page goes.
const kRememberEnd = `addEventListener("pagehide", () => {
  if (typeof bumpfx !== "undefined") sessionStorage.setItem("left", JSON.stringify({ exitCode: bumpfx.exitCode, port: bumpfx.port }));
});`;

// Dispatches the events in one task of the page, so they all arrive within one frame.
const dispatchKeysAtOnce = (page, events) =>
  page.evaluate((list) => {
    for (const [type, code] of list) dispatchEvent(new KeyboardEvent(type, { code, bubbles: true }));
  }, events);

// ---- tests ----

const tests = [];
const selected = new RegExp(process.env.BUMPFX_BROWSER_TESTS ?? "");
const test = (name, body, timeoutMs = kTestTimeoutMs, contextOptions = {}) => {
  if (selected.test(name)) tests.push({ name, body, timeoutMs, contextOptions });
};

for (const program of kPrograms) {
  test(`${program}: the canvas shows bumpshot's frame for the frame number the page reports`, async (context) => {
    const page = await startEffect(context, program);
    await waitForFrame(page, 3);
    // The picture shown is bumpshot's at the canvas's size, byte for byte (the same crisp scale).
    const shown = await captureCanvas(page, true);
    const picture = await compareWithPng(page, shown.index, await bumpshotPng(program, shown.frame, shown.size));
    check(shown.size === "800x600" && picture.differing === 0,
          `the ${shown.size} picture of frame ${shown.frame}: ${picture.differing} pixels differ from bumpshot's, first ${JSON.stringify(picture.first)}`);
    const early = await captureCanvas(page);
    await waitFrames(page, 20);
    const later = await captureCanvas(page);
    check(later.frame > early.frame, `the frame number did not move on from ${early.frame}`);
    for (const capture of [early, later]) {
      const result = await compareWithPng(page, capture.index, await bumpshotPng(program, capture.frame));
      check(result.width === 320 && result.height === 200, `bumpshot's picture is ${result.width}x${result.height}`);
      check(result.differing === 0,
            `frame ${capture.frame}: ${result.differing} pixels differ, first ${JSON.stringify(result.first)}`);
      check(result.lit > 10_000, `frame ${capture.frame} is nearly black (${result.lit} lit pixels)`);
    }
    check(page.problems.length === 0, `page errors: ${page.problems.join("; ")}`);
  });

  test(`${program}: ordinary keys and Esc hidden within a frame leave it running`, async (context) => {
    const page = await startEffect(context, program);
    await waitForFrame(page, 1);
    const keys = [["KeyA", 0x1e], ["Enter", 0x1c], ["ArrowUp", 0x48], ["ShiftLeft", 0x2a],
                  ["F1", 0x3b], ["Digit1", 0x02], ["Backquote", 0x29], ["NumpadEnter", 0x1c]];
    for (const [key, make] of keys) {
      await page.keyboard.down(key);
      await waitFrames(page, 2);
      check((await pageState(page)).port === make, `${key} down: port ${(await pageState(page)).port}, want ${make}`);
      await page.keyboard.up(key);
      await waitFrames(page, 2);
      check((await pageState(page)).port === (make | 0x80), `${key} up: port is not ${make | 0x80}`);
    }
    const withinOneFrame = [
      { events: [["keydown", "Escape"], ["keyup", "Escape"]], port: 0x81, what: "Esc down and up" },
      { events: [["keydown", "Escape"], ["keydown", "KeyQ"]], port: 0x10, what: "Esc hidden by Q" },
      { events: [["keydown", "Escape"], ["keydown", "Lang1"]], port: 0x01, what: "a key without a code" },
    ];
    for (const { events, port, what } of withinOneFrame.slice(0, 2)) {
      await dispatchKeysAtOnce(page, events);
      await waitFrames(page, 3);
      const state = await pageState(page);
      check(state.phase === "running" && state.port === port, `${what}: ${state.phase}, port ${state.port}`);
    }
    // The last case is Esc after all: a key with no scan code does not hide it.
    const { events, what } = withinOneFrame[2];
    await dispatchKeysAtOnce(page, events);
    await waitForEnd(page);
    check((await pageState(page)).exitCode === 0, `${what}: did not end with 0`);
  });

  test(`${program}: Esc ends it with the ended screen and code 0, Enter runs it again`, async (context) => {
    const page = await startEffect(context, program);
    await waitForFrame(page, 5);
    await page.keyboard.down("Escape");
    await waitForEnd(page);
    await page.keyboard.up("Escape");
    const ended = await pageState(page);
    check(ended.exitCode === 0, `exit code ${ended.exitCode}`);
    check(ended.canvasHidden, "the canvas is still shown");
    check(ended.text.includes(`${program} ended with exit code 0.`), `text: ${ended.text}`);
    check(ended.text.includes("Press Enter or tap the screen to run it again."), `text: ${ended.text}`);
    await page.waitForTimeout(200);
    check((await pageState(page)).frame === ended.frame, "frames went on after the end");
    await Promise.all([page.waitForEvent("load"), page.keyboard.press("Enter")]);
    await waitForFrame(page, 3);
    check(page.problems.length === 0, `page errors: ${page.problems.join("; ")}`);
  });

  test(`${program}?87=N: the message on the text screen and exit code 255`, async (context) => {
    const page = await startEffect(context, program, "?87=N");
    await waitForEnd(page);
    const state = await pageState(page);
    check(state.exitCode === 255, `exit code ${state.exitCode}`);
    check(state.frame === -1 && state.canvasHidden, "the graphics screen was shown");
    check(state.text.startsWith(`Numeric co-processor required\n${program} ended with exit code 255.`),
          `text: ${JSON.stringify(state.text)}`);
  });
}

// Phones in portrait and landscape (touch, three device pixels a CSS pixel) and two desktops.
const kScreens = [
  { name: "phone portrait 390x844", program: "bumpxy", touch: true,
    options: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: "phone landscape 844x390", program: "bumpdiag", touch: true,
    options: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: "desktop 1280x800", program: "bumpsoft", touch: false, options: { viewport: { width: 1280, height: 800 } } },
  { name: "desktop 1920x1080", program: "bumpxy", touch: false, options: { viewport: { width: 1920, height: 1080 } } },
];

for (const { name, program, touch, options } of kScreens) {
  test(`${name}: ${program}'s bar appears on a ${touch ? "tap" : "mouse move"} and fades; save, full screen, leave, Esc, restart`, async (context) => {
    await context.addInitScript(kFullscreenSpy);
    await context.addInitScript(kRememberEnd);
    const page = await startEffect(context, program);
    await waitForFrame(page, 3);
    const barShown = () => page.evaluate(() => document.body.classList.contains("bar-shown") &&
                                                getComputedStyle(document.getElementById("bar")).visibility === "visible");
    await page.waitForFunction(() => !document.body.classList.contains("bar-shown"), null, { timeout: 10_000 });
    const { width, height } = options.viewport;
    if (touch) await page.touchscreen.tap(width / 2, height / 2);
    else await page.mouse.move(width / 3, height / 3);
    check(await barShown(), "no bar after the pointer");
    await page.waitForFunction(() => !document.body.classList.contains("bar-shown"), null, { timeout: 10_000 });
    const framesWhileHidden = (await pageState(page)).frame;
    await waitFrames(page, 2);  // it faded, and the effect ran on meanwhile
    check((await pageState(page)).frame > framesWhileHidden, "the effect stopped with the bar");

    // Save picture: the picture as shown, and with Shift the exact frame, each named after the
    // frame on screen; the port never saw a key.
    const press = (selector, modifiers = []) => (touch ? page.tap(selector, { modifiers }) : page.click(selector, { modifiers }));
    if (touch) await page.touchscreen.tap(width / 2, height / 2);
    else await page.mouse.move(width / 2, height / 2);
    const shownWidth = Math.min(width, (height * 4) / 3) * (options.deviceScaleFactor ?? 1);
    for (const exact of [false, true]) {
      const [download] = await Promise.all([page.waitForEvent("download"), press("#save", exact ? ["Shift"] : [])]);
      await checkSavedPicture(page, await savedDownload(download), program, exact, shownWidth);
    }
    await waitFrames(page, 2);  // the port has taken the Shift of the exact save, the user's own key
    const portBefore = (await pageState(page)).port;

    await press("#fullscreen");
    check(await page.evaluate(() => window.fullscreenRequests) === 1, "full screen was not requested");
    await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());

    // Leave ends the program as a closed window does (code 0, no key written) and goes back to the index.
    await press("#leave");
    await page.waitForURL((url) => url.pathname.endsWith("/index.html"));
    const left = JSON.parse(await page.evaluate(() => sessionStorage.getItem("left")));
    check(left?.exitCode === 0, `leave: ${JSON.stringify(left)}`);
    check(left.port === portBefore, `leave wrote the keyboard port: ${left.port}, was ${portBefore}`);

    // Esc ends it with the ended screen, readable here, its buttons a finger's width; a tap runs it again.
    await page.goto(`${server.url}${program}.html`);
    await waitForFrame(page, 3);
    await page.keyboard.down("Escape");
    await waitForEnd(page);
    await page.keyboard.up("Escape");
    const ended = await pageState(page);
    check(ended.exitCode === 0 && ended.canvasHidden, `Esc: exit code ${ended.exitCode}`);
    check(ended.text.includes(`${program} ended with exit code 0.`) && ended.text.includes("tap the screen"),
          `text: ${ended.text}`);
    const look = await page.evaluate(() => ({
      font: parseFloat(getComputedStyle(document.getElementById("text")).fontSize),
      controls: [...document.querySelectorAll("#text a, #text button")].map((control) => control.getBoundingClientRect().height),
    }));
    check(look.font >= 14 && look.controls.length === 2 && look.controls.every((height) => height >= 44),
          `the ended screen: ${JSON.stringify(look)}`);
    const restart = touch ? page.touchscreen.tap(8, 8) : page.mouse.click(8, 8);
    await Promise.all([page.waitForEvent("load"), restart]);
    await waitForFrame(page, 3);
    check(page.problems.length === 0, `page errors: ${page.problems.join("; ")}`);
  }, kTestTimeoutMs, options);

  test(`${name}: the picture at 4:3 as large as fits, one canvas pixel per screen pixel, even columns`, async (context) => {
    const page = await startEffect(context, program);
    await waitForFrame(page, 1);
    const { width, height } = options.viewport;
    const scale = options.deviceScaleFactor ?? 1;
    const box = await showColumnStripes(page);
    const fits = Math.min(height, (width * 3) / 4);
    check(Math.abs(box.height - fits) < 1 && Math.abs(box.width - (fits * 4) / 3) < 1,
          `box ${box.width}x${box.height} in ${width}x${height}`);
    const canvas = await page.evaluate(() => [document.getElementById("graphics").width, document.getElementById("graphics").height]);
    check(Math.abs(canvas[0] - box.width * scale) <= 1 && Math.abs(canvas[1] - box.height * scale) <= 1,
          `canvas ${canvas} for a box of ${box.width}x${box.height} at ${scale} device pixels a pixel`);
    const clip = { x: Math.ceil(box.x), y: Math.ceil(box.y), width: Math.floor(box.width) - 1, height: Math.floor(box.height) - 1 };
    const shot = (await page.screenshot({ clip })).toString("base64");
    // A quarter down: the middle holds the paused page's play control.
    const { screenshotWidth, columns } = await measureColumns(page, shot, 0.25);
    const ideal = (box.width * scale) / 320;
    check(columns.length >= 150, `${columns.length} white columns in ${screenshotWidth} pixels`);
    const runs = columns.map((c) => c.run);
    check(Math.max(...runs) - Math.min(...runs) <= 1, `column widths from ${Math.min(...runs)} to ${Math.max(...runs)} pixels`);
    const worst = Math.max(...columns.map((c) => Math.abs(c.coverage - ideal)));
    // Nearest-neighbour at a fractional scale is off by up to half a pixel or more; this scale, by a sixth.
    check(worst <= 0.25, `a column covers ${worst.toFixed(2)} pixels off its ${ideal.toFixed(2)}`);
  }, kTestTimeoutMs, options);
}

test("F12 saves the picture as shown, Shift+F12 the exact frame; the port sees F12 as any key", async (context) => {
  const page = await startEffect(context, "bumpdiag");
  await waitForFrame(page, 3);
  for (const exact of [false, true]) {
    if (exact) await page.keyboard.down("Shift");
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.down("F12")]);
    await waitFrames(page, 2);
    check((await pageState(page)).port === 0x58, `port ${(await pageState(page)).port} after F12`);
    await page.keyboard.up("F12");
    if (exact) await page.keyboard.up("Shift");
    const saved = await savedDownload(download);
    await checkSavedPicture(page, saved, "bumpdiag", exact, 800);
    await page.waitForFunction((name) => document.getElementById("note").textContent === `saved ${name}` &&
                                         getComputedStyle(document.getElementById("note")).opacity === "1", saved.name);
  }
  check((await pageState(page)).phase === "running", "F12 ended the effect");
});

// Reduced motion: each page holds its still frame until play; Esc still ends it at once.
const kPausedStarts = [{ program: "bumpxy", stillFrame: 0, how: "the play control", play: (page) => page.click("#play") },
                       { program: "bumpdiag", stillFrame: 0, how: "Enter", play: (page) => page.keyboard.press("Enter") },
                       { program: "bumpsoft", stillFrame: 101, how: "Space", play: (page) => page.keyboard.press("Space") }];
for (const { program, stillFrame, how, play } of kPausedStarts) {
  test(`${program} with reduced motion starts paused on frame ${stillFrame}, plays on ${how}`, async (context) => {
    const page = await startEffect(context, program);
    await page.waitForFunction((still) => bumpfx.frame === still, stillFrame);
    await page.waitForTimeout(300);
    const held = await page.evaluate(() => ({ frame: bumpfx.frame, paused: bumpfx.paused,
      play: getComputedStyle(document.getElementById("play")).display }));
    check(held.frame === stillFrame && held.paused && held.play !== "none", `held: ${JSON.stringify(held)}`);
    const still = await captureCanvas(page);
    const result = await compareWithPng(page, still.index, await bumpshotPng(program, stillFrame));
    check(result.differing === 0, `the still frame differs from bumpshot's in ${result.differing} pixels`);
    await play(page);
    await waitForFrame(page, stillFrame + 3);
    await page.evaluate(() => bumpfx.setPaused(true));
    await page.keyboard.down("Escape");
    await waitForEnd(page);
    check((await pageState(page)).exitCode === 0, "Esc while paused did not end it with 0");
  }, kTestTimeoutMs, { reducedMotion: "reduce" });
}

// The flash notice: on a first visit it is up before the program has drawn anything, an answer
// starts it (reduced motion still paused on the still frame), and a later visit neither shows
// it nor waits, keeping a calm answer. ?speed sets the rate itself.
for (const { name, motion, program, answer, speed, heldAt, next, nextSpeed } of [
  { name: "Watch", motion: "no-preference", program: "bumpsoft", answer: "#flash-watch", speed: 1, heldAt: null,
    next: "bumpxy", nextSpeed: 1 },
  { name: "the calm speed", motion: "no-preference", program: "bumpsoft", answer: "#flash-calm", speed: 0.5,
    heldAt: null, next: "bumpxy?embed", nextSpeed: 0.75 },
  { name: "Watch under reduced motion", motion: "reduce", program: "bumpdiag", answer: "#flash-watch", speed: 1,
    heldAt: 0, next: "bumpsoft?speed=0.25", nextSpeed: 0.25 },
]) {
  test(`flash notice, ${name}: first visit before any frame, not on the next`, async (context) => {
    const page = await startEffect(context, program);
    await page.waitForSelector("#flash-notice", { state: "visible" });
    await page.waitForTimeout(500);
    const held = await page.evaluate(() => ({ frame: bumpfx.frame, phase: bumpfx.phase, notice: bumpfx.notice,
      drawn: document.body.classList.contains("drawn"), canvasHidden: document.getElementById("graphics").hidden }));
    check(held.frame === -1 && held.phase === "starting" && held.notice && !held.drawn && held.canvasHidden,
          `with the notice up: ${JSON.stringify(held)}`);
    await page.click(answer);
    await waitForFrame(page, heldAt ?? 3);
    const after = await page.evaluate(() => ({ notice: !document.getElementById("flash-notice").hidden,
      speed: bumpfx.speed, periodMs: bumpfx.clock.periodMs, paused: bumpfx.paused }));
    check(!after.notice && after.speed === speed && Math.abs(after.periodMs * speed - 1000 / 70.0863) < 1e-3 &&
          after.paused === (heldAt !== null), `after ${answer}: ${JSON.stringify(after)}`);
    const [nextProgram, query = ""] = next.split("?");
    const again = await startEffect(context, nextProgram, query && `?${query}`);
    await waitForFrame(again, 0);
    const second = await again.evaluate(() => ({ notice: bumpfx.notice || !document.getElementById("flash-notice").hidden,
      speed: bumpfx.speed }));
    check(!second.notice && second.speed === nextSpeed, `the next visit, ${next}: ${JSON.stringify(second)}`);
  }, kTestTimeoutMs, { reducedMotion: motion, firstVisit: true });
}

// The index's previews play on a hover, before any notice: until Watch was chosen, at the calm speed.
for (const { answer, speed } of [{ answer: null, speed: 0.5 }, { answer: "calm", speed: 0.5 }, { answer: "own", speed: 1 }]) {
  test(`the index page, notice answer ${answer}: a hovered preview plays at ${speed} of the rate`, async (context) => {
    const page = await openEffect(context);
    if (answer !== null) await page.addInitScript((value) => localStorage.setItem("bumpfx-flash-notice", value), answer);
    await page.goto(server.url);
    await page.hover('li[data-program="bumpsoft"] .preview');
    const preview = await effectFrame(page, 'li[data-program="bumpsoft"] iframe');
    await preview.waitForFunction(() => bumpfx.frame >= 105 && !bumpfx.paused);
    const state = await preview.evaluate(() => ({ speed: bumpfx.speed, periodMs: bumpfx.clock.periodMs }));
    check(state.speed === speed && Math.abs(state.periodMs * speed - 1000 / 70.0863) < 1e-3,
          `the preview: ${JSON.stringify(state)}`);
  }, kTestTimeoutMs, { firstVisit: true });
}

test("the ended screen: its link goes back to the index instead of restarting", async (context) => {
  const page = await startEffect(context, "bumpsoft", "?87=N");
  await waitForEnd(page);
  await Promise.all([page.waitForURL((url) => url.pathname.endsWith("/index.html")),
                     page.click("#text a")]);
  check(await page.evaluate(() => typeof bumpfx === "undefined"), "the effect page is still there");
});

test("the index page with reduced motion: a hover plays nothing, a tap plays the preview", async (context) => {
  const page = await openEffect(context);
  await page.goto(server.url);
  await page.hover('li[data-program="bumpxy"] .preview');
  await page.waitForTimeout(300);
  check(await page.locator("iframe").count() === 0, "a hover loaded a preview");
  await page.click('li[data-program="bumpxy"] .preview');
  const preview = await effectFrame(page, 'li[data-program="bumpxy"] iframe');
  await preview.waitForFunction(() => bumpfx.frame >= 5 && !bumpfx.paused);
}, kTestTimeoutMs, { reducedMotion: "reduce" });

test("a page that gets no animation frames, as a hidden one, draws none", async (context) => {
  const page = await openEffect(context);
  await page.addInitScript(`(() => {
    const real = window.requestAnimationFrame.bind(window);
    window.display = { on: true, held: [] };
    window.requestAnimationFrame = (callback) => (display.on ? real(callback) : display.held.push(callback));
  })();`);
  await page.goto(`${server.url}bumpxy.html`);
  await waitForFrame(page, 3);
  await page.evaluate(() => { display.on = false; });
  await page.waitForTimeout(100);  // the frame already granted lands
  const before = (await pageState(page)).frame;
  await page.waitForTimeout(1000);
  check((await pageState(page)).frame === before, `frames went on without animation frames: ${before} then ${(await pageState(page)).frame}`);
  await page.evaluate(() => { display.on = true; for (const callback of display.held.splice(0)) requestAnimationFrame(callback); });
  await waitForFrame(page, before + 3);
});

test("the variable 87 from the query: Y or y declares the unit, anything else its absence", async (context) => {
  const cases = [["?87=Y", null], ["?87=yes", null], ["?87=y", null], ["?87=n", 255], ["?87=", 255],
                 ["?87=1", 255], ["?87=%20Y", 255], ["?other=1", null]];
  for (const [query, code] of cases) {
    const page = await startEffect(context, "bumpxy", query);
    if (code === null) {
      await waitForFrame(page, 2);
    } else {
      await waitForEnd(page);
      check((await pageState(page)).exitCode === code, `${query}: exit code ${(await pageState(page)).exitCode}`);
    }
    await page.close();
  }
});

// The page's animation frames come from a stand-in display at `hertz`, so the clock is checked
// on the display's own time: fakeDisplay.run(ms) gives the page that much of it, refresh by
// refresh as fast as it takes them, then holds. A jump is a tab hidden that long.
const kFakeDisplay = (hertz) => `(() => {
  const period = 1000 / ${hertz};
  const channel = new MessageChannel();
  let callbacks = [];
  let until = Infinity;
  let done = null;
  window.fakeDisplay = {
    now: 0,
    run(ms, jump = 0) {
      fakeDisplay.now += jump;
      until = fakeDisplay.now + ms - period / 2;
      channel.port2.postMessage(0);
      return new Promise((resolve) => { done = resolve; });
    },
  };
  channel.port1.onmessage = () => {
    if (fakeDisplay.now >= until) {
      done?.();
      return;
    }
    fakeDisplay.now += period;
    const due = callbacks;
    callbacks = [];
    for (const callback of due) callback(fakeDisplay.now);
    channel.port2.postMessage(0);
  };
  window.requestAnimationFrame = (callback) => callbacks.push(callback);
})();`;

// Ten seconds of the display's time at the common 60 Hz and the fastest rate, four elsewhere.
const kDisplays = [{ hertz: 50, seconds: 4 }, { hertz: 60, seconds: 10 }, { hertz: 75, seconds: 4 },
                   { hertz: 120, seconds: 4 }, { hertz: 144, seconds: 10 }];

test("frames keep to the mode's 70.086 Hz at any refresh rate, and a long stall re-anchors", async (context) => {
  for (const { hertz, seconds } of kDisplays) {
    const page = await openEffect(context);
    await page.addInitScript(kFakeDisplay(hertz));
    await page.goto(`${server.url}bumpsoft.html`);
    // Only a bound on a slow start (the display's own time is what the checks count): a minute.
    // On two busy cores the page once stayed short of running for that minute: what it had got
    // to is told, for the next look.
    await page.waitForFunction(() => bumpfx.phase === "running", null, { timeout: kTestTimeoutMs }).catch(
      async (error) => {
        const state = await page.evaluate(() => JSON.stringify({
          phase: bumpfx.phase, notice: bumpfx.notice, visibility: document.visibilityState,
          text: document.getElementById("text")?.textContent.slice(0, 200),
          runtime: typeof Module === "object" && Module.calledRun === true,
        })).catch((reason) => `unknown (${reason.message.split("\n")[0]})`);
        throw new Error(`${hertz} Hz: the page did not start running within a minute: ${state}; ${error.message.split("\n")[0]}`);
      });
    const modeHz = await page.evaluate(() => 1000 / bumpfx.clock.periodMs);
    check(Math.abs(modeHz - 70.086) < 0.001, `the page paces at ${modeHz} Hz`);
    // The frames advanced in `seconds` of the display's time, and the frame counter names the
    // frame on screen.
    const advance = async (seconds, jump = 0) => {
      const start = await page.evaluate(() => bumpfx.frame);
      await page.evaluate(([ms, pause]) => fakeDisplay.run(ms, pause), [seconds * 1000, jump]);
      const end = await page.evaluate(() => ({ frame: bumpfx.frame, shown: bumpfx.shownFrame }));
      check(end.frame === end.shown, `${hertz} Hz: frame ${end.frame} counted, ${end.shown} shown`);
      return end.frame - start;
    };
    await advance(0.5);
    const steady = await advance(seconds);
    check(Math.abs(steady - seconds * modeHz) <= 1,
          `${hertz} Hz: ${steady} frames in ${seconds} s, want ${(seconds * modeHz).toFixed(1)}`);
    // Five seconds without refreshes (a hidden tab): one frame on return, then the steady rate.
    const afterStall = await advance(1, 5000);
    check(Math.abs(afterStall - modeHz) <= 2,
          `${hertz} Hz after a five-second stall: ${afterStall} frames in 1 s, want ${modeHz.toFixed(1)}`);
    await page.close();
  }
  // Five pages drawn as fast as Chromium goes, each for 5.5 or 11.5 s of the display's time: on two
  // cores shared with the rest of the suite that took more than a minute of the wall clock's.
}, 5 * kTestTimeoutMs);

test("the picture fills the window at 4:3, letterboxed in black, one canvas pixel per screen pixel", async (context) => {
  const page = await startEffect(context, "bumpdiag");
  await waitForFrame(page, 1);
  const cases = [{ width: 1280, height: 720, box: [160, 0, 960, 720] },
                 { width: 800, height: 1000, box: [0, 200, 800, 600] },
                 { width: 640, height: 480, box: [0, 0, 640, 480] }];
  for (const { width, height, box } of cases) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction((w) => document.getElementById("graphics").width === w, box[2]);
    const layout = await page.evaluate(() => {
      const canvas = document.getElementById("graphics");
      const r = canvas.getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height].map(Math.round), size: [canvas.width, canvas.height],
               background: getComputedStyle(document.body).backgroundColor };
    });
    check(JSON.stringify(layout.box) === JSON.stringify(box), `${width}x${height}: box ${layout.box}, want ${box}`);
    check(layout.size[0] === box[2] && layout.size[1] === box[3], `${width}x${height}: canvas ${layout.size}`);
    check(layout.background === "rgb(0, 0, 0)", `background ${layout.background}`);
  }
});

// The still pictures are the frames the pages start paused on (host/web/CMakeLists.txt).
const kStillFrames = { bumpxy: 0, bumpdiag: 0, bumpsoft: 101 };

test("the index page: a preview of each effect from its still frame, played on hover, and its links", async (context) => {
  const page = await openEffect(context);
  await page.goto(server.url);
  for (const program of kPrograms) {
    const card = await page.evaluate((name) => {
      const item = document.querySelector(`li[data-program="${name}"]`);
      const image = item?.querySelector(".preview img");
      return item && image && { link: Boolean(item.querySelector(`a[href="${name}.html"]`)),
                                src: image.currentSrc, width: image.naturalWidth, height: image.naturalHeight,
                                flashes: item.querySelector(".flashes")?.textContent ?? "" };
    }, program);
    check(card !== null && card.link, `no card linking ${program}.html with a preview`);
    check(card.flashes.startsWith("Flashes more than three times a second"), `${program}'s card: "${card.flashes}"`);
    // 4:3 and bumpshot's crisp picture at that size (at one device pixel a pixel, 640x480).
    check(card.src.endsWith(`/${program}-640x480.png`), `the index shows ${card.src}`);
    const still = (await (await page.request.get(card.src)).body()).toString("base64");
    const same = await comparePngs(page, still, await bumpshotPng(program, kStillFrames[program], "640x480"));
    check(same.width === 640 && same.height === 480 && same.differing === 0,
          `${card.src} is not frame ${kStillFrames[program]} of ${program} at 640x480`);
  }
  // Hovered, the preview plays live in its frame; the mouse gone, it holds.
  await page.hover('li[data-program="bumpsoft"] .preview');
  const previewFrame = await effectFrame(page, 'li[data-program="bumpsoft"] iframe');
  await previewFrame.waitForFunction(() => bumpfx.frame >= 105 && !bumpfx.paused);
  await page.mouse.move(1, 1);
  await previewFrame.waitForFunction(() => bumpfx.paused);
  const held = await previewFrame.evaluate(() => bumpfx.frame);
  await page.waitForTimeout(300);
  check(await previewFrame.evaluate(() => bumpfx.frame) <= held + 1, "the preview ran on after the mouse left");
  // A shared link's picture, the title, the icon, the source, the licence and the version are all there.
  const head = await page.evaluate(() => {
    const meta = (key) => document.querySelector(`meta[property="${key}"], meta[name="${key}"]`)?.content ?? null;
    return { title: document.title, icon: document.querySelector('link[rel="icon"]')?.getAttribute("href"),
             ogTitle: meta("og:title"), ogImage: meta("og:image"), ogDescription: meta("og:description"),
             card: meta("twitter:card"), twitterImage: meta("twitter:image"),
             links: [...document.querySelectorAll("a")].map((a) => a.getAttribute("href")),
             version: document.querySelector(".version")?.textContent ?? "" };
  });
  check(head.title.startsWith("bumpfx") && head.ogTitle && head.ogDescription, `head: ${JSON.stringify(head)}`);
  check(head.card === "summary_large_image", `twitter:card ${head.card}`);
  // The source link is the archive build_pages.sh makes in a git checkout (or BUMPFX_SOURCE_URL).
  const local = head.links.filter((href) => !/^[a-z]+:/.test(href));
  for (const address of [head.icon, head.ogImage, head.twitterImage, ...local]) {
    const response = await page.request.get(new URL(address, server.url).href);
    check(response.ok(), `${address}: ${response.status()}`);
  }
  check(head.links.includes("licence.txt"), "no licence link");
  check(/^bumpfx \d+\.\d+\.\d+ · Source · Licence$/.test(head.version), `the footer says "${head.version}"`);
  // For visitors: how to leave, and none of the programmers' details (those are in docs/browser.md).
  const words = await page.evaluate(() => document.body.innerText);
  check(/Esc/.test(words) && !/\?87|exit code/i.test(words), `the index's text: ${words.slice(0, 200)}`);
  // Downloads are listed only where some were built beside the pages, each one there to fetch.
  const downloads = await page.evaluate(() => [...document.querySelectorAll("#downloads a")].map((a) => a.getAttribute("href")));
  check(downloads.every((href) => fs.existsSync(path.join(pagesDir, href))) &&
        (downloads.length > 0) === (await page.locator("#downloads").count() > 0), `downloads: ${downloads}`);
  await Promise.all([page.waitForURL((url) => url.pathname.endsWith("/bumpsoft.html")), page.click('a[href="bumpsoft.html"]')]);
  await waitForFrame(page, 1);
});

// The keys of the bar's controls, named in its tooltips: Space pauses and plays (the port sees it
// too), F full screen, Tab reaches the bar and Enter presses the control it is on, Esc ends the
// effect even from the bar, and Esc on the ended screen goes back to the index.
test("keys: Space pauses and plays, F full screen, Tab reaches the bar, Esc ends, Esc again leaves", async (context) => {
  await context.addInitScript(kFullscreenSpy);
  const page = await startEffect(context, "bumpdiag");
  await waitForFrame(page, 3);
  const titles = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#bar button")].map((b) => [b.id, b.title])));
  const kKeyNames = { pause: "(Space)", fullscreen: "(F)", save: "(F12", record: "(R)", leave: "(Esc" };
  for (const [id, key] of Object.entries(kKeyNames)) check(titles[id]?.includes(key), `${id}'s tooltip: ${titles[id]}`);
  const held = async (what) => {
    const { frame } = await pageState(page);
    await page.waitForTimeout(300);
    check((await pageState(page)).frame <= frame + 1, `${what}: the frames went on`);
  };
  await page.keyboard.press("Space");
  check(await page.evaluate(() => bumpfx.paused), "Space did not pause");
  await held("paused by Space");
  await page.keyboard.press("Space");
  await waitFrames(page, 2);
  check((await pageState(page)).port === 0xb9, `Space played, but the port has ${(await pageState(page)).port}`);
  await page.keyboard.press("KeyF");
  check(await page.evaluate(() => window.fullscreenRequests) === 1, "F did not ask for full screen");
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await page.waitForFunction(() => !document.body.classList.contains("bar-shown"), null, { timeout: 10_000 });
  await page.keyboard.press("Tab");
  const focus = await page.evaluate(() => ({ id: document.activeElement?.id, inBar: document.activeElement?.closest("#bar") !== null,
                                             shown: document.body.classList.contains("bar-shown") }));
  check(focus.inBar && focus.shown, `Tab: ${JSON.stringify(focus)}`);
  await page.keyboard.press("Enter");  // on the pause control
  check(await page.evaluate(() => bumpfx.paused), `Enter on ${focus.id} did not pause`);
  await held("paused from the bar");
  await page.waitForTimeout(3500);
  check(await page.evaluate(() => document.body.classList.contains("bar-shown")), "the bar faded with the focus in it");
  await page.keyboard.press("Enter");
  await waitFrames(page, 2);
  await page.keyboard.down("Escape");
  await waitForEnd(page);
  await page.keyboard.up("Escape");
  check((await pageState(page)).exitCode === 0, "Esc from the bar did not end the effect with 0");
  await Promise.all([page.waitForURL((url) => url.pathname.endsWith("/index.html")), page.keyboard.press("Escape")]);
});

// An emulated phone in portrait: full screen (which cannot turn it) shows no turn hint; the
// index's pictures are the sharp 1280x960 ones there.
test("phone portrait 390x844: no turn hint full screen; the index's pictures at three device pixels a pixel", async (context) => {
  const page = await startEffect(context, "bumpxy");
  await waitForFrame(page, 3);
  const look = () => page.evaluate(() => ({ hint: getComputedStyle(document.querySelector(".turn-hint")).display,
                                            portrait: matchMedia("(orientation: portrait)").matches,
                                            fullScreen: document.fullscreenElement !== null }));
  const windowed = await look();
  check(windowed.hint !== "none" && windowed.portrait, `in a window: ${JSON.stringify(windowed)}`);
  await page.touchscreen.tap(195, 422);
  await page.tap("#fullscreen");
  await page.waitForFunction(() => document.fullscreenElement !== null);
  const full = await look();
  check(full.hint === "none" && full.portrait, `full screen: ${JSON.stringify(full)}`);
  await page.goto(server.url);
  const pictures = await page.evaluate(() => [...document.querySelectorAll(".effects img")].map((image) =>
    ({ src: image.currentSrc, box: image.getBoundingClientRect().width / image.getBoundingClientRect().height })));
  check(pictures.length === kPrograms.length &&
        pictures.every(({ src, box }) => src.endsWith("-1280x960.png") && Math.abs(box - 4 / 3) < 0.01),
        `the index's pictures: ${JSON.stringify(pictures)}`);
}, kTestTimeoutMs, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });

// Each effect page: its own link-sharing tags and picture, a name for its canvas, and its still
// picture under the canvas until the first frame.
test("each effect page: link-sharing tags, the canvas's name, the still before the first frame", async (context) => {
  for (const program of kPrograms) {
    const page = await openEffect(context);
    await page.addInitScript(`(() => {  // the first frame comes late
      for (const name of ["instantiate", "instantiateStreaming"]) {
        const real = WebAssembly[name];
        WebAssembly[name] = (...args) => new Promise((resolve) => setTimeout(resolve, 500)).then(() => real(...args));
      }
    })();`);
    await page.goto(`${server.url}${program}.html`);
    const before = await page.evaluate(() => {
      const still = document.querySelector(".still");
      const box = still.getBoundingClientRect();
      return { display: getComputedStyle(still).display, loaded: still.complete && still.naturalWidth > 0,
               ratio: box.width / box.height, drawn: document.body.classList.contains("drawn") };
    });
    check(before.display !== "none" && before.loaded && Math.abs(before.ratio - 4 / 3) < 0.01 && !before.drawn,
          `${program}: before the first frame ${JSON.stringify(before)}`);
    await waitForFrame(page, 1);
    const head = await page.evaluate(() => ({
      still: getComputedStyle(document.querySelector(".still")).display,
      label: document.getElementById("graphics").getAttribute("aria-label"),
      role: document.getElementById("graphics").getAttribute("role"),
      og: Object.fromEntries([...document.querySelectorAll('meta[property^="og:"]')].map((m) => [m.getAttribute("property"), m.content])),
    }));
    check(head.still === "none", `${program}: the still stays over the frames`);
    check(head.role === "img" && head.label?.startsWith(`${program}: `) && head.label.length > program.length + 10,
          `${program}: the canvas is named ${JSON.stringify(head.label)}`);
    check(head.og["og:title"] === program && head.og["og:description"] && head.og["og:image"] === `${program}-1280x960.png`,
          `${program}: ${JSON.stringify(head.og)}`);
    check((await page.request.get(`${server.url}${head.og["og:image"]}`)).ok(), `${program}: no ${head.og["og:image"]}`);
    await page.close();
  }
});

// Another site's page embeds all three (tests/web/embed_fixture.html, served from an origin of
// its own): each frame shows the picture alone, running and exact; the bar comes only on a tap.
test("?embed: three effects in another site's page, the picture alone, the bar after a tap", async (context) => {
  const folder = fs.mkdtempSync(path.join(scratch, "embed-"));
  const fixture = fs.readFileSync(new URL("embed_fixture.html", import.meta.url), "utf8");
  fs.writeFileSync(path.join(folder, "index.html"), fixture.replaceAll("@PAGES@", server.url));
  const site = await serveDirectory(folder);
  try {
    const page = await openEffect(context);
    await page.goto(site.url);
    for (const program of kPrograms) {
      const frame = await effectFrame(page, `iframe[title="${program}"]`);
      await frame.waitForFunction(() => bumpfx.phase === "running" && bumpfx.frame >= 5);
      const capture = await captureCanvas(frame);
      const same = await compareWithPng(frame, capture.index, await bumpshotPng(program, capture.frame));
      check(same.differing === 0, `${program}: frame ${capture.frame} differs in ${same.differing} pixels`);
      const look = () => frame.evaluate(() => {
        const box = document.getElementById("graphics").getBoundingClientRect();
        const visible = (element) => getComputedStyle(element).display !== "none" && !element.hidden &&
                                     getComputedStyle(element).visibility !== "hidden";
        return { box: [box.width, box.height], text: visible(document.getElementById("text")),
                 hint: visible(document.querySelector(".turn-hint")), bar: visible(document.getElementById("bar")),
                 frame: [innerWidth, innerHeight] };
      });
      const iframe = await page.$(`iframe[title="${program}"]`);
      const where = await iframe.boundingBox();
      await page.mouse.move(where.x + where.width / 2, where.y + where.height / 2, { steps: 4 });
      const shown = await look();
      const fits = Math.min(shown.frame[1], (shown.frame[0] * 3) / 4);
      check(Math.abs(shown.box[1] - fits) < 1 && Math.abs(shown.box[0] - (fits * 4) / 3) < 1,
            `${program}: picture ${shown.box} in a frame of ${shown.frame}`);
      check(!shown.text && !shown.hint && !shown.bar, `${program}: more than the picture: ${JSON.stringify(shown)}`);
      await page.mouse.click(where.x + where.width / 2, where.y + where.height / 2);
      await frame.waitForFunction(() => getComputedStyle(document.getElementById("bar")).visibility === "visible");
      await frame.evaluate(() => bumpfx.setPaused(false));  // the click on the picture was only a tap
    }
    check(page.problems.length === 0, `page errors: ${page.problems.join("; ")}`);
  } finally {
    await site.close();
  }
});

// A stand-in for the Screen Wake Lock API that counts what the page asks of it.
const kWakeLockStub = `(() => {
  window.wakeLocks = { requested: 0, released: 0 };
  const request = async (type) => {
    wakeLocks.requested += 1;
    const lock = new EventTarget();
    Object.assign(lock, { type, released: false, release: async () => {
      if (lock.released) return;
      lock.released = true;
      wakeLocks.released += 1;
      lock.dispatchEvent(new Event("release"));
    } });
    return lock;
  };
  Object.defineProperty(navigator, "wakeLock", { value: { request }, configurable: true });
  window.pageHidden = false;
  addEventListener("pagehide", () => sessionStorage.setItem("wakeLocks", JSON.stringify(wakeLocks)));
  Object.defineProperty(document, "visibilityState", { get: () => (pageHidden ? "hidden" : "visible"), configurable: true });
})();`;

test("the screen wake lock: held while playing full screen, released on pause, hiding, leaving full screen and leave", async (context) => {
  await context.addInitScript(kWakeLockStub);
  const page = await startEffect(context, "bumpsoft");
  await waitForFrame(page, 3);
  const locks = () => page.evaluate(() => ({ ...wakeLocks, fullScreen: document.fullscreenElement !== null }));
  const expect = async (what, requested, released) => {
    await page.waitForFunction(([want, gone]) => wakeLocks.requested === want && wakeLocks.released === gone,
                               [requested, released], { timeout: 5000 }).catch(() => {});
    const state = await locks();
    check(state.requested === requested && state.released === released,
          `${what}: ${JSON.stringify(state)}, want ${requested} asked and ${released} released`);
  };
  await page.waitForTimeout(200);
  await expect("in a window", 0, 0);
  const enterFullScreen = async () => {
    await page.mouse.move(100, 100);
    await page.click("#fullscreen");
    await page.waitForFunction(() => document.fullscreenElement !== null);
  };
  await enterFullScreen();
  await expect("full screen", 1, 0);
  await page.evaluate(() => bumpfx.setPaused(true));
  await expect("paused", 1, 1);
  await page.evaluate(() => bumpfx.setPaused(false));
  await expect("playing again", 2, 1);
  const setHidden = (hidden) => page.evaluate((value) => {
    pageHidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  await expect("hidden", 2, 2);
  await setHidden(false);
  await expect("shown again", 3, 2);
  await page.evaluate(() => document.exitFullscreen());
  await expect("out of full screen", 3, 3);
  await enterFullScreen();
  await expect("full screen again", 4, 3);
  await page.evaluate(() => bumpfx.leave());  // which goes back to the index, the locks counted on the way
  await page.waitForURL((url) => url.pathname.endsWith("/index.html"));
  const left = JSON.parse(await page.evaluate(() => sessionStorage.getItem("wakeLocks")));
  check(left?.requested === 4 && left.released === 4, `after leave: ${JSON.stringify(left)}, want 4 asked and 4 released`);
});

// A first visit stores the pages: with the server gone, the index, an effect and its picture
// come back from the store. Each page can be installed (Chromium finds no fault in its manifest),
// and an effect page weighs at most 40 KiB gzipped besides its WebAssembly and its still.
test("offline after one visit, installable, and light: the service worker, the manifests, the page weight", async (context) => {
  const own = await serveDirectory(pagesDir);
  try {
    const page = await openEffect(context);
    const fetched = new Set();
    page.on("response", (response) => fetched.add(new URL(response.url()).pathname));
    await page.goto(`${own.url}bumpxy.html`);
    await waitForFrame(page, 3);
    await page.waitForLoadState("networkidle");
    let gzipped = 0;
    for (const urlPath of fetched) {
      // The still shown until the first frame is a picture of it, not page weight.
      if (!urlPath.endsWith(".wasm") && !/^\/bumpxy-\d+x\d+\.png$/.test(urlPath)) gzipped += zlib.gzipSync(fs.readFileSync(path.join(pagesDir, urlPath)), { level: 9 }).length;
    }
    check(gzipped <= 40 * 1024, `bumpxy.html weighs ${(gzipped / 1024).toFixed(1)} KiB gzipped besides its WebAssembly`);
    const cdp = await context.newCDPSession(page);
    for (const address of ["index.html", ...kPrograms.map((program) => `${program}.html`)]) {
      await page.goto(`${own.url}${address}`);
      // Test contexts are incognito, where nothing installs; every other fault is listed beside that.
      const faults = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors
        .filter((fault) => fault.errorId !== "in-incognito");
      const manifest = await cdp.send("Page.getAppManifest");
      check(faults.length === 0 && manifest.errors.length === 0 && manifest.url.endsWith(".webmanifest"),
            `${address}: ${JSON.stringify(faults)} ${JSON.stringify(manifest.errors)}`);
    }
    await page.evaluate(() => navigator.serviceWorker.ready);
    await own.close();
    await context.setOffline(true);
    await page.goto(own.url);
    await page.reload();
    check(await page.locator(".effects li").count() === kPrograms.length, "the index did not come back offline");
    await page.goto(`${own.url}bumpsoft.html?embed`);
    await waitForFrame(page, 3);
    const capture = await captureCanvas(page);
    const same = await compareWithPng(page, capture.index, await bumpshotPng("bumpsoft", capture.frame));
    check(same.differing === 0, `offline, frame ${capture.frame} differs in ${same.differing} pixels`);
    const still = await page.evaluate(async () => (await fetch("bumpsoft.png")).ok);
    check(still, "the still picture is not in the store");
  } finally {
    await context.setOffline(false);
    await own.close();
  }
});

// Deploys to a server that sends no Cache-Control, its files ten days old (so the browser may keep
// them unasked): the first visit after a deploy still shows the build before, from the store, and
// offers the new one; the second visit shows the new one. A page open at the next deploy offers it
// and switches only on its Reload.
test("updates: a new build on a plain server arrives by the second visit; an open page offers it", async (context) => {
  const builds = ["a", "b", "c"].map((name) => {
    const folder = path.join(scratch, `build-${name}`);
    fs.cpSync(pagesDir, folder, { recursive: true, filter: (file) => !/\.(deb|zip|exe|tar\.gz)$/.test(file) });
    const edit = (file, from, to) => {
      const where = path.join(folder, file);
      fs.writeFileSync(where, fs.readFileSync(where, "utf8").replace(from, to));
    };
    edit("index.html", '<body class="index">', `<body class="index" data-build="${name}">`);
    edit("service_worker.js", /const kVersion = "([^"]*)"/, `const kVersion = "$1-${name}"`);
    const old = Date.now() / 1000 - 10 * 86400;
    for (const file of fs.readdirSync(folder, { recursive: true })) fs.utimesSync(path.join(folder, file), old, old);
    return folder;
  });
  const site = await serveDirectory(builds[0], { plain: true });
  // The build the index shows once it has settled (a page may reload itself to take the new one).
  const settledBuild = async (page, want) => {
    let shown = null;
    for (const end = Date.now() + 10_000; Date.now() < end && shown !== want;) {
      shown = await page.evaluate(() => document.body.dataset.build).catch(() => null);
      if (shown !== want) await page.waitForTimeout(200);
    }
    return shown;
  };
  const visit = async () => {
    const page = await openEffect(context);
    await page.goto(site.url);
    return page;
  };
  try {
    let page = await visit();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await page.close();
    site.serve(builds[1]);
    page = await visit();
    await page.waitForSelector("#update", { state: "visible" });
    check(await page.evaluate(() => document.body.dataset.build) === "a", "the first visit after the deploy switched");
    await page.close();
    page = await visit();
    const second = await settledBuild(page, "b");
    check(second === "b", `the second visit after the deploy shows build ${second}`);
    site.serve(builds[2]);
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.waitForSelector("#update", { state: "visible" });
    check(await page.evaluate(() => document.body.dataset.build) === "b", "the open page switched unasked");
    await page.click("#update button");
    const taken = await settledBuild(page, "c");
    check(taken === "c", `after Reload the page shows build ${taken}`);
    check(page.problems.length === 0, `page errors: ${page.problems.join("; ")}`);
  } finally {
    await site.close();
  }
});

// What ffprobe and ffmpeg make of a clip: the time of its last frame from the first, the length its
// file states, and its last frame as a PNG (base64); null where FFmpeg is not installed.
async function decodeClip(file) {
  if (findOnPath("ffprobe") === null || findOnPath("ffmpeg") === null) return null;
  const { stdout } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "packet=pts_time", "-of", "csv=p=0", file]);
  const times = stdout.split("\n").filter(Boolean).map(Number);
  const format = await run("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file]);
  const last = path.join(path.dirname(file), "last.png");
  await run("ffmpeg", ["-v", "error", "-y", "-i", file, "-update", "1", "-frames:v", "100000", last]);
  return { frames: times.length, duration: Math.max(...times) - Math.min(...times), stated: Number(format.stdout),
           lastFrame: fs.readFileSync(last).toString("base64") };
}

// The most a recorded frame may differ from bumpshot's picture at the clip's size, on average per
// channel (0 to 255): the clip is VP9 at 12 Mbit/s (0.5 in Chromium 156).
const kClipMeanLimit = 2;
// How many frames before the last shown the clip's last picture may be: none lost on an idle machine,
// a few on two busy cores.
const kClipFramesLost = 20;

// R starts a clip and R again ends it; the bar's control starts one that ends by itself at its
// limit (the page's ten-second timer cut to one second here). Each is <program>-<first>-<last>.webm,
// lasts as long as its frames did, and its last frame is bumpshot's picture of the last frame.
test("record: a WebM clip of what plays, by key and by the bar, named after its frames", async (context) => {
  await context.addInitScript(`(() => {
    const setTimer = window.setTimeout;
    window.setTimeout = (callback, ms, ...rest) => setTimer(callback, ms === 10_000 ? 1000 : ms, ...rest);
  })();`);
  const page = await startEffect(context, "bumpsoft");
  await waitForFrame(page, 3);
  const folder = fs.mkdtempSync(path.join(scratch, "clip-"));
  const recordings = [
    { how: "R pressed twice", start: () => page.keyboard.press("KeyR"), stop: () => page.keyboard.press("KeyR"), seconds: 0.6 },
    { how: "the bar, to its limit", start: async () => { await page.mouse.move(200, 200); await page.click("#record"); },
      stop: null, seconds: 1 },
  ];
  for (const { how, start, stop, seconds } of recordings) {
    const downloaded = page.waitForEvent("download", { timeout: 10_000 });
    await start();
    const mark = await page.evaluate(() => {
      const box = document.getElementById("recording-mark").getBoundingClientRect();
      const canvas = document.getElementById("graphics").getBoundingClientRect();
      return { recording: document.body.classList.contains("recording"), shown: box.width > 0,
               seconds: document.getElementById("recording-seconds").textContent,
               region: [box.x - canvas.x, box.y - canvas.y, box.width, box.height].map((v) => Math.round(v * devicePixelRatio)) };
    });
    check(mark.recording && mark.shown && /^\d+ s$/.test(mark.seconds), `${how}: not shown as recording: ${JSON.stringify(mark)}`);
    if (stop) {
      await page.waitForTimeout(seconds * 1000);
      await stop();
    }
    const download = await downloaded;
    const match = /^bumpsoft-(\d+)-(\d+)\.webm$/.exec(download.suggestedFilename());
    check(match, `${how}: saved as ${download.suggestedFilename()}`);
    const [first, last] = [Number(match[1]), Number(match[2])];
    const expected = (last - first) / 70.086;
    check(Math.abs(expected - seconds) <= 0.3, `${how}: frames ${first} to ${last} in a ${seconds} s clip`);
    const file = path.join(folder, download.suggestedFilename());
    await download.saveAs(file);
    const clip = await decodeClip(file);
    if (clip === null) {
      console.log(`     (${how}: ffprobe and ffmpeg are not installed, the clip is not decoded)`);
      continue;
    }
    check(Math.abs(clip.duration - expected) <= 0.3 && Math.abs(clip.stated - clip.duration) <= 0.1,
          `${how}: the clip lasts ${clip.duration.toFixed(2)} s (its file says ${clip.stated} s), its frames ${expected.toFixed(2)} s`);
    // The clip's last picture is bumpshot's of the last frame, or on a loaded machine of one a few
    // frames before it (the encoder runs behind and a recorder drops what it has not taken).
    const { width, height } = await page.evaluate(() => bumpfxPicture.shownSize());
    let closest = null;
    for (let frame = last; closest === null && frame >= Math.max(first, last - kClipFramesLost); --frame) {
      const same = await comparePngs(page, clip.lastFrame, await bumpshotPng("bumpsoft", frame, `${width}x${height}`));
      check(same.width === width && same.height === height, `${how}: the clip is ${same.width}x${same.height}`);
      if (same.mean <= kClipMeanLimit) closest = { frame, mean: same.mean };
    }
    check(closest !== null, `${how}: the last picture is none of bumpshot's frames ${last - kClipFramesLost} to ${last}`);
    // The recording mark stays out of the clip: where it sits on the page, the clip is bumpshot's.
    const [x, y, markWidth, markHeight] = mark.region;
    const underMark = await comparePngs(page, clip.lastFrame, await bumpshotPng("bumpsoft", closest.frame, `${width}x${height}`),
                                        { x, y, width: markWidth, height: markHeight });
    check(underMark.mean <= kClipMeanLimit, `${how}: the clip differs by ${underMark.mean.toFixed(1)} under the recording mark`);
    await page.waitForFunction((name) => document.getElementById("note").textContent === `saved ${name}`, download.suggestedFilename());
    check(await page.evaluate(() => !document.body.classList.contains("recording")), `${how}: still shown as recording`);
  }
  check((await pageState(page)).phase === "running", "recording ended the effect");
});

// R in bursts: R, R, R 100 ms apart leaves the third clip recording and shown so (the first clip's
// end must not switch it off), and the next R ends it; 50 toggles as fast as keys go save only clips
// that hold frames, and end with none recording.
test("record: R in bursts", async (context) => {
  const page = await startEffect(context, "bumpxy");
  await waitForFrame(page, 3);
  const downloads = [];
  page.on("download", (download) => downloads.push(download));
  const shown = () => page.evaluate(() => document.body.classList.contains("recording"));
  for (let press = 0; press < 3; ++press) {
    await page.keyboard.press("KeyR");
    await page.waitForTimeout(100);
  }
  await page.waitForTimeout(1000);  // the first clip has ended meanwhile
  check(await page.evaluate(() => bumpfxRecording.recording()), "R, R, R: the third clip is not recording");
  check(await shown(), "R, R, R: the third clip records but is not shown as recording");
  await page.keyboard.press("KeyR");
  await page.waitForTimeout(1500);
  check(!(await shown()), "the fourth R did not end the clip");
  for (let press = 0; press < 50; ++press) await page.keyboard.press("KeyR");
  await page.waitForTimeout(2500);
  check(!(await shown()) && !(await page.evaluate(() => bumpfxRecording.recording())),
        "after 50 toggles a clip still records");
  check(downloads.length >= 1, "the third clip was not saved");
  if (findOnPath("ffprobe") === null) {
    console.log("     (ffprobe is not installed: the clips' frames are not counted)");
    return;
  }
  const folder = fs.mkdtempSync(path.join(scratch, "bursts-"));
  for (const [index, download] of downloads.entries()) {
    const file = path.join(folder, `${index}.webm`);
    await download.saveAs(file);
    const what = `${download.suggestedFilename()} (${fs.statSync(file).size} bytes)`;
    const probe = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                                        "-of", "csv=p=0", file]).catch((error) => ({ failed: error.message }));
    check(!probe.failed, `${what} cannot be read: ${probe.failed}`);
    check(probe.stdout.split("\n").filter(Boolean).length > 0, `${what} holds no frame`);
  }
});

// ---- runner ----

const server = await serveDirectory(pagesDir);
// bumpshot's videos as a browser plays them: the length of 70 frames at 70.086 a second, and a
// frame drawn from the video beside bumpshot's PNG of it at the same size.
test("videos: Chromium plays bumpshot's MP4 and WebM at 70.086 frames a second in the PNG's colours", async (context) => {
  const frames = 70, checked = 35, width = 640, height = 480;
  const folder = fs.mkdtempSync(path.join(scratch, "video-"));
  const size = `${width}x${height}`;
  await run(bumpshot, ["--size", size, "bumpsoft", `${checked}`, path.join(folder, "still.png")]);
  fs.writeFileSync(path.join(folder, "video.html"), "<!doctype html><video muted></video><canvas></canvas>\n");
  const videos = await serveDirectory(folder);  // the page's own origin, so the canvas can be read
  try {
    for (const file of ["clip.mp4", "clip.webm"]) {
      // The best quality, so what the colours are is told apart from what sharing gives away.
      await run(bumpshot, ["--quality", "best", "--size", size, "bumpsoft", `0-${frames - 1}`, path.join(folder, file)]);
      const page = await context.newPage();
      await page.goto(`${videos.url}video.html`);
      const shown = await page.evaluate(async ({ file, time, width, height }) => {
        const video = document.querySelector("video");
        const loaded = new Promise((resolve, reject) => {
          video.onloadeddata = resolve;
          video.onerror = () => reject(new Error(`cannot play ${file}: ${video.error?.message}`));
        });
        // Whole in memory, so the video can seek without the server answering byte ranges.
        video.src = URL.createObjectURL(await (await fetch(file)).blob());
        await loaded;
        const seeked = new Promise((resolve) => { video.onseeked = resolve; });
        video.currentTime = time;
        await seeked;
        const still = new Image();
        still.src = "still.png";
        await still.decode();
        const canvas = document.querySelector("canvas");
        canvas.width = width;
        canvas.height = height;
        const graphics = canvas.getContext("2d", { willReadFrequently: true });
        graphics.drawImage(video, 0, 0, width, height);
        const decoded = graphics.getImageData(0, 0, width, height).data;
        graphics.drawImage(still, 0, 0);
        const wanted = graphics.getImageData(0, 0, width, height).data;
        const sums = [0, 0, 0];
        for (let i = 0; i < decoded.length; i += 4) {
          for (let k = 0; k < 3; k++) sums[k] += Math.abs(decoded[i + k] - wanted[i + k]);
        }
        return { duration: video.duration, width: video.videoWidth, height: video.videoHeight,
                 mean: sums.map((sum) => sum / (width * height)) };
      }, { file, time: (checked + 0.5) / 70.086, width, height });
      await page.close();
      const expected = frames / 70.086;
      check(Math.abs(shown.duration - expected) <= 0.01 * expected,
            `${file}: lasts ${shown.duration} s, want ${expected.toFixed(4)} s within 1%`);
      check(shown.width === width && shown.height === height, `${file}: ${shown.width}x${shown.height}`);
      check(shown.mean.every((difference) => difference <= 2),
            `${file}: frame ${checked} differs from the PNG by ${shown.mean.map((d) => d.toFixed(2))} per channel`);
    }
  } finally {
    await videos.close();
  }
});

const kLightPathTest = "the light path of the WebAssembly build matches the native build line for line";
// Started at once, beside the page tests: the checks run for minutes.
const lightChecks = selected.test(kLightPathTest) ? Promise.all([
  run(nativeLightCheck, [], { timeout: kLightCheckTimeoutMs, maxBuffer: 1 << 20 }),
  run(process.execPath, [wasmLightCheck], { timeout: kLightCheckTimeoutMs, maxBuffer: 1 << 20 }),
]) : null;
lightChecks?.catch(() => {});  // reported by its test below

test(kLightPathTest, async () => {
  const [native, wasm] = (await lightChecks).map((result) => result.stdout.split("\n"));
  check(native.length > 30, `the native check printed ${native.length} lines`);
  const differing = native.findIndex((line, i) => line !== wasm[i]);
  check(differing === -1 && native.length === wasm.length,
        `line ${differing + 1}: native "${native[differing]}", wasm "${wasm[differing]}"`);
}, kLightCheckTimeoutMs);  // bounded by the checks themselves: quad long double runs in software there

let browser = null;
let passed = 0;
let failed = 0;
const stopOnSignal = async () => {
  await browser?.close();
  await server.close();
  process.exit(130);
};
process.once("SIGINT", stopOnSignal);
process.once("SIGTERM", stopOnSignal);

try {
  browser = await launchChromium();
  for (const { name, body, timeoutMs, contextOptions: { firstVisit, ...contextOptions } } of tests) {
    const context = await browser.newContext({ viewport: { width: 960, height: 600 }, acceptDownloads: true,
                                               ...contextOptions });
    // The flash notice answered before, as for a returning visitor, but where a test is the first visit.
    if (!firstVisit) {
      await context.addInitScript(() => {
        try {
          localStorage.setItem("bumpfx-flash-notice", "own");
        } catch {
          // a page with no storage of its own (about:blank) shows no effect
        }
      });
    }
    let timer;
    try {
      await Promise.race([body(context), new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no result within ${timeoutMs / 1000} s`)), timeoutMs);
      })]);
      passed += 1;
      console.log(`ok   ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${error.message.split("\n")[0]}`);
      if (process.env.BUMPFX_BROWSER_TESTS) console.log(error.stack);
    } finally {
      clearTimeout(timer);
      await context.close();
    }
  }
} catch (error) {
  failed += 1;
  console.log(`FAIL the browser could not start: ${error.message.split("\n")[0]}`);
} finally {
  await browser?.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`browser tests: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
