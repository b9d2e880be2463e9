/*
 * Builds WAV files in memory from a layout and takes written ones apart again. The writer appends
 * chunks to one byte vector through small little-endian helpers, then goes back to fill in the
 * sizes that depend on the total length. Layout fields can override sizes, drop padding or leave
 * out the data chunk, so malformed files come from the same path as well-formed ones. The reader
 * walks the chunks of a RIFF file up to the first data chunk and reports the fields as stored.
 */
#include "support/WavFixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tavo::test {

namespace {

// Keeps the low 16 bits, low byte first: 0x1234 becomes 34 12. put32 and put64 build on this order
// by sending their low half first.
void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x);
  put16(v, x >> 16);
}
void put64(std::vector<std::uint8_t>& v, std::uint64_t x) {
  put32(v, static_cast<std::uint32_t>(x));
  put32(v, static_cast<std::uint32_t>(x >> 32));
}
// Reads exactly four characters, so an id must supply at least that many.
void put_id(std::vector<std::uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(id[i]));
}
std::uint16_t get16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
std::uint32_t get32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}
void put_list(std::vector<std::uint8_t>& v) {
  put_id(v, "LIST");
  put32(v, 18);
  const char body[18] = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 10, 0, 0, 0, 't', 'a', 'v', 'o', 0, 0};
  v.insert(v.end(), body, body + 18);
}

}  // namespace

std::vector<std::uint8_t> info_list_body(const std::string& title) {
  std::vector<std::uint8_t> v;
  put_id(v, "INFO");
  put_id(v, "INAM");
  // The size field counts the terminating zero but not the pad byte: "ab" is stored with size 3
  // and one pad byte, "abc" with size 4 and none.
  const std::size_t text = title.size() + 1;  // with its terminating zero
  put32(v, static_cast<std::uint32_t>(text));
  v.insert(v.end(), title.begin(), title.end());
  v.push_back(0);
  if (text % 2 == 1) v.push_back(0);
  return v;
}

std::vector<std::uint8_t> wav_bytes(const WavLayout& s) {
  std::vector<std::uint8_t> v;
  v.reserve(128 + s.junk_after_fmt + s.data.size() + s.trailer.size());
  // Bytes per frame: 2 channels of 16 bits give 4. Fewer than 8 bits, or no channels, give 0,
  // which is why the frame counts below divide by at least 1.
  const std::uint32_t align = s.channels * (s.bits / 8U);
  put_id(v, s.rf64_data_size ? "RF64" : "RIFF");
  put32(v, 0);  // patched below
  put_id(v, "WAVE");
  if (s.rf64_data_size) {
    put_id(v, "ds64");
    // Three 64-bit fields and one 32-bit field: 3 * 8 + 4 = 28.
    put32(v, 28);
    put64(v, 0);  // patched below
    put64(v, *s.rf64_data_size);
    put64(v, s.data.size() / std::max<std::uint32_t>(1, align));
    put32(v, 0);
  }
  if (s.list_before_fmt) put_list(v);
  put_id(v, "fmt ");
  // A sub-format fixes the body at 40 bytes: 16 basic ones, 2 for the extension size and the 22 of
  // the extension. The layout's own fmt_size is then ignored.
  const std::int32_t fmt_size = s.sub_format ? 40 : s.fmt_size;
  put32(v, static_cast<std::uint32_t>(fmt_size));
  std::vector<std::uint8_t> body;
  put16(body, s.sub_format ? 0xFFFE : s.format_tag);
  put16(body, s.channels);
  put32(body, s.rate);
  put32(body, s.rate * align);
  put16(body, align);
  put16(body, s.bits);
  if (s.sub_format) {
    put16(body, 22);      // extension size
    put16(body, s.bits);  // valid bits
    // Without a given mask, mono gets front centre and every other channel count gets front left
    // and right.
    put32(body, s.channel_mask ? *s.channel_mask : s.channels == 1 ? 0x4 : 0x3);
    put16(body, *s.sub_format);
    for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
      body.push_back(b);
  }
  // The size field above keeps the layout's number even when it is negative; the body is then
  // empty. A size of 14 cuts off the bits field, and 18 adds a zero extension size.
  const std::size_t body_bytes = fmt_size > 0 ? static_cast<std::size_t>(fmt_size) : 0;
  body.resize(body_bytes, 0);  // extension fields zero, or the body cut short
  v.insert(v.end(), body.begin(), body.end());
  if (s.fmt_pad && body_bytes % 2 == 1) v.push_back(0);
  if (s.fact) {
    put_id(v, "fact");
    put32(v, 4);
    put32(v, static_cast<std::uint32_t>(s.data.size() / std::max<std::uint32_t>(1, align)));
  }
  if (s.list_after_fmt) put_list(v);
  if (s.junk_after_fmt > 0) {
    put_id(v, "JUNK");
    put32(v, s.junk_after_fmt);
    v.resize(v.size() + s.junk_after_fmt, 0);
  }
  for (const RawChunk& c : s.chunks) {
    put_id(v, c.id.c_str());
    // An explicit size field may disagree with the body, while the padding follows the real body
    // length.
    put32(v, c.size_field.value_or(static_cast<std::uint32_t>(c.body.size())));
    v.insert(v.end(), c.body.begin(), c.body.end());
    if (c.pad && c.body.size() % 2 == 1) v.push_back(0);
  }
  if (s.data_chunk) {
    put_id(v, "data");
    // In RF64 this field is all ones by default, as the real size stands in ds64.
    put32(v, s.data_size_field.value_or(s.rf64_data_size ? 0xFFFFFFFFU : static_cast<std::uint32_t>(s.data.size())));
    v.insert(v.end(), s.data.begin(), s.data.end());
  }
  v.insert(v.end(), s.trailer.begin(), s.trailer.end());
  // Counts everything after the first 8 bytes, trailer included: a plain 44-byte header with 4
  // data bytes gives 40.
  const std::uint64_t riff = v.size() - 8;
  for (int i = 0; i < 4; ++i) v[4 + i] = s.rf64_data_size ? 0xFF : static_cast<std::uint8_t>(riff >> (8 * i));
  // Offset 20 is the first ds64 field, after the 12-byte file header and the 8-byte chunk header.
  if (s.rf64_data_size)
    for (int i = 0; i < 8; ++i) v[20 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  return v;
}

std::string write_wav(const std::string& path, const WavLayout& layout) {
  write_file(path, wav_bytes(layout));
  return path;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values outside 16 bits wrap instead of clipping: 40000 is stored as -25536.
std::vector<std::uint8_t> pcm16(const std::vector<int>& samples) {
  std::vector<std::uint8_t> v;
  for (int x : samples) put16(v, static_cast<std::uint32_t>(x));
  return v;
}

std::vector<std::uint8_t> pcm24(const std::vector<int>& samples) {
  std::vector<std::uint8_t> v;
  for (int x : samples) {
    const auto u = static_cast<std::uint32_t>(x);
    v.push_back(static_cast<std::uint8_t>(u));
    v.push_back(static_cast<std::uint8_t>(u >> 8));
    v.push_back(static_cast<std::uint8_t>(u >> 16));
  }
  return v;
}

std::vector<int> samples16(const std::vector<std::uint8_t>& bytes) {
  std::vector<int> out;
  // A lone byte at the end is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(get16(bytes.data() + i)));
  return out;
}

// `ok` needs a usable fmt chunk ahead of the data chunk. A file that does not start as RIFF/WAVE,
// RF64 included, returns the default info.
WavInfo read_wav(const std::string& path) {
  WavInfo info;
  const std::vector<std::uint8_t> f = read_file(path);
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) return info;
  info.riff_size = get32(f.data() + 4);
  bool have_fmt = false;
  std::size_t pos = 12;
  while (pos + 8 <= f.size()) {
    const std::uint8_t* c = f.data() + pos;
    const std::uint32_t size = get32(c + 4);
    const std::size_t body = pos + 8;
    // A fmt chunk that is too short or cut off is stepped over like an unknown chunk.
    if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16 && body + 16 <= f.size()) {
      const std::uint8_t* b = f.data() + body;
      info.fmt_size = size;
      info.format_tag = get16(b);
      info.channels = get16(b + 2);
      info.rate = get32(b + 4);
      info.byte_rate = get32(b + 8);
      info.block_align = get16(b + 12);
      info.bits = get16(b + 14);
      if (size >= 18 && body + 18 <= f.size()) info.extra_size = get16(b + 16);
      if (size >= 40 && body + 40 <= f.size()) {
        info.valid_bits = get16(b + 18);
        info.channel_mask = get32(b + 20);
        info.sub_format = get16(b + 24);
        info.guid_tail.assign(b + 26, b + 40);
      }
      have_fmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      info.data_size = size;
      // The copied bytes stop at the end of the file, while data_size keeps the declared number,
      // so a test can compare the two.
      const std::size_t end = std::min<std::size_t>(f.size(), body + size);
      info.data.assign(f.begin() + static_cast<std::ptrdiff_t>(body), f.begin() + static_cast<std::ptrdiff_t>(end));
      info.ok = have_fmt;
      return info;
    }
    // Chunks start at even offsets: from position 12, a chunk of size 3 leads to 12 + 8 + 3 + 1 =
    // 24.
    pos = body + size + (size & 1U);
  }
  return info;
}

WavLayout stereo_ramp(std::uint32_t rate, int frames, std::uint16_t bits) {
  WavLayout w;
  w.rate = rate;
  w.bits = bits;
  std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
  // Rises by 100 per sample from -10000 to 9900 and restarts every 200 samples, or 100 frames. The
  // first frame is -10000, -9900, so the channels differ.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int>(i % 200) * 100 - 10000;
  // Depths other than 16 and 24 get one byte per sample at 0x80, the midpoint of unsigned 8-bit
  // audio, not the ramp.
  w.data = bits == 16   ? pcm16(samples)
           : bits == 24 ? pcm24(samples)
                        : std::vector<std::uint8_t>(samples.size(), 0x80);
  return w;
}

}  // namespace tavo::test
