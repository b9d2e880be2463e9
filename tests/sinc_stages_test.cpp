// The precise linear-phase sinc in two stages (FFT 2x low-pass, then a short sum) against the
// one-kernel converter it stands for: the same length, the same frames within the stages' error
// budget in the pass band, and the stream's first and last frames too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "dsp/SincStream.h"
#include "job/EngineDesign.h"

namespace tavo {
namespace {

RunSettings precise_settings() {
  RunSettings s;
  s.precise = true;
  return s;
}

SincResampler::Setup setup_for(long long in, long long out, int channels, int out_bytes,
                               const RunSettings& s = precise_settings()) {
  return sinc_setup(s, in, out, channels, out_bytes, s.atten_for(8 * out_bytes), SincTables{});
}

// The whole input in calls of `piece` frames, then the finish; every output frame.
std::vector<double> run(FrameStream& s, const std::vector<double>& in, long long piece) {
  const int nch = s.in_channels();
  const long long frames = static_cast<long long>(in.size()) / nch;
  std::vector<double> result, out;
  for (long long at = 0; at < frames; at += piece) {
    const long long n = std::min(piece, frames - at);
    std::copy(in.begin() + at * nch, in.begin() + (at + n) * nch, s.input(n));
    out.assign(static_cast<std::size_t>(s.max_output(n) * nch), 0.0);
    const long long made = s.process(n, out.data(), {});
    EXPECT_GE(made, 0);
    result.insert(result.end(), out.begin(), out.begin() + std::max(0LL, made) * nch);
  }
  do {
    out.assign(static_cast<std::size_t>(s.max_finish() * nch), 0.0);
    const long long made = s.finish(out.data(), {});
    EXPECT_GE(made, 0);
    result.insert(result.end(), out.begin(), out.begin() + std::max(0LL, made) * nch);
  } while (s.finishing());
  return result;
}

// Tones within the pass band in 16-bit steps, scaled with the rate: at 44.1 kHz 1, 7 and 19 kHz
// (the channels apart by their phases), or 1 kHz alone from phase 0 (the second channel
// inverted), which in 8820 frames ends at phase 0 too: its ends are no steps.
std::vector<double> tones(long long in_rate, int channels, long long frames, bool low_only) {
  std::vector<double> v(static_cast<std::size_t>(frames * channels));
  const double scale = static_cast<double>(in_rate) / 44100.0;
  const std::vector<double> hz = low_only ? std::vector<double>{1000.0} : std::vector<double>{1000.0, 7000.0, 19000.0};
  for (long long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      double x = 0.0;
      for (const double f : hz)
        x += 10000.0 * std::sin(2.0 * 3.14159265358979 * f * scale * static_cast<double>(i) / in_rate +
                                (low_only ? 0.0 : c * f));
      v[static_cast<std::size_t>(i * channels + c)] = low_only && c == 1 ? -x : x;
    }
  return v;
}

struct StagesCase {
  long long in, out;
  int channels;
  int out_bytes;  ///< 2: the 125 dB design; deeper: 170 dB
};
void PrintTo(const StagesCase& c, std::ostream* os) {
  *os << c.in << " -> " << c.out << " Hz, " << c.channels << " ch, " << 8 * c.out_bytes << " bits";
}

class SincStages : public ::testing::TestWithParam<StagesCase> {};

// The error budget of the stages (SincStagesStream) and of the one kernel, as amplitudes of
// full scale (32768 steps): their pass bands' ripples together. 16 bits: 125 dB designs on both
// sides (5.6e-7 each); deeper: the 2x stage's 6e-9 and two 170 dB ripples of 3.2e-9.
double budget(int out_bytes) { return out_bytes == 2 ? 1.2e-6 : 1.3e-8; }
// At the stream's ends a tone's start and stop put some of it in the transition band (0.4535 to
// 0.5 of the input rate), which the 2x stage's 170 dB kernel shapes a little otherwise than the
// one kernel of 125 dB (1.3e-5 of full scale for the low tone) or of 170 dB (1.6e-7). Without the
// 2x stage's ringing before the first frame and after the last the ends were 6e-5 to 1e-3 off.
double ends_budget(int out_bytes) { return out_bytes == 2 ? 3e-5 : 1e-6; }

// The largest difference of the two outputs, as a share of full scale (32768 steps), over the
// output frames [from, to).
double largest(const std::vector<double>& a, const std::vector<double>& b, int channels, long long from, long long to) {
  double most = 0.0;
  for (auto k = static_cast<std::size_t>(from * channels); k < static_cast<std::size_t>(to * channels); ++k)
    most = std::max(most, std::fabs(a[k] - b[k]) / 32768.0);
  return most;
}

TEST_P(SincStages, MatchOneKernelWithinTheBudgetOverTheWholeStream) {
  const StagesCase c = GetParam();
  const SincResampler::Setup one = setup_for(c.in, c.out, c.channels, c.out_bytes);
  ASSERT_TRUE(sinc_in_stages(one));
  const long long frames = 8820;  // 200 periods of the low tone; three blocks of the 2x stage
  StreamRequest req;
  req.in_rate = c.in;
  req.out_rate = c.out;
  for (const bool low_only : {false, true}) {
    SCOPED_TRACE(low_only ? "1 kHz" : "1, 7 and 19 kHz");
    const std::vector<double> in = tones(c.in, c.channels, frames, low_only);
    SincStream single(std::make_unique<SincResampler>(one), c.in, c.out);
    const std::vector<double> want = run(single, in, 10000);
    std::unique_ptr<FrameStream> staged = make_sinc_stream(one, c.channels);
    const std::vector<double> got = run(*staged, in, 7000);
    ASSERT_EQ(got.size(), want.size()) << "the output's length";
    const long long out_frames = static_cast<long long>(got.size()) / c.channels;
    EXPECT_EQ(out_frames, request_output_frames(req, frames));
    // Away from the ends, the pass band's tones within the budget.
    const long long edge = out_frames / 10;
    EXPECT_LE(largest(got, want, c.channels, edge, out_frames - edge), budget(c.out_bytes));
    // The ends: the low tone starts at frame 0 and stops at the last one (see ends_budget).
    if (low_only) {
      EXPECT_LE(largest(got, want, c.channels, 0, edge), ends_budget(c.out_bytes)) << "the first frames";
      EXPECT_LE(largest(got, want, c.channels, out_frames - edge, out_frames), ends_budget(c.out_bytes)) << "the last frames";
    }
  }
}

const StagesCase kStagesCases[] = {
    {44100, 48000, 2, 2}, {44100, 48000, 2, 4}, {44100, 96000, 1, 3},
    {48000, 88200, 2, 2}, {22050, 48000, 2, 4}, {8000, 44100, 1, 2},
};
INSTANTIATE_TEST_SUITE_P(Ratios, SincStages, ::testing::ValuesIn(kStagesCases));

// Two stages only for the precise linear-phase low-pass going up; the rest keeps its one kernel
// (the minimum phase is its own design, interpolation alone has no sharp edge to share out,
// and going down the 2x stage has nothing to give).
TEST(SincStagesChoice, OnlyThePreciseLinearLowPassGoingUp) {
  RunSettings min_phase = precise_settings();
  min_phase.min_phase = true;
  RunSettings no_lpf = precise_settings();
  no_lpf.lpf_off = true;
  RunSettings classic;
  EXPECT_TRUE(sinc_in_stages(setup_for(44100, 48000, 2, 2)));
  EXPECT_TRUE(sinc_in_stages(setup_for(44100, 96000, 2, 3)));
  EXPECT_FALSE(sinc_in_stages(setup_for(48000, 44100, 2, 2)));
  EXPECT_FALSE(sinc_in_stages(setup_for(44100, 48000, 2, 2, min_phase)));
  EXPECT_FALSE(sinc_in_stages(setup_for(44100, 48000, 2, 2, no_lpf)));
  EXPECT_FALSE(sinc_in_stages(setup_for(44100, 48000, 2, 2, classic)));
  // A step up beyond the stages' reach, and a ratio whose period is too long for their lead.
  EXPECT_FALSE(sinc_in_stages(setup_for(8000, 96000, 2, 2)));
  EXPECT_FALSE(sinc_in_stages(setup_for(88201, 96000, 2, 2)));
}

}  // namespace
}  // namespace tavo
