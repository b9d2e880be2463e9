#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tavo {

namespace {

// Handle 0 means "no file" to the callers, so a descriptor is handed out as fd + 1.
FileHandle to_handle(int fd) { return fd < 0 ? kFileError : fd + 1; }
int to_fd(FileHandle h) { return h > 0 ? h - 1 : -1; }

bool wildcard_match(const char* pattern, const char* name, bool case_insensitive) {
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
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

FileHandle file_open_read(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a readable file
      ::close(fd);
      return kFileError;
    }
  }
  return to_handle(fd);
}

FileHandle file_create(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return to_handle(fd);
}

long long file_read(FileHandle h, void* buffer, std::size_t bytes) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  // Keep reading until the request is met or the file ends, so a short count means the end.
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < bytes) {
    const std::size_t want = bytes - done > (1u << 30) ? (1u << 30) : bytes - done;
    const ssize_t n = ::read(fd, out + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<long long>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

long long file_write(FileHandle h, const void* buffer, std::size_t bytes) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  std::size_t done = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < bytes) {
    const std::size_t want = bytes - done > (1u << 30) ? (1u << 30) : bytes - done;
    const ssize_t n = ::write(fd, in + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

long long file_seek(FileHandle h, long long offset, SeekFrom from) {
  const int fd = to_fd(h);
  if (fd < 0) return -1;
  const int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<long long>(pos);
}

void file_close(FileHandle h) {
  const int fd = to_fd(h);
  if (fd >= 0) ::close(fd);
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool list_folder(const std::string& dir, const std::string& pattern, bool case_insensitive,
                 std::vector<std::string>& names) {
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

std::string extract_file_name(const std::string& path) {
  const auto pos = path.find_last_of(kPathSep);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace tavo
