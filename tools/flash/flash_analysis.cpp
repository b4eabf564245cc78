/*
 * Turns a run of palette-indexed frames into general and red transitions for each pixel, then
 * finds the stretch of frames where they crowd worst. add_frame keeps a small state per pixel and
 * stores one bitmap of each kind per frame change, so questions about other rates need no second
 * pass over the frames. The reports slide a window over those bitmaps, keeping a count per pixel,
 * and verdict_of turns the counts into the worst field. Frames must arrive in order, since a
 * pixel's state depends on all the frames before.
 */
#include "tools/flash/flash_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kLuminanceChange = 0.1;
constexpr double kDarkerBelow = 0.8;
constexpr double kChromaticityChange = 0.2;
// One bit a pixel, rounded up to whole words: 64000 pixels take 1000.
constexpr int kWords = (kScreenPixels + 63) / 64;

double linear(std::uint8_t component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct ColourFacts {
  float luminance, u, v;
  bool red;
};

// u' v' of the colour; black, which has none, as the white point (D65) it is a shade of.
ColourFacts facts_of(Colour8 colour) {
  const double r = linear(colour.red), g = linear(colour.green), b = linear(colour.blue);
  const double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
  const double d = x + 15 * y + 3 * z;
  ColourFacts facts{static_cast<float>(y), 0.1978f, 0.4683f, saturated_red(colour)};
  // Only black gives d = 0. Dividing by it would make NaN, and a comparison with NaN is false, so
  // changes to or from black would never count as red.
  if (d > 0) {
    facts.u = static_cast<float>(4 * x / d);
    facts.v = static_cast<float>(9 * y / d);
  }
  return facts;
}

void set_bit(std::vector<std::uint64_t>& bits, int pixel) { bits[pixel / 64] |= std::uint64_t{1} << (pixel % 64); }

// Adds `step` to the count of every pixel whose bit is set.
void count_bits(const std::vector<std::uint64_t>& bits, std::vector<std::uint16_t>& counts, int step) {
  for (int word = 0; word < kWords; ++word) {
    // w & (w - 1) clears the lowest set bit, so the inner loop runs once per changed pixel: a word
    // of 0b1100 visits bits 2 and 3.
    for (std::uint64_t w = bits[word]; w != 0; w &= w - 1) {
      std::uint16_t& count = counts[word * 64 + __builtin_ctzll(w)];
      count = static_cast<std::uint16_t>(count + step);
    }
  }
}

// The largest share of a field made of pixels at or over the limit, through a summed-area table.
FieldVerdict verdict_of(const std::vector<std::uint16_t>& counts) {
  FieldVerdict verdict;
  for (std::uint16_t count : counts) verdict.most_transitions = std::max<int>(verdict.most_transitions, count);
  // With no pixel at the limit every field's share is 0, so the table is skipped and the share and
  // corner keep their defaults.
  if (verdict.most_transitions < kTransitionsOverLimit) return verdict;
  static std::array<int, (kScreenWidth + 1) * (kScreenHeight + 1)> sums;
  constexpr int stride = kScreenWidth + 1;
  for (int y = 0; y <= kScreenHeight; ++y) {
    int row = 0;
    for (int x = 0; x <= kScreenWidth; ++x) {
      if (x > 0 && y > 0) row += counts[(y - 1) * kScreenWidth + x - 1] >= kTransitionsOverLimit;
      // Holds the number of pixels over the limit above and to the left of (x, y). The extra row
      // and column of zeros spare fields at the screen's edge a special case.
      sums[y * stride + x] = (y > 0 ? sums[(y - 1) * stride + x] : 0) + (y > 0 ? row : 0);
    }
  }
  // Below any real count, so the first field is taken even when it holds none; the strict
  // comparison then keeps the topmost, then leftmost, of equal fields.
  int best = -1;
  for (int top = 0; top + kFieldHeight <= kScreenHeight; ++top) {
    for (int left = 0; left + kFieldWidth <= kScreenWidth; ++left) {
      const int bottom = top + kFieldHeight, right = left + kFieldWidth;
      // The rectangle down to the field's bottom right, less the parts above and to the left, plus
      // the corner that both took away.
      const int over = sums[bottom * stride + right] - sums[top * stride + right] - sums[bottom * stride + left] +
                       sums[top * stride + left];
      if (over > best) {
        best = over;
        verdict.left = left;
        verdict.top = top;
      }
    }
  }
  verdict.share = static_cast<double>(best) / kFieldPixels;
  return verdict;
}

// Equal reports give false, so the earliest of equal windows stays. The transition count decides
// last, which matters when no pixel reaches the limit and both shares are 0.
bool worse(const WindowReport& a, const WindowReport& b) {
  if (a.general.share != b.general.share) return a.general.share > b.general.share;
  if (a.red.share != b.red.share) return a.red.share > b.red.share;
  return a.general.most_transitions > b.general.most_transitions;
}

}  // namespace

double relative_luminance(Colour8 colour) {
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

bool saturated_red(Colour8 colour) {
  const int sum = colour.red + colour.green + colour.blue;
  // Whole-number form of red / sum >= 0.8, so the boundary is exact and no division by black's
  // zero sum arises.
  return sum > 0 && colour.red * 5 >= sum * 4;
}

int window_frames_at(double frames_per_second) {
  // The small subtraction keeps rounding noise from adding a frame: 35.0000000001 stays 35, while
  // 70.086 becomes 71. A rate under 1 still gets a window of one change.
  return std::max(1, static_cast<int>(std::ceil(frames_per_second - 1e-9)));
}

FlashAnalysis::FlashAnalysis() : pixels_(kScreenPixels) {}

void FlashAnalysis::add_frame(const FrameBuffer& frame, const Palette8& palette) {
  // Converted once per palette entry, not once per pixel, and anew for each frame because the
  // palette may have moved.
  std::array<ColourFacts, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = facts_of({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
  // The first frame is no change: it only sets the baseline, so general_ and red_ hold one entry
  // fewer than frames_.
  if (frames_++ == 0) {
    for (int i = 0; i < kScreenPixels; ++i) {
      const ColourFacts& c = colours[frame[i]];
      pixels_[i] = {c.luminance, c.luminance, c.luminance, 0, c.u, c.v, c.red};
    }
    return;
  }
  std::vector<std::uint64_t>& general = general_.emplace_back(kWords);
  std::vector<std::uint64_t>& red = red_.emplace_back(kWords);
  for (int i = 0; i < kScreenPixels; ++i) {
    PixelState& p = pixels_[i];
    const ColourFacts& c = colours[frame[i]];
    const float l = c.luminance;
    bool rose = false, fell = false;
    // Until a first transition either direction may come, so both extremes are tracked: 0.50,
    // 0.45, 0.56 is a rise, measured from 0.45.
    if (p.direction == 0) {
      p.low = std::min(p.low, l);
      p.high = std::max(p.high, l);
      rose = l - p.low >= kLuminanceChange && p.low < kDarkerBelow;
      fell = !rose && p.high - l >= kLuminanceChange && l < kDarkerBelow;
    } else if (p.direction > 0) {
      // After a rise only a fall can count; climbing further just lifts the peak. Going 0, 0.11, 1
      // is one transition, and the fall is then measured from 1.
      if (l > p.extreme) p.extreme = l;
      fell = p.extreme - l >= kLuminanceChange && l < kDarkerBelow;
    } else {
      if (l < p.extreme) p.extreme = l;
      rose = l - p.extreme >= kLuminanceChange && p.extreme < kDarkerBelow;
    }
    if (rose || fell) {
      p.direction = rose ? 1 : -1;
      p.extreme = l;
      set_bit(general, i);
    }
    // Measured from the colour at the last such jump, not from the previous frame, so a slow drift
    // adds up until it passes 0.2. The anchor moves even when neither colour is red and no bit is
    // set.
    if (std::hypot(c.u - p.u, c.v - p.v) > kChromaticityChange) {
      if (c.red || p.anchor_red) set_bit(red, i);
      p.u = c.u;
      p.v = c.v;
      p.anchor_red = c.red;
    }
  }
}

WindowReport FlashAnalysis::worst_window(double frames_per_second) const {
  return worst_window_of(window_frames_at(frames_per_second));
}

WindowReport FlashAnalysis::worst_window_of(int window_frames) const {
  const int changes = static_cast<int>(general_.size());  // change k (from 1) is general_[k - 1]
  std::vector<std::uint16_t> general(kScreenPixels), red(kScreenPixels);
  WindowReport worst;
  worst.window_frames = window_frames;
  worst.first_change = 1;
  // With fewer changes than the window holds, a single window covers them all.
  const int last_start = std::max(1, changes - window_frames + 1);
  for (int start = 1; start <= last_start; ++start) {
    if (start == 1) {
      for (int k = 1; k <= std::min(changes, window_frames); ++k) {
        count_bits(general_[k - 1], general, 1);
        count_bits(red_[k - 1], red, 1);
      }
    } else {
      // Slides by one: change start - 1 leaves and change start + window_frames - 1 enters, each
      // at an index one lower. last_start keeps the entering index inside the vectors.
      count_bits(general_[start - 2], general, -1);
      count_bits(red_[start - 2], red, -1);
      count_bits(general_[start + window_frames - 2], general, 1);
      count_bits(red_[start + window_frames - 2], red, 1);
    }
    WindowReport report{window_frames, start, verdict_of(general), verdict_of(red)};
    if (start == 1 || worse(report, worst)) worst = report;
  }
  return worst;
}

int FlashAnalysis::longest_passing_window(int longest) const {
  // A shorter window holds a subset of a longer one's changes, so passing is monotonic in it.
  if (!worst_window_of(longest).over()) return longest;
  // Bisection: `passing` changes are known to be under the limit and `failing` over it. Zero
  // changes hold no transitions, so that end needs no test.
  int passing = 0, failing = longest;
  while (failing - passing > 1) {
    const int middle = (passing + failing) / 2;
    (worst_window_of(middle).over() ? failing : passing) = middle;
  }
  return passing;
}
