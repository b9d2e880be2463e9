// The output naming rule shared by the single conversion and the directory batch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo {

/// `path` less its last 4 characters (whatever they are: "take1.wave" -> "take1._x2.wav"), then
/// `suffix`, then ".wav". Characters are whole UTF-8 characters, so a Japanese name is never cut
/// inside a character; a path of fewer than 4 characters loses all of them.
std::string output_path_for(std::string_view path, std::string_view suffix);

/// The suffix that names an output by its rate: "_48k", "_44k1", "_22k05", "_8k"; below 1000 Hz
/// "_500Hz".
std::string rate_suffix(long long rate_hz);

/// The entries of a directory batch: `first` (the chosen file's name), then every other "*.wav"
/// of `dir` (TAKE.WAV beside take.wav, as the open dialog shows them; folders left out) in the
/// order the system lists them. False when the folder has no such name or cannot be read; the
/// list then holds `first` alone.
bool batch_entries(const std::string& dir, const std::string& first, std::vector<std::string>& entries);

}  // namespace tavo
