// WavFixture: builds small WAV files with chosen header quirks, and reads WAV files back with a
// chunk walker of its own (independent of the program's reader).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo::test {

/// A chunk written as given: its id, body and size field (default: the body's size), and the pad
/// byte after an odd-sized body (left out when pad is false, as some writers do).
struct RawChunk {
  RawChunk(std::string chunk_id, std::vector<std::uint8_t> chunk_body, std::optional<std::uint32_t> size = {},
           bool pad_odd = true)
      : id(std::move(chunk_id)), body(std::move(chunk_body)), size_field(size), pad(pad_odd) {}
  std::string id;  ///< 4 characters
  std::vector<std::uint8_t> body;
  std::optional<std::uint32_t> size_field;
  bool pad = true;
};

struct WavLayout {
  std::int32_t fmt_size = 16;  ///< size field of the fmt chunk; max(0, size) body bytes follow
  bool fmt_pad = false;        ///< an odd fmt_size is followed by its pad byte (left out by default)
  std::uint16_t format_tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;  ///< Hz
  std::uint16_t bits = 16;
  /// Set: a WAVE_FORMAT_EXTENSIBLE header (tag 0xFFFE, 40-byte fmt) of this sub-format (1 PCM,
  /// 3 float) with the standard GUID, all bits valid; format_tag and fmt_size are then ignored.
  std::optional<std::uint16_t> sub_format;
  /// The EXTENSIBLE header's channel mask (default: front centre for mono, else front left and right).
  std::optional<std::uint32_t> channel_mask;
  bool list_before_fmt = false;                  ///< a 26-byte LIST chunk ahead of the fmt chunk
  bool list_after_fmt = false;                   ///< a 26-byte LIST chunk between fmt and data
  bool fact = false;                             ///< a fact chunk (4-byte body) between fmt and data
  std::uint32_t junk_after_fmt = 0;              ///< >0: a JUNK chunk of that many zero bytes before data
  std::vector<RawChunk> chunks;                  ///< after all of the above, before data
  bool data_chunk = true;                        ///< false: no data chunk at all
  std::optional<std::uint32_t> data_size_field;  ///< default: data.size()
  std::vector<std::uint8_t> data;                ///< sample bytes
  std::vector<std::uint8_t> trailer;             ///< bytes after the data chunk
  /// Set: an RF64 file as the large-file writers make one, with this data size in its ds64 chunk
  /// (first, 28 bytes: the 64-bit RIFF size, the data size, the frames, no table); the RIFF size
  /// field and the data chunk's (unless data_size_field) are 0xFFFFFFFF.
  std::optional<std::uint64_t> rf64_data_size;
};

/// Body of a LIST/INFO chunk with the title `title` (INAM), as ffmpeg writes one.
std::vector<std::uint8_t> info_list_body(const std::string& title);

/// The whole file.
std::vector<std::uint8_t> wav_bytes(const WavLayout& layout);
/// Writes wav_bytes(layout) to `path`; returns `path`.
std::string write_wav(const std::string& path, const WavLayout& layout);

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& path);

/// Little-endian sample bytes.
std::vector<std::uint8_t> pcm16(const std::vector<int>& samples);
std::vector<std::uint8_t> pcm24(const std::vector<int>& samples);
std::vector<int> samples16(const std::vector<std::uint8_t>& bytes);

struct WavInfo {
  bool ok = false;  ///< RIFF/WAVE with a fmt and a data chunk
  std::uint32_t riff_size = 0;
  std::uint32_t fmt_size = 0;
  std::uint16_t format_tag = 0, channels = 0, block_align = 0, bits = 0, extra_size = 0;
  std::uint32_t rate = 0, byte_rate = 0;
  /// A fmt chunk of 40 bytes or more (WAVE_FORMAT_EXTENSIBLE): its extension's fields.
  std::uint16_t valid_bits = 0, sub_format = 0;
  std::uint32_t channel_mask = 0;
  std::vector<std::uint8_t> guid_tail;  ///< the 14 bytes after the sub-format's tag
  std::uint32_t data_size = 0;     ///< the data chunk's size field
  std::vector<std::uint8_t> data;  ///< the bytes that follow it (to the end of the file at most)
};
WavInfo read_wav(const std::string& path);

/// A stereo file of `frames` frames at `rate` holding a repeating ramp (16- or 24-bit samples of
/// the same values; any other depth: bytes of 0x80, 8-bit silence).
WavLayout stereo_ramp(std::uint32_t rate, int frames, std::uint16_t bits = 16);

}  // namespace tavo::test
