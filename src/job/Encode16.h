// The 16-bit output conversion of a whole run of samples at once, for the FFT 2x pass's hot loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/Dither.h"

namespace tavo {

/// Writes n samples x[i] x gain as 16-bit little-endian to `out` with exactly the values of
/// CFILTER::to_int16 (clipped, halves rounded away from zero, a NaN as -32768), raises `peak` to
/// the largest magnitude before clipping (a NaN counts as 32768) and `written` to the largest
/// magnitude written, and adds the samples beyond full scale to `clipped`. `out` may lie at or before `x` in the same buffer (the FFT 2x pass encodes
/// in place): every stretch of samples is read whole before its bytes are stored.
void encode_int16(const double* x, std::size_t n, double gain, std::uint8_t* out, double& peak,
                  double& written, long long& clipped) noexcept;

/// encode_int16 of x[i] x gain plus the TPDF noise of the dither's next n positions (which it
/// then moves past): the values of CFILTER::to_int16_dithered, levels included.
void encode_int16_dithered(const double* x, std::size_t n, double gain, TpdfDither& dither, std::uint8_t* out,
                           double& peak, double& written, long long& clipped) noexcept;

}  // namespace tavo
