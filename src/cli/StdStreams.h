// Standard input and output as WAV files for tavo-convert. "-" as the input is spooled into a
// temporary file first (the reader seeks, and a pipe cannot), its header checked as it arrives,
// and "-o -" is converted into a temporary file that is copied to standard output once it is
// complete, so its header sizes are exact. The temporary folder goes with the object (and with a
// second signal).
#pragma once

#include <string>

namespace tavo {

/// Puts /dev/null on those of descriptors 0, 1 and 2 that the program was started without, so
/// that no file it opens takes one of their numbers (a write meant for standard output would land
/// in it), and notes them: "-" and "-o -" then fail with the system's reason. Call first in main.
void hold_standard_descriptors();

class StdStreams {
 public:
  StdStreams() = default;
  StdStreams(const StdStreams&) = delete;
  StdStreams& operator=(const StdStreams&) = delete;
  ~StdStreams();

  /// Reads all of standard input into a temporary file and gives its path; false with `error`
  /// set (standard input is a terminal, a read failed, Ctrl-C arrived). The header is read from
  /// the first bytes as they arrive, with the job's reader (`more_formats` as its setting): a
  /// stream the reader refuses before its samples begin is refused then, "-: " and the reason in
  /// `error`, instead of spooled to its end. A stream that ends within the header is spooled
  /// whole, and the job's inspection says what is wrong with it.
  bool spool_stdin(std::string& path, std::string& error, bool more_formats);
  /// The path a conversion to standard output writes to (not created yet); false with `error`
  /// set when standard output cannot be written at all (closed, or open for reading only).
  bool stdout_file(std::string& path, std::string& error);
  /// Copies the finished file at `path` to standard output; false with `error` set (a write
  /// failed, the reader went away, Ctrl-C arrived while the reader was not reading).
  bool copy_to_stdout(const std::string& path, std::string& error);

  /// True for the two temporary paths above: such a path is shown to the user as "-".
  bool is_stream(const std::string& path) const;

 private:
  bool make_folder(std::string& error);
  std::string folder_;
  std::string stdin_path_;
  std::string stdout_path_;
};

}  // namespace tavo
