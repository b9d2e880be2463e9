// The Settings dialog's group kept between runs with QSettings (tavo.ini in the user's
// configuration folder: ~/.config/tavo/tavo.ini, $XDG_CONFIG_HOME when set), under readable
// keys. Nothing stored means the designed settings; a value that does not read keeps its
// designed one.
#pragma once

#include <memory>

#include "form/WindowSettings.h"

class QSettings;

namespace tavo {

/// The program's store; its folder follows QSettings::setPath (the tests give it one of theirs).
std::unique_ptr<QSettings> settings_store();
/// `base` with every value the store holds over it.
WindowSettings load_settings(QSettings& store, WindowSettings base);
void save_settings(QSettings& store, const WindowSettings& s);

}  // namespace tavo
