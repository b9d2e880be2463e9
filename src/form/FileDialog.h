// The designed properties of a file dialog (OpenDialog1, SaveDialog1) and the file name it holds.
#pragma once

#include <string>

namespace tavo {

struct FileDialog {
  std::string title;
  std::string filter;       ///< "description|pattern", e.g. "*.wav|*.wav"
  std::string default_ext;  ///< as designed: "*.wav"
  std::string file_name;    ///< proposed before a run; the chosen path after a confirmed run
};

}  // namespace tavo
