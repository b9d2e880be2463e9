/*
 * Each call captures locals by reference in its task, which is sound only because the invoke
 * blocks until the task has run. Reads start from an empty or false result, and the caller gets
 * that when no window is attached. Control writes go through TForm1's setters, which notify
 * listeners only when the value differs.
 */
#include "form/FormPort.h"

namespace tavo {

std::string FormPort::text(std::string_view control) {
  std::string result;
  on_ui([&](TForm1& f) {
    if (const Control* c = f.find_control(control)) result = c->text;
  });
  return result;
}

bool FormPort::checked(std::string_view control) {
  bool result = false;
  on_ui([&](TForm1& f) {
    if (const Control* c = f.find_control(control)) result = c->checked;
  });
  return result;
}

void FormPort::set_text(std::string_view control, const std::string& text) {
  on_ui([&](TForm1& f) {
    // TForm1::set_text throws std::out_of_range for an unknown name, so the lookup comes first.
    if (f.find_control(control)) f.set_text(control, text);
  });
}

void FormPort::set_enabled(std::string_view control, bool enabled) {
  on_ui([&](TForm1& f) {
    if (f.find_control(control)) f.set_enabled(control, enabled);
  });
}

void FormPort::log(unsigned worker, const std::string& line) {
  on_ui([&](TForm1& f) {
    // Any number other than 2 goes to the first worker's window.
    if (worker == 2)
      f.Form3().append_line(line);
    else
      f.Form2().append_line(line);
  });
}

void FormPort::set_progress(unsigned worker, int percent) {
  // TForm1 clamps percent to 0..100, so 120 is stored as 100.
  on_ui([&](TForm1& f) { f.set_position(worker == 2 ? "ProgressBar2" : "ProgressBar1", percent); });
}

std::string FormPort::title() {
  std::string result;
  on_ui([&](TForm1& f) { result = f.title(); });
  return result;
}

void FormPort::set_title(const std::string& title) {
  on_ui([&](TForm1& f) { f.set_title(title); });
}

void FormPort::update_title(const std::function<std::string(const std::string&)>& edit) {
  // Read and write in one UI task, so that two workers cannot lose each other's change.
  on_ui([&](TForm1& f) { f.set_title(edit(f.title())); });
}

int FormPort::message_box(const std::string& text, const std::string& caption, MsgButtons buttons,
                          const std::string& detail) {
  int answer = kMsgCancel;
  // Bypasses on_ui, so the host is asked even when no window is attached.
  host_.ui().invoke([&] { answer = host_.message_box(text, caption, buttons, detail); });
  return answer;
}

std::string FormPort::open_dialog_file_name() {
  std::string result;
  on_ui([&](TForm1& f) { result = f.OpenDialog1().file_name; });
  return result;
}

std::vector<std::string> FormPort::file_list() {
  std::vector<std::string> result;
  // The worker gets its own copy, unaffected when a later batch refills the window's list or
  // FormClose clears it.
  on_ui([&](TForm1& f) { result = f.FileList(); });
  return result;
}

std::string FormPort::in_dir() {
  std::string result;
  on_ui([&](TForm1& f) { result = f.InDir(); });
  return result;
}

std::string FormPort::out_dir() {
  std::string result;
  on_ui([&](TForm1& f) { result = f.OutDir(); });
  return result;
}

}  // namespace tavo
