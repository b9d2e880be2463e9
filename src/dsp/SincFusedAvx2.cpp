// The fused sums for AVX2 with FMA (this file is compiled with -mavx2 -mfma where the variants
// are built; dsp/SincFusedBody.h).
#if defined(TAVO_FUSED_VARIANTS) && defined(__FMA__) && !defined(__AVX512F__)
#include "dsp/SincFusedBody.h"

namespace tavo::sinc_kernels {

extern const FusedSums kFusedAvx2 = {"avx2", fused_dot_row, fused_dot_row6, fused_dot_six_paired,
                                     fused_dot_twelve_paired};

}  // namespace tavo::sinc_kernels
#endif
