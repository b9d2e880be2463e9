// What only a real front end has and the window model needs: the file dialogs, modal message
// boxes, the UI thread, the application title display and the end of the program. The Qt
// program, the command line and the tests each supply one. Called on the UI thread only.
#pragma once

#include <string>

#include "form/FileDialog.h"
#include "job/WindowPort.h"
#include "platform/UiDispatcher.h"

namespace tavo {

class Host {
 public:
  virtual ~Host() = default;

  /// Runs an open dialog with the dialog's title, filter and default extension (and its file
  /// name as the proposal). True when confirmed, with the chosen path in `path`.
  virtual bool run_open_dialog(const FileDialog& dialog, std::string& path) = 0;
  /// Runs a save dialog proposing `dialog.file_name` (a name without folder). True when
  /// confirmed, with the chosen full path in `path`. It does not ask before overwriting.
  virtual bool run_save_dialog(const FileDialog& dialog, std::string& path) = 0;
  /// Modal message box; returns kMsgOk or kMsgCancel (also when the box was closed). `detail`:
  /// the English explanation of the window port's message_box, empty when there is none.
  virtual int message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                          const std::string& detail = {}) = 0;

  /// The UI thread; the window port carries every worker call through it.
  virtual UiDispatcher& ui() = 0;

  /// The application title has changed (it shows the conversion progress).
  virtual void show_title(const std::string& title) = 0;
  /// The main window has closed: end the program's message loop.
  virtual void main_window_closed() = 0;
};

}  // namespace tavo
