// The FFT 2x pass end to end on generated files: lengths, header, channel handling, sample
// widths, the one-read file doubled as a long one, data bounds, stop, an input cut short on a read boundary, refusal
// of an output beyond 4 GiB, a failing write, and the fidelity of a doubled sine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PassJob.h"
#include "support/ToneFit.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

constexpr double kPi = 3.141592653589793;

// Output frame 2m + offset is input frame m, every channel, exactly (the 16-bit rounding hides
// the transform's round-off).
void expect_even_frames_are_input(const std::vector<long long>& out, int out_ch, const std::vector<int>& in, int in_ch,
                                  std::size_t offset_frames) {
  const std::size_t in_frames = in.size() / static_cast<std::size_t>(in_ch);
  ASSERT_GE(out.size(), (offset_frames + 2 * in_frames - 1) * out_ch);
  std::size_t bad = 0;
  for (std::size_t m = 0; m < in_frames; ++m)
    for (int c = 0; c < out_ch; ++c) {
      const int want = in[m * in_ch + (in_ch == 1 ? 0 : c)];
      if (out[(offset_frames + 2 * m) * out_ch + c] != want && bad++ < 5)
        ADD_FAILURE() << "frame " << m << " channel " << c << ": " << out[(offset_frames + 2 * m) * out_ch + c]
                      << " vs " << want;
    }
  EXPECT_EQ(bad, 0U);
}

TEST(Trans02, StereoFileDoublesExactlyWithItsHeaderAndLog) {
  PassJob p;
  const std::vector<int> in = noise(2 * 100000, 20000);
  p.input(layout(44100, 2, 16, in));
  ASSERT_TRUE(p.convert());

  const WavInfo w = read_wav(p.out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.fmt_size, 18U);
  EXPECT_EQ(w.format_tag, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 88200U);
  EXPECT_EQ(w.byte_rate, 352800U);
  EXPECT_EQ(w.block_align, 4);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.extra_size, 0);
  EXPECT_EQ(w.data_size, 200000U * 4);
  EXPECT_EQ(w.riff_size, 38 + 200000U * 4);
  EXPECT_EQ(w.data.size(), 200000U * 4);
  expect_even_frames_are_input(samples_of(w.data, 2), 2, in, 2, 0);

  EXPECT_EQ(p.job.report.out_rate, 88200);
  EXPECT_EQ(p.job.report.out_channels, 2);
  EXPECT_EQ(p.job.report.out_bits, 16);
  EXPECT_EQ(p.job.report.frames_out, 200000);
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_EQ(p.job.fd_out(), kNoFile);
  EXPECT_TRUE(p.job.pcm_in.empty() && p.job.work_buf.empty());

  const Lines& log = p.log();
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  const auto bits = at(" +outbits are 16 inputs are 16");
  const auto rate = at("output sampling frequecny is set to 2 times of input: 88200");
  const auto open = at("open hozon file (trans02)");
  EXPECT_LT(bits, rate);
  EXPECT_LT(rate, open);
  EXPECT_LT(open, static_cast<long>(log.size()));
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind(" est=", 0) == 0; }), 1);
  EXPECT_EQ(p.win.progress[1].front(), 0);
  EXPECT_EQ(p.win.progress[1].back(), 100);
  EXPECT_EQ(p.win.app_title, " 100%");
}

TEST(Trans02, ChannelsOutOfMonoAndStereo) {
  const std::vector<int> stereo = noise(2 * 30000, 15000, 7);
  PassJob both;
  both.input(layout(44100, 2, 16, stereo));
  ASSERT_TRUE(both.convert());
  const std::vector<long long> st = samples_of(read_wav(both.out).data, 2);

  // to_mono: each sample is the mean of the two up-sampled channels.
  PassJob mono;
  mono.win.checks["CheckBox1"] = true;
  mono.input(layout(44100, 2, 16, stereo));
  ASSERT_TRUE(mono.convert());
  const WavInfo wm = read_wav(mono.out);
  EXPECT_EQ(wm.channels, 1);
  EXPECT_EQ(wm.block_align, 2);
  EXPECT_EQ(wm.byte_rate, 176400U);
  const std::vector<long long> m = samples_of(wm.data, 2);
  ASSERT_EQ(m.size() * 2, st.size());
  for (std::size_t i = 0; i < m.size(); ++i) ASSERT_LE(std::llabs(2 * m[i] - (st[2 * i] + st[2 * i + 1])), 2) << i;
  EXPECT_EQ(mono.job.report.out_channels, 1);

  // A mono input without to_mono: two equal channels.
  const std::vector<int> one = noise(30000, 15000, 9);
  PassJob dual;
  dual.input(layout(44100, 1, 16, one));
  ASSERT_TRUE(dual.convert());
  const WavInfo wd = read_wav(dual.out);
  EXPECT_EQ(wd.channels, 2);
  const std::vector<long long> d = samples_of(wd.data, 2);
  ASSERT_EQ(d.size(), 4U * 30000);
  for (std::size_t f = 0; f < d.size() / 2; ++f) ASSERT_EQ(d[2 * f], d[2 * f + 1]) << f;
  expect_even_frames_are_input(d, 2, one, 1, 0);
}

// 24-bit input; 24-bit output carries the upper three bytes of the 32-bit conversion, so the
// even samples give back the input samples, and 32-bit output gives them times 256.
TEST(Trans02, WideSamplesInAndOut) {
  struct Row {
    const char* box;
    int bytes;
    long long factor;
  };
  const std::vector<int> in = noise(2 * 25000, 6000000, 3);
  for (const Row& r : {Row{"CheckBox11", 3, 1}, Row{"CheckBox15", 4, 256}}) {
    SCOPED_TRACE(r.box);
    PassJob p;
    p.win.checks[r.box] = true;
    p.input(layout(48000, 2, 24, in));
    ASSERT_TRUE(p.convert());
    EXPECT_TRUE(p.logged(" +outbits are " + std::to_string(8 * r.bytes) + " inputs are 24"));
    const WavInfo w = read_wav(p.out);
    EXPECT_EQ(w.bits, 8 * r.bytes);
    EXPECT_EQ(w.block_align, 2 * r.bytes);
    EXPECT_EQ(w.rate, 96000U);
    const std::vector<long long> out = samples_of(w.data, r.bytes);
    ASSERT_EQ(out.size(), 2U * 50000);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::size_t m = i / 2, c = i % 2;
      bad += out[4 * m + c] != in[i] * r.factor;
    }
    EXPECT_EQ(bad, 0U);
  }
}

// A file that fits one read is doubled as a long one is: on time, exactly twice its frames, and
// its output is that of a longer file with the same beginning, up to where its end is felt.
TEST(Trans02, OneReadFileIsDoubledAsALongOneIs) {
  const std::vector<int> in = noise(2 * 10000, 20000, 5);
  PassJob p;
  p.input(layout(44100, 2, 16, in));
  ASSERT_TRUE(p.convert());
  const std::vector<long long> out = samples_of(read_wav(p.out).data, 2);
  ASSERT_EQ(out.size(), 2U * 20000);
  expect_even_frames_are_input(out, 2, in, 2, 0);
  EXPECT_EQ(p.job.report.frames_out, 20000);

  std::vector<int> longer = in;
  const std::vector<int> more = noise(2 * 30000, 20000, 6);
  longer.insert(longer.end(), more.begin(), more.end());
  PassJob q;
  q.input(layout(44100, 2, 16, longer));
  ASSERT_TRUE(q.convert());
  const std::vector<long long> long_out = samples_of(read_wav(q.out).data, 2);
  ASSERT_EQ(long_out.size(), 2U * 80000);
  // The blocks that lie wholly inside the first 10000 frames make output frames 0 .. 12287.
  EXPECT_EQ(std::vector<long long>(out.begin(), out.begin() + 2 * 12288),
            std::vector<long long>(long_out.begin(), long_out.begin() + 2 * 12288));
}

TEST(Trans02, OnlyTheDataChunkIsConverted) {
  const std::vector<int> in = noise(2 * 30000, 20000, 11);
  PassJob p;
  WavLayout s = layout(44100, 2, 16, in);
  s.trailer = pcm16(noise(4000, 30000, 99));  // a chunk of something else after the data
  p.input(s);
  ASSERT_TRUE(p.convert());
  const std::vector<long long> out = samples_of(read_wav(p.out).data, 2);
  ASSERT_EQ(out.size(), 2U * 60000);
  expect_even_frames_are_input(out, 2, in, 2, 0);
}

TEST(Trans02, EmptyDataChunkGivesAnEmptyFile) {
  for (bool trailer : {false, true}) {
    SCOPED_TRACE(trailer);
    PassJob p;
    WavLayout s = layout(44100, 2, 16, {});
    if (trailer) s.trailer = pcm16(noise(100, 1000));
    p.input(s);
    EXPECT_TRUE(p.convert());
    EXPECT_EQ(std::filesystem::file_size(p.out), 46U);
    EXPECT_EQ(read_wav(p.out).data_size, 0U);
  }
}

// A stop after the first chunk: the previous output stays, and its temporary goes.
TEST(Trans02, StopRequestKeepsThePreviousOutput) {
  PassJob p;
  p.win.stop_target = &p.job;
  p.win.texts["Edit19"] = "1";  // one thread: reads of 5 blocks
  p.input(layout(44100, 2, 16, noise(2 * 100000, 20000)));
  p.previous_output();
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_EQ(p.job.fd_out(), kNoFile);
  EXPECT_EQ(p.job.report.frames_out, 2 * 20480 - 4096);  // the first chunk was written
  EXPECT_TRUE(p.previous_output_kept());
}

// The data chunk says more than the file holds, and the file ends on a read boundary (or a part
// of a frame after it): the held half block still comes out, so no frame is lost.
TEST(Trans02, InputCutShortOnAReadBoundaryKeepsItsEnd) {
  for (std::size_t extra_bytes : {0U, 2U}) {
    SCOPED_TRACE(extra_bytes);
    const std::vector<int> in = noise(2 * 40960, 20000, 13);
    WavLayout s = layout(44100, 2, 16, in);
    s.data_size_field = static_cast<std::uint32_t>(s.data.size() + 100000);
    s.data.resize(s.data.size() + extra_bytes, 0x55);
    PassJob p;
    p.input(s);
    ASSERT_TRUE(p.convert());
    const WavInfo w = read_wav(p.out);
    EXPECT_EQ(w.data_size, 2U * 40960 * 4);
    const std::vector<long long> out = samples_of(w.data, 2);
    ASSERT_EQ(out.size(), 2U * 2 * 40960);
    expect_even_frames_are_input(out, 2, in, 2, 0);
  }
}

// An output past 4 GiB is refused before anything is written. The input is a sparse file.
TEST(Trans02, OutputBeyond4GiBIsRefusedUpFront) {
  PassJob p;
  WavLayout s = layout(44100, 2, 16, {});
  const std::uint32_t data_bytes = 0x80000100U;  // doubled: past 4 GiB
  s.data_size_field = data_bytes;
  p.input(s);
  std::filesystem::resize_file(p.in, 44 + std::uintmax_t{data_bytes});
  EXPECT_FALSE(p.convert());
  EXPECT_FALSE(std::filesystem::exists(p.out));
  ASSERT_EQ(p.win.boxes.size(), 1U);
  EXPECT_EQ(p.win.boxes[0].caption, "エラー");
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_FALSE(p.logged("open hozon file (trans02)"));
}

// A write that fails (here: the file size limit) ends the pass with false and a log line.
TEST(Trans02, FailedWriteIsAFailure) {
  PassJob p;
  p.input(layout(44100, 2, 16, noise(2 * 100000, 20000)));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  p.previous_output();
  const bool ok = p.convert();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(p.logged("error: cannot write the output file " + p.out + ": File too large"));
  EXPECT_EQ(p.job.fd_in, kNoFile);
  EXPECT_EQ(p.job.fd_out(), kNoFile);
  EXPECT_TRUE(p.previous_output_kept());
}

TEST(Trans02, UnsupportedInputIsRefused) {
  PassJob p;
  WavLayout s = layout(44100, 2, 16, noise(200, 100));
  s.channels = 0;  // would divide by zero
  p.input(s);
  EXPECT_FALSE(p.convert());
  EXPECT_TRUE(p.logged("対応していません。"));
  EXPECT_FALSE(std::filesystem::exists(p.out));
  EXPECT_EQ(p.job.fd_in, kNoFile);
}

// Fidelity: a 1 kHz sine at -1 dBFS doubled to 88200 Hz against the ideal sine at that rate.
TEST(Trans02, DoubledSineMatchesTheIdealSine) {
  const double amplitude = 32768.0 * std::pow(10.0, -1.0 / 20.0);
  const std::size_t frames = 3 * 44100;
  const std::vector<int> in = sine(frames, 2, 1000.0, 44100.0, amplitude);
  PassJob p;
  p.input(layout(44100, 2, 16, in));
  ASSERT_TRUE(p.convert());
  const std::vector<long long> out = samples_of(read_wav(p.out).data, 2);
  ASSERT_EQ(out.size(), 2 * 2 * frames);
  expect_even_frames_are_input(out, 2, in, 2, 0);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    std::vector<double> got(2 * frames), ideal(2 * frames);
    for (std::size_t t = 0; t < 2 * frames; ++t) {
      got[t] = static_cast<double>(out[2 * t + c]);
      ideal[t] = amplitude * std::sin(2.0 * kPi * 1000.0 * t / 88200.0);
    }
    const double ser = ser_db(got, ideal, 8192, 2 * frames - 8192);
    EXPECT_GE(ser, 85.0);
    RecordProperty("ser_db_channel" + std::to_string(c), std::to_string(ser));
  }
}

}  // namespace

// Float output: the values of the 32-bit integer output, scaled to +-1.0 and not clipped; the
// header is format 3 with a fact chunk.
TEST(Trans02, FloatOutputIsTheIntegerOutputScaledAndUnclipped) {
  const std::vector<int> in = noise(2 * 30000, 20000, 5);
  std::vector<long long> ints;
  for (bool is_float : {false, true}) {
    PassJob p;
    p.input(layout(44100, 2, 16, in));
    p.win.texts["Edit17"] = "6";  // past full scale: the integers clip, the floats do not
    p.win.checks[is_float ? "CheckBox20" : "CheckBox15"] = true;
    ASSERT_TRUE(p.convert());
    const std::vector<std::uint8_t> f = read_file(p.out);
    if (!is_float) {
      ints = samples_of(read_wav(p.out).data, 4);
      EXPECT_GT(p.job.report.clipped, 0);
      continue;
    }
    EXPECT_EQ(p.job.report.clipped, 0);
    EXPECT_GT(p.job.report.peak, 32768.0) << "a float file keeps what lies above full scale";
    ASSERT_EQ(f[20] | (f[21] << 8), 3);
    ASSERT_EQ(std::string(f.begin() + 38, f.begin() + 42), "fact");
    ASSERT_EQ(std::string(f.begin() + 50, f.begin() + 54), "data");
    const std::size_t n = (f.size() - 58) / 4;
    ASSERT_EQ(n, ints.size());
    EXPECT_EQ(f[46] | (f[47] << 8) | (f[48] << 16), static_cast<int>(n / 2)) << "frames in the fact chunk";
    long long compared = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float x;
      std::memcpy(&x, &f[58 + 4 * i], 4);
      const double want = static_cast<double>(ints[i]) / 2147483648.0;
      if (std::abs(want) < 0.99999) {  // the integers that were not clipped
        EXPECT_NEAR(x, want, 1e-7) << i;
        ++compared;
      }
    }
    EXPECT_GT(compared, static_cast<long long>(n / 2));
  }
}

// An output past the RIFF limit (made small here) becomes RF64 with the real sizes in its ds64
// chunk, and reads back, with the formats real tools write, as the same samples.
TEST(Trans02, PastTheRiffLimitTheOutputIsRf64AndReadsBack) {
  const std::vector<int> in = noise(2 * 30000, 20000, 6);
  PassJob p;
  p.input(layout(44100, 2, 16, in));
  p.win.checks["CheckBox21"] = true;
  p.job.riff_limit_bytes = 100000;
  ASSERT_TRUE(p.convert());
  const std::vector<std::uint8_t> f = read_file(p.out);
  ASSERT_EQ(std::string(f.begin(), f.begin() + 4), "RF64");
  ASSERT_EQ(std::string(f.begin() + 12, f.begin() + 16), "ds64");
  std::uint64_t data = 0;
  for (int k = 7; k >= 0; --k) data = (data << 8) | f[28 + static_cast<std::size_t>(k)];
  EXPECT_EQ(data, 2U * 30000 * 4);
  EXPECT_EQ(f.size(), 82 + data);

  PassJob plain;  // the same conversion without the switch (its folder afresh): the 46-byte header
  plain.input(layout(44100, 2, 16, in));
  ASSERT_TRUE(plain.convert());
  const std::vector<std::uint8_t> g = read_file(plain.out);
  EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 82, f.end()), std::vector<std::uint8_t>(g.begin() + 46, g.end()));

  // Read back: the ds64 size stands for the data chunk's 0xFFFFFFFF. (Each PassJob of a test
  // starts its folder afresh, so the file is written into this one's.)
  PassJob back;
  write_file(back.in, f);
  back.job.settings.more_formats = true;
  EXPECT_TRUE(back.job.read_wav_header(back.in, true)) << ::testing::PrintToString(back.log());
  EXPECT_EQ(static_cast<std::uint64_t>(back.job.data_size), data);
  EXPECT_TRUE(back.job.format_supported());
  // And so do the tools people check their files with, where they are installed.
  const std::string q = "'" + back.in + "'";
  if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("test \"$(soxi -s " + q + ")\" = 60000").c_str()), 0) << "soxi: not 60000 frames";
  }
  if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("ffprobe -v error -show_streams " + q + " | grep -qx duration_ts=60000").c_str()), 0)
        << "ffprobe: not 60000 frames";
  }
}

// Precision mode, 24 bits in and out, on tones rounded exactly to 24 bits (a double-precision
// sine at -1 dBFS): the 1 kHz tone at 143 dB SNR or better, no spur of the 20 kHz tone above
// -150 dBc, its gain within 0.001 dB. The 24-bit roundings of input and output alone leave
// about 143.5 dB, so this is the conversion adding next to nothing (measured: 143.3 dB, -157.8
// dBc, 0.000000 dB); the classic arithmetic gives 89.1 dB and -71.4 dBc, its block joins
// showing.
TEST(Trans02, PreciseModeAt24Bits) {
  const double amplitude = 8388608.0 * std::pow(10.0, -1.0 / 20.0);
  const std::size_t frames = 44100;
  struct Tone {
    double hz;
    double min_snr_db, max_spur_dbc, max_gain_error_db;
  };
  for (const Tone& t : {Tone{1000.0, 143.0, -150.0, 0.001}, Tone{20000.0, 0.0, -150.0, 0.001}}) {
    SCOPED_TRACE(t.hz);
    std::vector<int> in(frames);
    for (std::size_t m = 0; m < frames; ++m)
      in[m] = static_cast<int>(std::lround(amplitude * std::sin(2.0 * kPi * t.hz * static_cast<double>(m) / 44100.0)));
    PassJob p;
    p.win.checks["CheckBox24"] = true;
    p.win.checks["CheckBox11"] = true;
    p.input(layout(44100, 1, 24, in));
    ASSERT_TRUE(p.convert());
    EXPECT_TRUE(p.logged("precision mode"));
    const std::vector<long long> out = samples_of(read_wav(p.out).data, 3);
    ASSERT_EQ(out.size(), 2 * 2 * frames);
    std::vector<double> left(2 * frames);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<double>(out[2 * i]);
    const ToneFit fit = fit_tone(left, t.hz, 88200.0, 4096, 2 * frames - 4096);
    EXPECT_GE(fit.snr_db, t.min_snr_db);
    EXPECT_LE(fit.worst_spur_dbc, t.max_spur_dbc) << "at " << fit.worst_spur_hz << " Hz";
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude / amplitude), 0.0, t.max_gain_error_db);
    const std::string at = std::to_string(static_cast<int>(t.hz)) + "hz_";
    RecordProperty(at + "snr_db", std::to_string(fit.snr_db));
    RecordProperty(at + "worst_spur_dbc", std::to_string(fit.worst_spur_dbc));
  }
}

// The precise 2x response stops at the input's Nyquist frequency, and keeps 24 bits at their
// floor, on stereo 24-bit tones rounded exactly from a double-precision sine at -1 dBFS (left
// sine, right cosine), converted to 24 bits:
// - 22 kHz, 50 Hz below 22.05 kHz: its image at 22.1 kHz at most -150 dB against the input tone
//   (measured -164.9 dB; the half-band design before it passed -6.8 dB);
// - 20 kHz, the top of the pass band: its gain within 0.001 dB, and the output against the ideal
//   band-limited interpolation of the rounded input at 147.5 dB or better (measured 147.59;
//   every output sample rounded to 24 bits alone leaves 145.2 dB, so this is most of the even
//   frames rounding back to the input's own samples) and, the ideal tone itself, at 142.9 dB or
//   better (measured 143.09: the input's rounding counts there).
// Each rounded tone repeats every 441 frames, so the ideal interpolation is the sum of the
// harmonics of one period below 22.05 kHz.
TEST(Trans02, PreciseStopBandAndFloorAt24Bits) {
  const double full = 8388608.0, amplitude = full * std::pow(10.0, -1.0 / 20.0);
  const std::size_t frames = 44100, period = 441, from = 8192, to = 2 * frames - 8192;
  for (const double hz : {22000.0, 20000.0}) {
    SCOPED_TRACE(hz);
    std::vector<int> in(2 * frames);
    for (std::size_t m = 0; m < frames; ++m) {
      const double ph =
          2.0 * kPi * static_cast<double>(static_cast<long long>(hz) * static_cast<long long>(m) % 44100) / 44100.0;
      in[2 * m] = static_cast<int>(std::lround(amplitude * std::sin(ph)));
      in[2 * m + 1] = static_cast<int>(std::lround(amplitude * std::cos(ph)));
    }
    PassJob p;
    p.win.checks["CheckBox24"] = true;
    p.win.checks["CheckBox11"] = true;
    p.input(layout(44100, 2, 24, in));
    ASSERT_TRUE(p.convert());
    const std::vector<long long> out = samples_of(read_wav(p.out).data, 3);
    ASSERT_EQ(out.size(), 2 * 2 * frames);
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      std::vector<double> y(2 * frames);
      for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(out[2 * i + c]);
      const ToneFit tone = fit_tone(y, hz, 88200.0, from, to);
      if (hz == 22000.0) {
        std::vector<double> rest(to, 0.0);
        std::copy(tone.residual.begin(), tone.residual.end(), rest.begin() + from);
        const ToneFit image = fit_tone(rest, 44100.0 - hz, 88200.0, from, to);
        EXPECT_LT(20.0 * std::log10(image.amplitude / amplitude), -150.0);
        continue;
      }
      EXPECT_NEAR(20.0 * std::log10(tone.amplitude / amplitude), 0.0, 0.001);
      // One period's harmonics (k cycles per period, |k| < 441 / 2), evaluated at half frames.
      std::vector<std::complex<double>> harmonic(period);
      for (std::size_t k = 0; k < period; ++k)
        for (std::size_t m = 0; m < period; ++m)
          harmonic[k] += static_cast<double>(in[2 * m + c]) *
                         std::polar(1.0 / period, -2.0 * kPi * static_cast<double>(k * m % period) / period);
      std::vector<std::complex<double>> turn(2 * period);  // e^(i pi j / period)
      for (std::size_t j = 0; j < turn.size(); ++j) turn[j] = std::polar(1.0, kPi * static_cast<double>(j) / period);
      double signal = 0.0, ideal_err = 0.0, tone_err = 0.0;
      for (std::size_t t = from; t < to; ++t) {
        double want = 0.0;  // harmonic k (k - 441 above the middle) at t / 2 input frames
        for (std::size_t k = 0; k < period; ++k) {
          const std::size_t kk = k <= period / 2 ? k : k + period;  // k - 441, modulo 882
          want += (harmonic[k] * turn[kk * (t % (2 * period)) % (2 * period)]).real();
        }
        const double ph =
            2.0 * kPi * static_cast<double>(static_cast<long long>(hz) * static_cast<long long>(t) % 88200) / 88200.0;
        const double exact = amplitude * (c == 0 ? std::sin(ph) : std::cos(ph));
        signal += exact * exact;
        ideal_err += (y[t] - want) * (y[t] - want);
        tone_err += (y[t] - exact) * (y[t] - exact);
      }
      EXPECT_GE(10.0 * std::log10(signal / ideal_err), 147.5) << "against the ideal interpolation";
      EXPECT_GE(10.0 * std::log10(signal / tone_err), 142.9) << "against the ideal tone";
    }
  }
}
