// The output conversion of a whole run of samples at once: one vectorised encoder for every
// output form (16-, 24-, 32-bit PCM and 32- and 64-bit float), dithered or not, that every pass
// uses for its hot loop, giving every sample the value and levels a conversion of that one sample
// alone would give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/Dither.h"

namespace tavo {

/// The form of an output sample.
enum class OutForm { Int16, Int24, Int32, Float32, Float64 };

/// Bytes of one sample of the form.
constexpr int out_form_bytes(OutForm f) {
  return f == OutForm::Int16 ? 2 : f == OutForm::Int24 ? 3 : f == OutForm::Float64 ? 8 : 4;
}

/// The form of `bytes` (2, 3, 4 or 8) bytes per sample; 4 bytes are float samples when is_float,
/// 8 bytes always are.
constexpr OutForm out_form_of(int bytes, bool is_float) {
  return bytes == 2   ? OutForm::Int16
         : bytes == 3 ? OutForm::Int24
         : bytes == 8 ? OutForm::Float64
         : is_float   ? OutForm::Float32
                      : OutForm::Int32;
}

/// The level bookkeeping of an output, in 16-bit steps whatever the form.
struct OutLevels {
  double peak_unclipped = 0.0;  ///< largest magnitude before clipping (a NaN counts as 32768)
  double peak = 0.0;            ///< largest magnitude written
  long long clipped = 0;        ///< samples beyond full scale, clipped
  /// The levels of two runs together: maxima and a sum, so the order runs end in does not matter.
  void add(const OutLevels& o) noexcept {
    peak_unclipped = o.peak_unclipped > peak_unclipped ? o.peak_unclipped : peak_unclipped;
    peak = o.peak > peak ? o.peak : peak;
    clipped += o.clipped;
  }
};

/// Writes n samples x[i] x gain of `form` little-endian to `out`, with exactly the values and
/// levels of a sample-by-sample conversion: integers clipped (a NaN to the negative limit,
/// counted) and halves rounded away from zero; float samples never clipped, a value that is not
/// finite written as 0. With a dither (16- and 24-bit forms only; ignored for the others) the TPDF noise
/// of its next n positions, in output steps, is added after the gain, and the dither moves past
/// them. `out` may lie at or before `x` in the same buffer (a pass may encode in place): every
/// stretch of samples is read whole before its bytes are stored.
void encode_run(const double* x, std::size_t n, OutForm form, double gain, TpdfDither* dither, std::uint8_t* out,
                OutLevels& levels) noexcept;

}  // namespace tavo
