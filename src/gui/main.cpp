// tavo: the desktop program. Shows the notice box, then the main window, and runs until the main
// window closes. `tavo --automate STEP...` runs a script of user actions instead of waiting for a
// user (see gui/Automation.h); the screenshot script drives the program that way.
#include <QApplication>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

#include "gui/Automation.h"
#include "gui/TavoApp.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("tavo"));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program

  std::vector<std::string> steps;
  const bool automate = argc > 1 && std::strcmp(argv[1], "--automate") == 0;
  if (automate)
    for (int i = 2; i < argc; ++i) steps.emplace_back(argv[i]);

  const std::string box_shots = tavo::Automation::box_shots(steps);
  tavo::TavoApp app(automate, [&](tavo::QtHost& host) { host.set_box_shots(box_shots); });
  app.show();

  tavo::Automation script(app, steps);
  if (automate)
    QTimer::singleShot(0, &qapp, [&] {
      if (!script.run()) {
        app.form1().Close();
        QCoreApplication::exit(1);
      }
    });
  return QApplication::exec();
}
