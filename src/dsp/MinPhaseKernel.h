// MinPhaseKernel: the minimum-phase counterpart of the precision mode's windowed-sinc kernel, as
// a function of the distance from the output instant, for any fractional offset.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tavo {

/// The minimum-phase response with the magnitude of `taps`, through the real cepstrum, all in
/// double: the log magnitude (taken no lower than floor_db below the largest bin, since the nulls
/// of a stop band would otherwise stretch the cepstrum without end) back to the time domain,
/// folded onto its causal half and faded out between N/8 and N/4 (what the transform length
/// aliases is left out), forward again and exponentiated. Transform length N = 2^n_log2, at
/// least taps.size(). Returns the first `keep` values (keep <= N). Empty without the memory.
std::vector<double> cepstral_min_phase(std::span<const double> taps, int n_log2, double floor_db, std::size_t keep);

/// A linear-phase kernel given by its samples on a fine grid, made minimum phase, and read back
/// at any distance by band-limited interpolation of the grid.
///
/// The grid: `rate` samples per input frame, the kernel's spectrum within rate / 8 cycles per
/// input frame (so that an interpolator of 16 grid samples, flat to rate / 8 and 180 dB down from
/// 7 rate / 8 on, reads it back far below any stop band it has). The cepstrum is taken over
/// transform_log2(taps) points, 128 times the kernel's length or more: what the response has
/// beyond the kernel's length (the tail cut off, and what the transform aliases) then lies more
/// than 170 dB below its peak for the precision mode's kernels (180 dB for that of 125 dB).
///
/// tau is the distance of an input frame before the instant, in input frames: the response
/// starts at tau = 0 (the input frame's own instant) and rises to its peak a few frames later;
/// before 0 there is only what the interpolator reaches back, 8 grid samples (begin()).
class MinPhaseKernel {
 public:
  /// proto: the linear-phase kernel at spacing 1 / rate input frames (any scale). floor_db: as
  /// for cepstral_min_phase, below the stop band. Throws std::bad_alloc without the memory.
  MinPhaseKernel(std::span<const double> proto, double rate, double floor_db);

  /// log2 of the transform length for a kernel of `taps` grid samples.
  static int transform_log2(long long taps);
  /// Doubles the construction holds at most for a kernel of `taps` grid samples.
  static long long design_doubles(long long taps);
  /// Grid samples the interpolator takes on each side.
  static constexpr int kReach = 8;

  /// The kernel at tau input frames after the input frame (0 outside (begin(), end())).
  double operator()(double tau) const;
  double begin() const { return -kReach / rate_; }
  double end() const { return (static_cast<double>(h_.size()) - 1.0 + kReach) / rate_; }
  /// Where the response peaks, input frames after its start.
  double peak() const { return peak_; }
  int transform_points() const { return 1 << log2_; }

 private:
  double interpolator(double x) const;

  std::vector<double> h_;  ///< the minimum-phase response on the grid, from tau = 0
  double rate_;
  int log2_;
  double peak_ = 0.0;
  std::vector<double> g_;  ///< the interpolator at steps of 1 / kSteps grid samples, from -1 step
};

}  // namespace tavo
