// Benchmark, not a test: runs each effect page in headless Chromium for a few seconds and prints
// the frames per second the page showed and the time the program spent per frame between its
// turns (drawing the frame and converting it through the colour table), as the page measures it.
// usage: node frame_rate_bench.mjs PAGES-DIR [SECONDS]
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
  for (const program of ["bumpxy", "bumpdiag", "bumpsoft"]) {
    await page.goto(`${server.url}${program}.html`);
    await page.waitForFunction(() => bumpfx.frame >= 10, null, { timeout: 15_000 });
    const read = () => page.evaluate(() => ({ frame: bumpfx.frame, now: performance.now(), ...bumpfx.timing }));
    const start = await read();
    await page.waitForTimeout(seconds * 1000);
    const end = await read();
    const frames = end.frame - start.frame;
    const fps = (frames * 1000) / (end.now - start.now);
    const programMs = (end.programMs - start.programMs) / (end.frames - start.frames);
    console.log(`${program}: ${fps.toFixed(2)} frames/s shown, ${programMs.toFixed(3)} ms in the program per frame`);
  }
} finally {
  await browser.close();
  await server.close();
}
