// The window port the jobs hold, carried out on the window model: every call runs as one task on
// the UI thread (a blocking invoke) and has finished when it returns, so a worker's changes keep
// their order. Unknown control names read as empty/unchecked and are not written.
#pragma once

#include "form/Host.h"
#include "form/TForm1.h"
#include "job/WindowPort.h"

namespace tavo {

class FormPort : public WindowPort {
 public:
  /// The jobs and the window need each other, so the window is attached after both exist; no
  /// job runs before, since only the window starts jobs. The host and window must outlive it.
  explicit FormPort(Host& host) : host_(host) {}
  void attach(TForm1& form) { form_ = &form; }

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

 private:
  /// Runs `task` on the UI thread with the attached window; does nothing when none is attached.
  template <typename Task>
  void on_ui(Task&& task) {
    host_.ui().invoke([&] {
      if (form_) task(*form_);
    });
  }

  Host& host_;
  TForm1* form_ = nullptr;
};

}  // namespace tavo
