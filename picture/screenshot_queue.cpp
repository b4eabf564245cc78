#include "picture/screenshot_queue.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

struct Shot {
  ScreenshotWriter writer;
  Screenshot screenshot;
};

// Never destroyed: a writer given up at the end may still be inside a write while the process
// runs its exit, and must find the queue there.
struct Queue {
  std::mutex lock;  // held only to hand a shot over or take one
  std::condition_variable shot_waiting, writer_idle;
  std::deque<std::unique_ptr<Shot>> waiting;
  const Shot* in_hand = nullptr;  // the shot being written
  bool writer_running = false;
  bool finishing = false;
  unsigned generation = 0;  // a given-up writer's is no longer this, and it leaves the queue alone

  std::mutex news_lock;
  std::string latest_news;
  bool news_pending = false;
};

Queue& queue() {
  static Queue* const the_queue = new Queue;
  return *the_queue;
}

std::string unsaved_news(const ScreenshotOrder& order) {
  return "cannot save " + screenshot_name(order.program, order.frame, order.kind);
}

void report(const ScreenshotWriter& writer, const ScreenshotOrder& order, const std::string& line,
            const std::string& news) {
  writer.tell(order.program, line);
  Queue& q = queue();
  std::lock_guard<std::mutex> hold(q.news_lock);
  q.latest_news = news;
  q.news_pending = true;
}

void report_unsaved(const ScreenshotWriter& writer, const ScreenshotOrder& order, const std::string& reason) {
  report(writer, order, unsaved_line(order, reason), unsaved_news(order));
}

void write_waiting_shots(unsigned generation) {
  Queue& q = queue();
  for (;;) {
    std::unique_ptr<Shot> shot;
    {
      std::unique_lock<std::mutex> hold(q.lock);
      q.shot_waiting.wait(hold, [&] { return !q.waiting.empty() || q.finishing || q.generation != generation; });
      if (q.generation != generation) return;
      if (q.waiting.empty()) {
        q.writer_running = false;
        q.writer_idle.notify_all();
        return;
      }
      shot = std::move(q.waiting.front());
      q.waiting.pop_front();
      q.in_hand = shot.get();
    }
    ScreenshotOutcome outcome;
    bool out_of_memory = false;
    try {
      shot->writer.write(shot->screenshot, outcome);
    } catch (const std::bad_alloc&) {  // a picture as large as the window may not fit in memory
      out_of_memory = true;
    }
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (q.generation != generation) return;  // given up and told while it was being written
      q.in_hand = nullptr;
    }
    const ScreenshotOrder& order = shot->screenshot.order;
    if (out_of_memory) {
      report_unsaved(shot->writer, order, "out of memory");
    } else {
      report(shot->writer, order, outcome.line, outcome.saved ? "saved " + outcome.name : unsaved_news(order));
    }
  }
}

}  // namespace

std::string unsaved_line(const ScreenshotOrder& order, const std::string& reason) {
  return "cannot save the screenshot of frame " + std::to_string(order.frame) + ": " + reason;
}

void queue_screenshot(const ScreenshotWriter& writer, const ScreenshotOrder& order, const PicturesPlace& place,
                      const FrameBuffer& screen, const PaletteDac& dac) {
  Queue& q = queue();
  std::unique_ptr<Shot> shot;
  bool queue_full = false;
  try {
    shot = std::make_unique<Shot>(Shot{writer, {order, place, {}, widen_palette(dac.components)}});
    std::memcpy(shot->screenshot.pixels, screen, sizeof screen);
    std::lock_guard<std::mutex> hold(q.lock);
    queue_full = q.waiting.size() >= kMostScreenshotsWaiting;
    if (!queue_full && !q.writer_running) {
      q.finishing = false;
      std::thread(write_waiting_shots, q.generation).detach();
      q.writer_running = true;
    }
    if (!queue_full) q.waiting.push_back(std::move(shot));
  } catch (const std::bad_alloc&) {
    return report_unsaved(writer, order, "out of memory");
  } catch (const std::system_error& failure) {  // the thread could not start: tried again at the next press
    return report_unsaved(writer, order, "no thread to write it on (" + failure.code().message() + ")");
  }
  // Told with the queue let go: standard error may be slow, and the writer must not wait for it.
  if (queue_full) {
    const std::string waiting = std::to_string(kMostScreenshotsWaiting);
    return report_unsaved(writer, order, waiting + " screenshots are still being written");
  }
  q.shot_waiting.notify_one();
}

bool take_screenshot_news(std::string& news) {
  Queue& q = queue();
  std::unique_lock<std::mutex> hold(q.news_lock, std::try_to_lock);
  if (!hold.owns_lock() || !q.news_pending) return false;
  news.swap(q.latest_news);
  q.news_pending = false;
  return true;
}

void finish_screenshots(std::chrono::milliseconds longest) {
  Queue& q = queue();
  std::deque<std::unique_ptr<Shot>> given_up;
  // The press in hand, copied: the stuck writer still holds the shot itself.
  const ScreenshotWriter* stuck_writer = nullptr;
  ScreenshotWriter in_hand_writer{};
  ScreenshotOrder in_hand_order;
  {
    std::unique_lock<std::mutex> hold(q.lock);
    if (!q.writer_running) return;
    q.finishing = true;
    q.shot_waiting.notify_one();
    if (q.writer_idle.wait_for(hold, longest, [&] { return !q.writer_running; })) return;
    // The writer is stuck (a folder on a disk that does not answer): it is left to itself, and
    // the process may end under it.
    ++q.generation;
    q.writer_running = false;
    q.finishing = false;
    given_up.swap(q.waiting);
    if (q.in_hand != nullptr) {
      q.in_hand->writer.abandon();
      in_hand_writer = q.in_hand->writer;
      in_hand_order = q.in_hand->screenshot.order;
      stuck_writer = &in_hand_writer;
    }
    q.in_hand = nullptr;
  }
  const std::string reason = "the program ended before it was written";
  if (stuck_writer != nullptr) report_unsaved(*stuck_writer, in_hand_order, reason);
  for (const auto& shot : given_up) report_unsaved(shot->writer, shot->screenshot.order, reason);
}

bool next_screenshot_title(ScreenshotTitle& state, bool shows_title, std::chrono::steady_clock::time_point now,
                           std::string& title) {
  std::string news;
  if (take_screenshot_news(news) && shows_title) {
    title = state.program + ": " + news;
    state.has_news = true;
    state.back = now + std::chrono::seconds(3);
    return true;
  }
  if (!state.has_news || now < state.back) return false;
  title = state.program;
  state.has_news = false;
  return true;
}
