// The Qt window of the main window model TForm1: a menu bar (File, Settings, Language, Help) over
// the designed form, in which one widget per named control sits at its designed place, showing
// the model's values through its change listener and handing the user's clicks, typing and
// choices to the model's handlers. Files and folders dropped on the window go to the program
// (TavoApp::drop). The workflow itself lives in the model only. The designed texts are shown in the window's language
// (gui/Language.h): captions of buttons, check boxes and labels, the window's caption; what the
// user types and the paths are shown as they are.
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form/Host.h"
#include "form/TForm1.h"
#include "gui/Language.h"

class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace tavo {

/// The main window's title: the jobs' title text (" 34%", "1 34%.2 10%") ahead of the caption;
/// the caption alone when the text is blank.
std::string title_with_progress(const std::string& job_title, const std::string& caption);

class Form1View : public QWidget {
 public:
  /// The model must outlive the view; `host` shows an error that escapes a handler.
  Form1View(TForm1& model, Host& host, QWidget* parent = nullptr);
  ~Form1View() override;
  Form1View(const Form1View&) = delete;
  Form1View& operator=(const Form1View&) = delete;

  /// The widget of a named control (its object name is the control's name), or null.
  QWidget* widget(std::string_view name) const;
  /// The designed form under the menu bar (the model's Width x Height when the window has its
  /// first size); the controls' geometries are in its coordinates.
  QWidget* form_area() const { return form_; }
  QMenuBar* menu_bar() const { return menu_; }
  /// The entry of the Language menu for `language`.
  QAction* language_action(Language language) const;
  /// What choosing a language in the menu does (TavoApp::set_language).
  void set_on_language(std::function<void(Language)> on_language) { on_language_ = std::move(on_language); }
  /// The menu entries of the program's own windows: Settings..., the batch window, About.
  QAction* settings_action() const { return settings_; }
  QAction* batch_action() const { return batch_; }
  QAction* about_action() const { return about_; }
  QAction* open_action() const { return open_; }
  QAction* convert_action() const { return convert_; }
  QAction* quit_action() const { return quit_; }
  void set_on_settings(std::function<void()> f) { on_settings_ = std::move(f); }
  void set_on_batch(std::function<void()> f) { on_batch_ = std::move(f); }
  void set_on_about(std::function<void()> f) { on_about_ = std::move(f); }
  /// What a drop of files or folders does, and whether one may be dropped now.
  void set_on_drop(std::function<void(const std::vector<std::string>&)> on_drop, std::function<bool()> can_drop) {
    on_drop_ = std::move(on_drop);
    can_drop_ = std::move(can_drop);
  }
  /// What a drop of these local paths does (the drop event's handler, and the automation's).
  void drop_paths(const std::vector<std::string>& paths);
  /// Shows every text again in the current language, with `language` checked in the menu.
  void retranslate(Language language);

  /// The title shows the jobs' title text with the caption; an empty text shows the caption.
  void show_progress_title(const std::string& job_title);
  /// The line under the designed controls (the end of a conversion).
  void show_status(const std::string& text);
  QStatusBar* status_bar() const { return status_; }

 protected:
  /// A close asked for by the user runs the model's CloseQuery (which may keep the window open),
  /// then its Close (FormClose stops and waits for the workers).
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* make_widget(const Control& c);
  void changed(std::string_view name);
  void refresh(const Control& c);
  /// Runs a model call for a user action, unless the window has closed. An exception that
  /// escapes a handler is shown in a box and the window carries on.
  template <typename Action>
  void user_action(Action&& action);

  TForm1& model_;
  Host& host_;
  QMenuBar* menu_ = nullptr;
  QMenu* file_menu_ = nullptr;
  QMenu* settings_menu_ = nullptr;
  QMenu* language_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QAction* open_ = nullptr;
  QAction* convert_ = nullptr;
  QAction* batch_ = nullptr;
  QAction* quit_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* about_ = nullptr;
  QAction* japanese_ = nullptr;
  QAction* english_ = nullptr;
  QWidget* form_ = nullptr;
  std::map<std::string, QWidget*, std::less<>> widgets_;
  std::map<std::string, std::size_t, std::less<>> memo_shown_;
  QStatusBar* status_ = nullptr;
  std::string job_title_;
  std::function<void(Language)> on_language_;
  std::function<void()> on_settings_, on_batch_, on_about_;
  std::function<void(const std::vector<std::string>&)> on_drop_;
  std::function<bool()> can_drop_;
  int listener_ = 0;
};

}  // namespace tavo
