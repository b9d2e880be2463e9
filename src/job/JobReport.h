// What a job tells its owner after each step that decides a file's fate: the inspection of the
// chosen file, and each conversion pass (or the refusal of a list entry). The window shows none of
// it; the command line prints its summary line from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavo {

struct JobReport {
  /// Begin: a list entry is about to be converted (file_no and the paths are set, nothing else).
  /// Progress: a list entry converted beside others has reached `percent` (the worker's bar then
  /// shows the whole list's share done, not one file's).
  enum class Step { Inspect, Begin, Progress, Convert };
  /// What became of a file. Skipped: an existing output was left alone without asking
  /// (RunSettings::skip_existing); Declined: the question whether to replace it was answered with Cancel.
  enum class Outcome { Failed, Converted, Skipped, Declined };
  Step step = Step::Inspect;
  unsigned worker = 1;  ///< 1 or 2
  int file_no = 0;      ///< 0 for a single file, else the 1-based list position
  std::string input_path;
  std::string output_path;            ///< Begin and Convert
  int percent = 0;                    ///< Progress
  bool ok = false;                    ///< Inspect: the file is supported; Convert: converted to its end
  Outcome outcome = Outcome::Failed;  ///< Convert; Converted exactly when ok
  bool refused = false;               ///< Convert of a list entry: its header or format was refused
  std::int32_t out_rate = 0;          ///< output header's rate, Hz
  int out_channels = 0;
  int out_bits = 0;
  bool out_float = false;       ///< the samples are IEEE float
  bool dithered = false;        ///< TPDF dither was added before the samples were rounded
  bool precise = false;         ///< converted in precision mode
  long long frames_out = 0;     ///< output frames written
  /// An input whose header declares more frames than it holds: both counts (0 otherwise).
  long long frames_declared = 0;
  long long frames_present = 0;
  long long clipped = 0;        ///< output samples beyond full scale (before clipping)
  double peak = 0.0;            ///< largest magnitude of the samples written, 16-bit steps
  double peak_unclipped = 0.0;  ///< largest magnitude before clipping, 16-bit steps
  std::string engine;           ///< Convert: "FFT 2x", "overlap-add 4x (mode 3)", "sinc"
  /// Why the file was refused or not converted, in English, naming the field and value where
  /// there is one ("8-bit samples; Tavo reads 16- and 24-bit PCM"); empty when ok or unknown.
  std::string reason;
};

/// Called on the UI thread.
using JobReportSink = std::function<void(const JobReport&)>;

/// "N samples clipped; the peak before clipping was +X dBFS; VOLUME V or lower avoids it": the
/// clipping of a report, with the volume setting (named `volume_name`, now `volume_db`) that
/// would have kept the loudest sample.
std::string clipping_text(const JobReport& r, double volume_db, const std::string& volume_name);

}  // namespace tavo
