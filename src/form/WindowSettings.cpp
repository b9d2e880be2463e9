#include "form/WindowSettings.h"

#include <algorithm>

#include "form/OutputPath.h"
#include "form/TForm1.h"
#include "platform/Text.h"

namespace tavo {

namespace {

// The depth boxes in the order the output depth takes them (RunSettings::out_sample_bytes).
struct DepthBox {
  OutputDepth depth;
  const char* control;
};
constexpr DepthBox kDepthBoxes[] = {
    {OutputDepth::Pcm24, "CheckBox11"},
    {OutputDepth::Pcm32, "CheckBox15"},
    {OutputDepth::Float32, "CheckBox20"},
    {OutputDepth::Float64, "CheckBox26"},
};

// The plain check boxes of the settings.
struct CheckField {
  const char* control;
  bool WindowSettings::*field;
};
constexpr CheckField kChecks[] = {
    {"CheckBox24", &WindowSettings::precise},      {"CheckBox25", &WindowSettings::keep_channels},
    {"CheckBox19", &WindowSettings::more_formats}, {"CheckBox21", &WindowSettings::rf64},
    {"CheckBox23", &WindowSettings::metadata},     {"CheckBox22", &WindowSettings::dither},
};

const Control* find(const std::vector<Control>& controls, const std::string& name) {
  const auto it = std::find_if(controls.begin(), controls.end(), [&](const Control& c) { return c.name == name; });
  return it == controls.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<SettingChange>& cli_default_settings() {
  // A modern tool's habits where the window keeps its designed values: the output keeps the
  // input's bit depth, the forms real tools write are read, a long output becomes RF64, the
  // input's other chunks (titles, broadcast data, cue points) are kept, every engine runs its
  // precision design, and a mono input stays mono.
  static const std::vector<SettingChange> defaults = {{"CheckBox18", "1"}, {"CheckBox19", "1"}, {"CheckBox21", "1"},
                                                      {"CheckBox23", "1"}, {"CheckBox24", "1"}, {"CheckBox25", "1"}};
  return defaults;
}

bool apply_setting(TForm1& form, const SettingChange& change, std::string& error) {
  const Control* c = form.find_control(change.control);
  if (!c) {
    error = "unknown setting '" + change.control + "'";
    return false;
  }
  switch (c->kind) {
    case ControlKind::CheckBox: form.set_checked(change.control, change.value == "1"); break;
    case ControlKind::ComboBox: {
      const auto item = std::find(c->items.begin(), c->items.end(), change.value);
      if (item == c->items.end()) {
        error = change.control + " has no entry '" + change.value + "'; entries:";
        for (const std::string& i : c->items) error += " " + i;
        return false;
      }
      form.select_item(change.control, static_cast<int>(item - c->items.begin()));
      break;
    }
    default: form.set_text(change.control, change.value); break;
  }
  return true;
}

WindowSettings settings_of(const std::vector<Control>& controls) {
  WindowSettings s;
  auto checked = [&](const char* name) {
    const Control* c = find(controls, name);
    return c && c->checked;
  };
  auto text = [&](const char* name, std::string& into) {
    if (const Control* c = find(controls, name)) into = c->text;
  };
  s.any_rate = checked("CheckBox17");
  text("Edit3", s.rate);
  text("Edit19", s.threads);
  for (const CheckField& f : kChecks) s.*f.field = checked(f.control);
  s.depth = checked("CheckBox18") ? OutputDepth::KeepInput : OutputDepth::Designed16;
  for (const DepthBox& d : kDepthBoxes)
    if (checked(d.control)) {
      s.depth = d.depth;
      break;
    }
  return s;
}

WindowSettings window_settings(const TForm1& form) { return settings_of(form.controls()); }

WindowSettings designed_window_settings(const TForm1& form) { return settings_of(form.designed_values()); }

WindowSettings cli_window_settings(const TForm1& form) {
  std::vector<Control> controls = form.designed_values();
  for (const SettingChange& change : cli_default_settings())
    for (Control& c : controls)
      if (c.name == change.control) {
        if (c.kind == ControlKind::CheckBox)
          c.checked = change.value == "1";
        else
          c.text = change.value;
      }
  return settings_of(controls);
}

std::vector<SettingChange> setting_changes(const TForm1& form, const WindowSettings& s) {
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  std::vector<SettingChange> changes;
  // Doubling, as designed, also means the designed target: it still decides the 4x of 11025 Hz.
  const Control* designed_rate = nullptr;
  for (const Control& c : form.designed_values())
    if (c.name == "Edit3") designed_rate = &c;
  changes.push_back({"CheckBox17", flag(s.any_rate)});
  changes.push_back({"Edit3", s.any_rate || !designed_rate ? s.rate : designed_rate->text});
  for (const CheckField& f : kChecks) changes.push_back({f.control, flag(s.*f.field)});
  changes.push_back({"CheckBox18", flag(s.depth == OutputDepth::KeepInput)});
  // The boxes that go off first, then the one that comes on: its click handler sets the
  // stop band for the deeper output, as a click does.
  const char* on = nullptr;
  for (const DepthBox& d : kDepthBoxes)
    if (d.depth == s.depth)
      on = d.control;
    else
      changes.push_back({d.control, "0"});
  if (on) changes.push_back({on, "1"});
  changes.push_back({"Edit19", s.threads});
  return changes;
}

void apply_window_settings(TForm1& form, const WindowSettings& s) {
  // The proposed names carry the rate as the command line's do: the designed suffix where the
  // rate doubles, "_48k" for 48000 Hz. A suffix the user typed stays.
  std::string designed_suffix;
  for (const Control& c : form.designed_values())
    if (c.name == "Edit8") designed_suffix = c.text;
  auto suffix_for = [&](const WindowSettings& w) {
    if (!w.any_rate) return designed_suffix;
    try {
      return rate_suffix(str_to_int(w.rate));
    } catch (const EConvertError&) {
      return designed_suffix;
    }
  };
  const std::string old_suffix = form.text("Edit8");
  const bool suffix_follows = old_suffix == suffix_for(window_settings(form));

  std::string error;
  for (const SettingChange& change : setting_changes(form, s)) apply_setting(form, change, error);

  const std::string new_suffix = suffix_for(window_settings(form));
  if (!suffix_follows || new_suffix == old_suffix) return;
  form.set_text("Edit8", new_suffix);
  const std::string& in = form.text("Edit1");
  if (!in.empty() && form.text("Edit2") == output_path_for(in, old_suffix))
    form.set_text("Edit2", output_path_for(in, new_suffix));
}

}  // namespace tavo
