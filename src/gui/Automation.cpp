/*
 * Drives the desktop program from a list of text steps, as a user would: it clicks the real
 * widgets, gives the host its dialog answers, waits for jobs and saves pictures. A run lets the
 * start-up settle, then takes the steps in order, matches each one against the known words and
 * stops at the first that fails. Clicks on main window buttons wait until no job runs, while the
 * waiting, stopping and closing steps are there to act during one. Results asked for by the print
 * steps go to standard output; step names, failures and message boxes go to standard error.
 */
#include "gui/Automation.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace tavo {

namespace {

// On a mismatch rest stays untouched, which box_shots relies on to keep an earlier match. The
// prefixes include their equals sign, so "shot=" does not also take "shot-log=".
bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
  const std::string p(prefix);
  if (s.compare(0, p.size(), p) != 0) return false;
  rest = s.substr(p.size());
  return true;
}

}  // namespace

Automation::Automation(TavoApp& app, std::vector<std::string> steps) : app_(app), steps_(std::move(steps)) {
  // The worker waits for the window while the window handles its progress step, so holding
  // the window there holds the conversion.
  pace_listener_ = app_.form1().add_listener([this](std::string_view name) {
    // The pace is read at each notification, so a pace= step also takes effect on a conversion
    // already running; 0 turns the delay off. With 20, a bar that moves through 100 positions
    // takes about 2 seconds longer.
    if (pace_ms_ > 0 && name == "ProgressBar1") QThread::msleep(static_cast<unsigned long>(pace_ms_));
  });
}

// The listener captures this object, so it must be gone from the window model before the object
// is. The app therefore has to outlive the automation.
Automation::~Automation() { app_.form1().remove_listener(pace_listener_); }

int Automation::progress1() const {
  const auto* bar = qobject_cast<const QProgressBar*>(app_.view1().widget("ProgressBar1"));
  return bar ? bar->value() : 0;
}

// Finds the prefix ahead of the run, since step() only accepts the word and does nothing with it.
// The last such step wins, and the result is empty when there is none.
std::string Automation::box_shots(const std::vector<std::string>& steps) {
  std::string prefix;
  for (const std::string& s : steps) starts_with(s, "box-shots=", prefix);
  return prefix;
}

bool Automation::run() {
  settle();
  report_boxes();  // the notice box of the start
  for (const std::string& s : steps_) {
    std::cerr << "tavo: step " << s << std::endl;
    const bool ok = step(s);
    // Reported before the result is looked at, so the boxes raised by a failing step are printed
    // too.
    report_boxes();
    if (!ok) {
      std::cerr << "tavo: step failed: " << s << std::endl;
      return false;
    }
  }
  return true;
}

bool Automation::step(const std::string& s) {
  std::string arg;
  QtHost& host = app_.host();
  if (starts_with(s, "open=", arg)) {
    // The answer has to be with the host before the click, because the button's click signal is
    // delivered before click() returns.
    host.confirm_open(arg);
    return click("Button1");
  }
  if (s == "cancel-open") {
    host.cancel_open();
    return click("Button1");
  }
  if (starts_with(s, "save=", arg)) {
    host.confirm_save(arg);
    return click("Button3");
  }
  if (starts_with(s, "answer=", arg)) {
    // Any other word fails the step instead of being taken as one of the two buttons.
    if (arg != "ok" && arg != "cancel") return false;
    host.answer_message(arg == "ok" ? kMsgOk : kMsgCancel);
    return true;
  }
  if (starts_with(s, "box-shots=", arg)) return true;  // applied when the host was made
  if (s == "convert") return click("Button4");
  if (s == "log") return click("Button5");
  if (starts_with(s, "lang=", arg)) {
    const std::optional<Language> language = language_named(arg);
    if (!language) return false;
    app_.view1().language_action(*language)->trigger();
    return true;
  }
  if (s == "settings") {
    app_.view1().settings_action()->trigger();
    settle();
    return app_.settings_dialog() != nullptr;
  }
  // Looked up again for each step and null while no dialog exists, in which case the steps below
  // that need it fail.
  SettingsDialog* dialog = app_.settings_dialog();
  if (starts_with(s, "set=", arg)) {
    // Splits at the first equals sign: "set=rate=48000" arrives here as "rate=48000" and gives the
    // name "rate" and the value "48000".
    const auto eq = arg.find('=');
    return dialog && eq != std::string::npos && set_setting(arg.substr(0, eq), arg.substr(eq + 1));
  }
  if (s == "settings-designed" || s == "settings-cli" || s == "settings-ok" || s == "settings-cancel") {
    if (!dialog) return false;
    QPushButton* b = s == "settings-designed" ? dialog->designed_button()
                     : s == "settings-cli"    ? dialog->cli_button()
                     : s == "settings-ok"     ? dialog->ok_button()
                                              : dialog->cancel_button();
    b->click();
    return true;
  }
  if (starts_with(s, "shot-settings=", arg)) return dialog && save_png(dialog, arg);
  if (starts_with(s, "shot-batch=", arg)) return save_png(&app_.batch_view(), arg);
  if (starts_with(s, "drop=", arg)) {
    wait_for_jobs();
    std::vector<std::string> paths;
    // Splits at colons and skips empty parts, so a path that itself contains a colon cannot be
    // given. For "a:b" the first pass takes 0 to 1, the second 2 to 3, where the missing colon
    // becomes the length; from is then 4 and the loop ends.
    for (std::size_t from = 0; from <= arg.size();) {
      const std::size_t colon = std::min(arg.find(':', from), arg.size());
      if (colon > from) paths.push_back(arg.substr(from, colon - from));
      from = colon + 1;
    }
    app_.view1().drop_paths(paths);
    return true;
  }
  if (s == "batch-stop") {
    // No wait for the jobs here, unlike the clicks in the main window: the button is meant for a
    // batch still under way.
    QPushButton* stop = app_.batch_view().stop_button();
    if (!stop->isEnabled()) return false;
    stop->click();
    return true;
  }
  if (s == "print-batch") {
    const BatchView& batch = app_.batch_view();
    for (std::size_t i = 0; i < batch.entries().size(); ++i)
      std::cout << "batch: " << batch.entries()[i].name << '\t' << batch.state_text(i).toStdString() << '\n';
    std::cout << "batch summary: " << batch.summary()->text().toStdString() << std::endl;
    return true;
  }
  if (s == "quit") return click("Button2");
  if (s == "wait") {
    wait_for_jobs();
    return true;
  }
  if (starts_with(s, "wait-progress=", arg)) {
    const int percent = std::atoi(arg.c_str());
    // The second condition ends the wait when the jobs finish before the percentage is seen. The
    // step succeeds either way, and at once when nothing runs.
    host.ui().pump_until([&] { return progress1() >= percent || app_.jobs().running() == 0; });
    return true;
  }
  if (starts_with(s, "pace=", arg)) {
    pace_ms_ = std::max(0, std::atoi(arg.c_str()));
    return true;
  }
  if (s == "close") {
    // Goes ahead while a conversion runs, whereas "quit" clicks its button only after the jobs are
    // done.
    app_.view1().close();
    return true;
  }
  if (starts_with(s, "shot=", arg)) return save_png(&app_.view1(), arg);
  if (starts_with(s, "shot-log=", arg)) return save_png(&app_.view2(), arg);
  if (starts_with(s, "screen=", arg)) return save_screen(arg);
  if (s == "print-title") {
    std::cout << "title: " << app_.view1().windowTitle().toStdString() << '\n'
              << "status: " << app_.view1().status_bar()->currentMessage().toStdString() << std::endl;
    return true;
  }
  if (s == "print-log") {
    for (const std::string& line : app_.form2().lines()) std::cout << line << '\n';
    std::cout.flush();
    return true;
  }
  // An unknown word fails the step and so ends the run.
  return false;
}

bool Automation::set_setting(const std::string& name, const std::string& value) {
  SettingsDialog& d = *app_.settings_dialog();
  const QString v = QString::fromStdString(value);
  if (name == "rate") {
    if (value == "double") {
      d.doubled()->click();
      return true;
    }
    // Any value but "double" selects the free rate and is entered as typed, without a check here.
    d.any_rate()->click();
    d.rate()->setEditText(v);
    return true;
  }
  if (name == "depth") {
    static const std::pair<const char*, OutputDepth> kDepths[] = {{"designed", OutputDepth::Designed16},
                                                                  {"input", OutputDepth::KeepInput},
                                                                  {"24", OutputDepth::Pcm24},
                                                                  {"32", OutputDepth::Pcm32},
                                                                  {"32f", OutputDepth::Float32},
                                                                  {"64f", OutputDepth::Float64}};
    for (const auto& [word, depth] : kDepths)
      if (value == word) {
        // Looks the entry up by its stored depth value, so the order of the list in the dialog
        // does not matter.
        d.depth()->setCurrentIndex(d.depth()->findData(static_cast<int>(depth)));
        return true;
      }
    return false;
  }
  if (name == "threads") {
    // Text that is no number becomes 0, and the spin box limits the value to its own range.
    d.threads()->setValue(v.toInt());
    return true;
  }
  static const std::pair<const char*, const char*> kBoxes[] = {{"precise", "CheckBox24"},  {"mono", "CheckBox25"},
                                                               {"formats", "CheckBox19"},  {"rf64", "CheckBox21"},
                                                               {"metadata", "CheckBox23"}, {"dither", "CheckBox22"}};
  for (const auto& [word, control] : kBoxes)
    if (name == word && (value == "0" || value == "1")) {
      // A click toggles the box, so it is made only when the state differs; setting a value twice
      // leaves it as it is.
      if (d.check(control)->isChecked() != (value == "1")) d.check(control)->click();
      return true;
    }
  return false;
}

// Returns once the click has been handled, not when the job it may have started is done; a "wait"
// step is needed for that. A missing, disabled or hidden button fails the step.
bool Automation::click(const char* button) {
  wait_for_jobs();
  auto* b = qobject_cast<QAbstractButton*>(app_.view1().widget(button));
  if (!b || !b->isEnabled() || !b->isVisible()) {
    std::cerr << "tavo: " << button << " cannot be clicked" << std::endl;
    return false;
  }
  b->click();
  return true;
}

void Automation::wait_for_jobs() {
  // Pumps events instead of blocking, because the worker needs the window's thread to handle its
  // progress.
  app_.host().ui().pump_until([this] { return app_.jobs().running() == 0; });
}

// Runs the event loop for 150 ms so that pending layout and painting are done before a picture is
// taken or a dialog looked for.
void Automation::settle() {
  QEventLoop loop;
  QTimer::singleShot(150, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Automation::save_png(QWidget* widget, const std::string& file) {
  if (!widget->isVisible()) {
    std::cerr << "tavo: " << widget->objectName().toStdString() << " is not shown" << std::endl;
    return false;
  }
  settle();
  // Lossless, and as small as PNG goes: the shots go into the documentation. Windows of a few
  // flat colours lose nothing in 256; a shot with more keeps them all.
  QImage image = widget->grab().toImage();
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
  // A table of fewer than 256 entries is taken to hold the shot's colours exactly; a full one
  // counts as too many, and the unreduced image is saved.
  if (indexed.colorCount() < 256) image = indexed;
  return image.save(QString::fromStdString(file), "PNG", 0);
}

// Takes the whole primary screen, with whatever else is on it, where save_png renders a single
// widget.
bool Automation::save_screen(const std::string& file) {
  settle();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->grabWindow(0).save(QString::fromStdString(file), "PNG");
}

void Automation::report_boxes() {
  const auto& boxes = app_.host().boxes();
  // The index is a member and carries on from the last call, so each box is printed once; this
  // needs the host's list to only grow at its end.
  for (; boxes_reported_ < boxes.size(); ++boxes_reported_)
    std::cerr << "tavo: box \"" << boxes[boxes_reported_].shown_caption << "\": " << boxes[boxes_reported_].shown_text
              << std::endl;
}

}  // namespace tavo
