/*
 * Runs a callable where file modes apply to it and brings its string back. Any user but root calls
 * it in place. Root forks a child, which gives up its rights, checks the folder, runs the callable
 * and writes the string into a pipe. The parent reads the pipe to its end, reaps the child, and
 * uses the exit code to choose between the string and a reason in `why`.
 */
#include "support/OtherUser.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tavo::test {

namespace {

// The child's ways of saying that it could not run `body`.
constexpr int kNoSetuid = 3;
constexpr int kNoFolder = 4;

}  // namespace

std::optional<std::string> as_ordinary_user(const std::string& dir, const std::function<std::string()>& body,
                                            std::string& why) {
  if (::geteuid() != 0) {
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      why = "this user cannot write into " + dir;
      return std::nullopt;
    }
    return body();
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    why = "no pipe to a child";
    return std::nullopt;
  }
  // Text still buffered in stdio would be copied into the child and could come out twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    why = "no child process";
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    // The groups go first: after setuid the process no longer has the right to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(kNoSetuid);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) ::_exit(kNoFolder);
    const std::string seen = body();
    for (std::size_t done = 0; done < seen.size();) {
      const ssize_t n = ::write(fds[1], seen.data() + done, seen.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string seen;
  char buf[512];
  // Reading comes before waitpid, since a child whose string overfills the pipe blocks in write
  // until someone reads.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code; -1 sends it to the failure branch.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string user = "user " + std::to_string(kOtherUser);
  if (code == kNoSetuid) why = "this machine does not let a child of root become " + user;
  if (code == kNoFolder) why = user + " cannot write into " + dir;
  if (code == kNoSetuid || code == kNoFolder) return std::nullopt;
  if (code != 0) {
    ADD_FAILURE() << "the child running as " << user << " ended with status " << status;
    why = "the child failed";
    return std::nullopt;
  }
  return seen;
}

}  // namespace tavo::test
