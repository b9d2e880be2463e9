// PassJob: one CFILTER with a fake window on the test's own thread, set up as the window leaves
// it after inspecting an input, plus the input generators and output decoders the pass tests
// share. A pass runs as a single-file job runs it: setup_pass, the pass, release_buffers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "job/CFILTER.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace tavo::test {

/// A FakeWindow that asks its job to stop once the progress bar has moved past 0, i.e. after
/// the first chunk of a pass has been written.
class StoppingWindow : public FakeWindow {
 public:
  using FakeWindow::FakeWindow;
  CFILTER* stop_target = nullptr;
  void set_progress(unsigned worker, int percent) override {
    FakeWindow::set_progress(worker, percent);
    if (stop_target != nullptr && percent > 0) stop_target->Terminate();
  }
};

/// Every call of the job's clock is 10 seconds after the previous one.
inline long long g_pass_clock = 0;
inline long long pass_clock() { return g_pass_clock += 10; }

struct PassJob {
  static inline const std::vector<std::uint8_t> kPrevious = {'o', 'l', 'd'};
  UiTaskQueue ui;
  StoppingWindow win{ui};
  CFILTER job{ui, win};
  TempDir dir;
  std::string in = dir.file("in.wav");
  std::string out = dir.file("out.wav");

  PassJob() {
    g_pass_clock = -10;  // the first call reads 0
    job.clock_seconds = &pass_clock;
    win.texts["Edit1"] = in;
    win.texts["Edit2"] = out;
  }

  /// Writes the input and leaves its rate and bits in the boxes, as the inspection does.
  void input(const WavLayout& s) {
    write_wav(in, s);
    win.texts["Edit10"] = std::to_string(s.rate);
    win.texts["Edit16"] = std::to_string(s.bits);
  }
  /// setup_pass, the pass the job would choose, release_buffers.
  bool convert() {
    job.read_settings();
    job.setup_pass();
    bool ok;
    if (job.use_fft4) {
      ok = job.trans2(0);
    } else if (job.use_fft2) {
      ok = job.trans02(0);
    } else {
      ok = job.trans0(0);
    }
    job.release_buffers();
    return ok;
  }
  /// Puts a previous output under the output name and answers the replace question with OK; a
  /// pass that does not finish must leave it as it is (see previous_output_kept).
  void previous_output() {
    write_file(out, kPrevious);
    win.answers = {kMsgOk};
  }
  /// The output name still holds the previous output, and the folder holds nothing but the
  /// input and it (no temporary left behind).
  ::testing::AssertionResult previous_output_kept() const {
    if (read_file(out) != kPrevious) return ::testing::AssertionFailure() << out << " changed";
    for (const auto& e : std::filesystem::directory_iterator(dir.str()))
      if (e.path() != in && e.path() != out) return ::testing::AssertionFailure() << e.path() << " left behind";
    return ::testing::AssertionSuccess();
  }
  const std::vector<std::string>& log() { return win.log_of(1); }
  bool logged(const std::string& line) {
    for (const std::string& l : log())
      if (l == line) return true;
    return false;
  }
};

/// Deterministic pseudo-random integers in [-range, range].
inline std::vector<int> noise(std::size_t count, int range, std::uint32_t seed = 12345) {
  std::vector<int> v(count);
  std::uint32_t s = seed;
  for (int& x : v) {
    s = s * 1664525U + 1013904223U;
    x = static_cast<int>((s >> 8) % static_cast<std::uint32_t>(2 * range + 1)) - range;
  }
  return v;
}

/// A sine of `hz` at `rate`, `amplitude` in sample units, rounded, the same in every channel.
inline std::vector<int> sine(std::size_t frames, int channels, double hz, double rate, double amplitude) {
  std::vector<int> v(frames * static_cast<std::size_t>(channels));
  for (std::size_t m = 0; m < frames; ++m) {
    const int x = static_cast<int>(std::lround(amplitude * std::sin(2.0 * 3.141592653589793 * hz * m / rate)));
    for (int c = 0; c < channels; ++c) v[m * channels + c] = x;
  }
  return v;
}

inline WavLayout layout(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                        const std::vector<int>& samples) {
  WavLayout s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  s.data = bits == 24 ? pcm24(samples) : pcm16(samples);
  return s;
}

/// Signed little-endian samples of `bytes_per_sample` (2, 3 or 4) bytes.
inline std::vector<long long> samples_of(const std::vector<std::uint8_t>& data, int bytes_per_sample) {
  std::vector<long long> v(data.size() / static_cast<std::size_t>(bytes_per_sample));
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::uint32_t u = 0;
    for (int k = 0; k < bytes_per_sample; ++k) u |= std::uint32_t{data[i * bytes_per_sample + k]} << (8 * k);
    const int shift = 32 - 8 * bytes_per_sample;
    v[i] = static_cast<std::int32_t>(u << shift) >> shift;
  }
  return v;
}

/// Signal-to-error ratio in dB of `got` against `ideal` over [from, to).
inline double ser_db(const std::vector<double>& got, const std::vector<double>& ideal, std::size_t from,
                     std::size_t to) {
  double s = 0.0, e = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    s += ideal[i] * ideal[i];
    e += (got[i] - ideal[i]) * (got[i] - ideal[i]);
  }
  return 10.0 * std::log10(s / e);
}

}  // namespace tavo::test
