// The precision mode's sums of the sinc converter: dot_row, dot_row6 and dot_six_paired
// (dsp/SincKernels.h) with the same lanes and the same order of additions, but each product
// added by one fused multiply-add (one rounding instead of two). A processor's variant is
// chosen once: AVX-512, AVX2 with FMA, or the x86-64 baseline through std::fma. Each variant
// does the same operations on every lane, so that the doubles do not depend on the processor,
// on the variant, or on which of these kernels sums an instant.
#pragma once

#include <cstddef>
#include <vector>

namespace tavo::sinc_kernels {

struct FusedSums {
  const char* name;
  // dot_row's sum: out[c] = sum over k < nd of w[k / nch] x[k] for k mod nch = c.
  void (*dot_row)(const double* w, const double* x, int nd, int nch, double* out);
  // dot_row6's six instants of one row.
  void (*dot_row6)(const double* w, const double* x, std::ptrdiff_t gap, int nd, int nch, double* out,
                   std::ptrdiff_t out_gap);
  // dot_six_paired's six stereo sums of whole lines.
  void (*dot_six_paired)(const double* w, const double* x, std::ptrdiff_t gap, int groups, double* out,
                         std::ptrdiff_t out_gap);
  // dot_six_paired for two rows w0 and w1 over the same lines of x: the sums of w0 into
  // out + k * out_gap, those of w1 into out + k * out_gap + 2, each as dot_six_paired makes it
  // (the loads of x shared by the two).
  void (*dot_twelve_paired)(const double* w0, const double* w1, const double* x, std::ptrdiff_t gap, int groups,
                            double* out, std::ptrdiff_t out_gap);
};

// The variant for this processor.
const FusedSums& fused_sums();
// Every variant this processor can run, the chosen one among them.
std::vector<const FusedSums*> fused_variants();

}  // namespace tavo::sinc_kernels
