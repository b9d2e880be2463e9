#include "job/OutputFile.h"

#include "platform/SerialWorker.h"

namespace tavo {

// Out of line: the writer is a complete type only here.
OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { discard(); }

bool OutputFile::choose_form(const OutLayout& layout, std::uint64_t max_data_bytes, bool rf64,
                             std::uint64_t riff_limit) {
  layout_ = layout;
  layout_.reserve_ds64 = false;
  layout_.trailer_bytes = 0;
  riff_limit_ = riff_limit;
  // Another container has a header of its own: of any size when its sizes are 64-bit, else
  // refused past the 4 GiB its sizes hold.
  if (layout_.sf_format != 0) return fits(max_data_bytes);
  // Room for ds64 only when it may be needed, so that every other output keeps the header it
  // always had.
  if (!fits(max_data_bytes)) {
    if (!rf64) return false;
    layout_.reserve_ds64 = true;
  }
  return true;
}

bool OutputFile::fits(std::uint64_t data_bytes) const {
  if (layout_.sf_format != 0 && container_is_large(layout_.sf_format)) return true;
  return out_header_size(layout_) - 8 + data_bytes <= riff_limit_;
}

void OutputFile::set_format(int channels, int rate, int bytes_per_sample) {
  layout_.channels = channels;
  layout_.rate = rate;
  layout_.bytes_per_sample = bytes_per_sample;
}

bool OutputFile::create(const std::string& path, bool behind) {
  discard();
  final_path_ = link_target(path);
  // A file that could not be written in place is not replaced by a rename either; said before
  // anything is converted.
  if (file_read_only(final_path_)) {
    error_ = file_error_text();
    return false;
  }
  const FileHandle h = file_create_temp_beside(final_path_, temp_path_);
  if (h <= 0) {
    error_ = file_error_text();
    temp_path_.clear();
    return false;
  }
  // From the start no more open to others than the file it is to replace.
  if (!file_take_rights(h, final_path_)) {
    error_ = file_error_text();
    file_close(h);
    delete_file(temp_path_);
    temp_path_.clear();
    return false;
  }
  if (layout_.sf_format != 0) {
    other_ = SndfileOutput::open(h, layout_.sf_format, layout_.channels, layout_.rate, tags_, error_);
    if (!other_) {
      file_close(h);
      delete_file(temp_path_);
      temp_path_.clear();
      return false;
    }
  }
  fd_ = h;
  header_failed_ = false;
  failed_ = false;
  error_.clear();
  data_bytes_ = 0;
  buf_next_ = 0;
  next_at_ = 0;
  if (behind) writer_ = std::make_unique<SerialWorker>();
  return true;
}

bool OutputFile::write_header(std::uint64_t data_bytes) {
  data_bytes_ = data_bytes;
  if (other_) return true;  // libsndfile's header, written as it finishes
  const std::vector<std::uint8_t> h = out_header_bytes(layout_, data_bytes, riff_limit_);
  next_at_ = h.size();
  if (file_write(fd_, h.data(), h.size()) == static_cast<long long>(h.size())) return true;
  error_ = file_error_text();
  return false;
}

std::uint8_t* OutputFile::buffer(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  std::vector<std::uint8_t>& b = buf_[writer_ ? buf_next_ : 0];
  if (b.size() < bytes + kPage) b.resize(bytes + kPage);
  const std::size_t want = static_cast<std::size_t>(next_at_ % kPage);
  const std::size_t have = reinterpret_cast<std::uintptr_t>(b.data()) % kPage;
  return b.data() + (want + kPage - have) % kPage;
}

bool OutputFile::write(const std::uint8_t* buf, std::size_t n, std::uint64_t data_bytes) {
  // The buffer is the writer's until the write after next: the next one is filled meanwhile.
  if (writer_) buf_next_ ^= 1;
  next_at_ += n;
  auto job = [this, buf, n, data_bytes] {
    if (other_) {
      if (!other_->write(buf, n, out_form_of(layout_.bytes_per_sample, layout_.is_float))) {
        error_ = other_->error();
        return false;
      }
      data_bytes_ = data_bytes;
      return true;
    }
    if (file_write(fd_, buf, n) != static_cast<long long>(n)) {
      error_ = file_error_text();  // the writer thread's own reason
      return false;
    }
    patch_header(data_bytes);
    return true;
  };
  if (writer_ ? writer_->submit(job) : job()) return true;
  failed_ = true;
  return false;
}

bool OutputFile::drain() {
  if (writer_ && !writer_->wait()) failed_ = true;
  return !failed_;
}

bool OutputFile::patch_header(std::uint64_t data_bytes) {
  data_bytes_ = data_bytes;
  if (other_) return true;
  const std::vector<std::uint8_t> h = out_header_bytes(layout_, data_bytes, riff_limit_);
  if (file_write_at(fd_, h.data(), h.size(), 0) == static_cast<long long>(h.size())) return true;
  header_failed_ = true;
  error_ = file_error_text();
  return false;
}

bool OutputFile::rewrite_header(std::uint64_t data_bytes) { return drain() && patch_header(data_bytes); }

bool OutputFile::trailer_fits(std::size_t bytes) const {
  if (other_) return false;  // another container carries its text, not WAV chunks
  return layout_.reserve_ds64 || out_header_size(layout_) - 8 + data_bytes_ + (data_bytes_ & 1) + bytes <= riff_limit_;
}

bool OutputFile::append_trailer(const std::vector<std::uint8_t>& chunks) {
  if (!trailer_fits(chunks.size())) {
    error_ = "the chunks after the data would take the file past the RIFF limit";
    return false;
  }
  // After the data chunk, so that the header and the samples stay where they always were.
  const std::uint64_t pad = data_bytes_ & 1;
  const std::uint8_t zero = 0;
  if (file_seek(fd_, 0, SeekFrom::End) < 0 || (pad && file_write(fd_, &zero, 1) != 1) ||
      file_write(fd_, chunks.data(), chunks.size()) != static_cast<long long>(chunks.size())) {
    error_ = file_error_text();
    return false;
  }
  layout_.trailer_bytes = pad + chunks.size();
  return patch_header(data_bytes_);
}

bool OutputFile::commit(const std::string& input) {
  if (!is_open()) {
    error_ = "no output is open";
    return false;
  }
  // Every write handed to the writer thread is done before the file is judged.
  if (!drain()) {
    discard();
    return false;
  }
  writer_.reset();
  // libsndfile's last header (and FLAC's encoder's end) before the file is judged.
  if (other_ && !other_->close()) {
    error_ = other_->error();
    discard();
    return false;
  }
  other_.reset();
  // A previous output is replaced only by data that is on the disk: a crash just after the
  // rename must not leave its name on a file whose data never arrived. A new name loses nothing
  // in a crash, so it is spared the wait (a sync costs a third of a 2x conversion on a disk).
  const bool replacing = path_kind(final_path_) == PathKind::Regular;
  // A header that could not be brought up to date would misstate the samples. The replacement
  // takes the rights of the file as it is now, before the sync, so that they reach the disk
  // with the data.
  bool ok = !header_failed_ && file_take_rights(fd_, final_path_) && (!replacing || file_sync(fd_));
  error_ = ok ? std::string() : header_failed_ ? "the header could not be updated" : file_error_text();
  if (!file_close(fd_) && ok) {
    ok = false;
    error_ = file_error_text();
  }
  fd_ = kNoFile;
  if (ok) {
    // The name may have changed since the output was created; still only a regular file is
    // replaced, and never the input.
    const PathKind kind = path_kind(final_path_);
    if (kind != PathKind::None && kind != PathKind::Regular) {
      ok = false;
      error_ = "the output name no longer names a regular file";
    } else if (same_file(final_path_, input)) {
      ok = false;
      error_ = "the output name now names the input";
    } else if (file_read_only(final_path_)) {
      ok = false;
      error_ = file_error_text();
    } else if (!replace_file(temp_path_, final_path_, replacing)) {
      ok = false;
      error_ = file_error_text();
    }
  }
  if (!ok) delete_file(temp_path_);
  temp_path_.clear();
  return ok;
}

void OutputFile::discard() {
  // The writer thread may still be writing into the file.
  if (writer_) writer_->wait();
  writer_.reset();
  if (other_) other_->close();
  other_.reset();
  if (fd_ != kNoFile) {
    file_close(fd_);
    fd_ = kNoFile;
  }
  if (!temp_path_.empty()) {
    delete_file(temp_path_);
    temp_path_.clear();
  }
}

}  // namespace tavo
