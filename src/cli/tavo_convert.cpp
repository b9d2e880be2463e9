// tavo-convert: the command line of Tavo. It drives the same main window model as the desktop
// program through a host of its own; `tavo-convert --help` tells the options.
#include <cstdio>
#include <exception>
#include <string>

#include "cli/CliOptions.h"
#include "cli/ConvertSession.h"
#include "cli/Interrupts.h"
#include "cli/StdStreams.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  tavo::hold_standard_descriptors();  // before anything opens a file
  tavo::start_interrupt_watch();      // before any other thread, so that every one leaves them to it
  tavo::CliOptions options;
  std::string error;
  if (!tavo::parse_cli_options(argc, argv, options, error)) {
    std::fprintf(stderr, "tavo-convert: %s\nTry 'tavo-convert --help'.\n", error.c_str());
    return tavo::ConvertSession::kUsageError;
  }
  if (options.help) {
    std::fputs(tavo::cli_usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tavo-convert %s\n", TAVO_VERSION);
    return 0;
  }
  try {
    tavo::ConvertSession session(options);
    return session.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavo-convert: %s\n", e.what());
    return tavo::ConvertSession::kFileNotConverted;
  }
}
