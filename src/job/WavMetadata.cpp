#include "job/WavMetadata.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

namespace tavo {

namespace {

constexpr int kMaxChunks = 1024;
constexpr std::uint64_t kMaxMetadataBytes = 64ULL << 20;

std::uint32_t get32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}
void set32(std::uint8_t* b, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get64(const std::uint8_t* b) { return get32(b) | (std::uint64_t{get32(b + 4)} << 32); }
void set64(std::uint8_t* b, std::uint64_t v) {
  set32(b, v);
  set32(b + 4, v >> 32);
}

bool is_id(const std::uint8_t* b, const char* id) { return std::memcmp(b, id, 4) == 0; }

// A 32-bit position field; a scaled one that no longer fits is held at the largest value.
void scale32(std::uint8_t* b, std::uint64_t in_rate, std::uint64_t out_rate) {
  set32(b, std::min<std::uint64_t>(scale_position(get32(b), in_rate, out_rate), 0xFFFFFFFFULL));
}

// The positions inside one chunk body, in place.
void scale_body(const std::uint8_t* id, std::vector<std::uint8_t>& body, std::uint64_t in_rate,
                std::uint64_t out_rate) {
  const std::size_t n = body.size();
  if (is_id(id, "cue ") && n >= 4) {
    // Cue points of 24 bytes: name, position, chunk, chunk start, block start, sample offset.
    const std::size_t points = std::min<std::size_t>(get32(body.data()), (n - 4) / 24);
    for (std::size_t i = 0; i < points; ++i) {
      std::uint8_t* p = body.data() + 4 + 24 * i;
      scale32(p + 4, in_rate, out_rate);
      scale32(p + 20, in_rate, out_rate);
    }
  } else if (is_id(id, "smpl") && n >= 36) {
    set32(body.data() + 8, out_rate > 0 ? (1000000000ULL + out_rate / 2) / out_rate : 0);  // ns per sample
    const std::size_t loops = std::min<std::size_t>(get32(body.data() + 28), (n - 36) / 24);
    for (std::size_t i = 0; i < loops; ++i) {
      std::uint8_t* p = body.data() + 36 + 24 * i;  // id, type, start, end, fraction, play count
      scale32(p + 8, in_rate, out_rate);
      scale32(p + 12, in_rate, out_rate);
    }
  } else if (is_id(id, "bext") && n >= 346) {
    // Description 256, originator 32, reference 32, date 10, time 8: then the 64-bit time reference.
    set64(body.data() + 338, scale_position(get64(body.data() + 338), in_rate, out_rate));
  }
}

}  // namespace

std::uint64_t scale_position(std::uint64_t frames, std::uint64_t in_rate, std::uint64_t out_rate) {
  if (in_rate == 0) return frames;
  if (out_rate % in_rate == 0) return frames * (out_rate / in_rate);
  // In two parts, so that no product passes 64 bits (both rates are below 2^31).
  return frames / in_rate * out_rate + (frames % in_rate * out_rate + in_rate / 2) / in_rate;
}

std::vector<std::uint8_t> collect_metadata(const std::string& path, std::uint64_t in_rate, std::uint64_t out_rate,
                                           std::vector<std::string>& ids) {
  std::vector<std::uint8_t> out;
  ids.clear();
  const FileHandle h = file_open_read(path);
  if (h <= 0) return out;
  const long long end = file_seek(h, 0, SeekFrom::End);
  std::uint8_t head[12] = {};
  file_seek(h, 0, SeekFrom::Start);
  if (end < 12 || file_read(h, head, 12) != 12 || !(is_id(head, "RIFF") || is_id(head, "RF64"))) {
    file_close(h);
    return out;
  }
  std::uint64_t rf64_data = 0;  // the data chunk's size in an RF64 file
  long long at = 12;
  for (int n = 0; n < kMaxChunks && at + 8 <= end; ++n) {
    std::uint8_t ch[8];
    if (file_seek(h, at, SeekFrom::Start) != at || file_read(h, ch, 8) != 8) break;
    std::uint64_t size = get32(ch + 4);
    if (is_id(ch, "data") && size == 0xFFFFFFFFULL && rf64_data > 0) size = rf64_data;
    const long long body_at = at + 8;
    // Compared with what is left before any sum: an RF64 size may be anything up to 2^64 - 1. A
    // body that fits is below 2^63, so the walk only moves forward.
    const bool fits = size <= static_cast<std::uint64_t>(end - body_at);
    const long long next = fits ? body_at + static_cast<long long>(size + (size & 1)) : end;
    if (is_id(ch, "data")) {
      at = next;  // a data chunk cut short ends the file: nothing after it
      continue;
    }
    const bool printable = std::all_of(ch, ch + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
    if (!fits || !printable) break;
    std::vector<std::uint8_t> body;
    const bool skip = is_id(ch, "fmt ") || is_id(ch, "fact") || is_id(ch, "JUNK") || is_id(ch, "junk") ||
                      is_id(ch, "PAD ") || is_id(ch, "pad ") || is_id(ch, "ds64");
    if (is_id(ch, "ds64") && size >= 16) {
      std::uint8_t d[16];
      if (file_read(h, d, 16) == 16) rf64_data = get64(d + 8);
    }
    if (!skip && out.size() + 8 + size + 1 <= kMaxMetadataBytes) {
      body.resize(static_cast<std::size_t>(size));
      if (file_read(h, body.data(), body.size()) != static_cast<long long>(body.size())) break;
      scale_body(ch, body, in_rate, out_rate);
      out.insert(out.end(), ch, ch + 8);
      out.insert(out.end(), body.begin(), body.end());
      if (size & 1) out.push_back(0);
      ids.emplace_back(reinterpret_cast<const char*>(ch), 4);
    }
    at = next;
  }
  file_close(h);
  return out;
}

}  // namespace tavo
