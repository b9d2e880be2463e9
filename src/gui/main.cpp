// tavo: the desktop program. Shows the notice box, then the main window, and runs until the main
// window closes. `tavo --automate STEP...` runs a script of user actions instead of waiting for a
// user (see gui/Automation.h); the screenshot script drives the program that way. The window is
// in Japanese under a Japanese locale and in English under any other; --lang chooses.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gui/Automation.h"
#include "gui/Language.h"
#include "gui/TavoApp.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage = R"(Usage: tavo [Qt options] [--lang ja|en]
       tavo [Qt options] [--lang ja|en] --automate STEP...

Tavo's desktop window: changes the sampling rate of WAV files; drop a file on the window to
open it, a folder to convert all its WAV files. The Settings menu has the output rate, the
precision mode, the depth and the formats; they are kept for the next start (in
~/.config/tavo/tavo.ini). The command line does the same: tavo-convert --help.

  --lang ja|en         the window's language: Japanese (the designed texts) or English; by
                       default Japanese under a Japanese locale (LC_ALL, LC_MESSAGES or LANG
                       ja_*), English under any other. The Language menu changes it later.
  --automate STEP...   run a script of user actions instead of waiting for a user, e.g.
                       tavo --automate open=take1.wav convert wait quit
                       steps: open=PATH cancel-open save=PATH answer=ok|cancel convert
                       wait wait-progress=N pace=MS log lang=ja|en shot=FILE shot-log=FILE
                       screen=FILE box-shots=PREFIX print-log print-title close quit
                       settings set=NAME=VALUE settings-designed settings-cli settings-ok
                       settings-cancel shot-settings=FILE drop=PATH[:PATH...] batch-stop
                       shot-batch=FILE print-batch
  -h, --help           this text
  -V, --version        the program's version

Qt's own options (-platform NAME, -style NAME, ...) come first, --automate last.
Exit status: 0 the window was closed, 1 no display, or a step of --automate failed,
2 a wrong --lang.
)";

struct Args {
  std::optional<tavo::Language> language;
  bool automate = false;
  std::vector<std::string> steps;  ///< everything after --automate
  std::string error;
};

// --lang and --automate, after Qt's options (which QApplication takes out later); what follows
// --automate is its steps.
Args parse_args(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automate") {
      a.automate = true;
      a.steps.assign(argv + i + 1, argv + argc);
      break;
    }
    std::string value;
    if (arg == "--lang") {
      if (i + 1 == argc) {
        a.error = "--lang needs ja or en";
        break;
      }
      value = argv[++i];
    } else if (arg.rfind("--lang=", 0) == 0) {
      value = arg.substr(7);
    } else {
      continue;  // Qt's own, taken by QApplication
    }
    a.language = tavo::language_named(value);
    if (!a.language) {
      a.error = "--lang takes ja or en, not '" + value + "'";
      break;
    }
  }
  return a;
}

bool is_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Qt aborts (SIGABRT, with a page about plugins) when it finds no display; a desktop program
// started from a text console or over ssh without X forwarding should say so and fail plainly.
// A platform chosen by the caller (QT_QPA_PLATFORM=offscreen, -platform) is the caller's business.
bool lacks_display(int argc, char** argv) {
#ifdef __linux__
  if (is_set("QT_QPA_PLATFORM") || is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) return false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
  return true;
#else
  (void)argc;
  (void)argv;
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they work without a display and never open the window.
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("tavo %s\n", TAVO_VERSION);
    return 0;
  }
  const Args args = parse_args(argc, argv);
  if (!args.error.empty()) {
    std::fprintf(stderr, "tavo: %s (tavo --help)\n", args.error.c_str());
    return 2;
  }
  if (lacks_display(argc, argv)) {
    std::fputs("tavo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in a desktop session\n",
               stderr);
    return 1;
  }

  QApplication qapp(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("tavo"));
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program

  const bool automate = args.automate;
  const std::vector<std::string>& steps = args.steps;

  const std::string box_shots = tavo::Automation::box_shots(steps);
  tavo::TavoApp app(
      automate, [&](tavo::QtHost& host) { host.set_box_shots(box_shots); }, tavo::choose_language(args.language));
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
