// Radix2: the tables and the plain in-place transform the engines share for their
// straightforward transforms (the Hilbert design's, the 2x processor's reference form, the
// spectrum average's). The engines' fast block kernels build their own layouts from these tables.
#pragma once

#include <cstdint>
#include <vector>

namespace tavo::radix2 {

/// w[2m], w[2m + 1] = cos, sign x sin of the angle (m 2 pi) / n, m < n = 2^log2: every engine's
/// tables hold the same values. False (w emptied) when the memory cannot be had.
bool make_twiddles(std::vector<double>& w, int log2, double sign);

/// r[i] = i with its log2 low bits reversed, i < 2^log2. False (r emptied) without the memory.
bool make_bit_reversal(std::vector<std::int32_t>& r, int log2);

/// In-place transform of 2^log2 complex values (re, im interleaved), natural order in and out:
/// radix-2 decimation in frequency with the twiddles w (make_twiddles of the same log2; sign -1
/// forward, +1 inverse), then the reordering by rev, each value times `scale` before it unless
/// scale is 1.
void transform(double* v, int log2, const double* w, const std::int32_t* rev, double scale);

}  // namespace tavo::radix2
