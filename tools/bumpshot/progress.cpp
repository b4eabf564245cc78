/*
 * Builds and draws a progress line that rewrites itself in place. update limits itself by the
 * clock, has progress_text compose the line from the count, rate and duration helpers, and
 * remembers the width drawn. That width lets the next update or clear blank out what is left over.
 */
#include "tools/bumpshot/progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "system/terminal.h"

namespace {

constexpr auto kFirstDraw = std::chrono::seconds(1);  // short work prints nothing
constexpr auto kRedraw = std::chrono::milliseconds(250);

}  // namespace

std::string grouped_count(std::uint64_t count) {
  std::string digits = std::to_string(count), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever a multiple of three digits remains: in 1234567, before the 2 (six
    // left) and the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string rate_text(double per_second) {
  struct Scale {
    double size;
    const char* suffix;
  };
  // Largest first, so the first scale that fits wins: 1500 passes over G and M and gives "1.5 k".
  // Below 1000 there is no suffix.
  const Scale scales[] = {{1e9, " G"}, {1e6, " M"}, {1e3, " k"}};
  for (const Scale& s : scales) {
    if (per_second >= s.size) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f%s", per_second / s.size, s.suffix);
      return text;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", per_second);
  return text;
}

std::string duration_text(double seconds) {
  // Written as a negated comparison because NaN compares false; the bound also keeps llround
  // within its range.
  if (!(seconds < 1e18)) return "ages";  // beyond any count worth showing, NaN included
  const auto whole = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0)));
  // A year is 365.25 days. Days are used until two full years, so 700 days is not shortened to "1
  // years".
  const std::uint64_t minute = 60, hour = 3600, day = 86400, year = 31557600;
  if (whole < minute) return std::to_string(whole) + " s";
  if (whole < hour) return std::to_string(whole / minute) + " min " + std::to_string(whole % minute) + " s";
  if (whole < day) return std::to_string(whole / hour) + " h " + std::to_string(whole % hour / minute) + " min";
  if (whole < 2 * year) return grouped_count(whole / day) + " days";
  return grouped_count(whole / year) + " years";
}

// For 300 of 1200 frames after 10 s the line says 25%, 30.0 frames/s and 30 s left. `done` must
// not exceed `total`, because the unsigned subtraction would wrap round.
std::string progress_text(const std::string& action, const std::string& unit, std::uint64_t done,
                          std::uint64_t total, double seconds_elapsed) {
  std::string text = "bumpshot: " + action + " " + grouped_count(done) + " of " + grouped_count(total) + " " +
                     unit;
  if (total > 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%d%%)",
                  static_cast<int>(static_cast<long double>(done) * 100 / total));
    text += percent;
  }
  const double rate = seconds_elapsed > 0 ? static_cast<double>(done) / seconds_elapsed : 0;
  // With nothing done or no time elapsed there is no rate to divide by, so the speed and time left
  // are omitted.
  if (rate > 0) {
    text += ", " + rate_text(rate) + " " + unit + "/s, " +
            duration_text(static_cast<double>(total - done) / rate) + " left";
  }
  return text;
}

ProgressLine::ProgressLine(std::string action, std::string unit, std::uint64_t total, std::FILE* stream,
                           bool on_terminal)
    : action_(std::move(action)),
      unit_(std::move(unit)),
      total_(total),
      stream_(stream),
      on_terminal_(on_terminal),
      started_(Clock::now()),
      next_draw_(started_ + kFirstDraw) {}

ProgressLine::ProgressLine(std::string action, std::string unit, std::uint64_t total)
    : ProgressLine(std::move(action), std::move(unit), total, stderr, standard_error_is_terminal()) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::update(std::uint64_t done) {
  if (!on_terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_draw_) return;
  // Counted from this draw, not from the last due time, so a late call causes no burst of redraws.
  next_draw_ = now + kRedraw;
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  const std::string text = progress_text(action_, unit_, done, total_, elapsed);
  // Padded over what the last one left, then back to the start of the line.
  const std::size_t padding = drawn_width_ > text.size() ? drawn_width_ - text.size() : 0;
  std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(padding), "");
  std::fflush(stream_);
  drawn_width_ = text.size();
}

void ProgressLine::clear() {
  // Zero means nothing is on the line, so the destructor prints nothing after an explicit clear.
  if (drawn_width_ == 0) return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stream_);
  drawn_width_ = 0;
}
