// What a drop of files or folders on the main window asks for: one file opens as (1) does;
// several files of one folder, or a folder, are the directory batch of that folder (the window
// model's batch converts the folder of its chosen file); files of several folders are refused,
// as a batch is one folder's. Qt-free.
#pragma once

#include <string>
#include <vector>

namespace tavo {

struct DropPlan {
  enum class Kind { Nothing, Open, Batch, SeveralFolders, NoWavFiles };
  Kind kind = Kind::Nothing;
  /// Open: the file. Batch: the batch's chosen file, the folder's first WAV file by name, in either case (of
  /// those dropped, when WAV files were dropped).
  std::string file;
  /// Batch, NoWavFiles: the folder. SeveralFolders: each folder once, in the order dropped.
  std::vector<std::string> folders;
};

DropPlan plan_drop(const std::vector<std::string>& paths);

}  // namespace tavo
