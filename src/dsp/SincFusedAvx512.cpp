// The fused sums for AVX-512 (this file is compiled with -mavx512f -mfma where the variants are
// built; dsp/SincFusedBody.h).
#if defined(TAVO_FUSED_VARIANTS) && defined(__AVX512F__)
#include "dsp/SincFusedBody.h"

namespace tavo::sinc_kernels {

extern const FusedSums kFusedAvx512 = {"avx512", fused_dot_row, fused_dot_row6, fused_dot_six_paired,
                                       fused_dot_twelve_paired};

}  // namespace tavo::sinc_kernels
#endif
