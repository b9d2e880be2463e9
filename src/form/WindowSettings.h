// The settings a user changes in bulk: a change of one named control of the main window model
// (what the command line's options become), the command line's own defaults over the designed
// values, and the group of settings the desktop program's Settings dialog shows, read from and
// written to the window's controls.
#pragma once

#include <string>
#include <vector>

#include "form/Control.h"

namespace tavo {

class TForm1;

/// One change of a window setting, applied in order (the couplings of the check boxes depend on
/// it, as they do for clicks).
struct SettingChange {
  std::string control;  ///< "Edit3", "CheckBox11", "ComboBox1"
  std::string value;    ///< edit text, "0"/"1" for a check box, an item text for ComboBox1

  bool operator==(const SettingChange&) const = default;
};

/// The command line's own defaults, applied over the window's designed values before its options
/// (not with --classic); the desktop program's "Command-line defaults" gives the same.
const std::vector<SettingChange>& cli_default_settings();

/// Applies one change through the window's own setters: a check box runs its click handler, a
/// drop-down list takes one of its entries. False, with `error` set, for an unknown control or
/// a list entry it does not have.
bool apply_setting(TForm1& form, const SettingChange& change, std::string& error);

/// The output depth, from the depth boxes: CheckBox11 (24), CheckBox15 (32), CheckBox20 (32-bit
/// float), CheckBox26 (64-bit float), else CheckBox18 (the input's), else 16 bits as designed.
enum class OutputDepth { Designed16, KeepInput, Pcm24, Pcm32, Float32, Float64 };

/// What the Settings dialog shows. Values are the controls' texts where the window keeps text.
struct WindowSettings {
  bool any_rate = false;       ///< CheckBox17: the target rate is what comes out (else doubled)
  std::string rate = "44100";  ///< Edit3, the target rate; doubling keeps the designed one
  bool precise = false;        ///< CheckBox24
  OutputDepth depth = OutputDepth::Designed16;
  bool keep_channels = false;  ///< CheckBox25: a mono input stays mono
  bool more_formats = false;   ///< CheckBox19: EXTENSIBLE, 32-bit and float inputs
  bool rf64 = false;           ///< CheckBox21
  bool metadata = false;       ///< CheckBox23
  bool dither = false;         ///< CheckBox22
  std::string threads = "0";   ///< Edit19

  bool operator==(const WindowSettings&) const = default;
};

/// The settings as these controls hold them (a control missing from the list keeps the
/// default above).
WindowSettings settings_of(const std::vector<Control>& controls);
/// The settings of the window now.
WindowSettings window_settings(const TForm1& form);
/// The window's designed settings (its controls as the constructor left them).
WindowSettings designed_window_settings(const TForm1& form);
/// The designed settings with the command line's defaults over them.
WindowSettings cli_window_settings(const TForm1& form);
/// The changes that give the window `s`, in an order whose couplings keep them (doubling puts the
/// designed target rate back). Changes nothing a setting already holds.
std::vector<SettingChange> setting_changes(const TForm1& form, const WindowSettings& s);
/// Applies setting_changes(form, s). The suffix of the proposed names (Edit8), while it is the
/// one the rate calls for, follows the rate: the designed "_x2" where it doubles, else the rate's
/// ("_48k"), as on the command line; the output name proposed for the open file follows it.
void apply_window_settings(TForm1& form, const WindowSettings& s);

}  // namespace tavo
