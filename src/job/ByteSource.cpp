/*
 * Serves bytes from a platform handle or from memory behind one interface; a read or seek that
 * fails on the handle ends in failed(), which keeps the reason for error_text().
 */
#include "job/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace tavo {

FileSource::~FileSource() {
  if (owned_ && h_ != kNoFile) file_close(h_);
}

// The system's reason is taken at once: a later call of this thread would replace it.
long long FileSource::failed() {
  error_ = file_error_text();
  return -1;
}

long long FileSource::read(void* dst, std::size_t n) {
  const long long got = file_read(h_, dst, n);
  return got < 0 ? failed() : got;
}

long long FileSource::seek(long long offset) {
  const long long at = offset < 0 ? -1 : file_seek(h_, offset, SeekFrom::Start);
  return at < 0 ? failed() : at;
}

long long FileSource::position() {
  const long long at = file_seek(h_, 0, SeekFrom::Current);
  return at < 0 ? failed() : at;
}

long long FileSource::size() {
  const long long here = file_seek(h_, 0, SeekFrom::Current);
  const long long end = here < 0 ? -1 : file_seek(h_, 0, SeekFrom::End);
  // The handle is shared, so size() must put the position back; if it cannot, the call fails
  // although the end is known.
  if (end < 0 || file_seek(h_, here, SeekFrom::Start) != here) return failed();
  return end;
}

long long MemorySource::read(void* dst, std::size_t n) {
  // Testing pos_ first keeps the unsigned size_ - pos_ from wrapping after a seek past the end:
  // size 10, position 12 gives 0; position 8 with n 4 gives 2.
  const std::size_t got = pos_ >= size_ ? 0 : std::min(n, size_ - pos_);
  if (got > 0) std::memcpy(dst, data_ + pos_, got);
  pos_ += got;
  return static_cast<long long>(got);
}

long long MemorySource::seek(long long offset) {
  if (offset < 0) return -1;
  pos_ = static_cast<std::size_t>(offset);
  return offset;
}

}  // namespace tavo
