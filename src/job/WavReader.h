// WavReader: the header of a WAV file (RIFF, or RF64 past 4 GiB) read from a ByteSource into a
// WavDescription: the format, where the samples are, what the reading met on its way there, or
// why the file is refused. It shows and logs nothing: the job writes its lines and boxes from
// the description, and anything else that needs a header takes it from there too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/ByteSource.h"
#include "job/SampleCoding.h"
#include "job/SndFile.h"

namespace tavo {

/// Largest output rate, Hz, whose header fields fit their 32 bits: the rate itself and the
/// average bytes per second, the rate times a block align of at most 8 (stereo, 32 bits).
constexpr std::int64_t kMaxOutRate = 0xFFFFFFFFLL / 8;
/// The most channels a file may have (with the extended forms; the window's designed test takes
/// one or two).
constexpr int kMaxChannels = 32;
/// kMaxOutRate for an output of `channels` channels of at most 32 bits: more channels leave room
/// for a lower rate in the average bytes per second.
constexpr std::int64_t max_out_rate(int channels) {
  return channels <= 2 ? kMaxOutRate : 0xFFFFFFFFLL / (4LL * channels);
}

/// The first 20 bytes of the fmt chunk's body as read (zero past what the chunk holds).
struct WaveFormat {
  std::uint16_t format_tag = 0;  ///< 1 = PCM
  std::uint16_t channels = 0;
  std::uint32_t samples_per_sec = 0;  ///< Hz
  std::uint32_t avg_bytes_per_sec = 0;
  std::uint16_t block_align = 0;  ///< bytes per frame
  std::uint16_t bits_per_sample = 0;
  std::uint16_t extra_size = 0;
  std::uint8_t spare[2] = {};
  bool operator==(const WaveFormat&) const = default;
};

/// One thing the reading met, in file order. Sizes are the fields as they stand on disk.
struct WavStep {
  enum class Kind : std::uint8_t {
    RiffId,        ///< id: the first four bytes of the file
    RiffSize,      ///< value: the RIFF size field
    FormType,      ///< id: the form type ("WAVE")
    FirstId,       ///< id: the first chunk's id, where the fmt chunk belongs
    Ds64,          ///< value: the 64-bit data size of an RF64 file's ds64 chunk
    IdAfterDs64,   ///< id: the chunk after ds64, where the fmt chunk belongs then
    FmtSearched,   ///< the fmt chunk is not there: it is searched for byte by byte ...
    FmtFound,      ///< ... and found
    FmtSize,       ///< value: the fmt chunk's size field (signed)
    Format,        ///< the fmt chunk's fields were read
    Chunk,         ///< id, value: a chunk header after fmt, walked to by the sizes
    NotData,       ///< id: that chunk is not the data chunk
    DataSearched,  ///< the chunks cannot be followed: the data chunk is searched for byte by byte
    DataFound,     ///< value: ... and found; its size field
    Container,     ///< not WAV: a container libsndfile reads (WavDescription::other says which)
  };
  Kind kind = Kind::RiffId;
  char id[4] = {};
  std::int64_t value = 0;
  bool operator==(const WavStep&) const = default;
};

/// Why a header is refused.
enum class WavRefusal {
  None,
  NoFmt,        ///< no fmt chunk within the search
  FmtTooLong,   ///< a fmt chunk longer than the forms read
  FmtTooShort,  ///< a fmt chunk too short for its fields (or of a size past 2 GiB, negative as read)
  NoData,       ///< no data chunk within the search
  Cut,          ///< the file ends inside its header
  ReadError,    ///< the source failed a read: the system's reason
};

/// The message box a refusal calls for in the window, if any.
enum class WavBox { None, ExtendedFmt, ShortFmt };

struct WavDescription {
  char riff_id[4] = {};         ///< "RIFF" or "RF64" (whatever the file starts with)
  std::uint32_t riff_size = 0;  ///< the RIFF size field as read
  char form_type[4] = {};       ///< "WAVE"
  char first_id[4] = {};        ///< the id where the fmt chunk belongs (after ds64 in an RF64 file)
  char last_id[4] = {};         ///< the last chunk header walked to after fmt: "data" once reached
  bool rf64 = false;            ///< an RF64 file whose ds64 chunk was read
  std::uint64_t ds64_data_size = 0;
  std::int32_t fmt_size = 0;  ///< the fmt chunk's size field
  WaveFormat format;
  std::uint16_t valid_bits = 0;   ///< EXTENSIBLE (fmt over 20 bytes): valid bits per sample
  std::uint16_t sub_format = 0;   ///< EXTENSIBLE: the sub-format's tag (1 PCM, 3 float) ...
  std::uint32_t channel_mask = 0;  ///< EXTENSIBLE: the speakers of the channels (0: none said)
  bool sub_format_known = false;  ///< ... with the standard GUID tail
  std::uint8_t sub_format_guid[16] = {};  ///< EXTENSIBLE: the sub-format's GUID as on disk
  /// The data chunk: its first sample byte, and its size (an RF64 file's from ds64, held to what
  /// the file has from there on). -1 and 0 when refused.
  long long data_offset = -1;
  std::int64_t data_size = 0;
  bool cut = false;  ///< a read of the header came back short
  std::vector<WavStep> steps;
  /// Not WAV: the file of another container that libsndfile opened (`container` empty for WAV).
  /// The format fields then say its channels, rate and depth (bits_per_sample: 8 to 32, or 32
  /// and 64 with format tag 3 for float), block_align the bytes of a frame as it is read
  /// (coding()), data_offset 0 and data_size its frames in those bytes.
  SndfileFormat other;
  bool is_other() const { return !other.container.empty(); }
  WavRefusal refusal = WavRefusal::None;
  WavBox box = WavBox::None;
  std::string reason;  ///< why it is refused, in English; empty when it is not

  bool operator==(const WavDescription&) const = default;
  bool ok() const { return refusal == WavRefusal::None; }
  /// The format test: PCM, 1 or 2 channels, 16 or 24 bits, a positive rate whose largest output
  /// rate (four times it) still fits the output header; with more_formats also 8-bit (unsigned)
  /// and 32-bit PCM, 32- and 64-bit float, the EXTENSIBLE forms of these and up to kMaxChannels
  /// channels, and the files of other containers.
  bool supported(bool more_formats) const;
  /// The coding of the samples (Int16 when it is none of them).
  SampleCoding coding() const;
  /// Why the format test refuses, in English: "8-bit samples; Tavo reads 16- and 24-bit PCM".
  /// Empty when it passes.
  std::string unsupported_reason(bool more_formats) const;
};

/// Reads one header from where the source stands (a new source's start). With more_formats the
/// extended forms are read too: a fmt chunk of up to 1024 bytes (EXTENSIBLE) and RF64's ds64
/// chunk. On success the source is left at the first sample byte. With other_containers a file
/// that is no WAV file is offered to libsndfile (FLAC, AIFF, W64, CAF, ...): when it opens it, the
/// description says so (WavDescription::other) and take_input() hands over the open input, which
/// reads the samples from the source.
class WavReader {
 public:
  WavReader(ByteSource& source, bool more_formats, bool other_containers = false)
      : src_(source), more_formats_(more_formats), other_containers_(other_containers) {}
  WavDescription read();
  /// The input libsndfile opened for a file of another container; null for WAV or a refusal.
  std::unique_ptr<SndfileInput> take_input() { return std::move(input_); }

 private:
  long long fetch(void* dst, std::size_t n);
  bool read_field(void* dst, std::size_t n);
  void skip(long long bytes);
  bool skip_pad();
  int find_tag(const char tag[4]);
  int walk_to_data(long long& search_from);
  void step(WavStep::Kind kind, const char* id = nullptr, std::int64_t value = 0);
  void refuse(WavRefusal why, std::string reason, WavBox box = WavBox::None);
  bool read_riff();
  bool read_fmt();
  bool read_data();
  std::string not_wav_reason() const;
  bool read_other(const std::string& what);

  ByteSource& src_;
  bool more_formats_;
  bool other_containers_;
  std::unique_ptr<SndfileInput> input_;
  WavDescription d_;
  std::uint32_t chunk_size_ = 0;  ///< size field of the last chunk header read
  std::string start_;             ///< the file's first bytes, read before the fmt chunk was found
  bool keep_start_ = false;       ///< reads are still kept in start_
};

}  // namespace tavo
