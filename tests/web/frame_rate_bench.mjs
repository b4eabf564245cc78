// Benchmark, not a test: loads each effect page in headless Chromium and prints what it weighs
// (every file it fetched, raw and gzipped) and the time from navigation to its first frame on the
// canvas, then runs it for a few seconds and prints the program frames it ran and the frames it
// showed per second, and the time the program spent per frame between its turns (drawing the
// frame and converting it through the colour table), as the page measures it.
// usage: node frame_rate_bench.mjs PAGES-DIR [SECONDS]
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { launchChromium, serveDirectory } from "./browser.mjs";

const [pagesDir, secondsArgument = "5"] = process.argv.slice(2);
if (!pagesDir) {
  console.error("usage: node frame_rate_bench.mjs PAGES-DIR [SECONDS]");
  process.exit(2);
}
const seconds = Number(secondsArgument);

const server = await serveDirectory(pagesDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  const refresh = await page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const tick = (now) => (times.push(now) < 61 ? requestAnimationFrame(tick) : resolve((times[60] - times[0]) / 60));
    requestAnimationFrame(tick);
  }));
  console.log(`display refresh as the page sees it: ${(1000 / refresh).toFixed(2)} Hz`);
  // The first call of putScreen is frame 0 on the canvas; bumpfx exists once the document is parsed.
  await page.addInitScript(() => document.addEventListener("DOMContentLoaded", () => {
    const put = bumpfx.putScreen;
    bumpfx.putScreen = (...args) => {
      window.firstFrameMs ??= performance.now();
      return put(...args);
    };
  }));
  const fetched = new Set();
  page.on("response", (response) => fetched.add(new URL(response.url()).pathname));
  const weigh = () => {
    let raw = 0;
    let gzipped = 0;
    let gzippedWasm = 0;
    for (const urlPath of fetched) {
      const bytes = fs.readFileSync(path.join(pagesDir, urlPath === "/" ? "index.html" : urlPath));
      raw += bytes.length;
      const packed = zlib.gzipSync(bytes, { level: 9 }).length;
      gzipped += packed;
      if (urlPath.endsWith(".wasm")) gzippedWasm += packed;
    }
    fetched.clear();
    return `${(raw / 1024).toFixed(1)} KiB (${(gzipped / 1024).toFixed(1)} KiB gzipped, ` +
           `${((gzipped - gzippedWasm) / 1024).toFixed(1)} KiB besides the WebAssembly)`;
  };
  await page.goto(server.url);
  await page.waitForLoadState("networkidle");
  console.log(`index page: ${weigh()}`);
  for (const program of ["bumpxy", "bumpdiag", "bumpsoft"]) {
    fetched.clear();
    await page.goto(`${server.url}${program}.html`);
    await page.waitForFunction(() => window.firstFrameMs !== undefined, null, { timeout: 15_000 });
    await page.waitForLoadState("networkidle");
    const firstFrameMs = await page.evaluate(() => window.firstFrameMs);
    console.log(`${program}: ${weigh()}, first frame ${firstFrameMs.toFixed(0)} ms after navigation`);
    await page.waitForFunction(() => bumpfx.frame >= 10, null, { timeout: 15_000 });
    // The host hands the page a picture for each frame shown, the last of those run at a refresh.
    await page.evaluate(() => {
      window.shownFrames = 0;
      const show = bumpfx.showPicture;
      bumpfx.showPicture = (...args) => {
        window.shownFrames += 1;
        return show(...args);
      };
    });
    const read = () => page.evaluate(() => ({ frame: bumpfx.frame, shown: window.shownFrames, now: performance.now(),
                                              ...bumpfx.timing }));
    const start = await read();
    await page.waitForTimeout(seconds * 1000);
    const end = await read();
    const perSecond = (count) => (count * 1000) / (end.now - start.now);
    const programMs = (end.programMs - start.programMs) / (end.frames - start.frames);
    console.log(`${program}: ${perSecond(end.frame - start.frame).toFixed(2)} program frames/s, ` +
                `${perSecond(end.shown - start.shown).toFixed(2)} shown, ${programMs.toFixed(3)} ms in the program per frame`);
  }
} finally {
  await browser.close();
  await server.close();
}
