// ByteSource: the bytes a reader takes a file's header from, a file of the platform's numbered
// handles or bytes in memory, so that the header reader can be driven without a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/File.h"

namespace tavo {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `n` bytes at the position and moves past them: the count, fewer only where the
  /// source ends (0 there), or -1 on error (error_text() says why; what was read is lost).
  virtual long long read(void* dst, std::size_t n) = 0;
  /// Moves to `offset` from the start (past the end is allowed: reads there give 0). The new
  /// position, or -1 when it cannot be moved there.
  virtual long long seek(long long offset) = 0;
  /// The position from the start, or -1 on error.
  virtual long long position() = 0;
  /// Bytes in the source, or -1 on error. The position is kept.
  virtual long long size() = 0;
  /// Why the last call that failed did so, in the system's words.
  virtual std::string error_text() const = 0;
};

/// A file open for reading through its handle, which it shares: reads move the handle's
/// position. With `owned` the handle is closed with the source.
class FileSource : public ByteSource {
 public:
  explicit FileSource(FileHandle h, bool owned = false) : h_(h), owned_(owned) {}
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  long long read(void* dst, std::size_t n) override;
  long long seek(long long offset) override;
  long long position() override;
  long long size() override;
  std::string error_text() const override { return error_; }
  FileHandle handle() const { return h_; }

 private:
  long long failed();
  FileHandle h_;
  bool owned_;
  std::string error_;
};

/// Bytes held by the caller, which must outlive the source. Never fails a read.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  long long read(void* dst, std::size_t n) override;
  long long seek(long long offset) override;
  long long position() override { return static_cast<long long>(pos_); }
  long long size() override { return static_cast<long long>(size_); }
  std::string error_text() const override { return "invalid argument"; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace tavo
