#include "gui/TavoApp.h"

#include <QApplication>
#include <QGuiApplication>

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
  const QFont font = window_font(form1_->FontName(), form1_->FontPx());
  view1_ = std::make_unique<Form1View>(*form1_, host_);
  view1_->retranslate(language);
  view1_->set_on_language([this](Language chosen) { set_language(chosen); });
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
  jobs_.set_report_sink([this](const JobReport& r) { feedback_->report(r); });
  jobs_.set_on_started([this](unsigned kind, unsigned worker) { feedback_->job_started(kind, worker); });
  jobs_.set_on_ended([this](unsigned, unsigned) {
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
}

void TavoApp::show_title() { view1_->show_progress_title(title_is_progress_ ? form1_->title() : std::string()); }

}  // namespace tavo
