// What the suites that run a program need from the shell: a word quoted for it, and a file read
// back whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tavo::test {

/// `s` as one shell word: in single quotes, a quote inside written as '\''.
inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// The bytes of the file at `path` (empty when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavo::test
