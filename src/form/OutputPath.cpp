#include "form/OutputPath.h"

namespace tavo {

std::string output_path_for(std::string_view path, std::string_view suffix) {
  std::size_t end = path.size();
  for (int cut = 0; cut < 4 && end > 0; ++cut) {
    --end;
    // Step back over UTF-8 continuation bytes to the start of the character.
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  }
  std::string out(path.substr(0, end));
  out += suffix;
  out += ".wav";
  return out;
}

}  // namespace tavo
