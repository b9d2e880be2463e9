// Whole-file cost of the sinc pass against sox in the same run.
//
//   build/src/tavo-make-wav /tmp/in44.wav --seconds 60
//   TAVO_BENCH_INPUT=/tmp/in44.wav build/bench/trans0_bench
//
// Cases: the default conversion 44100 -> 48000 (low-pass of 259 taps, 2 x 500 sinc terms per
// output frame), on one thread and on the machine's (at most 8); the same without the low-pass (the sinc sum alone);
// equal rates with the sum skipped (the low-pass alone, plus reading and writing); the precision mode's windowed sinc
// (one kernel of 178 frames per output frame, no separate low-pass); sox -D doing the 48000
// conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "job/CFILTER.h"
#include "job/WindowPort.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/UiTaskQueue.h"

namespace {

// The window as shipped, with the sinc engine chosen; log lines are dropped.
class BenchWindow : public tavo::WindowPort {
 public:
  std::map<std::string, std::string, std::less<>> texts{{"Edit1", ""}, {"Edit2", ""}, {"Edit4", ""}};
  std::map<std::string, bool, std::less<>> checks;
  std::string text(std::string_view c) override {
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
  }
  bool checked(std::string_view c) override {
    auto it = checks.find(c);
    return it != checks.end() && it->second;
  }
  void set_text(std::string_view c, const std::string& t) override { texts[std::string(c)] = t; }
  void set_enabled(std::string_view, bool) override {}
  void log(unsigned, const std::string&) override {}
  void set_progress(unsigned, int) override {}
  std::string title() override { return {}; }
  void set_title(const std::string&) override {}
  void update_title(const std::function<std::string(const std::string&)>&) override {}
  int message_box(const std::string&, const std::string&, tavo::MsgButtons, const std::string&) override {
    return tavo::kMsgOk;
  }
  std::string open_dialog_file_name() override { return {}; }
  std::vector<std::string> file_list() override { return {}; }
  std::string in_dir() override { return {}; }
  std::string out_dir() override { return {}; }
};

const char* input_path() {
  const char* p = std::getenv("TAVO_BENCH_INPUT");
  return p ? p : "";
}

std::string output_path() { return std::string(input_path()) + ".trans0_out.wav"; }

struct Variant {
  int freq2;
  bool lpf_off;
  bool skip_same_fs;
  bool precise = false;
  int threads = 1;  ///< 0: the machine's, at most 8
};

void BM_Trans0(benchmark::State& state, Variant v) {
  if (!tavo::file_exists(input_path())) {
    state.SkipWithError("set TAVO_BENCH_INPUT to a 44100 Hz stereo 16-bit WAV file");
    return;
  }
  tavo::UiTaskQueue ui;
  BenchWindow win;
  win.texts["Edit1"] = input_path();
  win.texts["Edit2"] = output_path();
  long long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tavo::delete_file(output_path());
    tavo::CFILTER job(ui, win);
    // What the setup step leaves for this pass with the shipped settings and CheckBox16 off.
    job.freq = 44100;
    job.freq2 = v.freq2;
    job.nbit = 16;
    job.gain = 1.0;
    job.settings.skip_sinc_same_rate = v.skip_same_fs;
    job.settings.lpf_off = v.lpf_off;
    job.atten_db = 100.0F;
    job.trans_width = static_cast<float>(1.0 - 0.9);
    job.sinc_range = 500;
    job.ratio = 0;
    job.settings.precise = v.precise;
    job.use_threads(v.threads);
    state.ResumeTiming();
    if (!job.trans0(0)) {
      state.SkipWithError("trans0 failed");
      return;
    }
    frames = job.report.frames_out;
  }
  state.counters["frames_out"] = static_cast<double>(frames);
  tavo::delete_file(output_path());
}

void BM_Sox(benchmark::State& state) {
  if (!tavo::file_exists(input_path())) {
    state.SkipWithError("set TAVO_BENCH_INPUT to a 44100 Hz stereo 16-bit WAV file");
    return;
  }
  const std::string cmd = "sox -D '" + std::string(input_path()) + "' -r 48000 '" + output_path() + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("sox failed (installed?)");
      return;
    }
  }
  tavo::delete_file(output_path());
}

BENCHMARK_CAPTURE(BM_Trans0, default_44100_to_48000, Variant{48000, false, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Trans0, default_44100_to_48000_all_threads, Variant{48000, false, true, false, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Trans0, precise_44100_to_48000, Variant{48000, false, true, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Trans0, sinc_only_lpf_off_44100_to_48000, Variant{48000, true, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Trans0, fir_only_44100_same_rate, Variant{44100, false, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Trans0, io_only_44100_same_rate_lpf_off, Variant{44100, true, true})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sox)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
