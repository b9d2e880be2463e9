// Minimum-phase conversion of an FIR filter through the real cepstrum, with its own radix-2 FFT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavo {

/// Turns a linear-phase FIR into an approximately minimum-phase FIR with the same magnitude
/// response: the log magnitude is taken to the real cepstrum, folded onto its causal half and
/// transformed forward, whose imaginary part is then the minimum phase (the Hilbert transform of
/// the log magnitude). The cepstrum aliases at the transform length N, so the result is
/// approximate; N is chosen from the sampling rate the filter runs at (32768 at 44.1 kHz).
///
/// Use: construct, min_phase once, copy_result, destroy. The object owns every array; the
/// transform runs in place in them without further allocation.
class TCDFT_HIBERT {
 public:
  TCDFT_HIBERT() = default;
  virtual ~TCDFT_HIBERT() = default;
  TCDFT_HIBERT(const TCDFT_HIBERT&) = delete;
  TCDFT_HIBERT& operator=(const TCDFT_HIBERT&) = delete;

  /// N = 2^trunc(log2(a)) for a rate a in Hz (44100 -> 32768, 96000 -> 65536); builds the
  /// twiddle and bit-reversal tables. False for a < 1, for N beyond 2^20 (a from 2^21 Hz), or
  /// when a table cannot be allocated.
  bool init_fft(int a);
  /// Sizes work, mag, log_mag and fold for n points (n + 2 entries each); false on failure.
  bool alloc_arrays(int n);
  /// 2^k for k >= 0, 1 for k < 0.
  static int two_pow(int k);
  /// Build one table of 2^m entries; 0 on success, -1 when the memory cannot be obtained.
  int make_w_fwd(int m);
  int make_w_inv(int m);
  int make_bitrev(int m);

  /// The modes of fft(): any but kInverseScaled is the forward transform.
  static constexpr int kForward = 0;
  static constexpr int kInverseScaled = 3;
  /// The modes of log_magnitude(): the log of |work| or of |log_mag|.
  static constexpr int kLogOfWork = 0;
  static constexpr int kLogOfLogMag = 1;

  /// In-place N-point transform of x (N complex values as real, imaginary pairs). mode 3 is the
  /// inverse scaled by 1/N; every other mode is the unscaled forward transform. Returns 0, or -1
  /// (x untouched) when the tables are not built or x holds fewer than N complex values.
  int fft(std::span<double> x, int mode);

  /// Cepstral folding weights over n_points: 1 at 0 (and at n/2 for even n), 2 on the causal
  /// half between, 0 above. False when the arrays are not allocated.
  bool make_fold();
  /// log_mag[i] = ln|work[i]| (mode 1: ln|log_mag[i]|) and work[i] = (log_mag[i], 0); a zero bin
  /// gets log_mag -1e-200 and keeps its work value. False when the arrays are not allocated.
  bool log_magnitude(int mode);

  /// The whole conversion of taps at rate a; the minimum-phase response is left in the real
  /// parts of the work array. False, with nothing computed, when init_fft refuses a, taps holds
  /// more than N values, or memory cannot be obtained.
  bool min_phase(int a, std::span<const double> taps);

  /// Copies the real parts of the first out.size() work values (the new taps after min_phase).
  /// False when out is longer than N or no conversion has run.
  bool copy_result(std::span<double> out) const;

  int fft_size() const { return n_fft; }  ///< N
  bool arrays_ready() const { return arrays_ok; }
  bool tables_ready() const { return tables_ok; }
  /// The point arrays, n_points values each (work as 2 x n_points doubles); empty until allocated.
  std::span<double> work_values();
  std::span<const double> magnitudes() const;
  std::span<const double> log_magnitudes() const;
  std::span<const double> fold_weights() const;

 private:
  std::vector<double> work;          ///< transform buffer, n_points + 2 complex values
  std::vector<double> mag;           ///< magnitude spectrum of the input filter
  bool arrays_ok = false;            ///< work, mag, log_mag and fold are allocated
  int n_points = 0;                  ///< points the arrays serve (n_fft after min_phase)
  std::vector<double> log_mag;       ///< ln of the magnitude per bin
  std::vector<double> fold;          ///< cepstral folding weights
  std::vector<double> w_fwd;         ///< n_fft complex: (cos 2pi k/N, -sin 2pi k/N)
  std::vector<double> w_inv;         ///< n_fft complex: (cos 2pi k/N, +sin 2pi k/N)
  std::vector<std::int32_t> bitrev;  ///< bit-reversed index of each index
  int n_fft = 0;                     ///< N = 2^n_bits
  int n_bits = 0;
  bool tables_ok = false;   ///< w_fwd, w_inv and bitrev are allocated
  bool converted_ = false;  ///< min_phase has left a result in work
};

}  // namespace tavo
