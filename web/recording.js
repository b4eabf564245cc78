// A clip from an effect page: what plays, as the page shows it at 4:3, recorded by the browser's
// MediaRecorder as WebM for at most ten seconds or until asked to stop, then downloaded as
// <program>-<first>-<last>.webm. A frame goes into the clip each time the page shows one.
"use strict";

const bumpfxRecording = (() => {
  const kLimitMs = 10_000;
  const kBitsPerSecond = 12_000_000;  // the sharp-edged relief needs a high rate to stay crisp
  const kTypes = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"];

  let clip = null;  // { recorder, draw, track, program, first, last, timer, chunks, startedAt, endedAt }

  const supported = () => typeof MediaRecorder !== "undefined" &&
    typeof HTMLCanvasElement.prototype.captureStream === "function" &&
    kTypes.some((type) => MediaRecorder.isTypeSupported(type));

  // Adds the frame just shown to the clip being recorded.
  function frameShown(frame) {
    if (clip === null) return;
    clip.last = frame;
    clip.draw();
    clip.track.requestFrame();
  }

  // Starts a clip at the frame shown; `onChange` hears when it starts (true) and when it has
  // ended (false and the file's name).
  function start(program, frame, onChange) {
    if (clip !== null || !supported()) return false;
    const canvas = document.createElement("canvas");
    Object.assign(canvas, bumpfxPicture.shownSize());
    const stream = canvas.captureStream(0);  // frames only when asked, so each is a shown frame
    const mimeType = kTypes.find((type) => MediaRecorder.isTypeSupported(type));
    const recorder = new MediaRecorder(stream, { mimeType, videoBitsPerSecond: kBitsPerSecond });
    clip = { recorder, draw: bumpfxPicture.createScaler(canvas), track: stream.getVideoTracks()[0], program,
             first: frame, last: frame, chunks: [], startedAt: performance.now(), endedAt: 0 };
    const recorded = clip;
    recorder.ondataavailable = (event) => recorded.chunks.push(event.data);
    recorder.onstop = async () => {
      for (const track of stream.getTracks()) track.stop();
      const name = `${recorded.program}-${recorded.first}-${recorded.last}.webm`;
      const file = new Blob(recorded.chunks, { type: "video/webm" });
      // A clip ended (R, R in a burst) before the encoder took a frame is no clip.
      let saved = null;
      if (await bumpfxWebmDuration.hasFrames(file)) {
        bumpfxSaving.download(await bumpfxWebmDuration.withDuration(file, recorded.endedAt - recorded.startedAt), name);
        saved = name;
      }
      // A newer clip may record by now: still shown as recording.
      if (clip === null || saved !== null) onChange(clip !== null, saved);
    };
    recorder.start();
    frameShown(frame);
    clip.timer = setTimeout(stop, kLimitMs);
    onChange(true);
    return true;
  }

  // The encoder takes a frame a while after it is asked for (longer early in a clip); a recorder
  // stopped at once loses the last ones.
  const kLastFrameMs = 500;

  // Ends the clip being recorded, which is then downloaded; nothing when none is.
  function stop() {
    if (clip === null) return;
    const { timer, track, recorder } = clip;
    clearTimeout(timer);
    clip.endedAt = performance.now();
    clip = null;
    // The last frame stays on screen until the clip ends: it gets its time in the clip too.
    track.requestFrame();
    setTimeout(() => recorder.stop(), kLastFrameMs);
  }

  return { supported, start, stop, frameShown, recording: () => clip !== null };
})();
