// EntryPort: the window as the job of one list entry sees it while other entries of the same list
// are converted beside it. The worker's path boxes hold this entry's paths for its own job (the
// window is still shown them); its log lines are kept and handed to the worker's log together,
// so that the entries' lines do not mix; its bar and title are the list's, so the entry's
// percentage goes to the list instead. Everything else is the window's.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "job/WindowPort.h"

namespace tavo {

class EntryPort : public WindowPort {
 public:
  /// `progress` is called with the entry's percentage on the entry's thread.
  EntryPort(WindowPort& window, unsigned worker, std::string input, std::string output,
            std::function<void(int)> progress);

  /// The lines kept so far, into the worker's log. From any thread.
  void flush();

  std::string text(std::string_view control) override;
  bool checked(std::string_view control) override { return window_.checked(control); }
  void set_text(std::string_view control, const std::string& text) override;
  void set_enabled(std::string_view control, bool enabled) override { window_.set_enabled(control, enabled); }
  void log(unsigned worker, const std::string& line) override;
  void set_progress(unsigned worker, int percent) override;
  std::string title() override { return window_.title(); }
  void set_title(const std::string&) override {}
  void update_title(const std::function<std::string(const std::string&)>&) override {}
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  std::string open_dialog_file_name() override { return window_.open_dialog_file_name(); }
  std::vector<std::string> file_list() override { return window_.file_list(); }
  std::string in_dir() override { return window_.in_dir(); }
  std::string out_dir() override { return window_.out_dir(); }

 private:
  bool is_input_box(std::string_view control) const;
  bool is_output_box(std::string_view control) const;

  WindowPort& window_;
  unsigned worker_;
  std::string input_;
  std::string output_;
  std::function<void(int)> progress_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tavo
