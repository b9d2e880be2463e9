// The sums of the sinc converter's kernels agree bit for bit, whichever kernel takes an instant:
// the converter may sum any instant with any of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/LineBuffer.h"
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

}  // namespace
