/*
 * Builds a WAV header as a byte vector, appended field by field in file order. The size function
 * gives the same length for the RIFF and RF64 forms of a layout, so a header rebuilt with the
 * final data size fits over the earlier one without moving a sample.
 */
#include "job/OutHeader.h"

#include <cstring>

namespace tavo {

namespace {

constexpr std::uint32_t kDs64Body = 28;  // RIFF size, data size, sample count (8 each), table length

// Lowest byte first; bits above `bytes` are dropped, which is what takes an oversized RIFF size
// modulo 2^32.
void put(std::vector<std::uint8_t>& h, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_id(std::vector<std::uint8_t>& h, const char* id) { h.insert(h.end(), id, id + 4); }

}  // namespace

std::uint64_t out_header_size(const OutLayout& layout) {
  // Must equal the bytes appended below: 12 for RIFF/WAVE, 26 for fmt, 8 for the data chunk's
  // head.
  return 46 + (layout.is_float ? 12 : 0) + (layout.reserve_ds64 ? 8 + kDs64Body : 0);
}

std::vector<std::uint8_t> out_header_bytes(const OutLayout& layout, std::uint64_t data_bytes,
                                           std::uint64_t riff_limit) {
  const auto ch = static_cast<std::uint32_t>(layout.channels);
  const auto fs = static_cast<std::uint32_t>(layout.rate);
  const auto bps = static_cast<std::uint32_t>(layout.bytes_per_sample);
  // Leaves out the first 8 bytes: plain PCM with 1000 data bytes gives 46 - 8 + 1000 = 1038.
  const std::uint64_t riff_size = out_header_size(layout) - 8 + data_bytes + layout.trailer_bytes;
  const bool rf64 = layout.reserve_ds64 && riff_size > riff_limit;
  const std::uint64_t frames = ch * bps > 0 ? data_bytes / (ch * bps) : 0;

  std::vector<std::uint8_t> h;
  h.reserve(out_header_size(layout));
  put_id(h, rf64 ? "RF64" : "RIFF");
  put(h, rf64 ? 0xFFFFFFFFULL : riff_size, 4);
  put_id(h, "WAVE");
  if (layout.reserve_ds64) {
    put_id(h, rf64 ? "ds64" : "JUNK");
    put(h, kDs64Body, 4);
    put(h, rf64 ? riff_size : 0, 8);
    put(h, rf64 ? data_bytes : 0, 8);
    put(h, rf64 ? frames : 0, 8);
    put(h, 0, 4);
  }
  put_id(h, "fmt ");
  put(h, 18, 4);
  put(h, layout.is_float ? 3 : 1, 2);
  put(h, ch, 2);
  put(h, fs, 4);
  put(h, static_cast<std::uint64_t>(fs) * ch * bps, 4);
  put(h, ch * bps, 2);
  put(h, 8 * bps, 2);
  // Zero extension bytes, the field that makes the fmt body 18 rather than 16.
  put(h, 0, 2);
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
