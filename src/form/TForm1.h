// The main window as a toolkit-neutral model: its named controls with their designed values, the
// click handlers with their couplings, the settings check, the directory batch's file list, the
// application title and the two log windows it writes into. Views bind to it through the change
// listener; every method runs on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form/ChangeNotifier.h"
#include "form/Control.h"
#include "form/FileDialog.h"
#include "form/Host.h"
#include "form/TForm2.h"
#include "form/TForm3.h"
#include "job/JobControl.h"

namespace tavo {

class TForm1 {
 public:
  /// Builds the designed controls, then runs the start-up steps; the last one is the notice box
  /// "ご注意" through `host`, so it is closed before any view shows the window. The log windows
  /// and the job control must outlive the window.
  TForm1(Host& host, JobControl& jobs, TForm2& form2, TForm3& form3);
  /// Runs FormClose when the window was not closed, so that no worker outlives the window.
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // --- The window itself ---------------------------------------------------------------------
  const std::string& Caption() const { return caption_; }
  int Left() const { return 195; }
  int Top() const { return 122; }
  int Width() const { return 710; }
  int Height() const { return 441; }
  const std::string& FontName() const { return font_name_; }
  int FontPx() const { return 12; }
  /// False until the front end shows the window (after the constructor has returned).
  bool Visible() const { return visible_; }
  void Show();
  bool Closed() const { return closed_; }
  /// Closes the window: FormClose, then the host ends the program. Once only.
  void Close();
  /// OnCloseQuery, before a close the user asked for (the window's frame or (4)): while a
  /// conversion runs, asks "確認" whether to stop it. True when the window may close.
  bool CloseQuery();
  /// How the window learns whether a conversion (not an inspection) runs; the job control
  /// counts jobs of every kind together. Without one, no conversion is taken to run.
  void set_conversion_probe(std::function<bool()> probe) { conversion_probe_ = std::move(probe); }

  TForm2& Form2() { return form2_; }
  TForm3& Form3() { return form3_; }

  // --- Controls ------------------------------------------------------------------------------
  /// Every control in designed order.
  const std::vector<Control>& controls() const { return controls_; }
  /// Every control as the constructor left it: the window's designed values, whatever the
  /// user or the command line has changed since.
  const std::vector<Control>& designed_values() const { return designed_values_; }
  /// nullptr for an unknown name.
  const Control* find_control(std::string_view name) const;
  /// Throws std::out_of_range for an unknown name (a programming error).
  const Control& control(std::string_view name) const;
  const std::string& text(std::string_view name) const { return control(name).text; }
  bool checked(std::string_view name) const { return control(name).checked; }

  // Setters notify the listeners with the control's name when the value changes, and only then.
  void set_text(std::string_view name, const std::string& text);
  /// Like a check box of the toolkit: a change of state runs the box's click handler (which may
  /// set other boxes and so run theirs); setting the state it already has runs nothing.
  void set_checked(std::string_view name, bool checked);
  void set_visible(std::string_view name, bool visible);
  void set_enabled(std::string_view name, bool enabled);
  /// Progress bars; clamped to their range 0..100.
  void set_position(std::string_view name, int position);
  /// Appends a line to a memo control (the main window's Memo1).
  void append_line(std::string_view name, const std::string& line);

  /// What a view calls when the user clicks a control: a button runs its handler, a check box
  /// toggles (and so runs its handler). A disabled or hidden control cannot be clicked: returns
  /// false and does nothing.
  bool click(std::string_view name);
  /// The user chose drop-down entry `index`: the list's text becomes that entry, then its click
  /// handler runs. False (nothing done) for an index outside the list.
  bool select_item(std::string_view name, int index);

  int add_listener(ChangeListener listener) { return listeners_.add(std::move(listener)); }
  void remove_listener(int id) { listeners_.remove(id); }

  // --- Window fields -------------------------------------------------------------------------
  const std::vector<std::string>& FileList() const { return file_list_; }
  const std::string& InDir() const { return in_dir_; }
  const std::string& OutDir() const { return out_dir_; }
  const FileDialog& OpenDialog1() const { return open_dialog_; }
  const FileDialog& SaveDialog1() const { return save_dialog_; }

  /// The application title; a change is handed to the host's title display.
  const std::string& title() const { return title_; }
  void set_title(const std::string& title);

  // --- Handlers ------------------------------------------------------------------------------
  void Button1Click();  ///< (1) choose and inspect the input file of worker 1
  /// What (1) does once its dialog has returned `path` (a file dropped on the window).
  void OpenInput(const std::string& path);
  void Button2Click();  ///< (4) end the program (after CloseQuery)
  void Button3Click();  ///< (2) choose the output file of worker 1
  void Button4Click();  ///< (3) convert one file, or the folder when CheckBox4 is checked
  void Button5Click();  ///< show or hide the log windows
  void Button6Click();  ///< (1) for worker 2
  void Button7Click();  ///< (2) for worker 2
  void Button10Click();
  void ComboBox1Click();
  void CheckBox9Click();
  void CheckBox10Click();
  void CheckBox11Click();
  void CheckBox12Click();
  void CheckBox15Click();
  void CheckBox20Click();
  void CheckBox26Click();
  /// OnClose: stops running workers and waits for them, then empties FileList.
  void FormClose();

  /// "test hibert": designs the low-pass of Edit5/Edit6 and converts it to minimum phase; lists
  /// the tap count in Memo1. Raises EConvertError when Edit5 or Edit6 holds no number.
  void Button8Click();
  /// "hibert dat read": reads the 16-byte coefficient records of write4b.dat (current folder) into
  /// nfir0/fir0 and lists them in Memo1.
  void Button9Click();
  int nfir0 = 0;             ///< records read by Button9Click
  std::vector<double> fir0;  ///< their coefficients (nfir0 + 10 entries)

  /// True when the settings may be used; otherwise shows the first failure ("エラー").
  bool CheckSettings();
  /// Fills FileList, InDir and OutDir from Edit1/Edit2 and the input folder, and logs the list.
  void MakeFileList();

 private:
  Control& mutable_control(std::string_view name);
  /// Sets one field of a control; true (and the listeners told) when it changed.
  template <class T>
  bool assign(std::string_view name, T Control::*field, const T& value);
  void run_handler(std::string_view name);
  void choose_input(const char* input_box, const char* output_box, unsigned worker);
  void open_input(const std::string& path, const char* input_box, const char* output_box, unsigned worker);
  void choose_output(const char* output_box);
  void start_batch();
  bool batch_overwrites_input() const;
  /// True when two entries of the list would be written to one output name (each pair logged).
  bool batch_outputs_collide();
  void zero_insertion_click(const char* self, const char* other);
  void set_edit5_for_output_depth();
  void log_to(LogWindow& window, const std::string& line) { window.append_line(line); }

  Host& host_;
  JobControl& jobs_;
  TForm2& form2_;
  TForm3& form3_;

  std::string caption_;
  std::string font_name_;
  bool visible_ = false;
  bool closed_ = false;

  std::vector<Control> controls_;
  std::vector<Control> designed_values_;
  std::map<std::string, std::size_t, std::less<>> index_;
  ChangeNotifier listeners_;

  FileDialog open_dialog_;
  FileDialog save_dialog_;
  std::vector<std::string> file_list_;
  std::string in_dir_;
  std::string out_dir_;
  std::string title_;
  std::function<bool()> conversion_probe_;
};

}  // namespace tavo
