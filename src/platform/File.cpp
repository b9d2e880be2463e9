#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tavo {

namespace {

// Handle 0 means "no file" to the callers, so a descriptor is handed out as fd + 1.
FileHandle to_handle(int fd) { return fd < 0 ? kFileError : fd + 1; }
// Undoes to_handle: handle 4 is descriptor 3, while 0 and negative handles give -1, which callers
// test before any system call.
int to_fd(FileHandle h) { return h > 0 ? h - 1 : -1; }

// Kept per thread, so a failure elsewhere cannot overwrite it. Success does not clear it, so it
// has meaning only right after a failed call.
thread_local std::string t_error_text;

// Keeps the system's reason of a failed call for file_error_text.
void note_errno() { t_error_text = std::strerror(errno); }

// Returns a raw descriptor, not a handle, or -1 with the reason noted. `mode` matters only when
// the flags can create the file.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) note_errno();
  return fd;
}

// The pattern must cover the whole name. With "*.wav" and "a.b.wav", the star first takes "a",
// then "." matches but "w" fails against "b"; the star grows until ".wav" meets the end of the
// name.
bool wildcard_match(const char* pattern, const char* name, bool case_insensitive) {
  // Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, must match exactly.
  auto fold = [case_insensitive](unsigned char c) {
    return case_insensitive && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  };
  // Iterative '*' matcher with one back-track point.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && fold(*pattern) == fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      // Lets the latest star swallow one more character and retries the pattern after it. Earlier
      // stars need no second try, since the latest one can absorb whatever they could.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// The temporaries being written, for remove_open_temps. Plain storage in place: it is read by a
// thread that must not wait for a lock nor allocate, possibly while the static destructors run.
// A slot is claimed before its file is created, so that no temporary exists unlisted.
enum : int { kSlotFree, kSlotClaimed, kSlotListed, kSlotRemoving };
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX] = {};
};
constexpr int kTempSlots = 128;
TempSlot g_temps[kTempSlots];
std::atomic<bool> g_temps_closed{false};

// A free slot holding `path`, or null (with the reason for file_error_text) when there is none
// or the program is ending.
TempSlot* claim_temp_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    t_error_text = std::strerror(ENAMETOOLONG);
    return nullptr;
  }
  for (TempSlot& slot : g_temps) {
    int free = kSlotFree;
    if (!slot.state.compare_exchange_strong(free, kSlotClaimed)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    // Read after the claim: remove_open_temps either sees the claim or has closed the list.
    if (!g_temps_closed.load()) return &slot;
    slot.state.store(kSlotFree);
    t_error_text = "the program is ending";
    return nullptr;
  }
  t_error_text = "too many temporary files at once";
  return nullptr;
}

// The temporary `path` is gone or has its final name: off the list.
void release_temp(const char* path) {
  for (TempSlot& slot : g_temps) {
    if (slot.state.load() != kSlotListed || std::strcmp(slot.path, path) != 0) continue;
    int listed = kSlotListed;
    // Lost to remove_open_temps: the program ends, the slot is never used again.
    slot.state.compare_exchange_strong(listed, kSlotFree);
    return;
  }
}

}  // namespace

void remove_open_temps() {
  g_temps_closed.store(true);
  for (TempSlot& slot : g_temps) {
    // A file being created is waited for, a little (an open on a slow network share), so that
    // it is removed once it exists: a name only claimed may be another program's file.
    for (int i = 0; i < 2000 && slot.state.load() == kSlotClaimed; ++i) {
      const timespec ms{0, 1000000};
      ::nanosleep(&ms, nullptr);
    }
    int listed = kSlotListed;
    if (slot.state.compare_exchange_strong(listed, kSlotRemoving)) ::unlink(slot.path);
  }
}

FileHandle file_open_read(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer is refused instead of hanging the open; a
  // regular file then reads as usual with the flag cleared again.
  const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kFileError;
  struct stat st {};
  // Tested on the open descriptor rather than the path, so the answer concerns the very file that
  // will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    t_error_text = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return kFileError;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return to_handle(fd);
}

// Existing contents are gone as soon as this succeeds. The 0666 permissions are narrowed by the
// process's umask.
FileHandle file_create(const std::string& path) {
  return to_handle(open_retrying(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

FileHandle file_create_temp_beside(const std::string& final_path, std::string& temp_path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
  const std::string dir = extract_file_dir(final_path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tag(6, 'x');
    for (char& c : tag) c = kLetters[rng() % (sizeof kLetters - 1)];
    // Not the output's name in it: that would take an output of a long name past the system's
    // limit for a name.
    const std::string path = join_path(dir, ".tavo-" + tag + ".part");
    TempSlot* slot = claim_temp_slot(path);
    if (slot == nullptr) return kFileError;
    const int fd = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int err = errno;
    slot->state.store(fd >= 0 ? kSlotListed : kSlotFree);
    if (fd >= 0) {
      temp_path = path;
      return to_handle(fd);
    }
    if (err != EEXIST) return kFileError;
  }
  return kFileError;
}

bool file_read_only(const std::string& path) {
  // With the effective IDs, as the open of an in-place write would be judged: root may write a
  // file of mode 0444, another user may not.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  if (errno != EACCES && errno != EPERM && errno != EROFS) return false;
  t_error_text = "the file is read-only";
  return true;
}

bool file_take_rights(FileHandle h, const std::string& path) {
  const int fd = to_fd(h);
  if (fd < 0) return false;
  struct stat old {};
  // Not through a link: one put under the name meanwhile must not lend another file's rights.
  if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
  // Only root may give a file away; its owner may still give it the group, being a member of it.
  // Neither is worth failing the output for: it then belongs to its writer, as a new file does.
  const bool owner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  const bool group = owner || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
  // A set-ID bit is kept only for the owner or group it was set for. The mode comes after the
  // owner, whose change clears those bits.
  mode_t mode = old.st_mode & 07777;
  if (!owner) mode &= ~S_ISUID;
  if (!group) mode &= ~S_ISGID;
  if (::fchmod(fd, mode) == 0) return true;
  // A file system that keeps no modes (FAT, some network shares) has none to lose.
  if (errno == EPERM || errno == EOPNOTSUPP) return true;
  note_errno();
  return false;
}

bool replace_file(const std::string& from, const std::string& to, bool durable) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    note_errno();
    return false;
  }
  release_temp(from.c_str());
  if (!durable) return true;
  // The new entry itself must survive a crash as well as the data it points at.
  const std::string dir = extract_file_dir(to);
  const int dfd = open_retrying(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool write_file_whole(const std::string& path, const std::string& bytes) {
  const std::string target = link_target(path);
  const PathKind kind = path_kind(target);
  if (kind != PathKind::None && kind != PathKind::Regular) {
    t_error_text = kind == PathKind::Directory ? std::strerror(EISDIR) : "not a regular file";
    return false;
  }
  const bool replacing = kind == PathKind::Regular;
  if (replacing && file_read_only(target)) return false;
  std::string temp;
  const FileHandle h = file_create_temp_beside(target, temp);
  if (h <= 0) return false;
  bool ok = file_take_rights(h, target) &&
            file_write(h, bytes.data(), bytes.size()) == static_cast<long long>(bytes.size()) &&
            (!replacing || file_sync(h));
  ok = file_close(h) && ok;
  ok = ok && replace_file(temp, target, replacing);
  if (!ok) {
    const std::string why = t_error_text;
    delete_file(temp);
    t_error_text = why;
  }
  return ok;
}

std::string file_error_text() { return t_error_text.empty() ? std::string("unknown error") : t_error_text; }

// None covers every failed stat, including a link whose target is missing.
PathKind path_kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::None;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

std::string link_target(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and never report one.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

long long file_read(FileHandle h, void* buffer, std::size_t bytes) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  // Keep reading until the request is met or the file ends, so a short count means the end. An
  // error is an error even after some bytes came: taken as a short count, it would end a
  // conversion early and pass the cut output off as whole.
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < bytes) {
    const std::size_t want = bytes - done > (1u << 30) ? (1u << 30) : bytes - done;
    const ssize_t n = ::read(fd, out + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      note_errno();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

namespace {

// All `bytes` through put(data, count, done) (a write at the position, or at an offset plus
// done), in pieces of at most 1 GiB, again after a signal: the count written, or -1.
template <class Put>
long long put_all(const void* buffer, std::size_t bytes, Put put) {
  std::size_t done = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < bytes) {
    const std::size_t want = bytes - done > (1u << 30) ? (1u << 30) : bytes - done;
    const ssize_t n = put(in + done, want, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      note_errno();
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace

long long file_write(FileHandle h, const void* buffer, std::size_t bytes) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  return put_all(buffer, bytes, [fd](const unsigned char* p, std::size_t n, std::size_t) { return ::write(fd, p, n); });
}

long long file_write_at(FileHandle h, const void* buffer, std::size_t bytes, long long offset) {
  const int fd = to_fd(h);
  if (fd < 0 || offset < 0) return -1;
  // pwrite does not advance the position, so each piece adds what is already written: with offset
  // 100 and 40 bytes done, the next goes to 140.
  return put_all(buffer, bytes, [fd, offset](const unsigned char* p, std::size_t n, std::size_t done) {
    return ::pwrite(fd, p, n, static_cast<off_t>(offset + static_cast<long long>(done)));
  });
}

// `offset` may be negative with Current or End; a move to before the start fails with -1.
long long file_seek(FileHandle h, long long offset, SeekFrom from) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  const int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (pos < 0) note_errno();
  return pos < 0 ? -1 : static_cast<long long>(pos);
}

bool file_close(FileHandle h) {
  const int fd = to_fd(h);
  if (fd < 0) return false;
  // After close the descriptor is gone whatever it returns, so EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) {
    note_errno();
    return false;
  }
  return true;
}

bool file_sync(FileHandle h) {
  const int fd = to_fd(h);
  if (fd < 0) return false;
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // A file system that cannot sync (some FUSE or pipe-like ones) has lost nothing by it.
    if (errno == EINVAL) return true;
    note_errno();
    return false;
  }
  return true;
}

// True for anything but a folder, devices and FIFOs included, so it is wider than
// PathKind::Regular. Links are followed.
bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool delete_file(const std::string& path) {
  const bool ok = ::unlink(path.c_str()) == 0;
  if (!ok) note_errno();
  // A temporary that is not there (any more) is off the list as well.
  if (ok || errno == ENOENT) release_temp(path.c_str());
  return ok;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Both must exist, so two equal paths to a missing file give false.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool list_folder(const std::string& dir, const std::string& pattern, bool case_insensitive,
                 std::vector<std::string>& names) {
  // Emptied before the folder is opened, so a failure leaves no names from an earlier call.
  names.clear();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (wildcard_match(pattern.c_str(), name.c_str(), case_insensitive)) names.push_back(name);
  }
  ::closedir(d);
  return true;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the folder goes through realpath, because that call needs an existing path. A link in the
// last component therefore stays unresolved.
std::string full_path(const std::string& path) {
  const std::string dir = extract_file_dir(path);
  char* real = ::realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return path;
  const std::string full = join_path(real, extract_file_name(path));
  std::free(real);
  return full;
}

std::string extract_file_dir(const std::string& path) {
  const auto pos = path.find_last_of(kPathSep);
  if (pos == std::string::npos) return "";
  if (pos == 0) return std::string(1, kPathSep);
  return path.substr(0, pos);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == kPathSep) return dir + name;
  return dir + kPathSep + name;
}

// A path ending in a separator gives an empty name: "/a/b/" yields "".
std::string extract_file_name(const std::string& path) {
  const auto pos = path.find_last_of(kPathSep);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace tavo
