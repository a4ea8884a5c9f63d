#include "progressline.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace yvhost {
namespace {

std::string seconds(double s) {
  char text[32];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%.0f s", s);
  } else {
    const auto whole = static_cast<std::uint64_t>(s);
    std::snprintf(text, sizeof text, "%" PRIu64 " min %02" PRIu64 " s", whole / 60, whole % 60);
  }
  return text;
}

std::string rate(double perSecond, bool bytes) {
  char text[32];
  if (bytes)
    std::snprintf(text, sizeof text, "%.1f MB/s", perSecond / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f/s", perSecond);
  return text;
}

}  // namespace

std::string formatProgress(const ProgressState& state) {
  if (state.total == 0) return state.text + "...  " + seconds(state.seconds);
  const std::uint64_t done = std::min(state.done, state.total);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(100.0 * done / state.total));
  std::string line = state.text + "  " + percent;
  // Rate and time left need some work done and some time gone.
  if (done == 0 || state.seconds <= 0) return line;
  const double perSecond = done / state.seconds;
  line += "  " + rate(perSecond, state.bytes);
  if (done < state.total) line += "  " + seconds((state.total - done) / perSecond) + " left";
  return line;
}

void ProgressLine::began(const void* id, std::string text, std::uint64_t total, bool bytes) {
  const std::uint64_t now = clock_();
  // A short piece of work never shows: the first draw comes a redraw interval after the
  // start of the first work.
  if (work_.empty() && !shown_) lastDraw_ = now;
  work_.push_back(Work{id, std::move(text), total, bytes, now});
  drawIfDue();
}

void ProgressLine::moved(const void* id, std::uint64_t done) {
  for (Work& w : work_)
    if (w.id == id) w.done = done;
  drawIfDue();
}

void ProgressLine::ended(const void* id) {
  std::erase_if(work_, [&](const Work& w) { return w.id == id; });
  if (work_.empty())
    clear();
  else
    drawIfDue();
}

void ProgressLine::clear() {
  if (shown_) write_("\r\x1b[K");
  shown_ = false;
}

void ProgressLine::drawIfDue() {
  if (work_.empty()) return;
  const std::uint64_t now = clock_();
  if (now - lastDraw_ < kRedrawMilliseconds) return;
  lastDraw_ = now;
  const Work& w = work_.back();  // the innermost
  const ProgressState state{w.text, w.done, w.total, w.bytes, (now - w.started) / 1000.0};
  write_("\r" + formatProgress(state) + "\x1b[K");
  shown_ = true;
}

}  // namespace yvhost
