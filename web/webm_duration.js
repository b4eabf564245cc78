// The length of a recorded clip written into its WebM file: the browser's recorder writes a live
// stream, whose Segment Info has no Duration, so players show no length and cannot seek. The
// Duration element goes at the end of the Info element, whose size is rewritten in as many bytes
// as before; a file laid out otherwise (a known Segment size, a SeekHead whose positions would
// move) is left as it is. And whether a clip holds a frame at all: one stopped before the encoder
// took its first is a header only, not worth a download.
"use strict";

const bumpfxWebmDuration = (() => {
  const kSegment = 0x18538067;
  const kSeekHead = 0x114d9b74;
  const kInfo = 0x1549a766;
  const kTimecodeScale = 0x2ad7b1;
  const kDuration = 0x4489;
  const kCluster = 0x1f43b675;
  const kSimpleBlock = 0xa3;
  const kBlockGroup = 0xa0;
  const kDurationElementBytes = 11;  // ID (2), size (1), 64-bit float (8)

  // The EBML element at `at`: its ID, the bytes of its size field, where its data starts, its size
  // (null when unknown, every value bit set). Null past the end or where the bytes are no element.
  function element(bytes, at) {
    const vint = (from, keepMarker) => {
      if (from >= bytes.length) return null;
      const length = Math.clz32(bytes[from]) - 23;  // leading zeros of the byte, plus one
      if (length > 8 || from + length > bytes.length) return null;
      let value = BigInt(keepMarker ? bytes[from] : bytes[from] & (0xff >> length));
      for (let i = 1; i < length; ++i) value = (value << 8n) | BigInt(bytes[from + i]);
      return { length, value, allOnes: value === (1n << BigInt(7 * length)) - 1n };
    };
    const id = vint(at, true);
    const size = id && vint(at + id.length, false);
    if (!size) return null;
    return { id: Number(id.value), sizeAt: at + id.length, sizeLength: size.length,
             dataStart: at + id.length + size.length, size: size.allOnes ? null : Number(size.value) };
  }

  function sizeField(value, length) {
    const field = new Uint8Array(length);
    let coded = BigInt(value) | (1n << BigInt(7 * length));
    for (let i = length - 1; i >= 0; --i, coded >>= 8n) field[i] = Number(coded & 0xffn);
    return field;
  }

  // `blob` with a Duration of `milliseconds`, or `blob` itself where it cannot be written.
  async function withDuration(blob, milliseconds) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const header = element(bytes, 0);
    const segment = header?.size != null && element(bytes, header.dataStart + header.size);
    if (!segment || segment.id !== kSegment || segment.size !== null) return blob;
    for (let at = segment.dataStart, child; (child = element(bytes, at)) && child.size !== null;
         at = child.dataStart + child.size) {
      if (child.id === kSeekHead) return blob;
      if (child.id !== kInfo) continue;
      const end = child.dataStart + child.size;
      let scale = 1_000_000;  // nanoseconds a tick, the default
      for (let inner = child.dataStart, item; inner < end; inner = item.dataStart + item.size) {
        item = element(bytes, inner);
        if (!item || item.size === null || item.id === kDuration) return blob;
        if (item.id === kTimecodeScale) scale = readUnsigned(bytes, item) || scale;
      }
      const newSize = child.size + kDurationElementBytes;
      if (newSize >= 2 ** (7 * child.sizeLength) - 1) return blob;
      const duration = new Uint8Array(kDurationElementBytes);
      duration.set([0x44, 0x89, 0x88]);
      new DataView(duration.buffer).setFloat64(3, (milliseconds * 1e6) / scale);
      return new Blob([bytes.subarray(0, child.sizeAt), sizeField(newSize, child.sizeLength),
                       bytes.subarray(child.dataStart, end), duration, bytes.subarray(end)], { type: blob.type });
    }
    return blob;
  }

  // Whether `blob` has a block (a frame) in a Cluster: false for no bytes or no Segment at all
  // (nothing a player could show), true where the Segment cannot be walked to its end.
  async function hasFrames(blob) {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const header = element(bytes, 0);
    const segment = header?.size != null && element(bytes, header.dataStart + header.size);
    if (!segment || segment.id !== kSegment) return false;
    for (let at = segment.dataStart, item; (item = element(bytes, at));) {
      if (item.id === kSimpleBlock || item.id === kBlockGroup) return true;
      if (item.id === kCluster) at = item.dataStart;  // into it: a live stream's clusters have no size
      else if (item.size === null) return true;
      else at = item.dataStart + item.size;
    }
    return false;
  }

  function readUnsigned(bytes, item) {
    let value = 0;
    for (let i = 0; i < item.size; ++i) value = value * 256 + bytes[item.dataStart + i];
    return value;
  }

  return { withDuration, hasFrames };
})();
