// Lighthouse's audits of the built pages (index and effects) in Debian's Chromium, served from
// 127.0.0.1 as a static host serves them (no Cache-Control): the four category scores of each
// page on a phone and on a desktop (Lighthouse 12), and the installability items of the
// progressive-web-app category, which only Lighthouse 11 has, with any that fail. A benchmark:
// it prints figures and fails only where Lighthouse cannot run.
// usage: node lighthouse_bench.mjs PAGES-DIR   (after npm ci here; ./dev bench lighthouse)
import { execFile } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const pagesDir = path.resolve(process.argv[2] ?? "build/web");
const kPages = ["index.html", "bumpxy.html", "bumpdiag.html", "bumpsoft.html"];
const kTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm",
                 ".png": "image/png", ".svg": "image/svg+xml", ".webmanifest": "application/manifest+json" };
const here = path.dirname(new URL(import.meta.url).pathname);
const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((file) => fs.existsSync(file));
if (!chromium || !fs.existsSync(path.join(pagesDir, "index.html"))) {
  console.error(`lighthouse_bench: needs Debian's chromium and the pages in ${pagesDir} (./dev web)`);
  process.exit(1);
}

const server = http.createServer((request, response) => {
  const urlPath = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  const file = path.join(pagesDir, urlPath === "/" ? "index.html" : urlPath);
  if (!file.startsWith(pagesDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "Content-Type": kTypes[path.extname(file)] ?? "application/octet-stream",
                            "Last-Modified": fs.statSync(file).mtime.toUTCString() });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "bumpfx-lighthouse-"));
const rootFlag = typeof process.getuid === "function" && process.getuid() === 0 ? " --no-sandbox" : "";

// One Lighthouse run of `page`; the report as an object.
async function audit(cli, page, extra) {
  const output = path.join(scratch, "report.json");
  await run(process.execPath, [path.join(here, "node_modules", cli, "cli", "index.js"), `${base}${page}`,
    `--chrome-path=${chromium}`, `--chrome-flags=--headless=new${rootFlag}`, "--output=json", `--output-path=${output}`,
    "--quiet", ...extra], { maxBuffer: 1 << 26, timeout: 300_000 });
  return JSON.parse(fs.readFileSync(output, "utf8"));
}

const score = (report, category) => {
  const value = report.categories[category]?.score;
  return value == null ? "-" : String(Math.round(value * 100));
};

try {
  console.log(`Lighthouse ${JSON.parse(fs.readFileSync(path.join(here, "node_modules/lighthouse/package.json"))).version}, ` +
              `${(await run(chromium, ["--version"])).stdout.trim()}`);
  console.log("page            form     performance accessibility best-practices seo");
  for (const page of kPages) {
    for (const [form, extra] of [["phone", []], ["desktop", ["--preset=desktop"]]]) {
      const report = await audit("lighthouse", page, extra);
      console.log(`${page.padEnd(15)} ${form.padEnd(8)} ${score(report, "performance").padStart(11)} ` +
                  `${score(report, "accessibility").padStart(13)} ${score(report, "best-practices").padStart(14)} ` +
                  `${score(report, "seo").padStart(3)}`);
    }
  }
  console.log(`\nLighthouse ${JSON.parse(fs.readFileSync(path.join(here, "node_modules/lighthouse-pwa/package.json"))).version}, ` +
              "progressive web app (phone)");
  for (const page of kPages) {
    const report = await audit("lighthouse-pwa", page, ["--only-categories=pwa"]);
    const refs = report.categories.pwa.auditRefs.filter((ref) => ref.weight > 0 || ref.group);
    const failing = refs.filter((ref) => {
      const result = report.audits[ref.id];
      return result.scoreDisplayMode !== "manual" && result.scoreDisplayMode !== "notApplicable" && result.score !== 1;
    }).map((ref) => ref.id);
    console.log(`${page.padEnd(15)} pwa ${score(report, "pwa").padStart(3)}  failing: ${failing.join(", ") || "none"}`);
  }
} finally {
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
