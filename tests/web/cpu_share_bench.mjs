// Benchmark, not a test: the share of a processor core headless Chromium spends on a page, summed
// over all its processes (renderer, GPU/compositor, browser) from their /proc times, for a blank
// page, a minimal page that enlarges a 320x200 canvas by CSS alone, each effect page as built
// (the host's crisp scale in WebAssembly, put on the canvas as it is), and the effect page with
// the other drawing paths tried for it, swapped in by this script (each turns the host's scale
// off by giving it no picture size, then draws the exact frame its own way).
// usage: node cpu_share_bench.mjs PAGES-DIR [SECONDS]
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchChromium, serveDirectory } from "./browser.mjs";

const [pagesDir, secondsArgument = "8"] = process.argv.slice(2);
if (!pagesDir || !fs.existsSync(path.join(pagesDir, "bumpxy.html"))) {
  console.error("usage: node cpu_share_bench.mjs PAGES-DIR [SECONDS]   (PAGES-DIR from ./dev web)");
  process.exit(2);
}
const seconds = Number(secondsArgument);
const kTicksPerSecond = 100;  // USER_HZ, the unit of /proc/PID/stat times on Linux

// Every process under this one, with its Chromium process type.
function chromiumProcesses() {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const found = new Map();
  const under = (pid) => {
    for (let p = parents.get(pid)?.parent; p; p = parents.get(p)?.parent) if (p === process.pid) return true;
    return false;
  };
  for (const [pid, { ticks }] of parents) {
    if (!under(pid)) continue;
    let type = "browser";
    try {
      // Chromium rewrites its command line as one string, so the switch is found by pattern.
      type = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"))?.[1] ?? "browser";
    } catch {
      continue;
    }
    found.set(pid, { type, ticks });
  }
  return found;
}

// The processor time of each process type over `seconds`, as shares of one core.
async function measure() {
  const before = chromiumProcesses();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = chromiumProcesses();
  const shares = {};
  for (const [pid, { type, ticks }] of after) {
    const used = ticks - (before.get(pid)?.ticks ?? ticks);
    shares[type] = (shares[type] ?? 0) + used / kTicksPerSecond / seconds;
  }
  return shares;
}

// The reference pages, written beside the built ones for the run.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "bumpfx-cpu-"));
for (const file of fs.readdirSync(pagesDir)) fs.symlinkSync(path.resolve(pagesDir, file), path.join(scratch, file));
fs.writeFileSync(path.join(scratch, "bench-blank.html"), "<!doctype html><title>blank</title>\n");
fs.writeFileSync(path.join(scratch, "bench-css.html"), `<!doctype html><title>CSS enlargement</title>
<body style="margin:0;background:#000;display:flex;justify-content:center;align-items:center;height:100vh">
<canvas width="320" height="200" style="width:min(100vw,133.33vh);aspect-ratio:4/3"></canvas>
<script>
const context = document.querySelector("canvas").getContext("2d", { alpha: false });
// Frames made once, so the page costs no more than putting one on the canvas each refresh.
const frames = Array.from({ length: 16 }, (_, f) => {
  const image = new ImageData(320, 200);
  for (let p = 0; p < 320 * 200; ++p) image.data.set([(p + 16 * f) & 255, (p >> 8) & 255, 16 * f, 255], 4 * p);
  return image;
});
let frame = 0;
const draw = () => {
  frame += 1;
  context.putImageData(frames[frame % frames.length], 0, 0);
  requestAnimationFrame(draw);
};
requestAnimationFrame(draw);
</script>
`);

// The drawing paths tried for the effect page, each swapped in for the built one's put.
const kPaths = {
  "the whole factor in the canvas, the smooth step left to the browser's compositor": `(() => {
    const canvas = document.getElementById("graphics");
    const factor = Math.max(1, Math.floor(canvas.width / 320));
    canvas.width = 320 * factor;
    canvas.height = 200 * factor;
    const context = canvas.getContext("2d", { alpha: false });
    const exact = bumpfxPicture.exact();
    bumpfxPicture.put = (image) => {
      exact.getContext("2d").putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(exact, 0, 0, canvas.width, canvas.height);
    };
  })()`,
  "both steps in canvas at the device size (the earlier page)": `(() => {
    const canvas = document.getElementById("graphics");
    const draw = bumpfxPicture.createScaler(canvas);
    const put = bumpfxPicture.put;
    bumpfxPicture.put = (image) => {
      put(image);
      draw();
    };
  })()`,
  "WebGL, both steps in one shader from the 320x200 frame": `(() => {
    const old = document.getElementById("graphics");
    const canvas = old.cloneNode();
    old.replaceWith(canvas);
    const box = canvas.getBoundingClientRect();
    canvas.width = Math.round(box.width * devicePixelRatio);
    canvas.height = Math.round(box.height * devicePixelRatio);
    const gl = canvas.getContext("webgl", { alpha: false, antialias: false });
    const shader = (type, text) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
      "attribute vec2 p; varying vec2 uv; void main() { uv = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }"));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, \`precision highp float;
      varying vec2 uv; uniform sampler2D frame; uniform float k;
      void main() {
        vec2 size = vec2(320.0, 200.0);
        vec2 texel = uv * size;
        vec2 centre = fract(texel) - 0.5;
        vec2 range = vec2(0.5 - 0.5 / k);
        vec2 f = (centre - clamp(centre, -range, range)) * k + 0.5;
        gl_FragColor = texture2D(frame, (floor(texel) + f) / size);
      }\`));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.uniform1f(gl.getUniformLocation(program, "k"), Math.max(1, Math.floor(canvas.width / 320)));
    gl.viewport(0, 0, canvas.width, canvas.height);
    bumpfxPicture.put = (image) => {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    };
  })()`,
  "the 320x200 frame alone, enlarged by CSS, smooth (blurred, no whole step)": `(() => {
    const canvas = document.getElementById("graphics");
    canvas.width = 320;
    canvas.height = 200;
    const context = canvas.getContext("2d", { alpha: false });
    bumpfxPicture.put = (image) => context.putImageData(image, 0, 0);
  })()`,
  "the 320x200 frame alone, enlarged by CSS, pixelated (uneven columns)": `(() => {
    const canvas = document.getElementById("graphics");
    canvas.width = 320;
    canvas.height = 200;
    canvas.style.imageRendering = "pixelated";
    const context = canvas.getContext("2d", { alpha: false });
    bumpfxPicture.put = (image) => context.putImageData(image, 0, 0);
  })()`,
};

const server = await serveDirectory(scratch);
const browser = await launchChromium();
const format = (shares) => {
  const total = Object.values(shares).reduce((sum, share) => sum + share, 0);
  const parts = Object.entries(shares).filter(([, share]) => share >= 0.005)
    .map(([type, share]) => `${type} ${share.toFixed(2)}`);
  return `${total.toFixed(2)} of a core (${parts.join(", ")})`;
};
try {
  console.log(`CPU: ${os.cpus()[0]?.model}, ${seconds} s a page, 1280x960 window`);
  const run = async (what, address, swap = null) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
    const page = await context.newPage();
    await page.goto(`${server.url}${address}`);
    if (address.endsWith(".html") && !address.startsWith("bench-")) {
      await page.waitForFunction(() => bumpfx.frame >= 10, null, { timeout: 15_000 });
      if (swap) await page.evaluate(`bumpfx.pictureSize = () => ({ width: 0, height: 0 }); ${swap}`);
    }
    await page.waitForTimeout(1000);
    console.log(`${what}: ${format(await measure())}`);
    await context.close();
  };
  await run("blank page", "bench-blank.html");
  await run("minimal page, a 320x200 canvas drawn each frame and enlarged by CSS", "bench-css.html");
  for (const program of ["bumpxy", "bumpdiag", "bumpsoft"]) await run(`${program}, as built`, `${program}.html`);
  // The paths are swapped in through this tree's page scripts; pages of another build are measured as built.
  if (fs.existsSync(path.join(pagesDir, "picture.js"))) {
    for (const [what, swap] of Object.entries(kPaths)) await run(`bumpxy, ${what}`, "bumpxy.html", swap);
  }
} finally {
  await browser.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
