#include "cli/StdStreams.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/Interrupts.h"

namespace tavo {

namespace {

// Descriptors 0, 1 and 2 the program was started without (bit n for descriptor n).
unsigned g_closed = 0;

std::string system_reason() { return std::strerror(errno); }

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

// Waits until `fd` is ready for `events`, in poll rather than in the read or write itself, so
// that Ctrl-C is seen while the other end is slow or stalled: 1 ready, 0 a signal came, -1 an
// error (errno).
int wait_ready(int fd, short events) {
  for (;;) {
    if (interrupt_signal() != 0) return 0;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready > 0) return 1;
  }
}

// One read of standard input: the count, 0 at its end, -1 with `error` set.
long long read_stdin(char* buf, std::size_t n, std::string& error) {
  if (g_closed & 1U) {
    error = std::string("cannot read standard input: ") + std::strerror(EBADF);
    return -1;
  }
  for (;;) {
    const int ready = wait_ready(STDIN_FILENO, POLLIN);
    if (ready == 0) {
      error = "interrupted while reading standard input";
      return -1;
    }
    const ssize_t got = ready < 0 ? -1 : ::read(STDIN_FILENO, buf, n);
    if (got < 0 && ready > 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      error = "cannot read standard input: " + system_reason();
      return -1;
    }
    return got;
  }
}

}  // namespace

void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: those below it are open by now.
    const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held == fd)
      g_closed |= 1U << fd;
    else if (held >= 0)
      ::close(held);
  }
}

StdStreams::~StdStreams() {
  if (folder_.empty()) return;
  remove_on_forced_exit({});
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool StdStreams::make_folder(std::string& error) {
  if (!folder_.empty()) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tavo-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary folder " + pattern + ": " + system_reason();
    return false;
  }
  folder_ = pattern;
  remove_on_forced_exit(folder_);
  return true;
}

bool StdStreams::spool_stdin(std::string& path, std::string& error) {
  if (::isatty(STDIN_FILENO) == 1) {
    error = "standard input (-) is a terminal, not a WAV file; pipe or redirect one into it";
    return false;
  }
  if (!make_folder(error)) return false;
  stdin_path_ = folder_ + "/stdin.wav";
  const int fd = ::open(stdin_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot spool standard input into " + stdin_path_ + ": " + system_reason();
    return false;
  }
  std::vector<char> buf(1 << 20);
  bool ok = true;
  for (;;) {
    const long long n = read_stdin(buf.data(), buf.size(), error);
    if (n < 0) {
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
  if (::close(fd) != 0 && ok) {
    error = "cannot spool standard input into " + stdin_path_ + ": " + system_reason();
    ok = false;
  }
  path = stdin_path_;
  return ok;
}

bool StdStreams::stdout_file(std::string& path, std::string& error) {
  // Known before anything is converted: a closed standard output, or one open for reading only.
  const int flags = g_closed & 2U ? -1 : ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    error = std::string("cannot write standard output: ") + std::strerror(EBADF);
    return false;
  }
  if (!make_folder(error)) return false;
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
  // A pipe (or a terminal, a socket) is written at most PIPE_BUF bytes at a time, each once poll
  // says it takes them: a reader that stops reading then leaves the program waiting in poll,
  // where Ctrl-C is seen, and not in a write that no signal ends.
  struct stat st {};
  const bool plain = ::fstat(STDOUT_FILENO, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  const std::size_t piece = plain ? buf.size() : PIPE_BUF;
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) {
        error = "cannot read the converted file " + path + ": " + system_reason();
        ok = false;
      }
      break;
    }
    for (std::size_t done = 0; ok && done < static_cast<std::size_t>(n);) {
      const int ready = wait_ready(STDOUT_FILENO, POLLOUT);
      const ssize_t w =
          ready <= 0 ? -1
                     : ::write(STDOUT_FILENO, buf.data() + done, std::min(piece, static_cast<std::size_t>(n) - done));
      if (w >= 0) {
        done += static_cast<std::size_t>(w);
      } else if (ready == 0) {
        error = "interrupted while writing standard output";
        ok = false;
      } else if (ready < 0 || (errno != EINTR && errno != EAGAIN)) {
        error = "cannot write standard output: " + system_reason();
        ok = false;
      }
    }
  }
  ::close(fd);
  return ok;
}

bool StdStreams::is_stream(const std::string& path) const {
  return !path.empty() && (path == stdin_path_ || path == stdout_path_);
}

}  // namespace tavo
