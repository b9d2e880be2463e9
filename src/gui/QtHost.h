// The window model's host in the Qt program: QFileDialog, QMessageBox, the Qt event loop as the
// UI thread, and the application title handed on to whoever shows it (the main window's title).
// The designed texts of the dialogs and boxes are shown in the window's language (gui/Language.h).
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "form/Host.h"
#include "gui/QtUiDispatcher.h"

class QWidget;

namespace tavo {

class QtHost : public Host {
 public:
  struct BoxShown {
    std::string caption;  ///< as handed in (the designed texts)
    std::string text;
    MsgButtons buttons;
    int visible_windows;        ///< top-level widgets shown when the box came up
    std::string shown_caption;  ///< as the box shows them: translated, the explanation after the text
    std::string shown_text;
  };

  QtHost();

  /// The parent of dialogs and boxes (the main window once it exists); may be null.
  void set_parent_widget(QWidget* parent) { parent_ = parent; }
  /// What ending the program does; by default it ends the Qt event loop.
  void set_on_closed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }
  /// Where a changed application title goes; until one is set, titles are dropped.
  void set_on_title(std::function<void(const std::string&)> on_title) { on_title_ = std::move(on_title); }

  // Answers in place of the modal dialogs, for tests and scripted runs. While scripted, a run of a
  // dialog or box takes the oldest queued answer; with none queued a dialog is cancelled and a
  // box answered with OK. Nothing modal is opened.
  void set_scripted(bool scripted) { scripted_ = scripted; }
  bool scripted() const { return scripted_; }
  void confirm_open(const std::string& path) { open_answers_.push_back({true, path}); }
  void cancel_open() { open_answers_.push_back({false, ""}); }
  void confirm_save(const std::string& path) { save_answers_.push_back({true, path}); }
  void cancel_save() { save_answers_.push_back({false, ""}); }
  void answer_message(int answer) { message_answers_.push_back(answer); }
  /// While scripted: each box is also drawn (not modal) and saved as PREFIX<n>.png, n from 1.
  void set_box_shots(std::string prefix) { box_shots_ = std::move(prefix); }

  /// Every box shown (scripted or not), and every dialog as the window handed it in.
  const std::vector<BoxShown>& boxes() const { return boxes_; }
  const std::vector<FileDialog>& open_dialogs() const { return open_dialogs_; }
  const std::vector<FileDialog>& save_dialogs() const { return save_dialogs_; }

  bool run_open_dialog(const FileDialog& dialog, std::string& path) override;
  bool run_save_dialog(const FileDialog& dialog, std::string& path) override;
  int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                  const std::string& detail = {}) override;
  UiDispatcher& ui() override { return ui_; }
  void show_title(const std::string& title) override;
  void main_window_closed() override;

 private:
  struct DialogAnswer {
    bool confirmed;
    std::string path;
  };
  static bool take(std::deque<DialogAnswer>& answers, std::string& path);
  bool run_dialog(const FileDialog& dialog, bool save, std::string& path);
  void save_box_shot(const BoxShown& box);

  QtUiDispatcher ui_;
  QWidget* parent_ = nullptr;
  std::function<void()> on_closed_;
  std::function<void(const std::string&)> on_title_;
  bool scripted_ = false;
  std::string box_shots_;
  std::deque<DialogAnswer> open_answers_;
  std::deque<DialogAnswer> save_answers_;
  std::deque<int> message_answers_;
  std::vector<BoxShown> boxes_;
  std::vector<FileDialog> open_dialogs_;
  std::vector<FileDialog> save_dialogs_;
};

/// A dialog filter of the form "description|pattern|description|pattern" as a Qt name filter
/// list ("description (pattern);;..."); a description equal to its pattern is not repeated, and
/// ";" between patterns becomes a space.
QString qt_name_filter(const std::string& filter);
/// The designed default extension ("*.wav", ".wav" or "wav") as a Qt default suffix ("wav").
QString qt_default_suffix(const std::string& default_ext);
/// The text a box shows: the designed text (translated) first, then the English explanation of
/// the window port (`detail`), when there is one, after an empty line.
QString box_text(const std::string& text, const std::string& detail);

}  // namespace tavo
