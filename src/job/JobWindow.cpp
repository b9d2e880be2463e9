// JobWindow: the designed control names a job reads and writes.
#include "job/JobWindow.h"

#include <exception>

#include "platform/Text.h"

namespace tavo {

namespace {

// The boxes of the settings and the fields they fill, in the order the window shows them.
struct CheckSetting {
  const char* control;
  bool RunSettings::*field;
};
// Adding a box takes one row here: read_settings copies each box's state through the member
// pointer, so the order of the rows has no effect on the result.
constexpr CheckSetting kChecks[] = {
    {"CheckBox1", &RunSettings::to_mono},
    {"CheckBox2", &RunSettings::lpf_off},
    {"CheckBox3", &RunSettings::skip_sinc_same_rate},
    {"CheckBox5", &RunSettings::sin_table},
    {"CheckBox6", &RunSettings::skip_existing},
    {"CheckBox7", &RunSettings::two_workers},
    {"CheckBox8", &RunSettings::ola_kaiser},
    {"CheckBox9", &RunSettings::ola_zero_insert_fir},
    {"CheckBox10", &RunSettings::ola_zero_insert_fixed},
    {"CheckBox11", &RunSettings::out_24},
    {"CheckBox12", &RunSettings::ola_same_rate},
    {"CheckBox13", &RunSettings::min_phase},
    {"CheckBox14", &RunSettings::min_phase_table},
    {"CheckBox15", &RunSettings::out_32},
    {"CheckBox16", &RunSettings::fft2x},
    {"CheckBox17", &RunSettings::fft2x_only_for_twice},
    {"CheckBox18", &RunSettings::keep_depth},
    {"CheckBox19", &RunSettings::more_formats},
    {"CheckBox20", &RunSettings::out_float},
    {"CheckBox21", &RunSettings::rf64},
    {"CheckBox22", &RunSettings::dither},
    {"CheckBox23", &RunSettings::metadata},
    {"CheckBox24", &RunSettings::precise},
    {"CheckBox25", &RunSettings::keep_channels},
    {"CheckBox26", &RunSettings::out_double},
};
struct IntSetting {
  const char* control;
  std::int32_t RunSettings::*field;
};
// Rows are read top to bottom and before kReals, which decides whose message read_settings keeps
// when several boxes fail.
constexpr IntSetting kInts[] = {
    {"Edit3", &RunSettings::target_rate},
    {"Edit7", &RunSettings::sinc_range},
    {"Edit9", &RunSettings::sin_table_size},
    {"Edit19", &RunSettings::threads},
};
struct RealSetting {
  const char* control;
  double RunSettings::*field;
  bool fir;  ///< a box of the mode 1 and 2 FIR only
};
// A true flag sends a failed parse to fir_unreadable, so that a bad FIR box can be told apart from
// one that feeds the general settings.
constexpr RealSetting kReals[] = {
    {"Edit5", &RunSettings::atten_db, false},   {"Edit6", &RunSettings::pass_ratio, false},
    {"Edit13", &RunSettings::fir_cutoff, true}, {"Edit14", &RunSettings::fir_atten_db, true},
    {"Edit15", &RunSettings::fir_width, true},  {"Edit17", &RunSettings::volume_db, false},
};

}  // namespace

// Fills a fresh RunSettings from the three tables. Each number box has its own try block, so a bad
// one does not stop the boxes after it from being read.
RunSettings JobWindow::read_settings() const {
  RunSettings s;
  for (const CheckSetting& c : kChecks) s.*c.field = port_.checked(c.control);
  // Keeps only the first message of its group: if Edit3 and Edit7 both fail, the text from Edit3
  // stays. An empty string stands for no failure so far.
  auto unreadable = [](std::string& into, const std::exception& e) {
    if (into.empty()) into = e.what();
  };
  for (const IntSetting& c : kInts) {
    try {
      // A failed parse throws before the assignment, so the field keeps the value RunSettings
      // started with.
      s.*c.field = str_to_int(port_.text(c.control));
    } catch (const std::exception& e) {
      unreadable(s.unreadable, e);
    }
  }
  for (const RealSetting& c : kReals) {
    try {
      s.*c.field = str_to_float(port_.text(c.control));
    } catch (const std::exception& e) {
      unreadable(c.fir ? s.fir_unreadable : s.unreadable, e);
    }
  }
  // The text is compared, not the number, so "100.0" does not count. RunSettings::atten_for uses
  // the flag to pick its raised figure for deep input.
  s.atten_as_shipped = port_.text("Edit5") == "100";
  // Kept as text beside the parsed volume_db, so it is there even when the box holds no number.
  s.volume_text = port_.text("Edit17");
  s.suffix = port_.text("Edit8");
  return s;
}

std::string JobWindow::input_path() const { return port_.text(worker_ == 2 ? "Edit11" : "Edit1"); }
std::string JobWindow::output_path() const { return port_.text(worker_ == 2 ? "Edit12" : "Edit2"); }

void JobWindow::set_paths(const std::string& input, const std::string& output) {
  port_.set_text(worker_ == 2 ? "Edit11" : "Edit1", input);
  port_.set_text(worker_ == 2 ? "Edit12" : "Edit2", output);
}

std::int32_t JobWindow::inspected_rate() const { return str_to_int(port_.text("Edit10")); }
std::int16_t JobWindow::inspected_bits() const { return static_cast<std::int16_t>(str_to_int(port_.text("Edit16"))); }

// Edit10 and Edit16 double as storage: inspected_rate and inspected_bits parse them again, so both
// must receive bare numbers, while the labels may carry words and units.
void JobWindow::show_input(std::int32_t rate, int channels, int bits) {
  port_.set_text("Edit10", int_to_str(rate));
  // The label shows the header's field as it stands (unsigned); Edit10 holds the signed rate the
  // job reads back.
  port_.set_text("Label1", "サンプリング周波数 " + int_to_str(static_cast<std::uint32_t>(rate)) + " Hz");
  // Any count other than 1 or 2, zero included, gets the third text.
  port_.set_text("Label2", channels == 1 ? "モノ" : channels == 2 ? "ステレオ" : "不明");
  port_.set_text("Edit16", int_to_str(bits));
}

void JobWindow::show_gain(const std::string& text) { port_.set_text("Edit18", text); }
void JobWindow::show_cutoff(const std::string& text) { port_.set_text("Edit4", text); }

// Keep this in step with show_refused: a button switched on here is switched off there. Button7 is
// touched for worker 2 only, the other two for either worker.
void JobWindow::enable_after_inspection() {
  if (worker_ == 2) port_.set_enabled("Button7", true);
  port_.set_enabled("Button3", true);
  port_.set_enabled("Button4", true);
}

void JobWindow::show_refused() {
  // An earlier file's values would still drive a conversion the buttons let start.
  port_.set_text("Edit10", "Edit10");
  // The box's own name is no number, so a later inspected_bits throws instead of handing on the
  // depth of an earlier file.
  port_.set_text("Edit16", "Edit16");
  port_.set_text("Label1", "");
  port_.set_text("Label2", "");
  port_.set_progress(worker_, 0);
  if (worker_ == 2) port_.set_enabled("Button7", false);
  port_.set_enabled("Button3", false);
  port_.set_enabled("Button4", false);
}

// Button3 and Button7 are left as they are.
void JobWindow::enable_convert(bool on) { port_.set_enabled("Button4", on); }

}  // namespace tavo
