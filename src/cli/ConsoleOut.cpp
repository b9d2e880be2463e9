/*
 * Keeps a redrawable status line on standard error in step with whole lines sent to either stream.
 * error_line() and out_line() take it off the screen, write, and put it back, while prompt()
 * leaves it off until the next draw. The bars' state stays in bars_, so draw() can rebuild the
 * line from it; drawn_ tells erase() whether there is something to clear.
 */
#include "cli/ConsoleOut.h"

#include <cstdio>

namespace tavo {

void ConsoleOut::erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

namespace {

// "1:05", "1:02:05".
std::string clock_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

void ConsoleOut::draw() {
  if (!progress_ || !(bars_[0].active || bars_[1].active)) return;
  std::string line = "\r";
  const bool both = bars_[0].active && bars_[1].active;
  for (int w = 0; w < 2; ++w) {
    const Bar& b = bars_[w];
    if (!b.active) continue;
    // Two workers share the line, so each gets a shorter bar.
    const int width = both ? 20 : 40;
    // percent must lie in 0 to 100, or one of the two string lengths below would be negative. 45 %
    // of a 20-wide bar gives 9 '#' and 11 dots.
    const int filled = b.percent * width / 100;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%% ", b.percent);
    if (both) line += w == 0 ? "1: " : "  2: ";
    line += pct;
    line += '[' + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - b.start).count();
    line += clock_text(elapsed);
    // Assumes a steady pace: 30 s at 25 % leaves 30 * 75 / 25 = 90 s, "1:30 left". At 0 % it would
    // divide by zero.
    if (b.percent > 0 && b.percent < 100) line += " (" + clock_text(elapsed * (100 - b.percent) / b.percent) + " left)";
    if (!b.counter.empty()) line += " " + b.counter;
    if (!both) line += " " + b.name;
  }
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void ConsoleOut::error_line(const std::string& line) {
  erase();
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  draw();
}

void ConsoleOut::out_line(const std::string& line) {
  erase();
  // The streams are buffered apart, so the erase has to go out before the line does.
  std::fflush(stderr);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  draw();
}

void ConsoleOut::prompt(const std::string& text) {
  erase();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ConsoleOut::set_progress(unsigned worker, int percent, const std::string& name, const std::string& counter) {
  Bar& b = bars_[worker == 2 ? 1 : 0];
  // Taken at a file's first report; later ones keep it until end_progress() resets the bar.
  if (!b.active) b.start = std::chrono::steady_clock::now();
  b.counter = counter;
  b.active = true;
  b.percent = percent;
  b.name = name;
  if (!progress_) return;
  erase();
  draw();
}

void ConsoleOut::end_progress(unsigned worker) {
  bars_[worker == 2 ? 1 : 0] = Bar{};
  erase();
  draw();
}

}  // namespace tavo
