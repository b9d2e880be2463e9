// Whole-file conversions through a CFILTER job with the shipped settings: 44100 Hz stereo 16-bit
// doubled by the FFT 2x pass, and 11025 Hz stereo 16-bit up-sampled four times by the
// overlap-add pass. Inputs: TAVO_BENCH_IN44 / TAVO_BENCH_IN11 (e.g. made by tavo-make-wav, so that
// sox can be timed on the same files), else a generated music-like file of TAVO_BENCH_SECONDS
// (default 600) in the temp folder. The output goes next to the input as *_bench_out.wav.
// Counter peak_rss_MiB: the process's peak resident size after the runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "job/CFILTER.h"
#include "job/WindowPort.h"
#include "platform/File.h"
#include "platform/UiTaskQueue.h"

namespace {

using tavo::MsgButtons;

// The window as shipped, on the benchmark's own (UI) thread; logs are dropped.
class BenchWindow : public tavo::WindowPort {
 public:
  // std::less<> lets find take a string_view without building a string. convert_file overwrites
  // Edit1, Edit2 and Edit10; Edit3 stays at 44100 for both input rates.
  std::map<std::string, std::string, std::less<>> texts = {
      {"Edit1", ""},     {"Edit2", ""},  {"Edit3", "44100"},  {"Edit5", "100"},  {"Edit6", "0.9"},   {"Edit7", "500"},
      {"Edit9", "2000"}, {"Edit10", ""}, {"Edit13", "0.125"}, {"Edit14", "100"}, {"Edit15", "0.01"}, {"Edit16", "16"},
      {"Edit17", "0"},   {"Edit18", ""}, {"Label1", ""},      {"Label2", ""}};
  std::map<std::string, bool, std::less<>> checks = {
      {"CheckBox1", false},  {"CheckBox2", false},  {"CheckBox3", true},   {"CheckBox5", false},  {"CheckBox6", false},
      {"CheckBox7", false},  {"CheckBox8", true},   {"CheckBox9", false},  {"CheckBox10", false}, {"CheckBox11", false},
      {"CheckBox12", false}, {"CheckBox13", false}, {"CheckBox14", false}, {"CheckBox15", false}, {"CheckBox16", true}};

  // An unknown control reads as empty text, and in checked() as unticked, so a name missing from
  // these tables does not stop the run.
  std::string text(std::string_view c) override {
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
  }
  bool checked(std::string_view c) override {
    auto it = checks.find(c);
    return it != checks.end() && it->second;
  }
  // Unlike the reads, a write to an unknown control adds it to the map.
  void set_text(std::string_view c, const std::string& t) override { texts[std::string(c)] = t; }
  void set_enabled(std::string_view, bool) override {}
  void log(unsigned, const std::string&) override {}
  void set_progress(unsigned, int) override {}
  std::string title() override { return title_; }
  void set_title(const std::string& t) override { title_ = t; }
  void update_title(const std::function<std::string(const std::string&)>& edit) override { title_ = edit(title_); }
  // Answers at once, so a job that asks something cannot stall the timing.
  int message_box(const std::string&, const std::string&, MsgButtons, const std::string&) override {
    return tavo::kMsgOk;
  }
  std::string open_dialog_file_name() override { return {}; }
  std::vector<std::string> file_list() override { return {}; }
  std::string in_dir() override { return {}; }
  std::string out_dir() override { return {}; }

 private:
  std::string title_;
};

// Appends the low bytes of x, lowest first, as WAV fields are stored: put(v, 44100, 4) adds 44 AC
// 00 00 in hex.
void put(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
  for (int k = 0; k < bytes; ++k) v.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
}

// A few swelling tones over quiet noise, different per channel, peaks near -3 dBFS.
std::string make_input(int rate, double seconds) {
  // The rate is part of the name, so the inputs of the two benchmarks do not overwrite each other.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tavo_bench_" + std::to_string(rate) + ".wav")).string();
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::vector<std::uint8_t> v;
  // 44 header bytes plus 4 per stereo 16-bit frame. Widening to size_t first keeps this product
  // from wrapping at 32 bits; the header fields below are 32-bit, so the data must stay under 4
  // GiB. 600 s at 44100 Hz is 105,840,000 bytes.
  v.reserve(44 + std::size_t{frames} * 4);
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes of id and size: 44 - 8 = 36, plus the data.
  put(v, 36 + frames * 4, 4);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // The format chunk in order: 16 bytes long, PCM, 2 channels, the rate, bytes per second, 4 bytes
  // per frame, 16 bits per sample.
  put(v, 16, 4);
  put(v, 1, 2);
  put(v, 2, 2);
  put(v, static_cast<std::uint32_t>(rate), 4);
  put(v, static_cast<std::uint32_t>(rate) * 4, 4);
  put(v, 4, 2);
  put(v, 16, 2);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  put(v, frames * 4, 4);
  // A fixed seed makes the file identical from run to run, so timings stay comparable.
  std::uint32_t s = 1;
  const double w = 2.0 * 3.141592653589793 / rate;
  for (std::uint32_t m = 0; m < frames; ++m) {
    // Goes between 0 and 1 with a period of 5 s; one tone follows it and another follows 1 -
    // swell, so they trade places.
    const double swell = 0.5 + 0.5 * std::sin(w * 0.2 * m);
    for (int c = 0; c < 2; ++c) {
      s = s * 1664525U + 1013904223U;
      // The top 24 bits of the generator, scaled to -1 up to just below 1, then to noise of at
      // most 600 either way.
      const double n = (static_cast<double>(s >> 8) / 8388608.0 - 1.0) * 600.0;
      // The magnitude stays within 9000 + 7000 + 600 = 16600, reached at swell 1, so the cast to
      // 16 bits below cannot wrap.
      const double x = 9000.0 * std::sin(w * (220.0 + 110.0 * c) * m) * swell + 7000.0 * std::sin(w * 1318.5 * m + c) +
                       5000.0 * std::sin(w * (3520.0 - 300.0 * c) * m) * (1.0 - swell) + n;
      put(v, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(x))), 2);
    }
  }
  tavo::FileHandle h = tavo::file_create(path);
  tavo::file_write(h, v.data(), v.size());
  tavo::file_close(h);
  return path;
}

// A variable that is set but empty counts as not set.
std::string input_for(int rate) {
  const char* given = std::getenv(rate == 44100 ? "TAVO_BENCH_IN44" : "TAVO_BENCH_IN11");
  if (given != nullptr && *given != '\0') return given;
  const char* secs = std::getenv("TAVO_BENCH_SECONDS");
  return make_input(rate, secs != nullptr ? std::atof(secs) : 600.0);
}

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process, so a later
// benchmark also shows the peak of earlier ones, and of make_input's buffer when the input was
// generated here.
double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void convert_file(benchmark::State& state, int rate) {
  // Runs on each call of the benchmark function, outside the timed loop, so a generated input is
  // written anew for each repetition.
  const std::string in = input_for(rate);
  // Cuts the last four characters, taken to be the extension: /tmp/a.wav gives
  // /tmp/a_bench_out.wav.
  const std::string out = in.substr(0, in.size() - 4) + "_bench_out.wav";
  tavo::UiTaskQueue ui;
  BenchWindow win;
  win.texts["Edit1"] = in;
  win.texts["Edit2"] = out;
  win.texts["Edit10"] = std::to_string(rate);
  bool ok = true;
  for (auto _ : state) {
    // Removing the previous output and building the job are not timed. The job's destructor runs
    // at the end of the loop body, with the clock going again.
    state.PauseTiming();
    tavo::delete_file(out);
    tavo::CFILTER job(ui, win);
    state.ResumeTiming();
    job.setup_pass();
    // The pass follows the job's own use_fft4 after setup_pass(), not the benchmark's name, so a
    // change to the window's settings can change which pass is measured.
    ok = job.use_fft4 ? job.trans2(0) : job.trans02(0);
    job.release_buffers();
    benchmark::DoNotOptimize(ok);
  }
  if (!ok) state.SkipWithError("conversion failed");
  // The sizes must be read before the output is deleted below.
  state.counters["in_MiB"] = static_cast<double>(std::filesystem::file_size(in)) / 1048576.0;
  state.counters["out_MiB"] = static_cast<double>(std::filesystem::file_size(out)) / 1048576.0;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  tavo::delete_file(out);
}

void BM_trans02_44100_to_88200(benchmark::State& state) { convert_file(state, 44100); }
void BM_trans2_11025_to_44100(benchmark::State& state) { convert_file(state, 11025); }

// Wall-clock time is reported, so waiting for the disk or for other threads counts. Five
// conversions in each of three repetitions make 15 in all.
BENCHMARK(BM_trans02_44100_to_88200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_trans2_11025_to_44100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
