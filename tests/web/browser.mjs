// What the browser tests and the frame-rate benchmark share: a static file server for the built
// pages on 127.0.0.1, and headless Chromium from the system (the chromium found on PATH, driven
// by playwright-core; nothing is downloaded).
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";

const kContentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".txt": "text/plain; charset=utf-8",
  ".gz": "application/gzip",
  ".mp4": "video/mp4",
  ".webm": "video/webm",
  ".webmanifest": "application/manifest+json",
};

// Serves the files under `root` read-only on an ephemeral port; resolves to { url, close, serve }
// (serve(root) puts other files at the same address, as a deploy does). Every answer says
// no-store, unless `plain`: then, as many static servers, no Cache-Control and the file's date as
// Last-Modified, which leaves the browser to guess how long to keep it.
export function serveDirectory(root, { plain = false } = {}) {
  let base = path.resolve(root);
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(base, urlPath === "/" ? "index.html" : urlPath);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const type = kContentTypes[path.extname(file)] ?? "application/octet-stream";
    const caching = plain ? { "Last-Modified": fs.statSync(file).mtime.toUTCString() } : { "Cache-Control": "no-store" };
    response.writeHead(200, { "Content-Type": type, ...caching });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        serve: (other) => { base = path.resolve(other); },
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

export function findOnPath(name) {
  for (const directory of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(directory, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  return null;
}

// Chromium's sandbox cannot start as root; only then is it switched off.
export async function launchChromium() {
  const executablePath = findOnPath("chromium");
  if (executablePath === null) throw new Error("no chromium on PATH (Debian package chromium)");
  const runningAsRoot = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({
    executablePath,
    headless: true,
    args: runningAsRoot ? ["--no-sandbox"] : [],
    timeout: 60_000,
  });
}
