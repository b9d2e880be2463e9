#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/Fft2xStream.h"
#include "dsp/Pi.h"
#include "dsp/TFFT2_class.h"
#include "platform/WorkerPool.h"

namespace tavo {
namespace {

using cplx = std::complex<double>;

struct Call {
  int len;   // input frames
  int mode;  // 0 first, 1 following, 2 last
};

std::vector<double> random_frames(int frames, unsigned seed, double amplitude = 32767.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<double> v(2 * static_cast<size_t>(frames));
  for (double& s : v) s = dist(gen);
  return v;
}

// Runs one call into a buffer pre-filled with NaN, so the frames actually written can be
// counted; returns them appended to `stream`.
int run_call(TFFT2_class& p, const double* in, const Call& call, std::vector<double>& stream) {
  const int room = 2 * call.len + 2 * p.get_len();
  std::vector<double> out(2 * static_cast<size_t>(room), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p.f_fft_overlap_2times(in, out.data(), 2, call.len, call.mode), 0);
  int written = 0;
  while (written < room && !std::isnan(out[2 * written])) ++written;
  for (int i = written; i < room; ++i) {
    EXPECT_TRUE(std::isnan(out[2 * i]) && std::isnan(out[2 * i + 1])) << "stray write at " << i;
  }
  stream.insert(stream.end(), out.begin(), out.begin() + 2 * written);
  return written;
}

// Feeds `input` through the calls in order; returns the concatenated output frames.
std::vector<double> run_stream(TFFT2_class& p, const std::vector<double>& input, const std::vector<Call>& calls,
                               std::vector<int>* counts = nullptr) {
  std::vector<double> stream;
  size_t pos = 0;
  for (const Call& call : calls) {
    const int written = run_call(p, input.data() + pos, call, stream);
    if (counts) counts->push_back(written);
    pos += 2 * static_cast<size_t>(call.len);
  }
  return stream;
}

// One block step: the 2N output frames (interleaved) of a block of N input frames.
using BlockStep = std::vector<double> (*)(const std::vector<double>& frames);

// The block step written out with direct DFTs: forward N-point DFT of each channel, widening
// with the split Nyquist bin, inverse 2N-point DFT scaled by 2/2N.
std::vector<double> dft_block(const std::vector<double>& frames) {
  const int n = static_cast<int>(frames.size() / 2), n2 = 2 * n, half = n / 2;
  std::vector<double> y(2 * static_cast<size_t>(n2));
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<cplx> spectrum(n);
    for (int k = 0; k < n; ++k) {
      cplx sum = 0.0;
      for (int t = 0; t < n; ++t) sum += frames[2 * t + ch] * std::polar(1.0, -2.0 * kPi * k * t / n);
      spectrum[k] = sum;
    }
    std::vector<cplx> wide(n2, 0.0);
    for (int k = 0; k < half; ++k) wide[k] = spectrum[k];
    for (int k = half + 1; k < n; ++k) wide[k + n] = spectrum[k];
    wide[half] = spectrum[half] * 0.5;
    wide[n2 - half] = spectrum[half] * 0.5;
    for (int t = 0; t < n2; ++t) {
      cplx sum = 0.0;
      for (int k = 0; k < n2; ++k) sum += wide[k] * std::polar(1.0, 2.0 * kPi * k * t / n2);
      y[2 * t + ch] = (2.0 / n2) * sum.real();
    }
  }
  return y;
}

// The stream around a block step: blocks half a block apart, sixth discard and linear
// cross-fade, with the last half block and the faded tail carried between calls.
class ReferenceDoubler {
 public:
  ReferenceDoubler(int log2n, BlockStep step)
      : step(step),
        n(1 << log2n),
        n2(2 * n),
        half(n / 2),
        x(n2 / 6),
        c(n2 / 2 - 2 * x),
        hist(2 * static_cast<size_t>(half), 0.0),
        overlap(2 * static_cast<size_t>(n), 0.0) {}

  std::vector<double> call(const double* in, int len, int mode) {
    const int nblk = len / half - (mode == 0 ? 1 : 0);
    const int frames = mode == 0 ? 2 * len - n : mode == 1 ? 2 * len : 2 * len + n;
    std::vector<double> out(2 * static_cast<size_t>(frames), 0.0);
    int f = mode == 0 ? 0 : -half;
    for (int b = 0, e = 0; b < nblk; ++b, f += half, e += n) {
      std::vector<double> block(2 * static_cast<size_t>(n));
      for (int t = 0; t < n; ++t) {
        for (int ch = 0; ch < 2; ++ch) block[2 * t + ch] = f + t >= 0 ? in[2 * (f + t) + ch] : hist[2 * t + ch];
      }
      const std::vector<double> y = step(block);
      for (int t = 0; t < n; ++t) {
        const double fade = (t - x) * (1.0 / (c - 1));
        for (int ch = 0; ch < 2; ++ch) {
          const int i = 2 * t + ch;
          double v;
          if (mode == 0 && b == 0)
            v = y[i];
          else if (t < x)
            v = overlap[i];
          else if (t < x + c)
            v = y[i] * fade + overlap[i];
          else
            v = y[i];
          out[2 * static_cast<size_t>(e) + i] = v;
          if (mode == 2 && b == nblk - 1) out[2 * static_cast<size_t>(e + n) + i] = y[2 * n + i];
          if (t < x + c) overlap[i] = t < x ? y[2 * n + i] : y[2 * n + i] * (1.0 - fade);
        }
      }
    }
    if (mode != 2) std::copy(in + 2 * (len - half), in + 2 * len, hist.begin());
    return out;
  }

 private:
  BlockStep step;
  int n, n2, half, x, c;
  std::vector<double> hist, overlap;  // interleaved frames
};

double max_abs_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

struct OracleCase {
  const char* name;
  int log2n;
  std::vector<Call> calls;
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

class AgainstNaiveDft : public ::testing::TestWithParam<OracleCase> {};

TEST_P(AgainstNaiveDft, StreamMatches) {
  const OracleCase& oc = GetParam();
  int total = 0;
  for (const Call& call : oc.calls) total += call.len;
  const std::vector<double> input = random_frames(total, 7u + oc.log2n);
  TFFT2_class fast(oc.log2n);
  ReferenceDoubler naive(oc.log2n, dft_block);
  std::vector<double> got = run_stream(fast, input, oc.calls);
  std::vector<double> want;
  size_t pos = 0;
  for (const Call& call : oc.calls) {
    const std::vector<double> part = naive.call(input.data() + pos, call.len, call.mode);
    want.insert(want.end(), part.begin(), part.end());
    pos += 2 * static_cast<size_t>(call.len);
  }
  ASSERT_EQ(got.size(), want.size());
  EXPECT_LT(max_abs_diff(got, want), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(BlockSteps, AgainstNaiveDft,
                         ::testing::Values(OracleCase{"N16_three_calls", 4, {{32, 0}, {48, 1}, {16, 2}}},
                                           OracleCase{"N16_single_last_call", 4, {{32, 2}}},
                                           OracleCase{"N8_first_then_last", 3, {{8, 0}, {8, 2}}},
                                           OracleCase{"N4_smallest", 2, {{4, 0}, {8, 1}, {4, 2}}},
                                           OracleCase{"N32_four_calls", 5, {{64, 0}, {32, 1}, {32, 1}, {96, 2}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The block step as plain radix-2 stages, one after another over the whole block, with the
// arithmetic the processor is built on: both channels as one complex signal (channel 0 real),
// the N-point forward transform decimated in frequency (bins left bit-reversed), each bin times
// its half-sample shift and 1/N, the N-point inverse decimated in time (2N-point twiddles)
// giving the odd output frames; the even ones are the input. Twiddles and factors are computed
// as the processor computes its tables; the stages of half-length 1 and 2 take 1 and -i (+i
// inverse) exactly.
std::vector<double> radix2_block(const std::vector<double>& frames) {
  const int n = static_cast<int>(frames.size() / 2), n2 = 2 * n, half = n / 2;
  std::vector<double> re(n), im(n);
  for (int k = 0; k < n; ++k) {
    re[k] = frames[2 * k];
    im[k] = frames[2 * k + 1];
  }
  // The twiddle of butterfly k in a stage of half-length h: e^(-+ 2 pi i k / 2h).
  auto twiddle = [&](int h, int k, bool inverse, double& wr, double& wi) {
    const int points = inverse ? n2 : n;
    const int m = k * (points / (2 * h));
    const double angle = (m * kTwoPi) / points;
    wr = h <= 2 ? (k == 0 ? 1.0 : 0.0) : std::cos(angle);
    wi = h <= 2 ? (k == 0 ? 0.0 : 1.0) : std::sin(angle);
    if (!inverse) wi = -wi;
  };
  for (int h = n / 2; h >= 1; h /= 2) {
    for (int j = 0; j < n; j += 2 * h) {
      for (int k = 0; k < h; ++k) {
        double wr, wi;
        twiddle(h, k, false, wr, wi);
        const int a = j + k, b = j + k + h;
        const double dr = re[a] - re[b], di = im[a] - im[b];
        re[a] = re[a] + re[b];
        im[a] = im[a] + im[b];
        re[b] = dr * wr - di * wi;
        im[b] = dr * wi + di * wr;
      }
    }
  }
  int log2n = 0;
  while ((1 << log2n) < n) ++log2n;
  for (int i = 0; i < n; ++i) {
    int k = 0;  // the bin at place i
    for (int bit = 0; bit < log2n; ++bit) k |= ((i >> bit) & 1) << (log2n - 1 - bit);
    const double angle = (k * kTwoPi) / n2;
    const double sign = k < half ? 1.0 : k == half ? 0.0 : -1.0;
    const double sr = sign * std::cos(angle) * ((1.0 / n2) * 2.0);
    const double si = sign * std::sin(angle) * ((1.0 / n2) * 2.0);
    const double xr = re[i], xi = im[i];
    re[i] = xr * sr - xi * si;
    im[i] = xr * si + xi * sr;
  }
  for (int h = 1; h < n; h *= 2) {
    for (int j = 0; j < n; j += 2 * h) {
      for (int k = 0; k < h; ++k) {
        double wr, wi;
        twiddle(h, k, true, wr, wi);
        const int a = j + k, b = j + k + h;
        const double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        const double xr = re[a], xi = im[a];
        re[a] = xr + tr;
        im[a] = xi + ti;
        re[b] = xr - tr;
        im[b] = xi - ti;
      }
    }
  }
  std::vector<double> y(4 * static_cast<size_t>(n));
  for (int m = 0; m < n; ++m) {
    y[4 * m] = frames[2 * m];
    y[4 * m + 1] = frames[2 * m + 1];
    y[4 * m + 2] = re[m];
    y[4 * m + 3] = im[m];
  }
  return y;
}

// The fast kernels (stage pairs in registers, the copies folded into the first and last
// stages, vector lanes) do the plain stages' operations on the same values: the stream is equal
// bit for bit, for the sizes that take each of their paths (N = 16: a group of 4; 32: of 8;
// 64 and 4096: of 16; 8192 and 16384: quarters longer than a cached group).
TEST(Fft2Kernels, BitIdenticalToPlainRadix2Stages) {
  for (int log2n : {4, 5, 6, 12, 13, 14}) {
    SCOPED_TRACE(log2n);
    const int n = 1 << log2n;
    const std::vector<Call> calls{{2 * n, 0}, {n, 1}, {2 * n, 1}, {n, 2}};
    const std::vector<double> input = random_frames(6 * n, 41u + log2n);
    TFFT2_class fast(log2n);
    const std::vector<double> got = run_stream(fast, input, calls);
    ReferenceDoubler plain(log2n, radix2_block);
    std::vector<double> want;
    size_t pos = 0;
    for (const Call& call : calls) {
      const std::vector<double> part = plain.call(input.data() + pos, call.len, call.mode);
      want.insert(want.end(), part.begin(), part.end());
      pos += 2 * static_cast<size_t>(call.len);
    }
    ASSERT_EQ(got.size(), want.size());
    size_t unequal = 0, first = 0;
    for (size_t i = got.size(); i-- > 0;) {
      if (got[i] != want[i]) {
        ++unequal;
        first = i;
      }
    }
    EXPECT_EQ(unequal, 0u) << "of " << got.size() << " values, the first at " << first;
  }
}

// The program's configuration: N = 4096, chunks of 5 N frames.
class Fft2Stream : public ::testing::Test {
 protected:
  static constexpr int chunk = 20480;
  TFFT2_class p{12};
  const std::vector<Call> three_calls{{chunk, 0}, {chunk, 1}, {chunk, 2}};
};

TEST_F(Fft2Stream, ConstantInGivesConstantOut) {
  std::vector<double> input(2 * 3 * chunk);
  for (size_t i = 0; i < input.size(); i += 2) {
    input[i] = 1234.5;
    input[i + 1] = -32768.0;
  }
  const std::vector<double> out = run_stream(p, input, three_calls);
  ASSERT_EQ(out.size(), 2 * input.size());
  double worst = 0.0;
  for (size_t i = 0; i < out.size(); i += 2) {
    worst = std::max({worst, std::abs(out[i] - 1234.5), std::abs(out[i + 1] + 32768.0)});
  }
  EXPECT_LT(worst, 1e-7);
}

TEST_F(Fft2Stream, FrameCountsAndEvenOutputsAreTheInput) {
  const std::vector<double> input = random_frames(3 * chunk, 11u);
  std::vector<int> counts;
  const std::vector<double> out = run_stream(p, input, three_calls, &counts);
  EXPECT_EQ(counts, (std::vector<int>{36864, 40960, 45056}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(counts[i], p.output_frames(chunk, three_calls[i].mode));
  ASSERT_EQ(out.size(), 2 * input.size());
  double worst = 0.0;
  for (size_t m = 0; m < input.size() / 2; ++m) {
    worst = std::max({worst, std::abs(out[4 * m] - input[2 * m]), std::abs(out[4 * m + 1] - input[2 * m + 1])});
  }
  EXPECT_LT(worst, 1e-7);
}

TEST_F(Fft2Stream, SingleLastCallIsLedByDoubledSilence) {
  const int n = p.get_len();
  const std::vector<double> input = random_frames(n, 13u);
  std::vector<double> out;
  EXPECT_EQ(run_call(p, input.data(), {n, 2}, out), 12288);
  double worst = 0.0;
  for (int m = 0; m < 6144; ++m) {
    const double want_l = m < 2048 ? 0.0 : input[2 * (m - 2048)];
    const double want_r = m < 2048 ? 0.0 : input[2 * (m - 2048) + 1];
    worst = std::max({worst, std::abs(out[4 * m] - want_l), std::abs(out[4 * m + 1] - want_r)});
  }
  EXPECT_LT(worst, 1e-7);
}

TEST_F(Fft2Stream, NyquistInputGivesHalfRateCosine) {
  const double v = 20000.0;
  std::vector<double> input(2 * 3 * chunk);
  for (size_t m = 0; m < input.size() / 2; ++m) {
    input[2 * m] = m % 2 ? -v : v;
    input[2 * m + 1] = m % 2 ? v : -v;
  }
  const std::vector<double> out = run_stream(p, input, three_calls);
  double worst = 0.0;
  for (size_t t = 0; t < out.size() / 2; ++t) {
    const double want = v * std::cos(kPi * static_cast<double>(t % 4) / 2.0);
    worst = std::max({worst, std::abs(out[2 * t] - want), std::abs(out[2 * t + 1] + want)});
  }
  EXPECT_LT(worst, 1e-7);
}

TEST_F(Fft2Stream, ChannelsStayIndependent) {
  std::vector<double> left_only = random_frames(3 * chunk, 17u);
  std::vector<double> with_right = left_only;
  const std::vector<double> other = random_frames(3 * chunk, 19u);
  for (size_t i = 1; i < left_only.size(); i += 2) {
    left_only[i] = 0.0;
    with_right[i] = other[i];
  }
  const std::vector<double> a = run_stream(p, left_only, three_calls);
  TFFT2_class q(12);
  const std::vector<double> b = run_stream(q, with_right, three_calls);
  ASSERT_EQ(a.size(), b.size());
  double right_leak = 0.0, left_change = 0.0;
  for (size_t i = 0; i < a.size(); i += 2) {
    right_leak = std::max(right_leak, std::abs(a[i + 1]));
    left_change = std::max(left_change, std::abs(a[i] - b[i]));
  }
  EXPECT_LT(right_leak, 1e-7);
  EXPECT_LT(left_change, 1e-7);
}

TEST_F(Fft2Stream, RefusedAndEmptyCallsTouchNothing) {
  struct Refusal {
    int nch, len, result;
  };
  const Refusal cases[] = {{1, 4096, -1}, {1, 4095, -1}, {3, 4096, -1},  {2, 4095, -2},
                           {2, 6000, -2}, {2, 2048, -2}, {2, -4096, -2}, {2, 0, 0}};
  const std::vector<double> input = random_frames(2 * chunk, 23u);
  const std::vector<double> junk = random_frames(8192, 29u);
  TFFT2_class fresh(12);
  std::vector<double> out_p, out_fresh;
  run_call(p, input.data(), {chunk, 0}, out_p);
  run_call(fresh, input.data(), {chunk, 0}, out_fresh);
  for (const Refusal& r : cases) {
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "nch=" << r.nch << " len=" << r.len << " mode=" << mode);
      std::vector<double> out(2 * 20480, 777.0);
      EXPECT_EQ(p.f_fft_overlap_2times(junk.data(), out.data(), r.nch, r.len, mode), r.result);
      EXPECT_EQ(out, std::vector<double>(2 * 20480, 777.0));
    }
  }
  // The state carried to the next call is that of an object that saw no refused call.
  run_call(p, input.data() + 2 * chunk, {chunk, 2}, out_p);
  run_call(fresh, input.data() + 2 * chunk, {chunk, 2}, out_fresh);
  EXPECT_EQ(out_p, out_fresh);
}

TEST(Fft2Transform, PlainFftMatchesDirectDft) {
  const int log2n = 4, n = 16, n2 = 32;
  TFFT2_class p(log2n);
  const std::vector<double> x = random_frames(n2, 31u, 1.0);  // n2 complex values
  std::vector<double> fwd(x.begin(), x.begin() + 2 * n);
  ASSERT_EQ(p.fft(log2n, fwd.data(), 0), 0);
  std::vector<double> inv = x;
  ASSERT_EQ(p.fft(log2n + 1, inv.data(), 1), 0);
  for (int k = 0; k < n2; ++k) {
    cplx want_inv = 0.0, want_fwd = 0.0;
    for (int t = 0; t < n2; ++t) {
      want_inv += cplx(x[2 * t], x[2 * t + 1]) * std::polar(2.0 / n2, 2.0 * kPi * k * t / n2);
      if (k < n && t < n) want_fwd += cplx(x[2 * t], x[2 * t + 1]) * std::polar(1.0, -2.0 * kPi * k * t / n);
    }
    EXPECT_NEAR(inv[2 * k], want_inv.real(), 1e-12);
    EXPECT_NEAR(inv[2 * k + 1], want_inv.imag(), 1e-12);
    if (k < n) {
      EXPECT_NEAR(fwd[2 * k], want_fwd.real(), 1e-12);
      EXPECT_NEAR(fwd[2 * k + 1], want_fwd.imag(), 1e-12);
    }
  }
  // A size the tables were not made for is refused, data untouched.
  std::vector<double> keep = x;
  EXPECT_EQ(p.fft(log2n + 1, keep.data(), 0), -1);
  EXPECT_EQ(p.fft(log2n, keep.data(), 1), -1);
  EXPECT_EQ(keep, x);
}

// The precise response: flat to 0.4535 of the input rate (20 kHz at 44.1 kHz), at least 160 dB
// down from half of it (22.05 kHz, the input's Nyquist frequency: no image of the input's band
// passes), a kernel of a few hundred taps.
TEST(Fft2Precise, ResponseBands) {
  const TFFT2_class p(12, true);
  EXPECT_TRUE(p.is_precise());
  EXPECT_GT(p.precise_taps(), 200);
  EXPECT_LT(p.precise_taps(), 2 * 1365);  // shorter than the frames a block discards
  double ripple = 0.0, stop = 0.0;
  for (double hz = 0.0; hz <= 20000.0; hz += 25.0) ripple = std::max(ripple, std::abs(p.response(hz, 44100.0) - 1.0));
  for (double hz = 22050.0; hz <= 44100.0; hz += 25.0) stop = std::max(stop, std::abs(p.response(hz, 44100.0)));
  EXPECT_LT(20.0 * std::log10(1.0 + ripple), 1e-6);  // dB
  EXPECT_LT(20.0 * std::log10(stop), -160.0);
  const TFFT2_class classic(12);
  EXPECT_FALSE(classic.is_precise());
  EXPECT_EQ(classic.response(20000.0, 44100.0), 1.0);
  EXPECT_EQ(classic.response(24100.0, 44100.0), 0.0);
  EXPECT_THROW(TFFT2_class(9, true), std::invalid_argument) << "a kernel longer than the discarded frames";
}

// Precise blocks are exact fast convolution: the output does not depend on where the block
// boundaries fall (the same input a quarter block later gives the same output a quarter block
// later). The classic blocks fail that at their joins by about -90 dB; their even output
// frames are the input.
TEST(Fft2Precise, JoinsAreExact) {
  const int chunk = 20480, shift = 1024;
  const std::vector<double> input = random_frames(3 * chunk - shift, 17u);
  std::vector<double> late(2 * static_cast<size_t>(shift), 0.0);
  late.insert(late.end(), input.begin(), input.end());
  std::vector<double> early = input;
  early.resize(late.size(), 0.0);
  const std::vector<Call> calls{{chunk, 0}, {chunk, 1}, {chunk, 2}};
  for (bool precise : {true, false}) {
    SCOPED_TRACE(precise);
    TFFT2_class a(12, precise), b(12, precise);
    const std::vector<double> out_a = run_stream(a, early, calls);
    const std::vector<double> out_b = run_stream(b, late, calls);
    ASSERT_EQ(out_a.size(), 2 * early.size());
    double worst = 0.0, even = 0.0;
    for (size_t t = 8192; t + 2 * shift + 8192 < out_a.size() / 2; ++t)
      for (int c = 0; c < 2; ++c) worst = std::max(worst, std::abs(out_a[2 * t + c] - out_b[2 * (t + 2 * shift) + c]));
    for (size_t m = 0; m < input.size() / 2; ++m)
      for (int c = 0; c < 2; ++c) even = std::max(even, std::abs(out_a[4 * m + c] - input[2 * m + c]));
    if (precise) {
      EXPECT_LT(worst, 1e-6);  // 32767 full scale: -210 dB
    } else {
      EXPECT_GT(worst, 0.1);
      EXPECT_LT(even, 1e-7);
    }
  }
}

// A whole input through the stream the pass drives (process once, then finish): its output frames.
std::vector<double> doubled(TFFT2_class& p, const std::vector<double>& in) {
  Fft2xStream s(p, false);
  const long long frames = static_cast<long long>(in.size() / 2);
  std::vector<double> out(2 * static_cast<size_t>(2 * frames));
  std::vector<double> room;
  long long base = 0;
  const FrameStream::Take take = [&](long long at, const double* f, long long count) {
    std::copy(f, f + 2 * count, out.begin() + 2 * (base + at));
  };
  std::copy(in.begin(), in.end(), s.input(frames));
  room.resize(2 * static_cast<size_t>(s.max_output(frames)));
  base += s.process(frames, room.data(), take);
  room.resize(2 * static_cast<size_t>(s.max_finish()));
  base += s.finish(room.data(), take);
  EXPECT_EQ(base, 2 * frames);
  return out;
}

// The largest difference of two outputs over output frames [from, to).
double max_diff(const std::vector<double>& a, const std::vector<double>& b, long long from, long long to) {
  double worst = 0.0;
  for (long long i = 2 * from; i < 2 * to; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Both ends of a precise output are the input, zero-extended on both sides, convolved with the
// engine's kernel as it stands in the middle of a stream (the response to an impulse there),
// whatever the length against the block: the first block is not circular, and the end is never
// in a block's wrapped frames. The ends are the first and last two blocks' worth of output.
TEST(Fft2Edges, PreciseEndsAreTheZeroExtendedConvolution) {
  TFFT2_class p(12, true);
  const int n = p.get_len(), half_k = p.precise_taps() / 2 + 2;  // one odd frame beyond the taps
  std::vector<double> impulse(2 * static_cast<size_t>(8 * n), 0.0);
  impulse[2 * 4 * n] = 1.0;
  const std::vector<double> h = doubled(p, impulse);
  std::vector<double> kernel(2 * static_cast<size_t>(half_k) + 1);  // kernel[half_k + j]: output 2m + j of input m
  for (int j = -half_k; j <= half_k; ++j) kernel[half_k + j] = h[2 * (8 * n + j)];
  double sum = 0.0;
  for (const double k : kernel) sum += k;
  ASSERT_NEAR(sum, 2.0, 1e-7) << "the zero-filled input's gain, taken twice";
  ASSERT_LT(std::abs(kernel[0]) + std::abs(kernel[2 * half_k]), 1e-15) << "the kernel is all there";

  for (const int len : {1, 4095, 4096, 8191, 8192, 65536, 65537}) {
    SCOPED_TRACE(len);
    const std::vector<double> x = random_frames(len, 31u + static_cast<unsigned>(len));
    const std::vector<double> got = doubled(p, x);
    const long long frames = 2LL * len, edge = std::min<long long>(frames, 2LL * n);
    std::vector<double> want(got.size(), 0.0);
    auto reference = [&](long long from, long long to) {
      for (long long t = from; t < to; ++t) {
        for (long long m = std::max(0LL, (t - half_k + 1) / 2); m < len && 2 * m <= t + half_k; ++m) {
          const double k = kernel[static_cast<size_t>(half_k + t - 2 * m)];
          want[2 * t] += k * x[2 * m];
          want[2 * t + 1] += k * x[2 * m + 1];
        }
      }
    };
    reference(0, edge);
    reference(std::max(edge, frames - edge), frames);
    EXPECT_LT(max_diff(got, want, 0, edge), 1e-7) << "start";  // of 32767 full scale
    EXPECT_LT(max_diff(got, want, frames - edge, frames), 1e-7) << "end";
  }
}

// What the precise blocks compute is the designed low-pass, at every block size (those whose
// transforms end on radix-4 groups of 16, 10 and 12, and the others, 11 and 13): the response to
// an impulse in the middle of a stream, both its output phases, is the kernel whose response
// the design states, flat within 1e-6 dB to 20 kHz at 44.1 kHz and 160 dB down from 22.05 kHz.
TEST(Fft2Precise, EveryBlockSizeGivesTheDesignedKernel) {
  for (const int log2n : {10, 11, 12, 13}) {
    SCOPED_TRACE(log2n);
    TFFT2_class p(log2n, true);
    const int n = p.get_len(), half_k = p.precise_taps() / 2 + 1;
    std::vector<double> impulse(2 * static_cast<size_t>(8 * n), 0.0);
    impulse[2 * 4 * n + 1] = 1.0;  // channel 1; channel 0 stays silent
    const std::vector<double> h = doubled(p, impulse);
    double outside = 0.0, silent = 0.0;
    for (std::size_t t = 0; t < h.size() / 2; ++t) {
      silent = std::max(silent, std::abs(h[2 * t]));
      if (std::llabs(static_cast<long long>(t) - 8LL * n) >= half_k)
        outside = std::max(outside, std::abs(h[2 * t + 1]));
    }
    EXPECT_LT(outside, 1e-15) << "the kernel is no longer than designed";
    EXPECT_LT(silent, 1e-15);
    double ripple = 0.0, stop = 0.0, design = 0.0;
    for (double f = 0.0; f <= 1.0; f += 1.0 / 2048) {  // cycles per input frame
      double got = 0.0;  // H(f) = 1/2 sum of the kernel's taps (the input taken twice) cos(pi f j)
      for (int j = -half_k; j <= half_k; ++j) got += 0.5 * h[2 * (8 * n + j) + 1] * std::cos(kPi * f * j);
      design = std::max(design, std::abs(got - p.response(f, 1.0)));
      if (f <= 0.4535) ripple = std::max(ripple, std::abs(got - 1.0));
      if (f >= 0.5) stop = std::max(stop, std::abs(got));
    }
    EXPECT_LT(design, 1e-13);
    EXPECT_LT(20.0 * std::log10(1.0 + ripple), 1e-6);  // dB
    EXPECT_LT(20.0 * std::log10(stop), -160.0);
  }
}

// The classic end, at lengths on and about whole blocks, is the output the same input gives in
// the middle of a stream (preceded and followed by two blocks of silence, so that the blocks fall
// on the same frames): the final block's wrapped frames never reach the output. Lengths whose
// last part block holds up to 2730 frames always ended so.
TEST(Fft2Edges, ClassicEndIsJoinedAsInTheMiddle) {
  TFFT2_class p(12);
  const int n = p.get_len();
  for (const int len : {8191, 8192, 8193, 3 * 4096 - 1366, 3 * 4096 - 1364, 3 * 4096 - 683, 65535}) {
    SCOPED_TRACE(len);
    const std::vector<double> x = random_frames(len, 41u + static_cast<unsigned>(len));
    std::vector<double> padded(2 * static_cast<size_t>(2 * n), 0.0);
    padded.insert(padded.end(), x.begin(), x.end());
    padded.resize(padded.size() + 2 * static_cast<size_t>(2 * n), 0.0);
    const std::vector<double> got = doubled(p, x);
    std::vector<double> want = doubled(p, padded);
    want.erase(want.begin(), want.begin() + 2 * static_cast<std::ptrdiff_t>(2 * n) * 2);
    const long long frames = 2LL * len, from = std::max(0LL, frames - 2LL * n);
    EXPECT_LT(max_diff(got, want, from, frames), 1e-9);
  }
}

TEST(Fft2Construct, SizesAndRejectedLog2) {
  TFFT2_class p(12);
  EXPECT_EQ(p.get_len(), 4096);
  EXPECT_EQ(p.get_len2(), 8192);
  EXPECT_EQ(TFFT2_class::two_pow(-1), 1);
  for (int bad : {-1, 0, 1, 21}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TFFT2_class{bad}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// The blocks of a call shared among threads give the one thread's stream bit for bit, whatever
// the thread count and however the stream is cut into calls (the chunk a pass reads may grow
// with the threads).
TEST(Fft2Threads, StreamIsTheSameForEveryThreadCountAndCut) {
  const int n = 1 << 12;
  const std::vector<double> input = random_frames(24 * n, 5u);
  for (const bool precise : {false, true}) {  // precise: its block grid is the stream's, not the calls'
    SCOPED_TRACE(precise);
    TFFT2_class alone(12, precise);
    const std::vector<double> want = run_stream(alone, input, {{5 * n, 0}, {5 * n, 1}, {5 * n, 1}, {9 * n, 2}});
    ASSERT_EQ(want.size(), 2 * input.size());
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      WorkerPool pool(threads);
      TFFT2_class p(12, precise);
      p.set_pool(&pool);
      EXPECT_EQ(run_stream(p, input, {{5 * n, 0}, {5 * n, 1}, {5 * n, 1}, {9 * n, 2}}), want);
      EXPECT_EQ(run_stream(p, input, {{15 * n, 0}, {9 * n, 2}}), want) << "cut into other calls";
      EXPECT_EQ(run_stream(p, input, {{n, 0}, {23 * n, 2}}), want);
      if (precise) {
        EXPECT_EQ(run_stream(p, input, {{n, 0}, {n, 1}, {n, 1}, {21 * n, 2}}), want);
      }
    }
  }
}

}  // namespace
}  // namespace tavo
