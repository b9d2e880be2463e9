// SpectrumPlot: the SVG picture of a conversion, the input's and the output's average spectra on
// one frequency axis, as text.
#pragma once

#include <string>
#include <vector>

namespace tavo {

struct SpectrumCurve {
  std::string name;               ///< the file as the user named it (legend)
  double rate_hz = 0.0;           ///< its sampling rate
  std::vector<double> levels_db;  ///< at least 2 bins, evenly spaced from 0 Hz to rate_hz / 2
};

/// A complete SVG document (UTF-8): the title with both rates and `note` (the engine), a legend,
/// both curves as <path class="curve input|output"> in dB against kHz from 0 to the higher
/// Nyquist frequency (each pixel column shows the highest bin that falls in it, at that bin's
/// own frequency, so that tones and images keep their peaks), the x ticks as
/// <text class="xtick">kHz</text>, the y ticks as <text class="ytick">dB</text>, and the input's
/// band edge, its Nyquist frequency, as <line class="band-edge">. Names are escaped for XML
/// (bytes that are not UTF-8 and control characters become '?').
std::string spectrum_svg(const SpectrumCurve& input, const SpectrumCurve& output, const std::string& note);

}  // namespace tavo
