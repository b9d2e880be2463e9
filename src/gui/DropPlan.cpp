/*
 * Decides from the dropped paths alone, and from what the disk says of them, what the drop means.
 * A lone file is opened whatever its extension. Otherwise the paths are reduced to their distinct
 * folders, and exactly one folder with a WAV file in it makes a batch.
 */
#include "gui/DropPlan.h"

#include <algorithm>
#include <cctype>

#include "platform/File.h"

namespace tavo {

namespace {

bool wav_name(const std::string& name) {
  // The shortest match is ".wav" itself; "A.WAV" matches too.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wav";
}

// "/music/" becomes "/music", so that both spellings count as one folder; "/" alone stays.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == kPathSep) path.pop_back();
  return path;
}

}  // namespace

DropPlan plan_drop(const std::vector<std::string>& paths) {
  DropPlan plan;
  if (paths.empty()) return plan;
  if (paths.size() == 1 && !is_directory(paths[0])) {
    plan.kind = DropPlan::Kind::Open;
    plan.file = paths[0];
    return plan;
  }
  std::vector<std::string> wav_files;  // names of the dropped WAV files
  for (const std::string& p : paths) {
    const bool folder = is_directory(p);
    const std::string dir = folder ? without_trailing_separators(p) : extract_file_dir(p);
    if (std::find(plan.folders.begin(), plan.folders.end(), dir) == plan.folders.end()) plan.folders.push_back(dir);
    if (!folder && wav_name(p)) wav_files.push_back(extract_file_name(p));
  }
  if (plan.folders.size() > 1) {
    plan.kind = DropPlan::Kind::SeveralFolders;
    return plan;
  }
  const std::string& dir = plan.folders[0];
  // Reached by a folder, or by several files with no WAV among them; the folder's own WAV files
  // stand in then.
  if (wav_files.empty()) {
    std::vector<std::string> names;
    list_folder(dir, "*.wav", true, names);
    for (const std::string& name : names)
      if (!is_directory(join_path(dir, name))) wav_files.push_back(name);
  }
  if (wav_files.empty()) {
    plan.kind = DropPlan::Kind::NoWavFiles;
    return plan;
  }
  // By name as a file manager lists them: "a.wav" before "B.wav".
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  plan.kind = DropPlan::Kind::Batch;
  // Of names equal but for case, the first in the list wins.
  plan.file = join_path(dir, *std::min_element(wav_files.begin(), wav_files.end(),
                                               [&](const auto& a, const auto& b) { return lower(a) < lower(b); }));
  return plan;
}

}  // namespace tavo
