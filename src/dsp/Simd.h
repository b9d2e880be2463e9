// The one switch for loops that are built twice, for AVX2 and for the x86-64 baseline, with the
// variant picked once at load time (GNU target_clones through an ifunc). Both variants do the same
// operations in the same order; only the instruction selection differs, so the results do not
// depend on the machine or on whether the clones are on.
//
//   TAVO_SIMD_CLONES  on a function to build in both variants;
//   TAVO_SIMD_INLINE  on a helper of such a function that must be inlined into each variant
//                     (a call would run the baseline code from the AVX2 variant).
#pragma once

#include <cstdint>  // brings in the C library's feature macros (__GLIBC__)

// TAVO_SIMD_NO_CLONES builds the baseline alone (CMake option TAVO_SIMD_CLONES=OFF), so that the
// suites can run the path a processor without AVX2 takes on one that has it.
// ThreadSanitizer (GCC and Clang) needs it too: the ifunc resolvers run while the dynamic loader
// relocates the program, before the TSan runtime is initialised, and the program dies at start.
// AddressSanitizer and UBSan, also with libFuzzer, start fine with the clones.
#if !defined(TAVO_SIMD_NO_CLONES)
#if defined(__SANITIZE_THREAD__)
#define TAVO_SIMD_NO_CLONES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVO_SIMD_NO_CLONES 1
#endif
#endif
#endif

// The clones need the x86 "avx2" target, a GNU compiler and ifunc support (ELF with glibc).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && defined(__GLIBC__) && \
    !defined(TAVO_SIMD_NO_CLONES)
#define TAVO_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
// Also an AVX-512 variant, for the loops written for eight-double vectors (f64x8): one register
// there, two in the AVX2 variant, four in the baseline, the same operations on every lane. The
// build passes -ffp-contract=off: a product and a sum are never fused into one multiply-add
// (AVX-512 has one), so the values stay the baseline's.
#define TAVO_SIMD_CLONES_WIDE __attribute__((target_clones("avx512f", "avx2", "default")))
#define TAVO_SIMD_INLINE inline __attribute__((always_inline))
// Where a loop is written for each vector width (eight-double vectors only where one register
// holds them, four-double ones elsewhere: the AVX2 and baseline variants lower the shuffles of
// eight-double vectors poorly), one definition per variant, each marked with one of these, with
// the same operations in the same order on every lane.
#define TAVO_SIMD_WIDTH_VARIANTS 1
#define TAVO_SIMD_FOR_AVX512 __attribute__((target("avx512f")))
#define TAVO_SIMD_FOR_AVX2 __attribute__((target("avx2")))
#define TAVO_SIMD_FOR_BASELINE __attribute__((target("default")))
#else
#define TAVO_SIMD_CLONES
#define TAVO_SIMD_CLONES_WIDE
#define TAVO_SIMD_INLINE inline
#endif

// Four doubles in one value (GNU vector extension, also in Clang), for the kernels whose lanes
// must be moved between vectors: interleaved frames to split arrays and back, 4 x 4 transposes.
// The vectoriser does not find those by itself; with this type the code says them, and the
// clones still pick the instructions (one AVX2 register, or two SSE2 ones in the baseline).
// +, - and * act lane by lane, as on four doubles, so the values are those of the scalar code.
// Every function that takes or returns one is inlined (TAVO_SIMD_INLINE), so GCC's note that
// the baseline passes such values differently from AVX code concerns no call that exists; it is
// off for the files that include this header, the kernels' own files (GCC's note on parameters
// heeds no pragma: the build passes -Wno-psabi).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
namespace tavo::simd {

typedef double f64x4 __attribute__((vector_size(32)));
typedef double f64x2 __attribute__((vector_size(16)));
typedef double f64x8 __attribute__((vector_size(64)));
// The integer lanes of the sample conversions and of bit-level work on doubles.
typedef long long i64x4 __attribute__((vector_size(32)));
typedef unsigned long long u64x4 __attribute__((vector_size(32)));
typedef long long i64x8 __attribute__((vector_size(64)));
typedef int i32x4 __attribute__((vector_size(16)));
typedef int i32x8 __attribute__((vector_size(32)));
typedef short i16x4 __attribute__((vector_size(8)));
typedef short i16x8 __attribute__((vector_size(16)));

// The same at any double's address, allowed to alias doubles: the types of loads and stores.
typedef double f64x4_at __attribute__((vector_size(32), aligned(8), may_alias));
typedef double f64x2_at __attribute__((vector_size(16), aligned(8), may_alias));
typedef double f64x8_at __attribute__((vector_size(64), aligned(8), may_alias));

TAVO_SIMD_INLINE f64x4 load4(const double* p) { return *reinterpret_cast<const f64x4_at*>(p); }
TAVO_SIMD_INLINE void store4(double* p, const f64x4& v) { *reinterpret_cast<f64x4_at*>(p) = v; }
TAVO_SIMD_INLINE f64x8 load8(const double* p) { return *reinterpret_cast<const f64x8_at*>(p); }
TAVO_SIMD_INLINE void store8(double* p, const f64x8& v) { *reinterpret_cast<f64x8_at*>(p) = v; }
TAVO_SIMD_INLINE void store2(double* p, const f64x2& v) { *reinterpret_cast<f64x2_at*>(p) = v; }

// Lanes picked by constant indices: 0 .. 3 from a, 4 .. 7 from b. Picks within each half (lanes
// 0, 1 and 2, 3) are the cheap ones, one instruction in either variant.
template <int L0, int L1, int L2, int L3>
TAVO_SIMD_INLINE f64x4 shuffle(const f64x4& a, const f64x4& b) {
  return __builtin_shufflevector(a, b, L0, L1, L2, L3);
}
// Lanes of v alone, such as shuffle<0, 0, 1, 1>(v) for lanes 0 and 1 twice each.
template <int L0, int L1, int L2, int L3>
TAVO_SIMD_INLINE f64x4 shuffle(const f64x4& v) {
  return __builtin_shufflevector(v, v, L0, L1, L2, L3);
}
// Lanes 0 .. 3 and 4 .. 7 of an eight-double vector, and the two joined.
TAVO_SIMD_INLINE f64x4 low4(const f64x8& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
TAVO_SIMD_INLINE f64x4 high4(const f64x8& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
TAVO_SIMD_INLINE f64x8 join4(const f64x4& lo, const f64x4& hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
// Eight lanes picked from the four of v.
template <int L0, int L1, int L2, int L3, int L4, int L5, int L6, int L7>
TAVO_SIMD_INLINE f64x8 widen(const f64x4& v) {
  return __builtin_shufflevector(v, v, L0, L1, L2, L3, L4, L5, L6, L7);
}
// Lanes 0, 1 and lanes 2, 3 of v.
TAVO_SIMD_INLINE f64x2 low2(const f64x4& v) { return __builtin_shufflevector(v, v, 0, 1); }
TAVO_SIMD_INLINE f64x2 high2(const f64x4& v) { return __builtin_shufflevector(v, v, 2, 3); }

// Two doubles from lo and two from hi (lanes 0, 1 and 2, 3), without a shuffle across halves.
TAVO_SIMD_INLINE f64x4 load2x2(const double* lo, const double* hi) {
  return __builtin_shufflevector(*reinterpret_cast<const f64x2_at*>(lo), *reinterpret_cast<const f64x2_at*>(hi), 0, 1,
                                 2, 3);
}

// The 4 x 4 transpose of four vectors: lane j of vector b goes to lane b of vector j.
TAVO_SIMD_INLINE void transpose4(f64x4& a, f64x4& b, f64x4& c, f64x4& d) {
  const f64x4 ab0 = shuffle<0, 4, 2, 6>(a, b), ab1 = shuffle<1, 5, 3, 7>(a, b);
  const f64x4 cd0 = shuffle<0, 4, 2, 6>(c, d), cd1 = shuffle<1, 5, 3, 7>(c, d);
  a = shuffle<0, 1, 4, 5>(ab0, cd0);
  b = shuffle<0, 1, 4, 5>(ab1, cd1);
  c = shuffle<2, 3, 6, 7>(ab0, cd0);
  d = shuffle<2, 3, 6, 7>(ab1, cd1);
}

// transpose4 on each half of four eight-double vectors: two 4 x 4 transposes side by side.
TAVO_SIMD_INLINE void transpose4_halves(f64x8& a, f64x8& b, f64x8& c, f64x8& d) {
  const f64x8 ab0 = __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
  const f64x8 ab1 = __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
  const f64x8 cd0 = __builtin_shufflevector(c, d, 0, 8, 2, 10, 4, 12, 6, 14);
  const f64x8 cd1 = __builtin_shufflevector(c, d, 1, 9, 3, 11, 5, 13, 7, 15);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
  b = __builtin_shufflevector(ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
  c = __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
}

}  // namespace tavo::simd
