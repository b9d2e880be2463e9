// RunSettings: what a conversion job is asked to do, as typed fields read once from the window
// (JobWindow::read_settings), and the one choice of the engine made from them and the rates.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {

/// Every setting a job reads, with the value the main window starts with beside it; the window
/// model's designed controls hold the same values (a test reads a fresh window through
/// JobWindow::read_settings and compares with RunSettings{}). The box each comes from is named
/// in JobWindow.cpp and nowhere else in the job.
struct RunSettings {
  // ---- the target and the engines
  std::int32_t target_rate = 44100;    ///< output rate asked for, Hz
  bool fft2x = true;                   ///< the FFT 2x pass doubles the rate (it ignores the target) ...
  bool fft2x_only_for_twice = false;   ///< ... but only when the target is twice the input rate
  bool ola_kaiser = true;              ///< 4x targets by overlap-add with the Kaiser low-pass (mode 3, 0)
  bool ola_zero_insert_fir = false;    ///< 4x by zero insertion and a linear-phase FIR (mode 1)
  bool ola_zero_insert_fixed = false;  ///< 4x by zero insertion, cut-off fixed at fs/8 (mode 2)
  bool ola_same_rate = false;          ///< a target equal to the input rate is low-passed (mode 4)
  bool precise = false;                ///< every engine designed for the least error

  // ---- the sinc converter and the low-passes
  bool lpf_off = false;             ///< no low-pass in the sinc pass; mode 0 instead of 3 for 4x
  bool skip_sinc_same_rate = true;  ///< equal rates: the sinc sum is left out
  bool min_phase = false;           ///< the sinc pass's low-pass made minimum phase ...
  bool min_phase_table = false;     ///< ... from the stored tables instead of by transform
  double atten_db = 100.0;          ///< stop-band attenuation, dB
  /// The attenuation box holds "100" as the window starts: a 24- or 32-bit input kept at its
  /// depth then takes 110 dB, as ticking the 24-bit box would have set.
  bool atten_as_shipped = true;
  double pass_ratio = 0.9;             ///< pass band as a fraction of half the lower rate
  std::int32_t sinc_range = 500;       ///< half-width of the sinc sum, input frames
  bool sin_table = false;              ///< sines of the sum read from a table ...
  std::int32_t sin_table_size = 2000;  ///< ... of this many entries per half period
  double fir_cutoff = 0.125;           ///< mode 1 and 2 FIR: cut-off, fraction of the output rate
  double fir_atten_db = 100.0;         ///< mode 1 and 2 FIR: stop-band attenuation, dB
  double fir_width = 0.01;             ///< mode 1 and 2 FIR: transition width, fraction of the output rate
  /// A number box that did not hold a number ("'x' is not a valid integer value"), the first
  /// one read; the conversion is refused with it. The mode 1 and 2 FIR boxes keep their own,
  /// as they matter only to those modes.
  std::string unreadable;
  std::string fir_unreadable;

  // ---- the output
  double volume_db = 0.0;         ///< gain, dB
  std::string volume_text = "0";  ///< the gain as typed, for messages
  bool to_mono = false;           ///< two channels mixed to one
  bool keep_channels = false;     ///< a mono input doubled stays mono (else two equal channels)
  bool out_24 = false;            ///< 24-bit output
  bool out_32 = false;            ///< 32-bit integer output
  bool out_float = false;         ///< 32-bit float output
  bool out_double = false;        ///< 64-bit float output
  /// No depth asked for: the output keeps the input's 24, 32 or 64 bits (16 for 8-bit inputs:
  /// 16 bits hold every 8-bit sample and what the filters make of it).
  bool keep_depth = false;
  bool dither = false;            ///< TPDF dither before 16- and 24-bit samples are rounded
  bool rf64 = false;              ///< an output past 4 GiB is written as RF64 instead of refused
  bool metadata = false;          ///< the input's other chunks are copied after the output's data
  bool skip_existing = false;     ///< an existing output is left alone without asking

  // ---- the input and the run
  bool more_formats = false;   ///< also read 8- and 32-bit PCM, 32- and 64-bit float and EXTENSIBLE inputs
  bool two_workers = false;    ///< the list is shared between two workers (every other entry)
  std::int32_t threads = 0;    ///< threads one conversion shares; 0: the machine's, at most 8
  std::string suffix = "_x2";  ///< appended to a list entry's name for its output

  bool operator==(const RunSettings&) const = default;

  /// No depth is asked for and the output keeps the input's.
  bool keeps_input_depth() const { return keep_depth && !out_24 && !out_32 && !out_float && !out_double; }
  /// Bytes per output sample for an input of `in_bits` bits: 2, 3, 4 or 8.
  int out_sample_bytes(int in_bits) const;
  /// The attenuation the designs take for an input of `in_bits` bits.
  float atten_for(int in_bits) const;
};

/// The engine a conversion runs.
enum class Engine { Fft2x, OverlapAdd, Sinc };

/// The choice for one input: the engine, and what it and the sinc converter need to know.
struct EngineChoice {
  Engine engine = Engine::Sinc;
  /// 2 or 4 when the target is that multiple of the input rate, else 0: the sinc converter then
  /// sums with its fractional-offset tables.
  int ratio = 0;
  /// Overlap-add mode 0 to 4 (only with Engine::OverlapAdd), else -1.
  int ola_mode = -1;
  /// The FFT 2x pass was asked for (its log line is written) even where another engine runs.
  bool fft2x_asked = false;
  /// The sinc converter's place is taken by a copy of the samples: equal rates in the precision
  /// mode with the sinc sum skipped (CheckBox3), where the ideal result is the input itself.
  bool copy = false;
  /// Output frames per input frame of the overlap-add pass: 4, or 1 for mode 4.
  int ola_ratio() const { return ola_mode == 4 ? 1 : 4; }
  bool operator==(const EngineChoice&) const = default;
};

/// The engine for converting `in_rate` to the target rate of `s`: the overlap-add filter when the
/// target is four times the input rate and a 4x mode is chosen, or the same rate with mode 4; else
/// the FFT 2x pass when it is on (and, with fft2x_only_for_twice, the target twice the input
/// rate); else the sinc converter (a copy at equal rates in the precision mode). Rates in 64 bits: a header rate may be up to 2^31 - 1.
EngineChoice choose_engine(const RunSettings& s, std::int64_t in_rate);

/// "FFT 2x", "overlap-add 4x (mode 3)", "overlap-add filter (mode 4)", "sinc", "copy".
std::string engine_name(const EngineChoice& c);

}  // namespace tavo
