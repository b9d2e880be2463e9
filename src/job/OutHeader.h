// The header of an output file: the 46-byte PCM header the window has always written, the float
// form (format 3 with a fact chunk), and room for a ds64 chunk so that an output that outgrows the
// 32-bit RIFF sizes can become an RF64 file at its end.
#pragma once

#include <cstdint>
#include <vector>

namespace tavo {

struct OutLayout {
  int channels = 2;
  int rate = 44100;                 ///< Hz
  int bytes_per_sample = 2;         ///< 2, 3, 4 or 8
  bool is_float = false;            ///< IEEE float samples (4 or 8 bytes): format 3 and a fact chunk
  /// WAVE_FORMAT_EXTENSIBLE: a 40-byte fmt chunk naming the speakers of the channels (more than
  /// two channels, or a mask to keep); the sub-format is PCM or float as is_float says.
  bool extensible = false;
  std::uint32_t channel_mask = 0;   ///< EXTENSIBLE: the speakers (0: none said)
  bool reserve_ds64 = false;        ///< a 28-byte JUNK chunk after "WAVE", for a ds64 chunk later
  std::uint64_t trailer_bytes = 0;  ///< bytes after the data chunk (copied chunks, a pad byte)
  /// Another container than WAV, written through libsndfile: its full libsndfile format (0: the
  /// WAV header of this file).
  int sf_format = 0;
};

/// The largest value of the RIFF size field, and so of file size - 8, in a RIFF file.
constexpr std::uint64_t kRiffSizeLimit = 0xFFFFFFFFULL;

/// Header bytes before the first sample, for `layout`: 46 for the designed PCM header, plus 22
/// for the EXTENSIBLE fields, plus 12 for the fact chunk of a float file, plus 36 for the
/// reserved chunk.
std::uint64_t out_header_size(const OutLayout& layout);

/// Whether an output of `channels` channels from an input whose EXTENSIBLE header gave
/// `input_mask` for `input_channels` is written EXTENSIBLE, and with which mask (`mask`): more
/// than two channels always (the input's mask when the channels are the input's, else none);
/// one or two when they are the input's and its mask says other speakers than front centre
/// (mono) or front left and right (stereo), which the plain header means.
bool extensible_output(int channels, int input_channels, std::uint32_t input_mask, std::uint32_t& mask);

/// The whole header for `data_bytes` of samples. When the file (header + data) minus 8 would
/// pass `riff_limit` and the layout reserved the room, it is the RF64 form: "RF64", the ds64 chunk
/// with the 64-bit sizes, and 0xFFFFFFFF in the 32-bit fields; otherwise a RIFF header whose sizes
/// are taken modulo 2^32 (the caller keeps such a file from being finished). `riff_limit` is a
/// parameter so that the switch can be tested without gigabytes.
std::vector<std::uint8_t> out_header_bytes(const OutLayout& layout, std::uint64_t data_bytes,
                                           std::uint64_t riff_limit = kRiffSizeLimit);

}  // namespace tavo
