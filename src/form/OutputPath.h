// The output naming rule shared by the single conversion and the directory batch.
#pragma once

#include <string>
#include <string_view>

namespace tavo {

/// `path` less its last 4 characters (whatever they are: "take1.wave" -> "take1._x2.wav"), then
/// `suffix`, then ".wav". Characters are whole UTF-8 characters, so a Japanese name is never cut
/// inside a character; a path of fewer than 4 characters loses all of them.
std::string output_path_for(std::string_view path, std::string_view suffix);

}  // namespace tavo
