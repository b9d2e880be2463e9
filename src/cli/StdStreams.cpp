/*
 * Lets code that needs seekable files work with standard input and output by way of files in one
 * private temporary folder. The folder is made on first need, shared by both directions and
 * deleted by the destructor, so the paths handed out are valid only while the object lives. For
 * output the order is to ask for a path, write the file there, then copy it out. Failures come
 * back as false with a message.
 */
#include "cli/StdStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/Interrupts.h"

namespace tavo {

namespace {

std::string system_reason() { return std::strerror(errno); }

// A pipe may accept only part of a block, so writing goes on from where the last call stopped.
bool write_all(int fd, const char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

StdStreams::~StdStreams() {
  if (folder_.empty()) return;
  std::error_code ec;
  // The error_code form is used because a destructor must not throw; a failed removal is ignored.
  std::filesystem::remove_all(folder_, ec);
}

bool StdStreams::make_folder(std::string& error) {
  if (!folder_.empty()) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tavo-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real name. folder_ is
  // set only after success, so the destructor never removes a folder that was not made here.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary folder " + pattern + ": " + system_reason();
    return false;
  }
  folder_ = pattern;
  return true;
}

bool StdStreams::spool_stdin(std::string& path, std::string& error) {
  if (::isatty(STDIN_FILENO) == 1) {
    error = "standard input (-) is a terminal, not a WAV file; pipe or redirect one into it";
    return false;
  }
  if (!make_folder(error)) return false;
  stdin_path_ = folder_ + "/stdin.wav";
  // O_EXCL refuses an existing file, so input can be spooled once per object. Mode 0600 keeps the
  // data private to the user.
  const int fd = ::open(stdin_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot spool standard input into " + stdin_path_ + ": " + system_reason();
    return false;
  }
  std::vector<char> buf(1 << 20);
  bool ok = true;
  for (;;) {
    // Waiting in poll, not in read, so that Ctrl-C is seen while the writer is slow.
    if (interrupt_signal() != 0) {
      error = "interrupted while reading standard input";
      ok = false;
      break;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The signal is taken by another thread and does not wake this call; the 100 ms timeout is
    // what brings the loop back to the check above.
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) {
      error = "cannot read standard input: " + system_reason();
      ok = false;
      break;
    }
    // 0 is a timeout and a negative value can only be EINTR here.
    if (ready <= 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      error = "cannot read standard input: " + system_reason();
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_all(fd, buf.data(), static_cast<std::size_t>(n))) {
      error = "cannot spool standard input into " + stdin_path_ + ": " + system_reason();
      ok = false;
      break;
    }
  }
  // close can report a write error that came late. An earlier error message is kept.
  if (::close(fd) != 0 && ok) {
    error = "cannot spool standard input into " + stdin_path_ + ": " + system_reason();
    ok = false;
  }
  // Set after a failed read too, so that is_stream still recognises the path.
  path = stdin_path_;
  return ok;
}

bool StdStreams::stdout_file(std::string& path, std::string& error) {
  if (!make_folder(error)) return false;
  // Only the name is chosen here; the conversion creates the file.
  stdout_path_ = folder_ + "/stdout.wav";
  path = stdout_path_;
  return true;
}

bool StdStreams::copy_to_stdout(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the converted file " + path + ": " + system_reason();
    return false;
  }
  std::vector<char> buf(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, but only the error clears ok.
    if (n <= 0) {
      if (n < 0) {
        error = "cannot read the converted file " + path + ": " + system_reason();
        ok = false;
      }
      break;
    }
    if (!write_all(STDOUT_FILENO, buf.data(), static_cast<std::size_t>(n))) {
      error = "cannot write standard output: " + system_reason();
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

bool StdStreams::is_stream(const std::string& path) const {
  // Both members are empty until used, so without the first test an empty path would count as a
  // stream.
  return !path.empty() && (path == stdin_path_ || path == stdout_path_);
}

}  // namespace tavo
