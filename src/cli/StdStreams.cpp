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
#include "job/ByteSource.h"
#include "job/WavReader.h"

namespace tavo {

namespace {

// Descriptors 0, 1 and 2 the program was started without (bit n for descriptor n).
unsigned g_closed = 0;

// Standard input's reads while its header is read (the spool holds no more than the reader
// looked at and one of them), and after it.
constexpr std::size_t kHeaderRead = 4096;
constexpr std::size_t kSpoolRead = 1 << 20;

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

// Standard input as the header reader sees it: forward only, taken as it arrives, and every
// byte read from it written to the spool at once, so that nothing the reader looked at has to be
// read again. Its size is not known before its end.
class StdinSpool : public ByteSource {
 public:
  StdinSpool(int spool, const std::string& spool_path) : spool_(spool), spool_path_(spool_path) {}

  long long read(void* dst, std::size_t n) override;
  long long seek(long long offset) override;
  long long position() override { return pos_; }
  long long size() override {
    error_ = "the size of standard input is not known before its end";
    return -1;
  }
  std::string error_text() const override { return error_; }

  /// Reads the rest of standard input into the spool; false on error.
  bool drain() {
    while (failure_.empty() && !ended_) pull(kSpoolRead);
    return failure_.empty();
  }
  /// Standard input has ended (all of it is in the spool).
  bool ended() const { return ended_; }
  /// Why standard input could not be read or spooled; empty when it could.
  const std::string& failure() const { return failure_; }

 private:
  // One read of standard input into buf_, and into the spool.
  bool pull(std::size_t n);

  int spool_;
  const std::string& spool_path_;
  std::vector<char> buf_;
  std::size_t used_ = 0;  ///< of buf_, taken by the reader
  long long pos_ = 0;
  bool ended_ = false;
  std::string failure_;
  std::string error_;
};

bool StdinSpool::pull(std::size_t n) {
  buf_.resize(n);
  used_ = 0;
  const long long got = read_stdin(buf_.data(), n, failure_);
  buf_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (got == 0) ended_ = true;
  if (got > 0 && !write_all(spool_, buf_.data(), buf_.size()))
    failure_ = "cannot spool standard input into " + spool_path_ + ": " + system_reason();
  error_ = failure_;
  return failure_.empty();
}

long long StdinSpool::read(void* dst, std::size_t n) {
  auto* out = static_cast<char*>(dst);
  std::size_t done = 0;
  while (done < n && failure_.empty()) {
    if (used_ == buf_.size() && (ended_ || !pull(kHeaderRead) || ended_)) break;
    const std::size_t take = std::min(n - done, buf_.size() - used_);
    std::memcpy(out + done, buf_.data() + used_, take);
    used_ += take;
    done += take;
  }
  if (!failure_.empty()) return -1;
  pos_ += static_cast<long long>(done);
  return static_cast<long long>(done);
}

long long StdinSpool::seek(long long offset) {
  if (offset < pos_ || !failure_.empty()) {
    if (failure_.empty()) error_ = "standard input cannot be read backwards";
    return -1;
  }
  // Forward, the bytes between are read and spooled; past the end is allowed, as in a file.
  while (pos_ < offset) {
    if (used_ == buf_.size()) {
      if (ended_) {
        pos_ = offset;
        break;
      }
      if (!pull(kHeaderRead)) return -1;
      continue;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<long long>(offset - pos_, static_cast<long long>(buf_.size() - used_)));
    used_ += take;
    pos_ += static_cast<long long>(take);
  }
  return pos_;
}

// The reader's verdicts that the rest of a stream cannot change: no fmt chunk where the reader
// looks for one, one of a size it does not read, or a format that is not converted. Empty when
// there is none. Whether the data chunk can be found depends on the size of the whole file, and
// is left to the job's inspection.
std::string refusal_before_samples(const WavDescription& d, bool more_formats) {
  switch (d.refusal) {
    case WavRefusal::NoFmt:
    case WavRefusal::FmtTooLong:
    case WavRefusal::FmtTooShort: return d.reason;
    default: break;
  }
  const bool format_read =
      std::any_of(d.steps.begin(), d.steps.end(), [](const WavStep& s) { return s.kind == WavStep::Kind::Format; });
  return format_read ? d.unsupported_reason(more_formats) : std::string();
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

bool StdStreams::spool_stdin(std::string& path, std::string& error, bool more_formats) {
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
  StdinSpool in(fd, stdin_path_);
  const WavDescription header = WavReader(in, more_formats).read();
  // A stream that ended within what the reader looked at is all in the spool already.
  const std::string refusal = in.ended() ? std::string() : refusal_before_samples(header, more_formats);
  bool ok = false;
  if (!in.failure().empty())
    error = in.failure();
  else if (!refusal.empty())
    error = "-: " + refusal;
  else if (!in.drain())
    error = in.failure();
  else
    ok = true;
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
  // Both members are empty until used, so without the first test an empty path would count as a
  // stream.
  return !path.empty() && (path == stdin_path_ || path == stdout_path_);
}

}  // namespace tavo
