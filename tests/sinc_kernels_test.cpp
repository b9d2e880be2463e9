// The sums of the sinc converter's kernels agree bit for bit, whichever kernel takes an instant:
// the converter may sum any instant with any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/LineBuffer.h"
#include "dsp/SincFused.h"
#include "dsp/SincKernels.h"

using namespace tavo;
using namespace tavo::sinc_kernels;

namespace {

// Values over a wide range of magnitudes, so that a change in the order of additions shows.
std::vector<double> spread(std::size_t n, std::uint32_t seed, double scale) {
  std::vector<double> v(n);
  std::uint32_t r = seed;
  for (double& d : v) {
    r = r * 1664525U + 1013904223U;
    const double u = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
    d = scale * u * (1.0 + static_cast<double>(r & 7) * 37.0);
  }
  return v;
}

bool same_bits(const double* a, const double* b, int n) { return std::memcmp(a, b, sizeof(double) * n) == 0; }

// Six stereo instants of one row, their sums starting on a 64-byte boundary (shift 0) or one to
// three frames after it: the paired kernel, the six-instant kernel and the one-instant sum give
// the same doubles.
TEST(SincKernels, PairedSixAndOneInstantSumsAgree) {
  for (const int nstep0 : {2, 4, 10, 500}) {
    const std::vector<double> row = spread(2 * static_cast<std::size_t>(nstep0) + 1, 3, 1.0);
    const std::ptrdiff_t gap = 8 * 37;  // doubles between the instants' sums, on a boundary
    LineBuffer x(static_cast<std::size_t>(6 * gap + 4 * nstep0 + 16));
    const std::vector<double> values = spread(x.size(), 9, 30000.0);
    std::copy(values.begin(), values.end(), x.begin());
    for (const int shift : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "nstep0 " << nstep0 << ", shift " << shift);
      LineBuffer table(static_cast<std::size_t>(paired_row_doubles(nstep0)));
      pair_row(row.data() + 1, nstep0, shift, table.data());
      double paired[12], six[12], one[12];
      dot_six_paired(table.data(), x.data(), gap, nstep0 / 2 + (shift != 0 ? 1 : 0), paired, 2);
      const double* own = x.data() + 2 * shift;  // the instants' own first frames
      dot_row6(row.data() + 1, own, gap, 4 * nstep0, 2, six, 2);
      for (int k = 0; k < 6; ++k) dot_row(row.data() + 1, own + k * gap, 4 * nstep0, 2, one + 2 * k);
      EXPECT_TRUE(same_bits(paired, one, 12));
      EXPECT_TRUE(same_bits(six, one, 12));
      EXPECT_NE(one[0], 0.0);
    }
  }
}

// The fused sums: every variant this processor runs gives the baseline's doubles (std::fma lane
// by lane), mono and stereo, with and without a tail; and they are not the unfused sums' (the
// products are fused).
TEST(SincKernels, FusedVariantsGiveTheBaselinesDoubles) {
  const std::vector<const FusedSums*> variants = fused_variants();
  const FusedSums& base = *variants.back();
  ASSERT_STREQ(base.name, "baseline");
  EXPECT_EQ(&fused_sums(), variants.front());
  const std::ptrdiff_t gap = 8 * 29 + 3;  // off a line: the row sums take any address
  const std::vector<double> w = spread(1200, 5, 1.0);
  const std::vector<double> x = spread(6 * gap + 2400, 11, 30000.0);
  for (const int nch : {1, 2}) {
    for (const int nd : {7, 8, 390, 1001 * nch}) {
      SCOPED_TRACE(testing::Message() << nch << " channels, " << nd << " doubles");
      double ref_one[2] = {}, ref_six[12] = {}, unfused[2] = {};
      base.dot_row(w.data(), x.data() + 1, nd, nch, ref_one);
      base.dot_row6(w.data(), x.data() + 1, gap, nd, nch, ref_six, 2);
      dot_row(w.data(), x.data() + 1, nd, nch, unfused);
      if (nd > 8) {
        EXPECT_FALSE(same_bits(ref_one, unfused, nch));
      }
      EXPECT_TRUE(same_bits(ref_one, ref_six, nch));
      for (const FusedSums* v : variants) {
        SCOPED_TRACE(v->name);
        double one[2] = {}, six[12] = {};
        v->dot_row(w.data(), x.data() + 1, nd, nch, one);
        v->dot_row6(w.data(), x.data() + 1, gap, nd, nch, six, 2);
        EXPECT_TRUE(same_bits(one, ref_one, nch));
        EXPECT_TRUE(same_bits(six, ref_six, 12));
      }
    }
  }
}

// Two rows over the same lines (the converter's neighbouring phases): the second instant's own
// frames start with any shift, on the first's line or a line after, and every variant's twelve
// and six paired sums are the fused one-instant sums of each, bit for bit.
TEST(SincKernels, FusedPairedSumsAreTheOneInstantSums) {
  for (const int nstep0 : {2, 8, 98}) {
    const std::vector<double> row0 = spread(2 * static_cast<std::size_t>(nstep0) + 1, 3, 1.0);
    const std::vector<double> row1 = spread(2 * static_cast<std::size_t>(nstep0) + 1, 4, 1.0);
    const std::ptrdiff_t gap = 8 * 37;
    LineBuffer x(static_cast<std::size_t>(6 * gap + 4 * nstep0 + 32));
    const std::vector<double> values = spread(x.size(), 9, 30000.0);
    std::copy(values.begin(), values.end(), x.begin());
    const long long prow = paired_row_doubles(nstep0, kPairedPad);
    for (const int s0 : {0, 1, 3}) {
      for (const int lead : {0, 1, 2, 3, 4}) {  // frames from the first sum's start to the second's
        const int at = s0 + lead;  // the second's first frame from the line start
        const int s1 = at % 4, lines1 = at / 4;
        SCOPED_TRACE(testing::Message() << "nstep0 " << nstep0 << ", shifts " << s0 << " and " << s1 << ", "
                                        << lines1 << " lines later");
        LineBuffer t0(static_cast<std::size_t>(prow)), t1(static_cast<std::size_t>(prow));
        pair_row(row0.data() + 1, nstep0, s0, t0.data(), kPairedPad);
        pair_row(row1.data() + 1, nstep0, s1, t1.data(), kPairedPad);
        const int g0 = nstep0 / 2 + (s0 != 0 ? 1 : 0);
        const int groups = std::max(g0, lines1 + nstep0 / 2 + (s1 != 0 ? 1 : 0));
        double one[24];
        for (int k = 0; k < 6; ++k) {
          fused_sums().dot_row(row0.data() + 1, x.data() + k * gap + 2 * s0, 4 * nstep0, 2, one + 4 * k);
          fused_sums().dot_row(row1.data() + 1, x.data() + k * gap + 2 * at, 4 * nstep0, 2, one + 4 * k + 2);
        }
        for (const FusedSums* v : fused_variants()) {
          SCOPED_TRACE(v->name);
          double twelve[24], six[24];
          v->dot_twelve_paired(t0.data() + kPairedPad, t1.data() + kPairedPad - 4 * lines1, x.data(), gap, groups,
                               twelve, 4);
          v->dot_six_paired(t0.data() + kPairedPad, x.data(), gap, g0, six, 4);
          v->dot_six_paired(t1.data() + kPairedPad, x.data() + 8 * lines1, gap, groups - lines1, six + 2, 4);
          EXPECT_TRUE(same_bits(twelve, one, 24));
          EXPECT_TRUE(same_bits(six, one, 24));
        }
        EXPECT_NE(one[0], 0.0);
      }
    }
  }
}

}  // namespace
