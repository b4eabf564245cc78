// The effect pages in headless Chromium, served from build/web on 127.0.0.1: each page's canvas
// matches bumpshot's frame for the frame number the page reports, ordinary keys leave it
// running, Esc ends it with the ended screen and code 0, and ?87=N stops it with the message
// and code 255. Also diffs the light path of the WebAssembly build against the native one.
// usage: node browser_test.mjs PAGES-DIR BUMPSHOT NATIVE-LIGHT-CHECK WASM-LIGHT-CHECK.js PROGRAM...
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { launchChromium, serveDirectory } from "./browser.mjs";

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

// Waits until the program has taken `count` more Esc tests (each one a frame on the canvas).
async function waitFrames(page, count) {
  const { frame } = await pageState(page);
  await waitForFrame(page, frame + count);
}

// Reads the canvas and the frame number in one turn of the page, while the program is suspended.
const captureCanvas = (page) =>
  page.evaluate(() => {
    const pixels = document.getElementById("graphics").getContext("2d").getImageData(0, 0, 320, 200).data;
    window.capturedScreens = [...(window.capturedScreens ?? []), pixels];
    return { frame: bumpfx.frame, index: window.capturedScreens.length - 1 };
  });

async function bumpshotPng(program, frame) {
  const file = path.join(scratch, `${program}-${frame}.png`);
  await run(bumpshot, [program, String(frame), file], { timeout: 60_000 });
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
    let differing = 0;
    let first = null;
    for (let p = 0; p < actual.length / 4; ++p) {
      const same = [0, 1, 2, 3].every((c) => actual[4 * p + c] === expected[4 * p + c]);
      if (same) continue;
      differing += 1;
      first ??= { x: p % 320, y: Math.floor(p / 320), actual: [...actual.slice(4 * p, 4 * p + 4)],
                  expected: [...expected.slice(4 * p, 4 * p + 4)] };
    }
    let lit = 0;
    for (let p = 0; p < actual.length; p += 4) lit += actual[p + 2] > 0 ? 1 : 0;
    return { width: bitmap.width, height: bitmap.height, differing, first, lit };
  }, { index, pngBase64 });

// Dispatches the events in one task of the page, so they all arrive within one frame.
const dispatchKeysAtOnce = (page, events) =>
  page.evaluate((list) => {
    for (const [type, code] of list) dispatchEvent(new KeyboardEvent(type, { code, bubbles: true }));
  }, events);

// ---- tests ----

const tests = [];
const test = (name, body, timeoutMs = kTestTimeoutMs) => tests.push({ name, body, timeoutMs });

for (const program of kPrograms) {
  test(`${program}: the canvas shows bumpshot's frame for the frame number the page reports`, async (context) => {
    const page = await startEffect(context, program);
    await waitForFrame(page, 3);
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
    const keys = [["KeyA", 0x1e], ["Space", 0x39], ["Enter", 0x1c], ["ArrowUp", 0x48], ["ShiftLeft", 0x2a],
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
    check(ended.text.includes("Press Enter to run it again."), `text: ${ended.text}`);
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
// on refresh counts, not on time. The jump is a tab hidden for five seconds: no burst afterwards.
const kFakeDisplay = (hertz) => `(() => {
  const period = 1000 / ${hertz};
  const channel = new MessageChannel();
  let callbacks = [];
  window.fakeDisplay = { now: 0, refreshes: 0, pause: 0 };
  channel.port1.onmessage = () => {
    fakeDisplay.now += period + fakeDisplay.pause;
    fakeDisplay.pause = 0;
    fakeDisplay.refreshes += 1;
    const due = callbacks;
    callbacks = [];
    for (const callback of due) callback(fakeDisplay.now);
  };
  window.requestAnimationFrame = (callback) => {
    if (callbacks.push(callback) === 1) channel.port2.postMessage(0);
    return callbacks.length;
  };
})();`;

test("frames keep to 70.086 Hz on fast displays and take every refresh of a 60 Hz one", async (context) => {
  const kModeHz = 25_175_000 / (800 * 449);
  for (const hertz of [60, 75, 120, 144, 240]) {
    const page = await openEffect(context);
    await page.addInitScript(kFakeDisplay(hertz));
    await page.goto(`${server.url}bumpsoft.html`);
    await waitForFrame(page, 1);
    // Frames shown over two seconds of refreshes, against what the mode's rate allows.
    const checkRate = async (when) => {
      const counts = () => page.evaluate(() => ({ frame: bumpfx.frame, refreshes: fakeDisplay.refreshes }));
      const start = await counts();
      await page.waitForFunction((until) => fakeDisplay.refreshes >= until, start.refreshes + 2 * hertz);
      const end = await counts();
      const expected = ((end.refreshes - start.refreshes) / hertz) * Math.min(hertz, kModeHz);
      const shown = end.frame - start.frame;
      check(Math.abs(shown - expected) <= 2,
            `${hertz} Hz ${when}: ${shown} frames in ${end.refreshes - start.refreshes} refreshes, want ${expected.toFixed(1)}`);
    };
    await checkRate("from the start");
    await page.evaluate(() => { fakeDisplay.pause = 5000; });
    await checkRate("after a five-second pause");
    await page.close();
  }
});

test("the picture fills the window at 4:3, letterboxed in black, scaled with hard edges", async (context) => {
  const page = await startEffect(context, "bumpdiag");
  await waitForFrame(page, 1);
  const cases = [{ width: 1280, height: 720, box: [160, 0, 960, 720] },
                 { width: 800, height: 1000, box: [0, 200, 800, 600] },
                 { width: 640, height: 480, box: [0, 0, 640, 480] }];
  for (const { width, height, box } of cases) {
    await page.setViewportSize({ width, height });
    const layout = await page.evaluate(() => {
      const canvas = document.getElementById("graphics");
      const r = canvas.getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height].map(Math.round), rendering: getComputedStyle(canvas).imageRendering,
               background: getComputedStyle(document.body).backgroundColor };
    });
    check(JSON.stringify(layout.box) === JSON.stringify(box), `${width}x${height}: box ${layout.box}, want ${box}`);
    check(layout.rendering === "pixelated", `image-rendering ${layout.rendering}`);
    check(layout.background === "rgb(0, 0, 0)", `background ${layout.background}`);
  }
});

test("the index page links the three pages, each with its picture", async (context) => {
  const page = await openEffect(context);
  await page.goto(server.url);
  for (const program of kPrograms) {
    const picture = await page.evaluate((name) => {
      const image = document.querySelector(`a[href="${name}.html"] img`);
      return image && { src: image.getAttribute("src"), width: image.naturalWidth, height: image.naturalHeight };
    }, program);
    check(picture !== null, `no link to ${program}.html with a picture`);
    check(picture.width === 320 && picture.height === 200, `${picture.src} is ${picture.width}x${picture.height}`);
  }
  await page.click('a[href="bumpsoft.html"]');
  await waitForFrame(page, 1);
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
      await run(bumpshot, ["--size", size, "bumpsoft", `0-${frames - 1}`, path.join(folder, file)]);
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

const lightChecks = Promise.all([
  run(nativeLightCheck, [], { timeout: kLightCheckTimeoutMs, maxBuffer: 1 << 20 }),
  run(process.execPath, [wasmLightCheck], { timeout: kLightCheckTimeoutMs, maxBuffer: 1 << 20 }),
]);
lightChecks.catch(() => {});  // reported by its test below

test("the light path of the WebAssembly build matches the native build line for line", async () => {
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
  for (const { name, body, timeoutMs } of tests) {
    const context = await browser.newContext({ viewport: { width: 960, height: 600 } });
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
