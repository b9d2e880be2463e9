// SndFile: the containers other than WAV (FLAC, AIFF/AIFC, W64, CAF and the others libsndfile
// reads and writes), through libsndfile. Tavo's own reader and writer stay the path for WAV; this
// is the path for the rest: an input opened over a ByteSource, its samples taken exactly in their
// native coding, and an output written into a file the caller opened (the temporary beside the
// output name), both through libsndfile's virtual I/O so that every read and write goes through
// the platform's handles and fails with the system's reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/ByteSource.h"
#include "job/Encode.h"
#include "job/SampleCoding.h"
#include "platform/File.h"

namespace tavo {

/// What the not-audio messages say this program reads.
constexpr const char* kReads = "Tavo reads WAV, FLAC, AIFF, W64, CAF";

/// Text that containers carry beside the samples, by what it is (WAV: LIST/INFO; FLAC: Vorbis
/// comments; AIFF, CAF: their text chunks), as libsndfile names them. Empty strings are absent.
struct TextTags {
  enum Field { Title, Copyright, Software, Artist, Comment, Date, Album, License, TrackNumber, Genre, kCount };
  std::array<std::string, kCount> text;
  bool empty() const {
    for (const std::string& t : text)
      if (!t.empty()) return false;
    return true;
  }
  bool operator==(const TextTags&) const = default;
};

/// The LIST/INFO chunk's id of each field ("INAM" for the title), nullptr for one it has none of.
const char* info_id(TextTags::Field f);
/// The text of the first LIST/INFO chunk among whole WAV chunks (as collect_metadata gives them).
TextTags info_tags(const std::vector<std::uint8_t>& chunks);
/// A LIST/INFO chunk holding `tags` (empty when they are).
std::vector<std::uint8_t> info_chunk(const TextTags& tags);

/// An input of another container, as libsndfile opened it.
struct SndfileFormat {
  int format = 0;             ///< libsndfile's major | sub format
  std::string container;      ///< "FLAC", "AIFF", "AIFF-C", "W64", "CAF", ... (libsndfile's name otherwise)
  std::string coding_name;    ///< "16-bit PCM", "32-bit float", "A-law", ...
  int channels = 0;
  int rate = 0;               ///< Hz
  long long frames = 0;       ///< as the container declares them
  int bits = 0;               ///< the samples' depth: 8, 16, 24, 32 (integers), 32 or 64 (float)
  bool is_float = false;
  SampleCoding coding = SampleCoding::Int32;  ///< how read() hands the samples over
  /// Why its samples are not taken (a lossy coding); empty when they are.
  std::string refusal;
  bool operator==(const SndfileFormat&) const = default;
};

/// Reads one file through libsndfile over `source`, which must outlive it. Integer codings come
/// as 32-bit little-endian integers (the sample in the top bits, as libsndfile widens it, so
/// every bit is kept), float as 32-bit and double as 64-bit little-endian float: the codings the
/// WAV path decodes, so a file gives the same doubles as the WAV of the same samples.
class SndfileInput {
 public:
  ~SndfileInput();
  SndfileInput(const SndfileInput&) = delete;
  SndfileInput& operator=(const SndfileInput&) = delete;

  /// Opens what `source` holds from its start; null when libsndfile does not take it (`error`
  /// says why, in libsndfile's words or, for a failed read, the system's, with `read_failed`).
  static std::unique_ptr<SndfileInput> open(ByteSource& source, std::string& error, bool& read_failed);

  const SndfileFormat& format() const { return format_; }
  /// Bytes of one frame as read() hands it over.
  int frame_bytes() const { return format_.channels * coding_bytes(format_.coding); }
  /// Up to `frames` frames into `dst` (frame_bytes() each): the count, 0 at the end, -1 on a
  /// failed read (error() says why).
  long long read(std::uint8_t* dst, long long frames);
  /// Moves to frame `frame`; false when it cannot.
  bool seek(long long frame);
  /// The file's text.
  TextTags tags() const;
  const std::string& error() const { return error_; }

 private:
  SndfileInput() = default;
  struct Io;
  std::unique_ptr<Io> io_;
  void* sf_ = nullptr;  ///< SNDFILE*
  SndfileFormat format_;
  std::string error_;
};

/// The libsndfile major format an output name's extension asks for: 0 for ".wav" and every name
/// libsndfile writes no container for (Tavo's own WAV writer takes them), else e.g.
/// SF_FORMAT_FLAC for ".flac", SF_FORMAT_AIFF for ".aif"/".aiff"/".aifc".
int container_for_name(const std::string& path);
/// The container's name as the messages say it ("FLAC", "AIFF", "W64", "CAF").
std::string container_name(int major);
/// The extension, without its dot, of a name libsndfile's container reads and writes ("flac");
/// empty for WAV and names of no such container.
std::string container_extension(const std::string& path);
/// The full libsndfile format of `major` for samples of `form`; 0 with `why` when the container
/// does not hold them ("FLAC holds 16- and 24-bit PCM").
int container_format(int major, OutForm form, int channels, int rate, std::string& why);
/// Whether a data size past 4 GiB fits the container (W64, CAF, FLAC, RF64 do).
bool container_is_large(int major);

/// Writes one file through libsndfile into the open handle `h` (from its start), which it does
/// not close.
class SndfileOutput {
 public:
  ~SndfileOutput();
  SndfileOutput(const SndfileOutput&) = delete;
  SndfileOutput& operator=(const SndfileOutput&) = delete;

  /// Opens the output of `format` (container_format) with `tags`; null with `error` on failure.
  static std::unique_ptr<SndfileOutput> open(FileHandle h, int format, int channels, int rate, const TextTags& tags,
                                             std::string& error);
  /// Appends n bytes of encoded samples of `form` (encode_run's little-endian bytes). False with
  /// error() on failure.
  bool write(const std::uint8_t* bytes, std::size_t n, OutForm form);
  /// Finishes the file (libsndfile writes its last header and, for FLAC, the encoder's end).
  /// False with error() on failure. Closed once; later calls return the first result.
  bool close();
  const std::string& error() const { return error_; }

 private:
  SndfileOutput() = default;
  struct Io;
  std::unique_ptr<Io> io_;
  void* sf_ = nullptr;  ///< SNDFILE*
  int channels_ = 0;
  bool closed_ = false;
  bool close_ok_ = true;
  std::vector<std::int32_t> ints_;
  std::vector<float> floats_;
  std::vector<double> doubles_;
  std::string error_;
};

}  // namespace tavo
