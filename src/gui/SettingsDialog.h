// The Settings dialog of the desktop program: the output rate (doubled as designed, or any rate,
// the engine then chosen by the ratio as on the command line), the precision mode, the output
// depth, the channels, the input formats, RF64, metadata, dither and the threads, with two
// buttons that set them all: the window's designed settings and the command line's defaults.
// It edits a WindowSettings; the caller applies it to the window model and stores it.
// Texts through the translators (the "Settings" context; the check boxes the window model has
// show its captions, the "Form1" context).
#pragma once

#include <QDialog>

#include "form/WindowSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavo {

class TForm1;

inline constexpr const char* kSettingsContext = "Settings";

/// The text of an output depth ("16 bit (as designed)"), translated.
QString depth_text(OutputDepth depth);
/// One line for the log of each conversion: every setting of the group, translated.
std::string settings_line(const WindowSettings& s);

class SettingsDialog : public QDialog {
 public:
  /// `form`: the window model, for its captions and its designed values (and, through
  /// cli_window_settings, the command line's). The dialog opens showing `shown`.
  SettingsDialog(const TForm1& form, const WindowSettings& shown, QWidget* parent);

  void set_values(const WindowSettings& s);
  /// What the dialog's controls say; a rate that is not a whole number above 0 keeps the one
  /// shown before.
  WindowSettings values() const;

  QPushButton* designed_button() const { return designed_; }
  QPushButton* cli_button() const { return cli_; }
  QPushButton* ok_button() const { return ok_; }
  QPushButton* cancel_button() const { return cancel_; }
  QRadioButton* doubled() const { return doubled_; }
  QRadioButton* any_rate() const { return any_rate_; }
  QComboBox* rate() const { return rate_; }
  QComboBox* depth() const { return depth_; }
  QSpinBox* threads() const { return threads_; }
  /// The check box of a setting of the window model ("CheckBox24", ...), or null.
  QCheckBox* check(const char* control) const;

 private:
  void rate_mode_changed();

  const TForm1& form_;
  WindowSettings shown_;
  QRadioButton* doubled_ = nullptr;
  QRadioButton* any_rate_ = nullptr;
  QComboBox* rate_ = nullptr;
  QLabel* engine_note_ = nullptr;
  QComboBox* depth_ = nullptr;
  QSpinBox* threads_ = nullptr;
  QCheckBox* precise_ = nullptr;
  QCheckBox* keep_channels_ = nullptr;
  QCheckBox* more_formats_ = nullptr;
  QCheckBox* rf64_ = nullptr;
  QCheckBox* metadata_ = nullptr;
  QCheckBox* dither_ = nullptr;
  QPushButton* designed_ = nullptr;
  QPushButton* cli_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tavo
