// The baseline's fused sums (std::fma lane by lane) and the choice of a variant.
#include "dsp/SincFused.h"

#include "dsp/SincFusedBody.h"

namespace tavo::sinc_kernels {

namespace {

const FusedSums kFusedBaseline = {"baseline", fused_dot_row, fused_dot_row6, fused_dot_six_paired,
                                  fused_dot_twelve_paired};

}  // namespace

// The variants are built where the build passes TAVO_FUSED_VARIANTS (x86-64 with the clones on);
// dsp/Simd.h turns them off as it does the clones (ThreadSanitizer).
#if defined(TAVO_FUSED_VARIANTS) && !defined(TAVO_SIMD_NO_CLONES)
extern const FusedSums kFusedAvx512;
extern const FusedSums kFusedAvx2;

std::vector<const FusedSums*> fused_variants() {
  std::vector<const FusedSums*> all;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) all.push_back(&kFusedAvx512);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) all.push_back(&kFusedAvx2);
  all.push_back(&kFusedBaseline);
  return all;
}
#else
std::vector<const FusedSums*> fused_variants() { return {&kFusedBaseline}; }
#endif

const FusedSums& fused_sums() {
  static const FusedSums* const chosen = fused_variants().front();
  return *chosen;
}

}  // namespace tavo::sinc_kernels
