// WavSpectrum: the average spectrum of a WAV file's samples, read with the conversion's own
// header reader and sample conversions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

struct WavSpectrum {
  std::int32_t rate = 0;  ///< the file's sampling rate, Hz
  int channels = 0;
  long long frames = 0;           ///< sample frames in the file
  long long frames_read = 0;      ///< of these, the frames the average read
  int length = 0;                 ///< transform length, samples (AverageSpectrum::length_for_rate)
  std::vector<double> levels_db;  ///< length / 2 + 1 bins from 0 Hz to rate / 2 (AverageSpectrum)
};

/// Most frames of each channel the average takes; a longer file gives this many, spread evenly
/// over it, so that the time and memory stay the same for a file of any length.
constexpr int kSpectrumMaxFrames = 256;

/// Reads `path` (every form the command line reads: 16-, 24-, 32-bit PCM, 32-bit float,
/// EXTENSIBLE, RF64, mono or stereo, and the other containers libsndfile reads) and averages the power spectra of Hann-windowed,
/// half-overlapping frames over the file and both channels. False with `error` set (in English)
/// when the file cannot be read or holds no samples. Uses no window and logs nothing.
bool wav_spectrum(const std::string& path, WavSpectrum& result, std::string& error);

}  // namespace tavo
