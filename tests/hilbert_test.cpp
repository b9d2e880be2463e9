/*
 * Tests the minimum-phase conversion of filter taps from the bottom up: the FFT, the fold weights
 * and the log magnitude, then the whole conversion, then the stored tap tables. Expected values
 * come from directly summed DFTs, hand-worked arrays and recorded taps, so the FFT is not judged
 * by its own output. The single steps need a size first, through init_fft or alloc_arrays, while
 * min_phase sets up a fresh object by itself and copy_result must follow it. The MinPhase259 tests
 * share one conversion held in a static; the other tests build their own objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dsp/MinPhaseTables.h"
#include "dsp/Pi.h"
#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"

namespace tavo {
namespace {

using cplx = std::complex<double>;

// Bin k of the n-point DFT of real x (zero beyond x), summed directly.
cplx naive_bin(std::span<const double> x, std::size_t n, std::size_t k) {
  cplx s = 0;
  // Reducing i * k modulo n keeps the angle within one turn, so large products cost no precision.
  // With n = 32768, i = 258 and k = 32767 the factor is 32510 instead of 8453886.
  for (std::size_t i = 0; i < x.size(); ++i)
    s += x[i] * std::polar(1.0, -kTwoPi * static_cast<double>((i * k) % n) / static_cast<double>(n));
  return s;
}

// Copies just the n taps that design_lpf reports, into a vector that outlives the local designer
// object.
std::vector<double> design(float atten_db) {
  TWINDOWS_class d;
  const int n = d.design_lpf(atten_db, 0.1f, 1.0f);
  return {d.taps().begin(), d.taps().begin() + n};
}

TEST(HilbertFft, LengthFollowsTheRate) {
  // The size is the largest power of two not above the rate: 44100 gives 32768, and 2097151, one
  // below 2^21, still gives 2^20.
  const std::pair<int, int> cases[] = {{44100, 32768},   {48000, 32768}, {22050, 16384},
                                       {88200, 65536},   {96000, 65536}, {176400, 131072},
                                       {192000, 131072}, {8000, 4096},   {2097151, 1048576}};
  for (auto [rate, n] : cases) {
    SCOPED_TRACE(rate);
    TCDFT_HIBERT h;
    ASSERT_TRUE(h.init_fft(rate));
    EXPECT_EQ(h.fft_size(), n);
  }
  // A fresh object, so the tables_ready check below shows that neither refused rate left tables
  // behind.
  TCDFT_HIBERT h;
  EXPECT_FALSE(h.init_fft(0));
  // A header's rate of 2^21 Hz or more would size tables of gigabytes (2^30 points near 2^31 Hz).
  EXPECT_FALSE(h.init_fft(2097152));
  EXPECT_FALSE(h.tables_ready());
  EXPECT_EQ(TCDFT_HIBERT::two_pow(-3), 1);
}

TEST(HilbertFft, ForwardMatchesNaiveDftAndMode3Inverts) {
  TCDFT_HIBERT h;
  ASSERT_TRUE(h.init_fft(100));  // N = 64
  const std::size_t n = 64;
  ASSERT_EQ(h.fft_size(), static_cast<int>(n));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  // Complex values are interleaved, real part at 2k and imaginary part at 2k + 1, hence 2n doubles
  // for n points.
  std::vector<double> input(2 * n);
  for (double& v : input) v = u(rng);

  // Modes 0, 1, 2 and 7 must all give the same unscaled forward transform; of the modes tried
  // here, 3 alone inverts.
  for (int mode : {0, 1, 2, 7}) {
    SCOPED_TRACE(mode);
    std::vector<double> x = input;
    ASSERT_EQ(h.fft(x, mode), 0);
    for (std::size_t k = 0; k < n; ++k) {
      cplx ref = 0;
      for (std::size_t i = 0; i < n; ++i)
        ref += cplx(input[2 * i], input[2 * i + 1]) * std::polar(1.0, -kTwoPi * static_cast<double>(i * k % n) / n);
      ASSERT_NEAR(x[2 * k], ref.real(), 1e-12) << k;
      ASSERT_NEAR(x[2 * k + 1], ref.imag(), 1e-12) << k;
    }
    // The transform works in place, so this inverts the spectrum just checked. Comparing with the
    // input unscaled means that mode 3 also divides by N.
    ASSERT_EQ(h.fft(x, 3), 0);
    for (std::size_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(x[i], input[i], 1e-15) << i;
  }
  // One complex value short of 64 points: 126 doubles where 128 are needed.
  std::vector<double> short_buffer(2 * n - 2);
  EXPECT_EQ(h.fft(short_buffer, 0), -1);
}

TEST(HilbertFold, WeightsForOddAndEvenLengths) {
  TCDFT_HIBERT h;
  EXPECT_FALSE(h.make_fold()) << "no arrays yet";
  ASSERT_TRUE(h.alloc_arrays(7));
  ASSERT_TRUE(h.make_fold());
  // Bin 0 keeps weight 1, positive frequencies are doubled and negative ones cleared. An odd
  // length has no Nyquist bin, so 1 to 3 are doubled and 4 to 6 become zero.
  EXPECT_EQ(std::vector<double>(h.fold_weights().begin(), h.fold_weights().end()),
            (std::vector<double>{1, 2, 2, 2, 0, 0, 0}));
  ASSERT_TRUE(h.alloc_arrays(8));
  ASSERT_TRUE(h.make_fold());
  // With 8 points, bin 4 is the Nyquist bin. It is its own mirror image, so it keeps weight 1 like
  // bin 0.
  EXPECT_EQ(std::vector<double>(h.fold_weights().begin(), h.fold_weights().end()),
            (std::vector<double>{1, 2, 2, 2, 1, 0, 0, 0}));
}

TEST(HilbertLogMagnitude, ZeroBinsCountAsLogZero) {
  TCDFT_HIBERT h;
  EXPECT_FALSE(h.log_magnitude(0));
  ASSERT_TRUE(h.alloc_arrays(4));
  // Four interleaved bins: 3 + 4i with magnitude 5, a zero, -1 with magnitude 1, and another zero.
  const double in[] = {3, 4, 0, 0, -1, 0, 0, 0};
  std::ranges::copy(in, h.work_values().begin());
  ASSERT_TRUE(h.log_magnitude(0));
  const auto lm = h.log_magnitudes();
  EXPECT_DOUBLE_EQ(lm[0], std::log(5.0));
  // The tiny negative value marks a zero bin and keeps it distinct from a magnitude of 1, whose
  // log is exactly 0 as in the next bin.
  EXPECT_EQ(lm[1], -1e-200);
  EXPECT_EQ(lm[2], 0.0);
  EXPECT_EQ(lm[3], -1e-200);
  const auto w = h.work_values();
  // The work buffer gets a plain 0 for the zero bins, not the marker, and its imaginary parts are
  // cleared.
  EXPECT_EQ(std::vector<double>(w.begin(), w.end()), (std::vector<double>{std::log(5.0), 0, 0, 0, 0, 0, 0, 0}));
}

// The 100 dB design of the sinc converter, converted once for the tests below.
struct Converted {
  std::vector<double> input;
  std::vector<double> result;  // all N samples of the response
  std::size_t n = 0;
  bool ok = false;
};

const Converted& converted_259() {
  // Built on the first call and then shared read-only. A failed step shows up as ok == false,
  // which the tests assert before they use the data.
  static const Converted c = [] {
    Converted v;
    v.input = design(100.0f);
    TCDFT_HIBERT h;
    v.ok = h.min_phase(44100, v.input);
    v.n = static_cast<std::size_t>(h.fft_size());
    v.result.resize(v.n);
    v.ok = v.ok && h.copy_result(v.result);
    return v;
  }();
  return c;
}

TEST(MinPhase259, FirstTapsAndDecay) {
  const Converted& c = converted_259();
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.input.size(), 259u);
  ASSERT_EQ(c.n, 32768u);
  const auto& r = c.result;
  EXPECT_NEAR(r[0], 0.3231, 1e-4);
  EXPECT_NEAR(r[1], 0.7222, 1e-4);
  EXPECT_NEAR(r[2], 0.1082, 1e-4);
  EXPECT_NEAR(r[3], -0.2996, 1e-4);
  const auto first = r.begin();
  // Compares by absolute value, since taps may be negative; the peak sits at tap 1, far ahead of
  // the linear-phase centre.
  EXPECT_EQ(std::max_element(first, first + 259, [](double a, double b) { return std::abs(a) < std::abs(b); }) - first,
            1);
  for (std::size_t k = 251; k < 259; ++k) EXPECT_LT(std::abs(r[k]), 1e-9) << k;
  // Minimum phase puts the energy first: up to the linear-phase centre, every prefix holds at
  // least as much as the input's (beyond it both approach the same total).
  double e_in = 0, e_out = 0;
  // 129 is the centre of 259 taps, (259 - 1) / 2. Both energies are running sums, so each pass
  // compares one longer prefix.
  for (std::size_t k = 0; k <= 129; ++k) {
    e_in += c.input[k] * c.input[k];
    e_out += r[k] * r[k];
    ASSERT_GT(e_out, e_in) << k;
  }
}

TEST(MinPhase259, SpectrumMagnitudeIsTheInputs) {
  const Converted& c = converted_259();
  ASSERT_TRUE(c.ok);
  // Sampled bins across the whole band, pass band, transition and stop band.
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{9000}, std::size_t{14000},
                        std::size_t{14746}, std::size_t{15000}, std::size_t{15500}, std::size_t{16000},
                        std::size_t{16384}, std::size_t{20000}, std::size_t{32767}}) {
    SCOPED_TRACE(k);
    const double in = std::abs(naive_bin(c.input, c.n, k));
    const double out = std::abs(naive_bin(c.result, c.n, k));
    // The relative part governs the pass band, while the absolute 1e-12 leaves room for rounding
    // where the stop band magnitude is tiny.
    EXPECT_NEAR(out, in, 1e-12 + 1e-9 * in);
  }
  // The plain sum is the DC bin with its sign, which the magnitude comparison above cannot see: a
  // negated response would pass there and fail here.
  double sum_in = 0, sum_out = 0;
  for (double v : c.input) sum_in += v;
  for (double v : c.result) sum_out += v;
  EXPECT_NEAR(sum_out, sum_in, 1e-12);
}

TEST(HilbertMinPhase, ZeroBinKeepsZeroMagnitude) {
  // 1 - z^-1 has an exact zero at DC.
  const std::vector<double> taps = {1.0, -1.0};
  TCDFT_HIBERT h;
  ASSERT_TRUE(h.min_phase(1024, taps));
  ASSERT_EQ(h.fft_size(), 1024);
  // The taps cancel exactly, so bin 0 has no finite logarithm. This checks that the zero survives
  // the trip through the log domain.
  EXPECT_EQ(h.magnitudes()[0], 0.0);
  std::vector<double> r(1024);
  ASSERT_TRUE(h.copy_result(r));
  for (std::size_t k = 0; k < 1024; k += 7) {
    SCOPED_TRACE(k);
    // The magnitude of 1 - e^(-iw) is 2|sin(w/2)|. With w = 2 pi k / 1024, the half angle is 2 pi
    // k / 2048, so k = 511 gives almost 2.
    const double expect = 2 * std::abs(std::sin(kTwoPi * static_cast<double>(k) / 2048));
    EXPECT_NEAR(std::abs(naive_bin(r, 1024, k)), expect, 1e-12);
  }
}

TEST(HilbertMinPhase, RefusesInputsThatDoNotFit) {
  TCDFT_HIBERT h;
  std::vector<double> out(1);
  EXPECT_FALSE(h.copy_result(out)) << "nothing converted yet";
  const std::vector<double> taps(65, 0.01);
  EXPECT_FALSE(h.min_phase(100, taps)) << "65 taps into a 64-point transform";
  EXPECT_FALSE(h.min_phase(0, std::span(taps).first(3)));
  EXPECT_FALSE(h.min_phase(2097152, std::span(taps).first(3))) << "no transform beyond 2^20 points";
  // Checked before the first successful conversion, so it proves that the refused calls above left
  // no arrays ready.
  EXPECT_FALSE(h.arrays_ready());
  // 64 taps fill the 64-point transform exactly, the longest input accepted at this rate. The
  // result then has 64 samples, so a request for 65 is refused.
  ASSERT_TRUE(h.min_phase(100, std::span(taps).first(64)));
  std::vector<double> too_long(65);
  EXPECT_FALSE(h.copy_result(too_long));
}

struct StoredCase {
  const char* name;
  float atten_db;
  // A view that does not own its data, so the table must outlive the test case.
  std::span<const double> table;
  std::vector<double> first;
  std::vector<double> last;
  double sum;
  double tolerance;  // per tap, against the published values
  double stop_from;  // fraction of Nyquist
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the raw bytes.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredMinPhase : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredMinPhase, MatchesPublishedTapsAndItsGenerator) {
  const StoredCase& c = GetParam();
  const auto t = c.table;
  for (std::size_t k = 0; k < c.first.size(); ++k) EXPECT_NEAR(t[k], c.first[k], c.tolerance) << "tap " << k;
  // Aligns the recorded tail with the end of the table: with three values, k = 0 reads t[size -
  // 3].
  for (std::size_t k = 0; k < c.last.size(); ++k)
    EXPECT_NEAR(t[t.size() - c.last.size() + k], c.last[k], c.tolerance) << "tail " << k;
  double sum = 0;
  for (double v : t) sum += v;
  EXPECT_NEAR(sum, c.sum, 1e-10);

  // Same magnitude response as the design: attenuation held in the stop band.
  const double floor = std::pow(10.0, -c.atten_db / 20.0);
  for (double f = c.stop_from; f <= 1.0; f += 0.0005) {
    cplx hsum = 0;
    // Here f is a fraction of Nyquist, so the phase step per tap is pi * f, written as kTwoPi / 2
    // * f.
    for (std::size_t k = 0; k < t.size(); ++k) hsum += t[k] * std::polar(1.0, -kTwoPi / 2 * f * k);
    ASSERT_LT(std::abs(hsum), floor) << f;
  }

  // The data is what the generator code makes (up to the last bits of another maths library).
  const std::vector<double> regenerated = make_minphase_taps(c.atten_db);
  // Stops on a length mismatch, because the loop below indexes both sequences by the table's size.
  ASSERT_EQ(regenerated.size(), t.size());
  for (std::size_t k = 0; k < t.size(); ++k) ASSERT_NEAR(t[k], regenerated[k], 1e-13) << "tap " << k;
}

// The lambda turns each case's name into the test name suffix, which must be unique and may hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Tables, StoredMinPhase,
    ::testing::Values(StoredCase{"100dB",
                                 100.0f,
                                 minphase_taps_100db,
                                 {0.323045315011389, 0.72217750770437, 0.108349523661686, -0.299678489893208,
                                  0.21321497969004, -0.0549356040579547},
                                 {-2.68346376017809e-11, 3.7426450839188e-11, -4.30357070372909e-11},
                                 1.000000081215063,
                                 1.2e-4,
                                 0.93},
                      StoredCase{"110dB",
                                 110.0f,
                                 minphase_taps_110db,
                                 {0.313803300517465, 0.719137264370616, 0.129279035459168, -0.30741702747387,
                                  0.204640797806164, -0.0380446903947627},
                                 {-1.28009585750407e-11, 3.30377996533648e-11, -5.07939520477034e-11},
                                 1.00000018730835,
                                 6e-5,
                                 0.9265}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
