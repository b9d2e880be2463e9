// What the fuzz targets share: a window port without a window (the shipped settings, every call
// on the calling thread), a scratch folder for the input and the output, a job whose body runs on
// the calling thread, and the check of an output file's header against its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "job/CFILTER.h"
#include "job/WindowPort.h"
#include "platform/UiTaskQueue.h"

namespace tavo::fuzz {

/// Reports a broken invariant and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] void fail(const std::string& what);

/// The main window as a job sees it, without a toolkit: the controls hold the shipped values;
/// a control the window does not have, or a progress position outside 0..100, is a fault.
/// Message boxes are answered OK; logs are dropped.
class HeadlessWindow : public WindowPort {
 public:
  HeadlessWindow();

  std::string text(std::string_view control) override;
  bool checked(std::string_view control) override;
  void set_text(std::string_view control, const std::string& text) override;
  void set_enabled(std::string_view control, bool enabled) override;
  void log(unsigned worker, const std::string& line) override;
  void set_progress(unsigned worker, int percent) override;
  std::string title() override { return title_; }
  void set_title(const std::string& title) override { title_ = title; }
  void update_title(const std::function<std::string(const std::string&)>& edit) override { title_ = edit(title_); }
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  std::string open_dialog_file_name() override { return dialog_file; }
  std::vector<std::string> file_list() override { return {}; }
  std::string in_dir() override { return {}; }
  std::string out_dir() override { return {}; }

  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> checks;
  std::map<std::string, bool, std::less<>> enabled;
  std::string dialog_file;
  int boxes = 0;  ///< message boxes shown

 private:
  std::string title_ = "Tavo";
};

/// A job whose body runs on the calling thread, which is also the UI thread of its queue.
class InlineJob : public CFILTER {
 public:
  using CFILTER::CFILTER;
  /// 1 inspects the window's chosen file, 2 converts Edit1 into Edit2. Then OnTerminate, as a
  /// thread runs it once the body has returned.
  void run(unsigned kind) {
    job_kind = kind;
    Execute();
    if (OnTerminate) OnTerminate(this);
  }
};

/// One folder for the whole fuzzing process (under $TMPDIR), removed at exit.
struct Scratch {
  std::string dir, in, out;
  static Scratch& get();
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  /// Replaces the input with `size` bytes and removes any output.
  void reset(const std::uint8_t* data, std::size_t size) const;
  /// The names in the folder other than the input and the output (left-over files).
  std::string strays() const;
};

struct OutputHeader {
  std::uint32_t rate = 0;
  int channels = 0, bits = 0;
  long long frames = 0;
};
/// Checks a file written as a conversion output: a 46-byte PCM header whose RIFF and data sizes
/// match the file's length, whole frames, and consistent format fields.
OutputHeader check_output_file(const std::string& path);

}  // namespace tavo::fuzz
