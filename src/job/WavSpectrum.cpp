#include "job/WavSpectrum.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "dsp/AverageSpectrum.h"
#include "job/CFILTER.h"
#include "job/SampleCoding.h"
#include "platform/UiTaskQueue.h"

namespace tavo {

namespace {

// The window the header reader sees: whatever the reader shows, logs or asks goes nowhere; a
// message box's text is kept as the reason a file could not be read.
class SilentWindow : public WindowPort {
 public:
  std::string text(std::string_view) override { return {}; }
  bool checked(std::string_view) override { return false; }
  void set_text(std::string_view, const std::string&) override {}
  void set_enabled(std::string_view, bool) override {}
  void log(unsigned, const std::string&) override {}
  void set_progress(unsigned, int) override {}
  std::string title() override { return {}; }
  void set_title(const std::string&) override {}
  void update_title(const std::function<std::string(const std::string&)>&) override {}
  int message_box(const std::string& text, const std::string&, MsgButtons, const std::string& detail) override {
    said = detail.empty() ? text : detail;
    return kMsgCancel;
  }
  std::string open_dialog_file_name() override { return {}; }
  std::vector<std::string> file_list() override { return {}; }
  std::string in_dir() override { return {}; }
  std::string out_dir() override { return {}; }

  std::string said;
};

// The reader's job object holds the open input; it is closed whatever way the reading ends.
struct OpenInput {
  CFILTER& job;
  ~OpenInput() { job.close_io(); }
};

}  // namespace

bool wav_spectrum(const std::string& path, WavSpectrum& result, std::string& error) {
  result = WavSpectrum{};
  UiTaskQueue ui;
  SilentWindow window;
  CFILTER job(ui, window);
  job.settings.more_formats = true;
  OpenInput open{job};
  try {
    if (!job.read_wav_header(path, false)) {
      error = !job.report.reason.empty() ? job.report.reason : !window.said.empty() ? window.said : "cannot read it";
      return false;
    }
    if (!job.format_supported()) {
      error = job.unsupported_reason();
      return false;
    }
    const int channels = job.nchannel;
    const int sample_bytes = job.nbit / 8;
    const int frame_bytes = channels * sample_bytes;
    const long long data_start = file_seek(job.fd_in, 0, SeekFrom::Current);
    result.rate = job.freq;
    result.channels = channels;
    result.frames = data_start < 0 ? 0 : job.input_bytes_left() / frame_bytes;
    if (result.frames == 0) {
      error = "no samples";
      return false;
    }

    AverageSpectrum average(AverageSpectrum::length_for_rate(job.freq));
    const long long n = average.length();
    result.length = average.length();
    // Half-overlapping frames over the whole file, or kSpectrumMaxFrames of them spread evenly over
    // a longer one; a file shorter than one frame is one frame of its own length.
    const long long count = std::min<long long>(result.frames, n);
    const long long hop = n / 2;
    const long long welch_frames = result.frames <= n ? 1 : 1 + (result.frames - n) / hop;
    const long long frames = std::min<long long>(welch_frames, kSpectrumMaxFrames);
    const long long last_start = result.frames - count;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * frame_bytes));
    std::vector<double> samples(static_cast<std::size_t>(count * channels));
    const SampleCoding coding = job.in_coding();
    for (long long f = 0; f < frames; ++f) {
      const long long start = frames == welch_frames ? f * hop : frames == 1 ? 0 : last_start * f / (frames - 1);
      const long long at = data_start + start * frame_bytes;
      if (file_seek(job.fd_in, at, SeekFrom::Start) != at ||
          file_read(job.fd_in, bytes.data(), bytes.size()) != static_cast<long long>(bytes.size())) {
        error = "cannot read its samples: " + file_error_text();
        return false;
      }
      with_coding(coding, [&](auto c) {
        constexpr SampleCoding C = decltype(c)::value;
        // The conversions give 16-bit steps whatever the coding: 32768 is full scale.
        for (std::size_t i = 0; i < samples.size(); ++i)
          samples[i] = decode_sample<C>(bytes.data() + i * sample_bytes) * (1.0 / 32768.0);
      });
      for (int ch = 0; ch < channels; ++ch)
        average.add(samples.data() + ch, static_cast<std::size_t>(count), static_cast<std::size_t>(channels));
      result.frames_read += count;
    }
    result.levels_db = average.levels_db();
    return true;
  } catch (const std::exception& e) {  // a failed allocation
    error = e.what();
    return false;
  }
}

}  // namespace tavo
