// The overlap-add pass end to end on generated files: output length per mode and input, the
// converted signal against the ideal sine at the output rate, header and log, the three
// configuration errors, stop, refusal of an output beyond 4 GiB.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/TFFT4_class.h"
#include "support/PassJob.h"
#include "support/ToneFit.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kAmplitude = 16384.0;  // -6 dBFS
constexpr double kToneHz = 1000.0;

struct LengthRow {
  const char* name;
  std::map<std::string, bool> checks;  // changes from the shipped settings
  std::uint32_t rate;
  std::uint16_t channels;
  std::size_t frames;
  bool trailer;      // other bytes after the data chunk
  bool claims_more;  // the data chunk's size says more than the file holds
  std::size_t out_frames;
  double min_ser_db;          // 0: silence expected; below 0: too short to measure.
  const char* threads = "0";  // Edit19: the reads are longer with more threads
};
// Modes 0 and 3 stop near 67 dB by design, not by a fault: their fractional-delay kernels are
// sin(pi x)/(pi x) cut off at +-499 taps with no window. At 1 kHz and 11025 Hz the cut-off
// tails leave the quarter phases -67.1 dB and the half phase -64.1 dB off the ideal delay,
// 67.1 dB signal-to-error over the four phases (the engine's own impulse responses give the
// same). Mode 3's Kaiser low-pass adds nothing there (-149 dB), and 16-bit rounding, which
// limits the other modes to about 90 dB, costs well under 0.1 dB. 64 dB leaves 3 dB margin.

// The first read of a stereo 16-bit 11025 Hz file in mode 3 with one thread: 32768 samples and
// the 628-frame pre-load, 17012 frames; later reads are 16384 frames. With 8 threads the reads
// are four times as long: 66164 frames, then 65536.
const LengthRow kLengthRows[] = {
    {"shipped_long", {}, 11025, 2, 40000, false, false, 160000, 64},
    {"shipped_short", {}, 11025, 2, 10000, false, false, 4 * 10000, 64},
    {"shipped_mono", {}, 11025, 1, 40000, false, false, 160000, 64},
    {"data_then_other_chunk", {}, 11025, 2, 40000, true, false, 160000, 64},
    {"cut_after_first_read", {}, 11025, 2, 17012, false, true, 4 * 17012, 64, "1"},
    {"cut_after_second_read", {}, 11025, 2, 17012 + 16384, false, true, 4 * (17012 + 16384), 64, "1"},
    {"cut_after_first_read_8_threads", {}, 11025, 2, 66164, false, true, 4 * 66164, 64, "8"},
    {"cut_after_second_read_8_threads", {}, 11025, 2, 66164 + 65536, false, true, 4 * (66164 + 65536), 64, "8"},
    {"mode0", {{"CheckBox2", true}}, 11025, 2, 40000, false, false, 160000, 64},
    {"mode1", {{"CheckBox8", false}, {"CheckBox9", true}}, 11025, 2, 40000, false, false, 160000, 85},
    {"mode1_shorter_than_its_delay", {{"CheckBox8", false}, {"CheckBox9", true}}, 11025, 2, 100, false, false, 400, -1},
    {"mode2", {{"CheckBox8", false}, {"CheckBox10", true}}, 11025, 2, 40000, false, false, 160000, 85},
    {"mode4", {{"CheckBox12", true}}, 44100, 2, 40000, false, false, 40000, 85},
    {"empty", {}, 11025, 2, 0, false, false, 0, 0},
    {"empty_then_other_chunk", {}, 11025, 2, 0, true, false, 0, 0},
};

void PrintTo(const LengthRow& r, std::ostream* os) { *os << r.name; }

class Trans2Length : public ::testing::TestWithParam<LengthRow> {};

TEST_P(Trans2Length, FramesOutAndSignal) {
  const LengthRow& r = GetParam();
  PassJob p;
  for (const auto& [box, on] : r.checks) p.win.checks[box] = on;
  p.win.texts["Edit19"] = r.threads;
  WavLayout s = layout(r.rate, r.channels, 16, sine(r.frames, r.channels, kToneHz, r.rate, kAmplitude));
  if (r.trailer) s.trailer = pcm16(noise(3000, 30000));
  if (r.claims_more) s.data_size_field = static_cast<std::uint32_t>(s.data.size() + 50000);
  p.input(s);
  ASSERT_TRUE(p.convert());
  ASSERT_TRUE(p.job.use_fft4 == false && p.job.fft4 == nullptr);  // released

  const WavInfo w = read_wav(p.out);
  ASSERT_TRUE(w.ok);
  const std::size_t out_rate = 44100;
  EXPECT_EQ(w.rate, out_rate);
  EXPECT_EQ(w.channels, r.channels);
  EXPECT_EQ(w.data_size, r.out_frames * r.channels * 2);
  EXPECT_EQ(w.riff_size, 38 + w.data_size);
  ASSERT_EQ(w.data.size(), w.data_size);
  EXPECT_EQ(p.job.report.frames_out, static_cast<long long>(r.out_frames));
  // n_count0 counts 2 x channels per input frame processed, the frames that flush mode 1's
  // dropped delay included.
  const std::size_t ratio = out_rate / r.rate;
  const std::size_t dropped = r.checks.count("CheckBox9") ? 641 : 0;
  EXPECT_TRUE(p.logged("v1=" + std::to_string(r.out_frames) +
                       " n_count0=" + std::to_string(2 * r.channels * ((r.out_frames + dropped + ratio - 1) / ratio))));
  EXPECT_TRUE(p.logged("data=" + std::to_string(2 * r.out_frames * r.channels)));
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_EQ(p.job.fd_out(), kNoFile);

  const std::vector<long long> out = samples_of(w.data, 2);
  if (r.min_ser_db == 0.0) {
    for (long long v : out) ASSERT_EQ(v, 0);
    return;
  }
  if (r.min_ser_db < 0.0) return;
  // Output frame ratio x m lines up with input frame m.
  const std::size_t signal_end = std::min(ratio * r.frames, r.out_frames);
  for (int c = 0; c < r.channels; ++c) {
    SCOPED_TRACE(c);
    std::vector<double> got(signal_end), ideal(signal_end);
    for (std::size_t t = 0; t < signal_end; ++t) {
      got[t] = static_cast<double>(out[t * r.channels + c]);
      ideal[t] = kAmplitude * std::sin(2.0 * kPi * kToneHz * t / static_cast<double>(out_rate));
    }
    const double ser = ser_db(got, ideal, 4096, signal_end - 4096);
    EXPECT_GE(ser, r.min_ser_db);
    RecordProperty("ser_db_" + std::to_string(c), std::to_string(ser));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Trans2Length, ::testing::ValuesIn(kLengthRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Trans2, ShippedHeaderLogAndOneEstimate) {
  PassJob p;
  p.win.texts["Edit19"] = "1";  // one thread: reads of 8 blocks
  p.input(layout(11025, 2, 16, noise(2 * 40000, 20000)));
  ASSERT_TRUE(p.convert());
  const WavInfo w = read_wav(p.out);
  EXPECT_EQ(w.rate, 44100U);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.byte_rate, 176400U);
  EXPECT_EQ(w.block_align, 4);
  EXPECT_EQ(p.job.report.out_rate, 44100);
  EXPECT_EQ(p.job.report.out_channels, 2);
  EXPECT_EQ(p.job.report.out_bits, 16);

  // The pass's own lines in order (the header reader's lines come between them). The clock
  // moves 10 s per reading: start 0, estimate 10 after 68048 of 160000 bytes, end 20.
  const Lines want = {
      " +bits are 16 inputs are 16", "open hozon file (trans2)", " est=0:23",  "v1=160000 n_count0=160000",
      " process time is 20[sec]",    "close file_handle",        "data=640000"};
  const Lines& log = p.log();
  auto it = log.begin();
  for (const std::string& line : want) {
    it = std::find(it, log.end(), line);
    ASSERT_NE(it, log.end()) << "missing or out of order: " << line;
  }
  EXPECT_EQ(log.back(), "data=640000");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind(" est=", 0) == 0; }), 1);
}

TEST(Trans2, WideOutputSamples) {
  const std::vector<int> in = sine(20000, 2, kToneHz, 11025, kAmplitude);
  std::vector<long long> base;
  {
    PassJob p;
    p.input(layout(11025, 2, 16, in));
    ASSERT_TRUE(p.convert());
    base = samples_of(read_wav(p.out).data, 2);
  }
  for (const char* box : {"CheckBox11", "CheckBox15"}) {
    SCOPED_TRACE(box);
    PassJob p;
    p.win.checks[box] = true;
    p.input(layout(11025, 2, 16, in));
    ASSERT_TRUE(p.convert());
    const int bytes = box == std::string("CheckBox11") ? 3 : 4;
    EXPECT_TRUE(p.logged(" +bits are " + std::to_string(8 * bytes) + " inputs are 16"));
    const WavInfo w = read_wav(p.out);
    EXPECT_EQ(w.bits, 8 * bytes);
    EXPECT_EQ(w.block_align, 2 * bytes);
    const std::vector<long long> out = samples_of(w.data, bytes);
    ASSERT_EQ(out.size(), base.size());
    const double unit = bytes == 3 ? 256.0 : 65536.0;  // steps per 16-bit step
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i] / unit, base[i], 0.51) << i;
  }
}

// The report's clip count and peak are those of the samples in the file: mode 1's dropped
// delay and the last block's padding are computed but never written.
TEST(Trans2, ClipCountAndPeakDescribeTheWrittenSamples) {
  struct Case {
    const char* name;
    std::map<std::string, bool> checks;
    std::size_t frames;
  };
  const Case cases[] = {{"mode1_shorter_than_its_delay", {{"CheckBox8", false}, {"CheckBox9", true}}, 100},
                        {"mode1", {{"CheckBox8", false}, {"CheckBox9", true}}, 3000},
                        {"mode3", {}, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> in = sine(c.frames, 2, kToneHz, 11025, kAmplitude);
    for (const char* volume : {"0", "40"}) {
      SCOPED_TRACE(volume);
      PassJob p;
      for (const auto& [box, on] : c.checks) p.win.checks[box] = on;
      p.win.texts["Edit17"] = volume;
      p.input(layout(11025, 2, 16, in));
      ASSERT_TRUE(p.convert());
      const std::vector<long long> out = samples_of(read_wav(p.out).data, 2);
      long long full_scale = 0, largest = 0;
      for (long long v : out) {
        full_scale += v == 32767 || v == -32768;
        largest = std::max(largest, v < 0 ? -v : v);
      }
      if (volume == std::string("40")) {
        EXPECT_EQ(p.job.report.clipped, full_scale);
        if (out.empty()) {
          EXPECT_EQ(p.job.report.peak, 0.0);
        }
      } else {
        EXPECT_EQ(p.job.report.clipped, 0);
        EXPECT_NEAR(p.job.report.peak, static_cast<double>(largest), 0.5);
      }
    }
  }
}

TEST(Trans2, ConfigurationErrorsCloseBothFiles) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    PassJob p;
    std::string want;
    if (k == 0) {
      p.win.texts["Edit7"] = "0";  // no usable engine
      want = " --- error: len0_half < 2 ";
    } else if (k == 1) {
      want = " --- error: len0_half < ((nstep_default0-1) * 2) 2048 vs 2000";
    } else {
      want = " --- error: freq2/freq0 is not FFT_STE0 ";
    }
    WavLayout s = layout(11025, 2, 16, noise(2 * 5000, 1000));
    if (k == 2) s.rate = 11000;  // the inspection said 11025
    p.input(s);
    p.win.texts["Edit10"] = "11025";
    p.job.read_settings();
    p.job.setup_pass();
    ASSERT_TRUE(p.job.use_fft4);
    if (k == 1) p.job.ola_delay = 2000;  // a delay longer than half a block
    EXPECT_FALSE(p.job.trans2(0));
    EXPECT_EQ(p.log().back(), want);
    EXPECT_EQ(p.job.fd_in, kNoFile);
    EXPECT_EQ(p.job.fd_out(), kNoFile);
    EXPECT_FALSE(std::filesystem::exists(p.out)) << "nothing converted, nothing written";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.str()), {}), 1);
    p.job.release_buffers();
  }
}

TEST(Trans2, StopRequestKeepsThePreviousOutput) {
  PassJob p;
  p.win.stop_target = &p.job;
  p.win.texts["Edit19"] = "1";  // one thread: reads of 8 blocks
  p.input(layout(11025, 2, 16, noise(2 * 40000, 20000)));
  p.previous_output();
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_EQ(p.job.fd_out(), kNoFile);
  EXPECT_EQ(p.job.report.frames_out, 4 * 8 * 2048);  // one read cycle was written
  EXPECT_FALSE(p.logged("close file_handle"));
  EXPECT_TRUE(p.previous_output_kept());
}

// A write that fails (here past the file size limit) fails the pass, whether it happens on the
// pass's thread or on the writer thread behind it; the previous output stays.
TEST(Trans2, FailedWriteIsAFailure) {
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    PassJob p;
    p.win.texts["Edit19"] = threads;
    p.input(layout(11025, 2, 16, noise(2 * 100000, 20000)));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 300000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    p.previous_output();
    const bool ok = p.convert();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.logged("error: cannot write the output file " + p.out + ": File too large"));
    EXPECT_FALSE(p.logged("close file_handle"));
    EXPECT_EQ(p.job.fd_in, kNoFile);
    EXPECT_EQ(p.job.fd_out(), kNoFile);
    EXPECT_TRUE(p.previous_output_kept());
  }
}

TEST(Trans2, OutputBeyond4GiBIsRefusedUpFront) {
  PassJob p;
  WavLayout s = layout(11025, 2, 16, {});
  const std::uint32_t data_bytes = 0x40000100U;  // four times: past 4 GiB
  s.data_size_field = data_bytes;
  p.input(s);
  std::filesystem::resize_file(p.in, 44 + std::uintmax_t{data_bytes});
  EXPECT_FALSE(p.convert());
  EXPECT_FALSE(std::filesystem::exists(p.out));
  ASSERT_EQ(p.win.boxes.size(), 1U);
  EXPECT_EQ(p.win.boxes[0].caption, "エラー");
  EXPECT_EQ(p.job.fd_in, kNoFile);
}

}  // namespace

namespace {

// Precision mode, 16 bits, 11025 -> 44100 Hz, in mode 3 (shipped) and mode 0: tapered kernels
// (mode 3's the phases of one low-pass at the output rate) bring tones at -1 dBFS to 92.4 dB SNR
// or better (95.3 dB measured, about what the 16-bit roundings of input and output leave) and
// their images to -117 dBc or below (-122 dBc, where the output's own rounding lies). The
// classic, untapered kernels give 72.6 dB and -74.6 dBc at 1 kHz, 63.4 dB and -63.6 dBc at 4 kHz.
TEST(Trans2, PreciseModeTaperedKernels) {
  const double amplitude = 32768.0 * std::pow(10.0, -1.0 / 20.0);
  const std::size_t frames = 2 * 11025;  // two reads
  struct Case {
    const char* name;
    std::map<std::string, bool> checks;
    double hz;
    double min_snr_db;
  };
  // 5 kHz at 11025 Hz is 20 kHz at 44.1 kHz: the band the precision mode keeps whole.
  const Case cases[] = {{"mode3_1k", {}, 1000.0, 92.4},
                        {"mode3_4k", {}, 4000.0, 92.4},
                        {"mode3_5k", {}, 5000.0, 92.4},
                        {"mode0_1k", {{"CheckBox2", true}}, 1000.0, 92.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassJob p;
    for (const auto& [box, on] : c.checks) p.win.checks[box] = on;
    p.win.checks["CheckBox24"] = true;
    p.input(layout(11025, 1, 16, sine(frames, 1, c.hz, 11025.0, amplitude)));
    ASSERT_TRUE(p.convert());
    EXPECT_TRUE(p.logged("precision mode"));
    const std::vector<long long> out = samples_of(read_wav(p.out).data, 2);
    ASSERT_EQ(out.size(), 4 * frames);
    const std::vector<double> y(out.begin(), out.end());
    const std::size_t from = 4096, to = 4 * frames - 4096;
    const ToneFit fit = fit_tone(y, c.hz, 44100.0, from, to);
    EXPECT_GE(fit.snr_db, c.min_snr_db);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude / amplitude), 0.0, 0.01) << "gain";
    // The images lie at multiples of the input rate, plus and minus the tone. (The largest
    // lines of the residual are elsewhere: the 16-bit rounding of a tone that repeats every 441
    // samples, near -110 dBc at multiples of 25 and 100 Hz, in the input as in the output.)
    double worst_image = -400.0, worst_image_hz = 0.0;
    for (double k = 11025.0; k < 22050.0 + c.hz; k += 11025.0)
      for (double img : {k - c.hz, k + c.hz}) {
        if (img >= 22050.0) continue;
        const double a = fit_tone(fit.residual, img, 44100.0, 0, fit.residual.size()).amplitude;
        const double dbc = 20.0 * std::log10(a / fit.amplitude);
        if (dbc > worst_image) worst_image = dbc, worst_image_hz = img;
      }
    EXPECT_LE(worst_image, -117.0) << "at " << worst_image_hz << " Hz";
    RecordProperty(std::string(c.name) + "_snr_db", std::to_string(fit.snr_db));
    RecordProperty(std::string(c.name) + "_worst_image_dbc", std::to_string(worst_image));
  }
}

// The precision mode's 4x at the rounding floor: an exactly rounded 24-bit stereo tone (left a
// sine, right a cosine, -1 dBFS) that repeats every 441 frames, so that its ideal 4x is known
// exactly: the band-limited interpolation of one period of the rounded samples, at the output
// instants. Against it the output's error is its own rounding and little more: 24-bit samples
// stay at or above 146 dB, float samples within 2 dB of the float rounding of the ideal (the
// low-pass takes out the input's rounding noise above 5 kHz, which the ideal keeps: -154 dB), and
// the images (11025 Hz -+ the tone, 22050 Hz - the tone) stay below -165 dBc. The classic
// kernels and the earlier tapered ones gave 114 to 140 dB here, images at -153 dBc.
TEST(Trans2, PreciseModeAtTheRoundingFloor) {
  constexpr int kPeriod = 441;                   // input frames; every tone below is a multiple of 25 Hz
  constexpr std::size_t kFrames = 50 * kPeriod;  // two reads
  const double full = 8388608.0;                 // 2^23
  const double amplitude = full * std::pow(10.0, -1.0 / 20.0);
  struct Case {
    const char* name;
    const char* box;  // the output's depth
    double hz;
    bool is_float;
  };
  // 5 kHz at 11025 Hz is 20 kHz at 44.1 kHz, the edge of the band the precision mode keeps.
  const Case cases[] = {{"24-bit 4750 Hz", "CheckBox11", 4750.0, false}, {"float 5 kHz", "CheckBox20", 5000.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> in(2 * kFrames);
    std::vector<double> period[2];
    for (int ch = 0; ch < 2; ++ch) period[ch].resize(kPeriod);
    for (int n = 0; n < kPeriod; ++n) {
      const double ph = 2.0 * kPi * c.hz * n / 11025.0;
      period[0][n] = static_cast<double>(std::lround(amplitude * std::sin(ph)));
      period[1][n] = static_cast<double>(std::lround(amplitude * std::cos(ph)));
    }
    for (std::size_t m = 0; m < kFrames; ++m)
      for (int ch = 0; ch < 2; ++ch) in[2 * m + ch] = static_cast<int>(period[ch][m % kPeriod]);
    // Ideal 4x of one period (odd: no Nyquist term), in full-scale units, at k / 4 input frames.
    std::vector<double> ideal[2];
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<std::complex<double>> spectrum(kPeriod / 2 + 1);
      for (int k = 0; k <= kPeriod / 2; ++k)
        for (int n = 0; n < kPeriod; ++n)
          spectrum[k] += period[ch][n] * std::polar(1.0, -2.0 * kPi * ((k * n) % kPeriod) / kPeriod);
      ideal[ch].resize(4 * kPeriod);
      for (int i = 0; i < 4 * kPeriod; ++i) {
        double v = spectrum[0].real();
        for (int k = 1; k <= kPeriod / 2; ++k)
          v += 2.0 * (spectrum[k] * std::polar(1.0, 2.0 * kPi * ((k * i) % (4 * kPeriod)) / (4.0 * kPeriod))).real();
        ideal[ch][i] = v / kPeriod / full;
      }
    }

    PassJob p;
    p.win.checks["CheckBox24"] = true;
    p.win.checks[c.box] = true;
    p.input(layout(11025, 2, 24, in));
    ASSERT_TRUE(p.convert());
    const WavInfo w = read_wav(p.out);
    ASSERT_EQ(w.bits, c.is_float ? 32 : 24);
    std::vector<double> out;
    if (c.is_float) {
      std::vector<float> f(w.data.size() / 4);
      std::memcpy(f.data(), w.data.data(), 4 * f.size());
      out.assign(f.begin(), f.end());
    } else {
      for (const long long v : samples_of(w.data, 3)) out.push_back(static_cast<double>(v) / full);
    }
    ASSERT_EQ(out.size(), 2 * 4 * kFrames);
    // The steady part: the filter reaches 126 input frames each way.
    const std::size_t from = 4096, to = 4 * kFrames - 4096;
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch);
      double sig = 0.0, err = 0.0, floor_err = 0.0;
      std::vector<double> e(to - from);
      for (std::size_t k = from; k < to; ++k) {
        const double r = ideal[ch][k % (4 * kPeriod)];
        const double rounded = c.is_float ? static_cast<double>(static_cast<float>(r)) : std::round(r * full) / full;
        e[k - from] = out[2 * k + ch] - r;
        sig += r * r;
        err += e[k - from] * e[k - from];
        floor_err += (rounded - r) * (rounded - r);
      }
      const double snr = 10.0 * std::log10(sig / err), floor_db = 10.0 * std::log10(sig / floor_err);
      if (c.is_float) {
        EXPECT_GE(snr, floor_db - 2.0) << "floor " << floor_db;
      } else {
        EXPECT_GE(snr, 146.0) << "floor " << floor_db;
      }
      double worst_image = -400.0;
      for (const double img : {11025.0 - c.hz, 11025.0 + c.hz, 22050.0 - c.hz}) {
        std::complex<double> acc;
        for (std::size_t k = from; k < to; ++k) acc += e[k - from] * std::polar(1.0, -2.0 * kPi * img * k / 44100.0);
        const double a = 2.0 * std::abs(acc) / static_cast<double>(to - from);
        worst_image = std::max(worst_image, 20.0 * std::log10(a * full / amplitude));
      }
      EXPECT_LE(worst_image, -165.0);
      RecordProperty(std::string(c.name) + (ch ? " right" : " left") + " snr_db", std::to_string(snr));
    }
  }
}

}  // namespace
