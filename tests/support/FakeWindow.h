// FakeWindow: a WindowPort for tests. Controls hold the shipped values of the main window; every
// call is carried out on the UI thread of the given dispatcher (a UiTaskQueue the test pumps) and
// recorded: log lines per worker, progress positions, titles, enabled states, message boxes
// (answered from a script, OK by default). Read the records on the UI thread once jobs ended.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job/WindowPort.h"
#include "platform/UiDispatcher.h"

namespace tavo::test {

class FakeWindow : public WindowPort {
 public:
  explicit FakeWindow(UiDispatcher& ui);

  std::string text(std::string_view control) override;
  bool checked(std::string_view control) override;
  void set_text(std::string_view control, const std::string& text) override;
  void set_enabled(std::string_view control, bool enabled) override;
  void log(unsigned worker, const std::string& line) override;
  void set_progress(unsigned worker, int percent) override;
  std::string title() override;
  void set_title(const std::string& title) override;
  void update_title(const std::function<std::string(const std::string&)>& edit) override;
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  std::string open_dialog_file_name() override;
  std::vector<std::string> file_list() override;
  std::string in_dir() override;
  std::string out_dir() override;

  struct Box {
    std::string text, caption;
    MsgButtons buttons;
    std::string detail;
  };

  // State and records (names unknown to the window fail the test when used).
  std::map<std::string, std::string, std::less<>> texts;   ///< edit boxes and labels
  std::map<std::string, bool, std::less<>> checks;         ///< check boxes
  std::map<std::string, bool, std::less<>> enabled;        ///< buttons
  std::vector<std::pair<std::string, bool>> enable_calls;  ///< set_enabled calls in order
  std::map<unsigned, std::vector<std::string>> logs;       ///< key 1 or 2
  std::map<unsigned, std::vector<int>> progress;           ///< key 1 or 2, every position set
  std::string app_title = "Tavo";
  std::vector<std::string> titles;  ///< every title set, in order
  std::vector<Box> boxes;
  std::deque<int> answers;            ///< scripted answers; then kMsgOk
  std::string dialog_file;            ///< OpenDialog1's file name
  std::vector<std::string> files;     ///< FileList
  std::string input_dir, output_dir;  ///< InDir, OutDir

  /// The log of worker 2, or of worker 1 for any other value.
  const std::vector<std::string>& log_of(unsigned worker) { return logs[worker == 2 ? 2 : 1]; }

 private:
  void on_ui(const std::function<void()>& task);
  UiDispatcher& ui_;
};

}  // namespace tavo::test
