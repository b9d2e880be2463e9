// The desktop program put together: the Qt host, the window models, the window port, the real
// conversion jobs and the Qt views, built in start-up order, with the program's own windows: the
// Settings dialog (its settings kept with QSettings and restored at the start) and the batch
// window; and what a drop on the main window does. Needs a QApplication.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "form/FormPort.h"
#include "form/TForm1.h"
#include "form/TForm2.h"
#include "form/TForm3.h"
#include "gui/BatchView.h"
#include "gui/Form1View.h"
#include "gui/JobFeedback.h"
#include "gui/Language.h"
#include "gui/LogView.h"
#include "gui/QtHost.h"
#include "gui/SettingsDialog.h"
#include "gui/WatchedJobs.h"

class QSettings;

namespace tavo {

class TavoApp {
 public:
  /// With `scripted`, dialogs and boxes take the host's queued answers instead of opening (the
  /// notice box of the window's constructor included). Builds the models (the notice box comes
  /// up in TForm1's constructor) and then the views; nothing is shown yet.
  /// `configure` runs on the host before anything else (tests and scripted runs set it up).
  /// The application title reaches the main window's title while a conversion runs.
  /// `language`: the window's texts (and its boxes', the notice box's included) from the start.
  explicit TavoApp(bool scripted = false, const std::function<void(QtHost&)>& configure = {},
                   Language language = Language::Japanese);
  /// Stops and waits for workers still running before anything they write into goes.
  ~TavoApp();
  TavoApp(const TavoApp&) = delete;
  TavoApp& operator=(const TavoApp&) = delete;

  /// Shows the main window.
  void show();
  /// Shows every window and box from now on in `language` (the Language menu does this).
  void set_language(Language language);
  Language language() const { return translation_.language(); }

  QtHost& host() { return host_; }
  TForm1& form1() { return *form1_; }
  TForm2& form2() { return form2_; }
  TForm3& form3() { return form3_; }
  FormPort& port() { return port_; }
  WatchedJobs& jobs() { return jobs_; }
  JobFeedback& feedback() { return *feedback_; }
  Form1View& view1() { return *view1_; }
  LogView& view2() { return *view2_; }
  LogView& view3() { return *view3_; }
  BatchView& batch_view() { return *batch_; }

  /// Opens the Settings dialog over the main window (not blocking: OK applies its settings to
  /// the window and stores them). The dialog open now, or null.
  SettingsDialog* open_settings();
  SettingsDialog* settings_dialog() const { return settings_dialog_; }
  /// What a drop of `paths` on the main window does: one file opens as (1) does; several files
  /// of one folder, or a folder, become the directory batch of that folder (its list shown);
  /// files of several folders get a box saying that a batch is one folder's.
  void drop(const std::vector<std::string>& paths);
  /// Shows the batch window.
  void show_batch();

 private:
  Translation translation_;  ///< first: the first box already needs it, the last window still
  QtHost host_;
  TForm2 form2_;
  TForm3 form3_;
  FormPort port_;
  WatchedJobs jobs_;
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<Form1View> view1_;
  std::unique_ptr<LogView> view2_;
  std::unique_ptr<LogView> view3_;
  std::unique_ptr<JobFeedback> feedback_;
  std::unique_ptr<BatchView> batch_;
  std::unique_ptr<QSettings> store_;
  QPointer<SettingsDialog> settings_dialog_;
  /// The application title was set since the running conversions began: it is theirs.
  bool title_is_progress_ = false;

  void show_title();
  void about();
};

}  // namespace tavo
