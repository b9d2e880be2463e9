/*
 * Builds output names by string work alone, and gathers a batch's input names from a folder on
 * disk.
 */
#include "form/OutputPath.h"

#include "platform/File.h"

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

bool batch_entries(const std::string& dir, const std::string& first, std::vector<std::string>& entries) {
  // Filled before the listing, so a failed or empty one still leaves the chosen file.
  entries.assign(1, first);
  std::vector<std::string> names;
  if (!list_folder(dir, "*.wav", true, names) || names.empty()) return false;
  for (const std::string& name : names) {
    if (name == first) continue;
    if (is_directory(join_path(dir, name))) continue;
    entries.push_back(name);
  }
  return true;
}

std::string rate_suffix(long long rate_hz) {
  // Also takes zero and negative rates, so the remainder below stays within 0 to 999.
  if (rate_hz < 1000) return "_" + std::to_string(rate_hz) + "Hz";
  std::string fraction = std::to_string(rate_hz % 1000);
  // Restores leading zeros: 22050 leaves 50, padded to "050", then trimmed to "05"; 48000 gives
  // "000", trimmed to nothing.
  fraction.insert(0, 3 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return "_" + std::to_string(rate_hz / 1000) + "k" + fraction;
}

}  // namespace tavo
