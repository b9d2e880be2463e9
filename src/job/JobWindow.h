// JobWindow: the main window as a job sees it. The settings are read from it once per job into
// RunSettings; the few boxes a job reads or writes besides (the paths, the inspected rate and
// bits, the gain and cut-off it shows, its buttons) are reached here by what they mean. The
// designed control names of the job are written in JobWindow.cpp and nowhere else below the
// window.
#pragma once

#include <cstdint>
#include <string>

#include "job/RunSettings.h"
#include "job/WindowPort.h"

namespace tavo {

class JobWindow {
 public:
  /// `worker` 2 is the second worker with boxes of its own; any other value is worker 1.
  JobWindow(WindowPort& port, unsigned worker) : port_(port), worker_(worker) {}

  /// Every setting, as the boxes hold it now. A number box that holds no number leaves its
  /// default and is named in `unreadable` (fir_unreadable for the mode 1 and 2 FIR boxes).
  RunSettings read_settings() const;

  /// The worker's input and output paths (Edit1/Edit2, or Edit11/Edit12 for worker 2).
  std::string input_path() const;
  std::string output_path() const;
  void set_paths(const std::string& input, const std::string& output);

  /// The rate and bits the inspection showed (Edit10, Edit16). Throws EConvertError when a box
  /// holds no number (a job started without an inspection).
  std::int32_t inspected_rate() const;
  std::int16_t inspected_bits() const;
  /// The input's header in the window: the rate and bits boxes and the two labels under the path.
  void show_input(std::int32_t rate, int channels, int bits);
  /// The linear gain (Edit18) and the sinc pass's cut-off factor (Edit4) the job computed.
  void show_gain(const std::string& text);
  void show_cutoff(const std::string& text);

  /// The inspection passed: the output can be chosen and the conversion started.
  void enable_after_inspection();
  /// The inspection refused the file: no input's rate, channels or bits are shown (the boxes
  /// hold no number again, as before any inspection), the worker's progress bar is empty, and
  /// the output and convert buttons wait for a file that opens.
  void show_refused();
  /// The convert button, off while a conversion runs.
  void enable_convert(bool on);

 private:
  WindowPort& port_;
  unsigned worker_;
};

}  // namespace tavo
