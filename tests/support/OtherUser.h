// Parts of a test run with the rights of an ordinary user, so that a file's mode refuses them what
// it refuses a user: root may write any file whatever its mode.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavo::test {

/// The user and group that a suite run as root becomes for such a part: nobody.
constexpr unsigned kOtherUser = 65534;

/// Runs `body` with no rights over files beyond what their modes grant: under root in a forked
/// child that has become kOtherUser (its user and group, no other groups), under any other user in
/// this process, to which its own file of mode 0444 is as read-only. `body` says what it saw in
/// the string it returns (a child's test assertions would be lost). Returns that string, or
/// nothing with the reason in `why` when this machine does not let a child become that user or
/// the user cannot write into `dir`.
std::optional<std::string> as_ordinary_user(const std::string& dir, const std::function<std::string()>& body,
                                            std::string& why);

}  // namespace tavo::test
