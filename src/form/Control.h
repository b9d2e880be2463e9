// One named control of a window model: what a view shows and what the handlers and jobs read and
// write by name. Plain data; the owning window changes it and tells its listeners.
#pragma once

#include <string>
#include <vector>

namespace tavo {

enum class ControlKind { Button, Edit, Label, CheckBox, ComboBox, ProgressBar, Memo };

struct Control {
  std::string name;  ///< the form name ("Button4", "Edit8", "CheckBox16")
  ControlKind kind = ControlKind::Label;
  std::string text;  ///< caption of a button, label or check box; content of an edit box or list
  bool checked = false;
  bool visible = true;
  bool enabled = true;
  // Designed layout in pixels; a size of 0 means "not designed" (labels size themselves).
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int font_px = 0;                 ///< font height in pixels; 0 = the window's own font
  std::vector<std::string> items;  ///< drop-down list entries
  int position = 0;                ///< progress bars: 0..100
  std::vector<std::string> lines;  ///< memos: one entry per line

  bool operator==(const Control&) const = default;
};

}  // namespace tavo
