// AverageSpectrum: the mean power spectrum of many frames of a signal (Welch's method), in dB
// relative to a full-scale sine, for showing what a conversion did to a file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

/// Contract:
/// - Frames: add() takes one channel's frame of up to length() samples (full scale 1.0), windows
///   it with a Hann window of the frame's own length, zero-fills it to length() and adds its
///   power spectrum to the sums. The caller picks the frames (half-overlapping ones for Welch's
///   average) and adds every channel's frame as a frame of its own: levels_db() is then the mean
///   over frames and channels.
/// - Scale: a sine of amplitude A at a bin's centre gives 20 log10(A) dB in that bin (0 dB at full
///   scale); between two bins the Hann window shows it up to 1.42 dB lower. Noise shows its power
///   per bin, about 1.76 dB above its density times the bin width (the window's noise bandwidth is
///   1.5 bins).
/// - Buffers: the object owns its tables and work area, made in the constructor; add() allocates
///   nothing (it transforms two frames at a time, the real and the imaginary part of one complex
///   transform). Not safe to share between threads.
class AverageSpectrum {
 public:
  static constexpr int kMinLength = 16;
  static constexpr int kMaxLength = 1 << 16;
  /// Level given to a bin without power, dB.
  static constexpr double kSilenceDb = -400.0;

  /// length: transform length in samples, a power of two from kMinLength to kMaxLength;
  /// anything else throws std::invalid_argument.
  explicit AverageSpectrum(int length);

  /// The transform length for a signal at rate_hz: the power of two whose bins are closest to
  /// 6 Hz wide without being wider (8192 at 44.1 and 48 kHz, 16384 at 88.2 and 96 kHz), so that
  /// the spectra of one signal at two rates show their noise at about the same level; within
  /// kMinLength and kMaxLength.
  static int length_for_rate(double rate_hz);

  int length() const { return length_; }
  /// Bins of levels_db(): length() / 2 + 1, from 0 Hz to half the rate.
  int bins() const { return length_ / 2 + 1; }
  /// Frames added so far.
  std::size_t frames() const { return frames_; }

  /// Adds one frame: samples x[0], x[stride], ... x[(count - 1) stride] (count from 1 to
  /// length(); a shorter frame is windowed over its own length). A count out of that range adds
  /// nothing and returns false. A sample that is not finite counts as 0.
  bool add(const double* x, std::size_t count, std::size_t stride = 1);

  /// The mean power of each bin over the frames added, dB (see Scale); kSilenceDb for a bin
  /// without power. Empty before the first frame.
  std::vector<double> levels_db() const;

  /// Plain in-place radix-2 transform of n complex values (re, im interleaved), forward and
  /// unscaled: X[k] = sum x[j] e^(-2 pi i jk/n). n must be length().
  void fft(double* data) const;

 private:
  int length_ = 0;                    ///< transform length, samples
  int log2_ = 0;                      ///< log2 of length_
  std::vector<double> twiddle_;       ///< length_ complex: (cos 2pi k/n, -sin 2pi k/n)
  std::vector<std::int32_t> bitrev_;  ///< bit-reversed index of each index
  std::vector<double> window_;        ///< Hann window of length_ samples (periodic form)
  std::vector<double> work_;          ///< length_ complex values
  std::vector<double> power_sum_;     ///< bins(): sum over frames of |X|^2 / (window sum / 2)^2
  std::size_t frames_ = 0;
  bool pending_ = false;  ///< a frame waits in work_'s real parts for its partner
  double scale_[2] = {};  ///< (2 / window sum)^2 of the frames in work_'s real, imaginary parts

  /// Transforms `data` (frames: 1, the real parts only, or 2) and adds the frames' scaled
  /// powers to `sums`.
  void accumulate(std::vector<double>& data, int frames, std::vector<double>& sums) const;
};

}  // namespace tavo
