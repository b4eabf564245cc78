// Saving from the effect pages: the picture as shown (4:3, crisp, the shown size and at least
// 1280x960) or the exact 320x200 frame, a PNG whose pHYs chunk gives its pixels the 5:6 aspect
// they had on the 4:3 screen; and the download of a finished file under its name.
"use strict";

const bumpfxSaving = (() => {
  const kLeastWidth = 1280;

  // Offers `blob` as a download named `name`.
  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  }

  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });

  function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // A pHYs chunk: `x` by `y` pixels per unit, the unit unknown (only the ratio counts).
  function physChunk(x, y) {
    const chunk = new Uint8Array(4 + 4 + 9 + 4);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, 9);
    chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // "pHYs"
    view.setUint32(8, x);
    view.setUint32(12, y);
    chunk[16] = 0;
    view.setUint32(17, crc32(chunk.subarray(4, 17)));
    return chunk;
  }

  // The PNG with a pHYs chunk right after its IHDR (8 bytes of signature, then 25 of IHDR),
  // and any pHYs the encoder wrote left out.
  async function withPixelAspect(png, x, y) {
    const bytes = new Uint8Array(await png.arrayBuffer());
    const parts = [bytes.subarray(0, 33), physChunk(x, y)];
    for (let at = 33; at < bytes.length;) {
      const length = new DataView(bytes.buffer, at, 4).getUint32(0);
      const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      if (type !== "pHYs") parts.push(bytes.subarray(at, at + 12 + length));
      at += 12 + length;
    }
    return new Blob(parts, { type: "image/png" });
  }

  const toPng = (canvas) => new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the picture could not be encoded"))), "image/png");
  });

  // The picture as shown, named after its frame; `exact` the 320x200 frame instead. The frame
  // and the pixels are taken now, the encoding follows. Resolves to the file's name.
  async function savePicture(program, frame, exact) {
    const picture = bumpfxPicture;
    if (exact) {
      const copy = document.createElement("canvas");
      copy.width = picture.width;
      copy.height = picture.height;
      copy.getContext("2d", { alpha: false }).drawImage(picture.exact(), 0, 0);
      // A pixel 5 wide for 6 high: 320x200 on a 4:3 screen.
      const name = `${program}-${frame}-320x200.png`;
      download(await withPixelAspect(await toPng(copy), 6, 5), name);
      return name;
    }
    const scaled = document.createElement("canvas");
    const { width } = picture.shownSize();
    scaled.width = Math.max(kLeastWidth, width);
    scaled.height = (scaled.width * 3) / 4;
    picture.createScaler(scaled)();
    const name = `${program}-${frame}.png`;
    download(await toPng(scaled), name);
    return name;
  }

  return { savePicture, download };
})();
