#include "gui/TavoApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSettings>

#include "form/WindowSettings.h"
#include "gui/DropPlan.h"
#include "gui/SettingsStore.h"
#include "gui/WindowFont.h"

namespace tavo {

TavoApp::TavoApp(bool scripted, const std::function<void(QtHost&)>& configure, Language language)
    : port_(host_), jobs_(host_.ui(), port_) {
  translation_.install(language);
  host_.set_scripted(scripted);
  if (configure) configure(host_);
  // Boxes and dialogs keep the desktop's size but take the Japanese families too; the notice box
  // comes up before any window exists.
  QFont app_font = QApplication::font();
  app_font.setFamilies(window_font_families(""));
  QApplication::setFont(app_font);
  form1_ = std::make_unique<TForm1>(host_, jobs_, form2_, form3_);
  port_.attach(*form1_);
  // The settings of the last session (none saved: the designed ones, which change nothing).
  store_ = settings_store();
  apply_window_settings(*form1_, load_settings(*store_, designed_window_settings(*form1_)));
  const QFont font = window_font(form1_->FontName(), form1_->FontPx());
  view1_ = std::make_unique<Form1View>(*form1_, host_);
  view1_->retranslate(language);
  view1_->set_on_language([this](Language chosen) { set_language(chosen); });
  view1_->set_on_settings([this] { open_settings(); });
  view1_->set_on_batch([this] { show_batch(); });
  view1_->set_on_about([this] { about(); });
  view1_->set_on_drop([this](const std::vector<std::string>& paths) { drop(paths); },
                      [this] { return jobs_.running() == 0; });
  view2_ = std::make_unique<LogView>(form2_, font);
  view3_ = std::make_unique<LogView>(form3_, font);
  host_.set_parent_widget(view1_.get());
  // Log 1 to the right of the main window, log 2 beside log 1.
  view2_->open_beside(view1_.get());
  view3_->open_beside(view1_.get(), view2_.get());

  // The program's name, fixed: the percentage goes into the main window's title instead (a
  // display name set later does not reach windows that exist on Qt 6.4).
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(form1_->title()));
  host_.set_on_title([this](const std::string&) {
    if (jobs_.conversions_running() > 0) title_is_progress_ = true;
    show_title();
  });
  feedback_ =
      std::make_unique<JobFeedback>(host_, *form1_, [this](const std::string& text) { view1_->show_status(text); });
  batch_ = std::make_unique<BatchView>();
  batch_->setFont(app_font);
  batch_->set_on_stop([this] { jobs_.stop_all(); });
  jobs_.set_report_sink([this](const JobReport& r) {
    feedback_->report(r);
    batch_->report(r);
  });
  jobs_.set_on_started([this](unsigned kind, unsigned worker) {
    feedback_->job_started(kind, worker);
    // A running list job writes the paths and reads them back through the window: the settings
    // (and the proposed names that follow the rate) wait for its end.
    if (kind != 1) view1_->settings_action()->setEnabled(false);
    if (kind == 3 && jobs_.running_of_kind(3) == 1) {
      batch_->show_list(form1_->FileList());
      batch_->started();
      show_batch();
    }
  });
  form1_->add_listener([this](std::string_view name) {
    if (batch_->running() && (name == "ProgressBar1" || name == "ProgressBar2"))
      batch_->progress(name == "ProgressBar2" ? 2 : 1, form1_->control(name).position);
  });
  jobs_.set_on_ended([this](unsigned kind, unsigned) {
    if (kind == 3 && jobs_.running_of_kind(3) == 0) batch_->finished();
    if (jobs_.conversions_running() == 0) view1_->settings_action()->setEnabled(true);
    // The title the last conversion left is stale from now on.
    if (jobs_.conversions_running() > 0) return;
    title_is_progress_ = false;
    show_title();
  });
  form1_->set_conversion_probe([this] { return jobs_.conversions_running() > 0; });
  // The log windows close with the main window; then the program's loop ends.
  host_.set_on_closed([this] {
    form2_.set_visible(false);
    form3_.set_visible(false);
    batch_->hide();
    if (settings_dialog_) settings_dialog_->reject();
    QCoreApplication::quit();
  });
}

TavoApp::~TavoApp() {
  // Workers still running write into the models and views: stop them while everything stands.
  if (!form1_->Closed()) form1_->Close();
  host_.set_parent_widget(nullptr);
}

void TavoApp::show() { form1_->Show(); }

void TavoApp::set_language(Language language) {
  translation_.install(language);
  view1_->retranslate(language);
  feedback_->retranslate();
  batch_->retranslate();
}

SettingsDialog* TavoApp::open_settings() {
  if (settings_dialog_) {
    settings_dialog_->raise();
    return settings_dialog_;
  }
  auto* dialog = new SettingsDialog(*form1_, window_settings(*form1_), view1_.get());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  settings_dialog_ = dialog;
  QObject::connect(dialog, &QDialog::accepted, dialog, [this, dialog] {
    const WindowSettings chosen = dialog->values();
    apply_window_settings(*form1_, chosen);
    save_settings(*store_, window_settings(*form1_));
  });
  dialog->open();
  return dialog;
}

void TavoApp::show_batch() {
  if (!batch_->isVisible()) {
    // Below the main window, where the log windows (to its right) leave room.
    const QRect main = view1_->frameGeometry();
    batch_->move(main.left(), main.bottom() + 1);
  }
  batch_->show();
  batch_->raise();
}

void TavoApp::drop(const std::vector<std::string>& paths) {
  if (form1_->Closed() || jobs_.running() > 0) return;
  const DropPlan plan = plan_drop(paths);
  switch (plan.kind) {
    case DropPlan::Kind::Nothing: return;
    case DropPlan::Kind::Open:
      form1_->set_checked("CheckBox4", false);
      form1_->OpenInput(plan.file);
      return;
    case DropPlan::Kind::Batch:
      form1_->set_checked("CheckBox4", true);
      form1_->OpenInput(plan.file);
      form1_->MakeFileList();
      batch_->show_list(form1_->FileList());
      show_batch();
      return;
    case DropPlan::Kind::SeveralFolders: {
      std::string folders;
      for (const std::string& f : plan.folders) folders += (folders.empty() ? "" : ", ") + f;
      host_.message_box(
          "一括変換は一つのフォルダのファイルを変換します。一つのフォルダのファイルか、フォルダを一つドロップしてください。",
          "エラー", MsgButtons::Ok,
          "the dropped files lie in " + std::to_string(plan.folders.size()) + " folders (" + folders +
              "); a batch converts the WAV files of one folder");
      return;
    }
    case DropPlan::Kind::NoWavFiles:
      host_.message_box("フォルダにWAVファイルがありません。", "エラー", MsgButtons::Ok,
                        plan.folders.front() + " holds no .wav file");
      return;
  }
}

void TavoApp::about() {
  host_.message_box(
      "Tavo: WAVファイルのサンプリング周波数を変換します。(1)でファイルを開き（ウィンドウへのドロップでも開けます）、(3)で変換します。"
      "出力の周波数・精度・ビット数などは「設定」メニューで選べます。フォルダをドロップすると、そのフォルダの一括変換になります。"
      "コマンドラインでは tavo-convert --help。",
      "Tavoについて", MsgButtons::Ok);
}

void TavoApp::show_title() { view1_->show_progress_title(title_is_progress_ ? form1_->title() : std::string()); }

}  // namespace tavo
