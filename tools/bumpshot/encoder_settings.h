// What each --quality asks of each encoder, in one table: x264's and VP9's constant quality and
// speed, and how hard lossless WebP works for its size. GIF and PNG are always exact and take
// none of this.
#pragma once

enum class Quality { kBest, kShare, kSmall };

struct VideoSettings {
  const char* x264_crf;
  const char* x264_preset;
  const char* vp9_crf;
  const char* vp9_deadline;
  const char* vp9_cpu_used;
};

// best: no loss a viewer can see, at any cost in size; share: a minute of 1280x960 in under
// 30 MB with no loss a viewer notices; small: half that, for mail and slow links.
inline VideoSettings video_settings(Quality quality) {
  switch (quality) {
    case Quality::kBest: return {"16", "veryfast", "18", "realtime", "8"};
    case Quality::kShare: return {"26", "veryfast", "43", "realtime", "8"};
    case Quality::kSmall: return {"30", "veryfast", "50", "realtime", "8"};
  }
  return {};
}

// libwebp's lossless `method` (0 fastest to 6 smallest) and the effort within it.
struct WebpEffort {
  int method, quality;
};

inline WebpEffort webp_effort(Quality quality) {
  return quality == Quality::kSmall ? WebpEffort{5, 100} : WebpEffort{5, 75};
}
