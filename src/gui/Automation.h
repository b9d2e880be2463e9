// A scripted run of the desktop program, for screenshots and smoke runs under Xvfb: each step
// acts through the real widgets and the host's answer queue, as a user would.
//
//   tavo --automate STEP...
//
// Steps, run in order once the main window is shown (a step that clicks first waits, like a
// user, until no job runs), except box-shots, which applies from the start:
//   box-shots=PREFIX  every message box, the notice box of the start included, is also saved as
//                   PREFIX<n>.png (n counts the boxes from 1)
//   open=PATH       the open dialog will return PATH; click (1) Button1
//   cancel-open     the open dialog will be cancelled; click Button1
//   save=PATH       the save dialog will return PATH; click (2) Button3
//   answer=ok|cancel  the next message box is answered so (unanswered boxes take OK)
//   convert         click (3) Button4
//   wait            wait until no job runs
//   wait-progress=N wait until worker 1's progress bar shows N (0..100) or no job runs
//   pace=MS         from now on each step of worker 1's progress bar holds its worker MS ms
//                   (0: no more), so that a shot can catch a short conversion under way
//   log             click Log表示 Button5 (shows or hides the log window)
//   lang=ja|en      choose the language in the window's Language menu
//   settings        open the Settings dialog from the Settings menu
//   set=NAME=VALUE  set a control of the open Settings dialog: rate=double|HZ, precise=0|1,
//                   depth=designed|input|24|32|32f|64f, mono=0|1 (a mono input stays mono),
//                   formats=0|1 (EXTENSIBLE and float inputs), rf64=0|1, metadata=0|1,
//                   dither=0|1, threads=N
//   settings-designed, settings-cli  click "Designed settings" or "Command-line defaults"
//   settings-ok, settings-cancel     close the dialog with OK (apply and store) or Cancel
//   drop=PATH[:PATH...]  drop these files or folders on the main window
//   batch-stop      click Stop in the batch window
//   print-batch     write the batch window's entries and summary to standard output
//   shot=FILE       save the main window as PNG
//   shot-log=FILE   save the log window of worker 1 as PNG
//   shot-settings=FILE, shot-batch=FILE  save the Settings dialog, the batch window as PNG
//   screen=FILE     save the whole screen as PNG
//   print-log       write the lines of worker 1's log to standard output
//   print-title     write the main window's title and status line to standard output
//   close           close the main window by its frame (the user's close; it may ask first)
//   quit            click (4) Button2
// Every message box is written to standard error, as it shows, as it is answered. A step that cannot be done
// (unknown step, a disabled button, an image not saved) ends the program with exit status 1.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gui/TavoApp.h"

namespace tavo {

class Automation {
 public:
  /// The app must have been built scripted and must outlive the run.
  Automation(TavoApp& app, std::vector<std::string> steps);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;
  /// Runs every step; false (with a message on standard error) at the first that fails.
  bool run();
  /// The PREFIX of a box-shots step, or empty.
  static std::string box_shots(const std::vector<std::string>& steps);

 private:
  bool step(const std::string& s);
  bool click(const char* button);
  bool set_setting(const std::string& name, const std::string& value);
  bool save_png(class QWidget* widget, const std::string& file);
  bool save_screen(const std::string& file);
  void wait_for_jobs();
  /// Lets the windows map and paint.
  void settle();
  void report_boxes();
  int progress1() const;

  TavoApp& app_;
  std::vector<std::string> steps_;
  std::size_t boxes_reported_ = 0;
  int pace_ms_ = 0;
  int pace_listener_ = 0;
};

}  // namespace tavo
