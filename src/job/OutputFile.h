// OutputFile: one output WAV file, written whole or not at all. The samples go into a temporary
// beside the output name whose header is brought up to date after every write, so that it is a
// complete WAV file at any moment; only a finished file takes the name, by a rename. Past the
// 4 GiB of a RIFF file the header becomes RF64 when room for it was reserved. Other chunks may
// follow the data. With a writer thread the writes go on behind the caller. An output of another
// container (OutLayout::sf_format: FLAC, AIFF, ...) is written into the same temporary through
// libsndfile, which writes its header when it is finished at the commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/OutHeader.h"
#include "job/SndFile.h"
#include "platform/File.h"

namespace tavo {

class SerialWorker;

/// Every call comes from one thread (the writer thread is the object's own). A call that fails
/// returns false and leaves the reason, in English and mostly the system's words ("No space left
/// on device"), in error(). An output that was not committed is removed by discard() or the
/// destructor: the name then keeps what it held before.
class OutputFile {
 public:
  OutputFile();
  /// Discards an output that was not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // ---- the header's form, chosen before create ----
  /// The form of an output of at most `max_data_bytes`: `layout`'s samples (and float), a RIFF
  /// size field of at most `riff_limit` (2^32 - 1; tests make it small), and with `rf64` room for
  /// a ds64 chunk when the data could pass that, so that the header can become RF64. False when
  /// it could pass it without `rf64`: such an output cannot be written.
  bool choose_form(const OutLayout& layout, std::uint64_t max_data_bytes, bool rf64,
                   std::uint64_t riff_limit = kRiffSizeLimit);
  /// True when a data chunk of `data_bytes` fits under the RIFF limit in the chosen form.
  bool fits(std::uint64_t data_bytes) const;
  /// The channels, rate and bytes per sample the header states; the form stays. Not while a
  /// write is in hand (before the first write, or after drain()).
  void set_format(int channels, int rate, int bytes_per_sample);
  const OutLayout& layout() const { return layout_; }
  /// The text an output of another container carries (set before create).
  void set_tags(const TextTags& tags) { tags_ = tags; }
  /// Written through libsndfile (another container than WAV).
  bool is_other() const { return layout_.sf_format != 0; }
  bool is_float() const { return layout_.is_float; }

  // ---- writing ----
  /// Creates the temporary beside `path` (a link there is followed: the file it ends at is the
  /// one replaced) under a unique hidden name, with the mode, owner and group of a file there.
  /// Refused when that file could not be written in place ("the file is read-only"). With
  /// `behind`, writes run on a writer thread of the output's own. An output not yet committed is
  /// discarded first.
  bool create(const std::string& path, bool behind);
  bool is_open() const { return fd_ != kNoFile; }
  /// The open file; kNoFile when none.
  FileHandle handle() const { return fd_; }
  /// The temporary being written; empty when none.
  const std::string& temp_path() const { return temp_path_; }
  /// The header for `data_bytes` of samples at the current position: the first header.
  bool write_header(std::uint64_t data_bytes = 0);
  /// A buffer of at least `bytes` for the next write: with a writer thread one of two, in turn
  /// (each write moves on to the other), so that one is filled while the other is written. Asked
  /// again before a write, it is the same buffer. It lies at the same offset within a page as
  /// the write lands at in the file, so that the kernel's copy into the file's pages does not
  /// read bytes just behind those it has stored in the same place of a page (4 KiB aliasing
  /// slows that copy by a sixth).
  std::uint8_t* buffer(std::size_t bytes);
  /// Appends n bytes of `buf` (from buffer()), then brings the header up to `data_bytes` of
  /// samples. With a writer thread this happens there, and a failure shows at a later call.
  /// False when this or an earlier write failed.
  bool write(const std::uint8_t* buf, std::size_t n, std::uint64_t data_bytes);
  /// Waits until every write has ended; false when one failed.
  bool drain();
  /// True once a write has been seen to fail.
  bool failed() const { return failed_; }
  /// The whole header for `data_bytes` of samples written at offset 0, writing going on where it
  /// was (the RIFF and data sizes, the fact chunk's frames, past the limit the RF64 form). A
  /// failure is kept and refuses the commit.
  bool patch_header(std::uint64_t data_bytes);
  /// The closing header: patch_header after the writes in hand.
  bool rewrite_header(std::uint64_t data_bytes);
  /// The data size the header was last written with.
  std::uint64_t data_bytes() const { return data_bytes_; }

  // ---- other chunks after the data ----
  /// True when `bytes` of chunks after the data (and a pad byte for odd data) still fit the
  /// chosen form.
  bool trailer_fits(std::size_t bytes) const;
  /// Appends whole chunks after the data chunk, the pad byte of an odd data chunk first, and
  /// rewrites the header to count them. After drain(); refused when they do not fit.
  bool append_trailer(const std::vector<std::uint8_t>& chunks);

  // ---- the end ----
  /// The output is complete: waits for the writes, gives it the mode, owner and group of the
  /// file it replaces and brings it to the disk when it replaces one, closes it and renames it
  /// onto the name, which must still name a regular file that could be written in place (or
  /// nothing) and not the `input` it was made from. On failure the temporary is removed.
  bool commit(const std::string& input);
  /// Closes and removes an output that was not committed.
  void discard();
  /// Why the last call that failed did so.
  const std::string& error() const { return error_; }

 private:
  OutLayout layout_;
  std::uint64_t riff_limit_ = kRiffSizeLimit;
  FileHandle fd_ = kNoFile;
  std::string final_path_;                ///< the file the output replaces (a link followed)
  std::string temp_path_;                 ///< the output being written; empty when none
  bool header_failed_ = false;            ///< a header update failed (set on the writer thread)
  std::uint64_t data_bytes_ = 0;          ///< the data size the header was last written with
  std::unique_ptr<SerialWorker> writer_;  ///< writes behind the caller; none without `behind`
  std::vector<std::uint8_t> buf_[2];      ///< filled and written in turn (with a page to spare)
  std::uint64_t next_at_ = 0;             ///< the file offset the next write lands at
  int buf_next_ = 0;                      ///< the buffer buffer() gives next
  bool failed_ = false;                   ///< a write failed (seen on the caller's thread)
  std::string error_;                     ///< set on the writer thread only while it writes
  TextTags tags_;                         ///< the text of an output of another container
  std::unique_ptr<SndfileOutput> other_;  ///< libsndfile's writer of such an output
};

}  // namespace tavo
