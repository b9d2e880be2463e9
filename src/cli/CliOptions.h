// CliOptions: what tavo-convert's command line asks for, parsed and checked before any window
// model exists, so that a usage error prints nothing else.
#pragma once

#include <string>
#include <vector>

#include "form/WindowSettings.h"

namespace tavo {

struct CliOptions {
  std::vector<std::string> inputs;
  std::string output;  ///< -o: a file (one input) or a folder; empty: the proposed name
  std::vector<SettingChange> settings;
  bool overwrite = false;     ///< -y: answer "replace the existing file?" with OK
  bool batch = false;         ///< the input's folder, converted into the output folder
  bool log = false;           ///< the workers' log lines on standard error
  std::string log_file;       ///< the workers' log lines into this file
  std::string spectrum;       ///< --spectrum: the SVG plot of each conversion, a file or a folder
  bool quiet = false;         ///< no notice box, no progress bar
  bool classic = false;       ///< start from the window's designed settings, not the defaults below
  bool rate_given = false;    ///< --rate: the output rate is that rate, or the file is refused
  bool suffix_given = false;  ///< --suffix (or --set Edit8=): every proposed name takes it
  std::string engine;         ///< --engine: fft, ola or sinc; empty: the rate decides
  bool show_settings = false;
  bool help = false;
  bool version = false;
};

/// Parses argv[1..]. On a usage error returns false with `error` set (without program name).
bool parse_cli_options(int argc, const char* const* argv, CliOptions& options, std::string& error);

/// The --help text.
std::string cli_usage();

/// A setting that --set may change, with the control that captions it (empty when the box
/// carries its own caption).
struct SettingName {
  const char* control;
  const char* caption_control;
};
/// Every setting --set accepts, in the order --show-settings lists them.
const std::vector<SettingName>& settable_controls();

}  // namespace tavo
