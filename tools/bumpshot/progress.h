// The progress line of a long piece of work (seeking far into an effect, writing many frames,
// encoding): on a terminal only, it appears once the work has taken about a second, tells how
// far it has got, the rate and the time left, is redrawn a few times a second in place, and is
// cleared when the work ends. Elsewhere, and for short work, nothing is printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressLine {
 public:
  // `action` names the work ("seeking", "writing"), `unit` what is counted ("frames"), `total`
  // how many of them the work has. `stream` must be a terminal for anything to show.
  ProgressLine(std::string action, std::string unit, std::uint64_t total, std::FILE* stream, bool on_terminal);
  // On stderr, shown when stderr is a terminal.
  ProgressLine(std::string action, std::string unit, std::uint64_t total);
  ~ProgressLine();  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` units of `total` are finished. Cheap enough for every frame of a write; a tight loop
  // calls it every few thousand steps.
  void update(std::uint64_t done);
  // Clears the line now (the destructor does it otherwise), e.g. before an error message.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::string action_, unit_;
  std::uint64_t total_;
  std::FILE* stream_;
  bool on_terminal_;
  Clock::time_point started_, next_draw_;
  std::size_t drawn_width_ = 0;
};

// The pieces of the line, for tests: 1234567 -> "1,234,567"; 12.5e6 -> "12.5 M"; seconds -> "3 s",
// "4 min 10 s", "5 h 3 min", "12 days", "45,000 years".
std::string grouped_count(std::uint64_t count);
std::string rate_text(double per_second);
std::string duration_text(double seconds);
std::string progress_text(const std::string& action, const std::string& unit, std::uint64_t done,
                          std::uint64_t total, double seconds_elapsed);
