// A disk that fails part-way through one file, for the tests: loaded with LD_PRELOAD, it makes
// read() of the file named by TAVO_READ_FAULT_PATH fail with EIO at the byte offset given by
// TAVO_READ_FAULT_AT. A read that starts before that offset returns the bytes up to it, as a
// device does before its bad sector; the next one fails. With TAVO_READ_FAULT_EOF set the file
// ends there instead, as one cut while it is read. Every other file reads as usual.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

ReadFn real_read() {
  static ReadFn fn = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
  return fn;
}

bool is_faulty(int fd) {
  const char* target = getenv("TAVO_READ_FAULT_PATH");
  if (target == nullptr) return false;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  char want[PATH_MAX];
  return realpath(target, want) != nullptr && strcmp(path, want) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
  if (count > 0 && is_faulty(fd)) {
    const char* at = getenv("TAVO_READ_FAULT_AT");
    const off_t limit = at != nullptr ? static_cast<off_t>(atoll(at)) : 0;
    const off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos >= limit) {
      if (getenv("TAVO_READ_FAULT_EOF") != nullptr) return 0;
      errno = EIO;
      return -1;
    }
    if (pos + static_cast<off_t>(count) > limit) count = static_cast<size_t>(limit - pos);
  }
  return real_read()(fd, buf, count);
}
