/*
 * Builds the bytes that precede the samples in a WAV output, in plain PCM, float, EXTENSIBLE or
 * RF64 form. extensible_output settles the channel mask, out_header_size gives the length, and
 * out_header_bytes appends the fields in file order. The length depends on the layout alone and
 * not on the data size, so a header built again for more data can overwrite the earlier one
 * without moving a sample.
 */
#include "job/OutHeader.h"

#include <cstring>
#include <iterator>

namespace tavo {

namespace {

constexpr std::uint32_t kDs64Body = 28;  // RIFF size, data size, sample count (8 each), table length
constexpr std::uint32_t kExtensibleFields = 22;  // valid bits, channel mask, sub-format GUID
// The GUID of a sub-format after its 16-bit tag: 0000xxxx-0000-0010-8000-00AA00389B71.
constexpr std::uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint32_t kFrontCentre = 0x4;
constexpr std::uint32_t kFrontLeftRight = 0x3;

// Appends v low byte first and drops what lies above `bytes`: 0x1234 in 2 bytes becomes 34 12, and
// a size past 32 bits keeps only its low half in a 4-byte field.
void put(std::vector<std::uint8_t>& h, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_id(std::vector<std::uint8_t>& h, const char* id) { h.insert(h.end(), id, id + 4); }

}  // namespace

std::uint64_t out_header_size(const OutLayout& layout) {
  // The 46 is 12 for RIFF and WAVE, 26 for fmt and 8 for the head of the data chunk. The sum must
  // match what out_header_bytes appends, since riff_size is computed from it.
  return 46 + (layout.extensible ? kExtensibleFields : 0) + (layout.is_float ? 12 : 0) +
         (layout.reserve_ds64 ? 8 + kDs64Body : 0);
}

// A stereo input kept stereo with mask 0x3 gives false and mask 0; with 0x30 it gives true and
// 0x30. Mixed down to mono, its mask no longer fits the channels and is dropped.
bool extensible_output(int channels, int input_channels, std::uint32_t input_mask, std::uint32_t& mask) {
  mask = channels == input_channels ? input_mask : 0;
  if (channels > 2) return true;
  const std::uint32_t plain = channels == 1 ? kFrontCentre : kFrontLeftRight;
  if (mask == 0 || mask == plain) {
    mask = 0;
    return false;
  }
  return true;
}

std::vector<std::uint8_t> out_header_bytes(const OutLayout& layout, std::uint64_t data_bytes,
                                           std::uint64_t riff_limit) {
  const auto ch = static_cast<std::uint32_t>(layout.channels);
  const auto fs = static_cast<std::uint32_t>(layout.rate);
  const auto bps = static_cast<std::uint32_t>(layout.bytes_per_sample);
  const std::uint64_t riff_size = out_header_size(layout) - 8 + data_bytes + layout.trailer_bytes;
  // A size exactly at the limit still stays RIFF.
  const bool rf64 = layout.reserve_ds64 && riff_size > riff_limit;
  // Whole frames only: 100 bytes of 24-bit stereo give 100 / 6 = 16. The test keeps a zero frame
  // size from being divided by.
  const std::uint64_t frames = ch * bps > 0 ? data_bytes / (ch * bps) : 0;

  std::vector<std::uint8_t> h;
  h.reserve(out_header_size(layout));
  put_id(h, rf64 ? "RF64" : "RIFF");
  put(h, rf64 ? 0xFFFFFFFFULL : riff_size, 4);
  put_id(h, "WAVE");
  if (layout.reserve_ds64) {
    // Both names head a body of the same length, so turning JUNK into ds64 later shifts nothing
    // behind it.
    put_id(h, rf64 ? "ds64" : "JUNK");
    put(h, kDs64Body, 4);
    put(h, rf64 ? riff_size : 0, 8);
    put(h, rf64 ? data_bytes : 0, 8);
    put(h, rf64 ? frames : 0, 8);
    put(h, 0, 4);
  }
  const unsigned tag = layout.is_float ? 3 : 1;
  put_id(h, "fmt ");
  put(h, layout.extensible ? 18 + kExtensibleFields : 18, 4);
  put(h, layout.extensible ? 0xFFFE : tag, 2);
  put(h, ch, 2);
  put(h, fs, 4);
  put(h, static_cast<std::uint64_t>(fs) * ch * bps, 4);
  put(h, ch * bps, 2);
  put(h, 8 * bps, 2);
  if (layout.extensible) {
    put(h, kExtensibleFields, 2);
    put(h, 8 * bps, 2);  // every bit of the container holds the sample
    put(h, layout.channel_mask, 4);
    // The real format tag forms the first two bytes of the sub-format GUID, because the main tag
    // is 0xFFFE here.
    put(h, tag, 2);
    h.insert(h.end(), std::begin(kSubFormatGuidTail), std::end(kSubFormatGuidTail));
  } else {
    put(h, 0, 2);
  }
  if (layout.is_float) {
    // A float file carries its length in frames in a fact chunk.
    put_id(h, "fact");
    put(h, 4, 4);
    put(h, rf64 || frames > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : frames, 4);
  }
  put_id(h, "data");
  put(h, rf64 ? 0xFFFFFFFFULL : data_bytes, 4);
  return h;
}

}  // namespace tavo
