#include "job/WavReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Text.h"

namespace tavo {

namespace {

constexpr int kTagSearchBytes = 32768;
constexpr unsigned kExtensibleTag = 0xFFFE;  // WAVE_FORMAT_EXTENSIBLE
constexpr std::int32_t kMaxFmtBytes = 1024;  // the largest fmt chunk taken (cbSize is 16 bits, but no form needs more)
// The 14 bytes after the sub-format's tag in the GUIDs of the PCM and float sub-formats.
constexpr std::uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Chunks the walk to the data chunk passes before it gives up (real files have a handful).
constexpr int kMaxWalkedChunks = 1024;
// The file's first bytes kept to say what a file without a fmt chunk is.
constexpr std::size_t kStartBytes = 512;
// The GUID a Sony Wave64 file starts with: "riff" and twelve more bytes.
constexpr std::uint8_t kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                       0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

std::uint16_t le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// The codings the extended reading takes: PCM of 8 (unsigned) to 32 bits, float of 32 and 64.
bool coding_known(unsigned tag, unsigned bits) {
  if (tag == 1) return bits == 8 || bits == 16 || bits == 24 || bits == 32;
  return tag == 3 && (bits == 32 || bits == 64);
}

// The format tags a user may meet in a WAV file that holds no PCM.
const char* coding_name(unsigned tag) {
  switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0050: return "MPEG audio";
    case 0x0055: return "MPEG layer 3";
    default: return nullptr;
  }
}

// A GUID as it is written: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, its first three fields
// little-endian on disk.
std::string guid_text(const std::uint8_t g[16]) {
  static const char kHex[] = "0123456789ABCDEF";
  constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string t = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) t += '-';
    t += kHex[g[kOrder[i]] >> 4];
    t += kHex[g[kOrder[i]] & 15];
  }
  return t + "}";
}

// "a FLAC", "an AIFF": a container's name with the article its sound takes.
std::string a_name(const std::string& name) {
  return (!name.empty() && std::strchr("AEIO", name[0]) != nullptr ? "an " : "a ") + name;
}

bool is_tag(const char* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

// Other audio, by the magic bytes at its start: the container's name (lossless: one that
// libsndfile reads), or for a lossy one the name with what to do about it; empty for anything
// else.
struct OtherAudio {
  std::string what;
  bool lossless = false;
};
OtherAudio other_container(const std::string& b) {
  auto at = [&b](std::size_t offset, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return b.size() >= offset + n && b.compare(offset, n, magic) == 0;
  };
  auto byte = [&b](std::size_t i) {
    return i < b.size() ? static_cast<unsigned>(static_cast<std::uint8_t>(b[i])) : 0U;
  };
  const std::string convert = std::string("; ") + kReads + "; convert it with ffmpeg first";
  if (at(0, "fLaC")) return {"a FLAC file", true};
  if (at(0, "FORM") && at(8, "AIFF")) return {"an AIFF file", true};
  if (at(0, "FORM") && at(8, "AIFC")) return {"an AIFF-C file", true};
  if (b.size() >= 16 && std::memcmp(b.data(), kW64Riff, 16) == 0) return {"a W64 (Sony Wave64) file", true};
  if (at(0, "caff")) return {"a CAF (Core Audio Format) file", true};
  if (at(0, "OggS")) return {"an Ogg file (Vorbis, Opus or FLAC in Ogg)" + convert};
  if (at(4, "ftyp")) return {"an MP4/M4A file" + convert};
  // An ID3v2 tag, as MP3 files start with, or the first frame header of an MPEG audio stream: 11
  // bits of sync, then a version, layer, bit rate and sampling rate that exist.
  if (at(0, "ID3") && byte(3) >= 2 && byte(3) <= 4) return {"an MPEG audio file (an ID3 tag first)" + convert};
  if (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0) {
    const unsigned version = (byte(1) >> 3) & 3, layer = (byte(1) >> 1) & 3;
    if (layer != 0 && version != 1 && (byte(2) >> 4) != 15 && ((byte(2) >> 2) & 3) != 3)
      return {"an MPEG audio file" + convert};
    if ((byte(1) & 0xF6) == 0xF0 && ((byte(2) >> 2) & 15) < 13) return {"an AAC (ADTS) file" + convert};
  }
  return {};
}

// Mostly printable bytes: text (ASCII or UTF-8), with no NUL byte, nineteen of twenty bytes
// printable, white space or part of a whole UTF-8 character. A sequence the kept bytes cut at
// their end counts as text.
bool looks_like_text(const std::string& b) {
  std::size_t text = 0;
  for (std::size_t i = 0; i < b.size();) {
    const auto c = static_cast<std::uint8_t>(b[i]);
    if (c == 0) return false;
    if ((c >= 0x20 && c < 0x7F) || (c >= '\t' && c <= '\r')) {
      ++text;
      ++i;
      continue;
    }
    const std::size_t tail = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    std::size_t k = 1;
    while (k <= tail && i + k < b.size() && (static_cast<std::uint8_t>(b[i + k]) & 0xC0) == 0x80) ++k;
    if (tail > 0 && (k == tail + 1 || i + k == b.size())) {
      text += k;
      i += k;
    } else {
      ++i;
    }
  }
  return !b.empty() && 20 * text >= 19 * b.size();
}

// A chunk id is four printable characters; anything else is no chunk header.
bool is_chunk_id(const char* id) {
  return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

// ---------------------------------------------------------------- the format test

bool WavDescription::supported(bool more_formats) const {
  const auto channels = static_cast<std::int16_t>(format.channels);
  const auto rate = static_cast<std::int32_t>(format.samples_per_sec);
  // A zero (or absurd, above 2^31) rate would reach the passes as a divisor and a header value;
  // four times the rate (the overlap-add modes) must still be a rate the output header holds.
  const int most_channels = more_formats ? kMaxChannels : 2;
  if (channels < 1 || channels > most_channels || rate <= 0 ||
      4 * static_cast<std::int64_t>(rate) > max_out_rate(channels))
    return false;
  // Another container's samples come in a coding of their own (coding()).
  if (is_other()) return more_formats && other.refusal.empty() && other.bits > 0;
  const unsigned bits = format.bits_per_sample;
  if (format.format_tag == 1 && (bits == 16 || bits == 24) && channels <= 2) return true;
  if (!more_formats) return false;
  // The other forms are read by their coding, so their frame size must be what it says.
  if (format.block_align != channels * bits / 8) return false;
  unsigned tag = format.format_tag;
  if (tag == kExtensibleTag) {
    if (!sub_format_known || valid_bits > bits) return false;
    tag = sub_format;
  }
  return coding_known(tag, bits);
}

SampleCoding WavDescription::coding() const {
  if (is_other()) return other.coding;
  const unsigned tag = format.format_tag == kExtensibleTag ? sub_format : format.format_tag;
  if (tag == 3 && format.bits_per_sample == 32) return SampleCoding::Float32;
  if (tag == 3 && format.bits_per_sample == 64) return SampleCoding::Float64;
  if (format.bits_per_sample == 8) return SampleCoding::UInt8;
  if (format.bits_per_sample == 24) return SampleCoding::Int24;
  if (format.bits_per_sample == 32) return SampleCoding::Int32;
  return SampleCoding::Int16;
}

std::string WavDescription::unsupported_reason(bool more_formats) const {
  if (supported(more_formats)) return {};
  const auto channels = static_cast<std::int16_t>(format.channels);
  const auto rate = static_cast<std::int32_t>(format.samples_per_sec);
  const unsigned bits = format.bits_per_sample;
  const bool extensible = format.format_tag == kExtensibleTag;
  const unsigned tag = extensible && sub_format_known ? sub_format : format.format_tag;
  const std::string form = extensible ? "WAVE_FORMAT_EXTENSIBLE, " : "";
  // What the other readers take: the window's designed settings read 16- and 24-bit PCM only.
  const std::string takes = more_formats ? "Tavo reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float"
                                         : "Tavo reads 16- and 24-bit PCM (and, with CheckBox19 as the "
                                           "command line has it, 8- and 32-bit PCM and float)";
  if (channels < 1 || channels > (more_formats ? kMaxChannels : 2))
    return int_to_str(format.channels) + " channels; Tavo reads " +
           (more_formats ? "1 to " + int_to_str(kMaxChannels) + " channels"
                         : std::string("mono and stereo files (and, with CheckBox19 as the command line has it, up "
                                       "to ") +
                               int_to_str(kMaxChannels) + " channels)");
  if (rate <= 0 || 4 * static_cast<std::int64_t>(rate) > max_out_rate(channels))
    return "a sampling rate of " + int_to_str(static_cast<long long>(format.samples_per_sec)) +
           " Hz; Tavo reads 1 to " + int_to_str(max_out_rate(channels) / 4) + " Hz" +
           (channels > 2 ? " with " + int_to_str(channels) + " channels" : std::string()) +
           " (four times the rate must fit the output header)";
  if (is_other())
    return other.refusal.empty() ? a_name(other.container) +
                                       " file; the window's designed settings read WAV only (CheckBox19, as the "
                                       "command line has it, reads it)"
                                 : a_name(other.container) + " file of " + other.refusal;
  if (extensible && fmt_size < 40)
    return "a WAVE_FORMAT_EXTENSIBLE header of " + int_to_str(fmt_size) + " bytes, too short for its sub-format; " +
           takes;
  if (extensible && !sub_format_known)
    return "a WAVE_FORMAT_EXTENSIBLE header whose sub-format is neither PCM nor float (GUID " +
           guid_text(sub_format_guid) + "); " + takes;
  if (more_formats && coding_known(tag, bits)) {
    if (format.block_align != channels * bits / 8)
      return "a block align of " + int_to_str(format.block_align) + " bytes for " + int_to_str(channels) + " x " +
             int_to_str(bits) + "-bit samples";
    if (extensible && valid_bits > bits)
      return int_to_str(valid_bits) + " valid bits in " + int_to_str(bits) + "-bit samples";
  }
  if (tag == 3) return form + int_to_str(bits) + "-bit float samples (format tag 3); " + takes;
  if (tag != 1) {
    // Neither PCM nor float: the coding named as far as it is known, and the GUID it came in.
    const char* name = coding_name(tag);
    std::string what = "format tag " + int_to_str(tag) + (name != nullptr ? std::string(" (") + name + ")" : "");
    if (extensible) what = "WAVE_FORMAT_EXTENSIBLE, sub-format GUID " + guid_text(sub_format_guid) + ", " + what;
    return what + ", neither PCM nor float; " + takes;
  }
  return form + int_to_str(bits) + "-bit samples; " + takes;
}

// ---------------------------------------------------------------- reading

// A read of the source: the count, or -1 once the reading is refused for the source's error (a
// disk that fails is not a file that ends, and must not be reported as one).
long long WavReader::fetch(void* dst, std::size_t n) {
  const long long got = src_.read(dst, n);
  if (got < 0) refuse(WavRefusal::ReadError, "cannot read the file: " + src_.error_text());
  if (keep_start_ && got > 0)
    start_.append(static_cast<const char*>(dst),
                  std::min(static_cast<std::size_t>(got), kStartBytes - std::min(kStartBytes, start_.size())));
  return got;
}

// A field of the header. A short read marks the header cut and leaves the rest of `dst` as it
// was (zero); the reading goes on, so that what there is still shows. False on a read error.
bool WavReader::read_field(void* dst, std::size_t n) {
  const long long got = fetch(dst, n);
  if (got < 0) return false;
  if (got != static_cast<long long>(n)) d_.cut = true;
  return true;
}

// Past the rest of a chunk; a position the source cannot take cuts the header.
void WavReader::skip(long long bytes) {
  const long long here = src_.position();
  if (here < 0 || src_.seek(here + bytes) < 0) d_.cut = true;
}

// Byte-by-byte search for `tag`: 1 found, the source just after it; 0 when the source ends
// first or the search gives up; -1 on a read error.
int WavReader::find_tag(const char tag[4]) {
  char window[4] = {0, 0, 0, 0};
  for (int i = 0; i < kTagSearchBytes; ++i) {
    char c;
    const long long got = fetch(&c, 1);
    if (got != 1) return got < 0 ? -1 : 0;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = c;
    if (is_tag(window, tag)) return 1;
  }
  return 0;
}

// From the chunk whose header was just read (last_id, chunk_size_) to the data chunk, chunk by
// chunk by id and size. 1: last_id and chunk_size_ are the data chunk's, the source is at its
// first sample byte. 0: the chunks cannot be followed (a size past the end of the source, no
// chunk header where one should be, the end); search_from is the body of the last chunk taken.
// -1: a read error.
int WavReader::walk_to_data(long long& search_from) {
  if (is_tag(d_.last_id, "data")) return 1;
  // The header is not trusted: a chunk is only taken when its id is printable and its body lies
  // inside the source (the data chunk's size may promise more: the passes read what is there).
  long long body = src_.position();
  const long long end = src_.size();
  const bool taken = !d_.cut && is_chunk_id(d_.last_id);
  for (int n = 1;; ++n) {
    step(WavStep::Kind::NotData, d_.last_id);
    search_from = body;
    if (!taken || body < 0 || n > kMaxWalkedChunks) return 0;

    // RIFF pads an odd-sized body to an even length; a writer that left the pad byte out is
    // recognised by "data" one byte early (a pad byte is zero, so a padded file never has it).
    const std::uint32_t size = chunk_size_;
    long long next = body + size + (size & 1U);
    char h[8];
    if ((size & 1U) && next + 7 <= end && src_.seek(next - 1) == next - 1) {
      const long long got = fetch(h, 4);
      if (got < 0) return -1;
      if (got == 4 && is_tag(h, "data")) --next;
    }
    if (next + 8 > end || src_.seek(next) != next) return 0;
    const long long got = fetch(h, 8);
    if (got != 8) return got < 0 ? -1 : 0;
    const std::uint32_t next_size = le32(reinterpret_cast<const std::uint8_t*>(h + 4));
    const bool data = is_tag(h, "data");
    if (!is_chunk_id(h) || (!data && next + 8 + static_cast<long long>(next_size) > end)) return 0;
    std::memcpy(d_.last_id, h, 4);
    chunk_size_ = next_size;
    step(WavStep::Kind::Chunk, h, next_size);
    body = next + 8;
    if (data) return 1;  // at its first sample byte
  }
}

// Past the pad byte after an odd-sized chunk body (RIFF pads every body to an even length). A
// writer that left it out is recognised by a chunk id one byte early: a pad byte is zero, never
// the start of an id. False on a read error.
bool WavReader::skip_pad() {
  const long long pad = src_.position();
  char h[4];
  const long long got = pad < 0 ? 0 : fetch(h, 4);
  if (got < 0) return false;
  if (pad < 0 || src_.seek(got == 4 && is_chunk_id(h) ? pad : pad + 1) < 0) d_.cut = true;
  return true;
}

void WavReader::step(WavStep::Kind kind, const char* id, std::int64_t value) {
  WavStep s;
  s.kind = kind;
  if (id != nullptr) std::memcpy(s.id, id, 4);
  s.value = value;
  d_.steps.push_back(s);
}

void WavReader::refuse(WavRefusal why, std::string reason, WavBox box) {
  d_.refusal = why;
  d_.reason = std::move(reason);
  d_.box = box;
}

// RIFF header, form type and the first chunk's id; in an RF64 file also its ds64 chunk.
bool WavReader::read_riff() {
  std::uint8_t b4[4] = {};
  if (!read_field(d_.riff_id, 4)) return false;
  step(WavStep::Kind::RiffId, d_.riff_id);
  if (!read_field(b4, 4)) return false;
  d_.riff_size = le32(b4);
  step(WavStep::Kind::RiffSize, nullptr, d_.riff_size);
  if (!read_field(d_.form_type, 4)) return false;
  step(WavStep::Kind::FormType, d_.form_type);
  if (!read_field(d_.first_id, 4)) return false;
  step(WavStep::Kind::FirstId, d_.first_id);
  if (!(more_formats_ && is_tag(d_.riff_id, "RF64") && is_tag(d_.first_id, "ds64"))) return true;

  // RF64 (a RIFF file past 4 GiB): its ds64 chunk comes first and holds the 64-bit data size
  // that the data chunk's 32-bit field leaves at 0xFFFFFFFF.
  std::uint8_t size_field[4] = {};
  if (!read_field(size_field, 4)) return false;
  const std::uint32_t size = le32(size_field);
  if (size < 24) return true;
  std::uint8_t body[24] = {};
  const long long got = fetch(body, 24);
  if (got < 0) return false;
  if (got != 24) {
    d_.cut = true;
    return true;
  }
  d_.rf64 = true;
  for (int k = 7; k >= 0; --k) d_.ds64_data_size = (d_.ds64_data_size << 8) | body[8 + k];
  step(WavStep::Kind::Ds64, nullptr, static_cast<std::int64_t>(d_.ds64_data_size));
  const long long rest = static_cast<long long>(size - 24) + (size & 1);
  if (rest > 0) skip(rest);
  if (!read_field(d_.first_id, 4)) return false;
  step(WavStep::Kind::IdAfterDs64, d_.first_id);
  return true;
}

// What a file without a fmt chunk is, by its first bytes.
std::string WavReader::not_wav_reason() const {
  if (start_.empty()) return "an empty file";
  if (looks_like_text(start_)) return "a text file, not audio";
  return "no fmt chunk near the start: not a WAV file";
}

// The fmt chunk, searched for when it is not where it belongs.
bool WavReader::read_fmt() {
  if (!is_tag(d_.first_id, "fmt ")) {
    step(WavStep::Kind::FmtSearched);
    // Other audio is said for what it is, and never searched: a W64 file, or a FLAC file that
    // keeps its WAV header, holds "fmt " of a form not read here. The lossless containers are
    // libsndfile's to read.
    if (const OtherAudio other = other_container(start_); !other.what.empty()) {
      keep_start_ = false;
      if (other.lossless && other_containers_) return read_other(other.what);
      if (!other.lossless)
        refuse(WavRefusal::NoFmt, other.what);
      else if (more_formats_)
        refuse(WavRefusal::NoFmt, other.what + "; Tavo reads it by its name (standard input takes WAV only)");
      else
        refuse(WavRefusal::NoFmt, other.what +
                                      "; the window's designed settings read WAV only (CheckBox19, as the command "
                                      "line has it, reads FLAC, AIFF, W64 and CAF too)");
      return false;
    }
    const int found = find_tag("fmt ");
    keep_start_ = false;
    if (found < 0) return false;
    if (found == 0) {
      // No WAV file: perhaps one of the other containers libsndfile reads (AU, VOC, ...).
      if (other_containers_ && !start_.empty() && !looks_like_text(start_)) return read_other({});
      refuse(WavRefusal::NoFmt, not_wav_reason());
      return false;
    }
    step(WavStep::Kind::FmtFound);
  }
  keep_start_ = false;

  std::uint8_t b4[4] = {};
  if (!read_field(b4, 4)) return false;
  d_.fmt_size = static_cast<std::int32_t>(le32(b4));
  step(WavStep::Kind::FmtSize, nullptr, d_.fmt_size);
  const std::int32_t fmt_size = d_.fmt_size;
  if (fmt_size > 20 && !(more_formats_ && fmt_size <= kMaxFmtBytes)) {
    const std::string also =
        more_formats_ ? std::string() : " (and, with CheckBox19 as the command line has it, the extended ones)";
    refuse(WavRefusal::FmtTooLong,
           "a fmt chunk of " + int_to_str(fmt_size) +
               " bytes (an extended header such as WAVE_FORMAT_EXTENSIBLE); Tavo reads the 16- and 18-byte PCM forms" +
               also,
           WavBox::ExtendedFmt);
    return false;
  }
  // Below 16 bytes the format fields would be missing. A size past 2 GiB, negative as the field
  // has always been read, is refused with them; the reason gives the size as it stands on disk.
  if (fmt_size < 16) {
    refuse(WavRefusal::FmtTooShort,
           "a fmt chunk of " + int_to_str(le32(b4)) + " bytes, " +
               (fmt_size < 0 ? "far too long for any format" : "too short for the format fields"),
           WavBox::ShortFmt);
    return false;
  }

  // The designed forms are 16 to 20 bytes; an extended one is read up to its sub-format GUID and
  // the rest of it skipped by its size.
  std::uint8_t body[40] = {};
  if (!read_field(body, static_cast<std::size_t>(std::min<std::int32_t>(fmt_size, 40)))) return false;
  if (fmt_size > 40) skip(fmt_size - 40);
  if ((fmt_size & 1) && !skip_pad()) return false;
  if (fmt_size > 20) {
    d_.valid_bits = le16(body + 18);
    d_.channel_mask = le32(body + 20);
    d_.sub_format = le16(body + 24);
    d_.sub_format_known = fmt_size >= 40 && std::memcmp(body + 26, kSubFormatGuidTail, sizeof kSubFormatGuidTail) == 0;
    if (fmt_size >= 40) std::memcpy(d_.sub_format_guid, body + 24, 16);
  }
  WaveFormat& f = d_.format;
  f.format_tag = le16(body);
  f.channels = le16(body + 2);
  f.samples_per_sec = le32(body + 4);
  f.avg_bytes_per_sec = le32(body + 8);
  f.block_align = le16(body + 12);
  f.bits_per_sample = le16(body + 14);
  f.extra_size = le16(body + 16);
  f.spare[0] = body[18];
  f.spare[1] = body[19];
  step(WavStep::Kind::Format);
  return true;
}

// A file that is no WAV file, offered to libsndfile: `what` says what its first bytes made of it
// ("a FLAC file"; empty when they told nothing). True when libsndfile reads its samples exactly.
bool WavReader::read_other(const std::string& what) {
  std::string error;
  bool read_failed = false;
  std::unique_ptr<SndfileInput> in = SndfileInput::open(src_, error, read_failed);
  if (!in) {
    if (read_failed)
      refuse(WavRefusal::ReadError, "cannot read the file: " + error);
    else
      refuse(WavRefusal::NoFmt, what.empty() ? not_wav_reason() : what + " that libsndfile cannot read: " + error);
    return false;
  }
  const SndfileFormat& f = in->format();
  const int major = f.format & 0x0FFF0000;
  // A WAV file in any form is the WAV reader's (0x010000 WAV, 0x130000 WAVEX, 0x220000 RF64).
  if (major == 0x010000 || major == 0x130000 || major == 0x220000) {
    refuse(WavRefusal::NoFmt, not_wav_reason());
    return false;
  }
  // Not a WAV file that lacks its chunks: the steps of a WAV header are no part of its reading.
  d_.steps.clear();
  d_.cut = false;
  d_.other = f;
  WaveFormat& w = d_.format;
  w.format_tag = f.is_float ? 3 : 1;
  w.channels = static_cast<std::uint16_t>(std::clamp(f.channels, 0, 0xFFFF));
  w.samples_per_sec = static_cast<std::uint32_t>(std::max(f.rate, 0));
  w.bits_per_sample = static_cast<std::uint16_t>(f.bits);
  w.block_align = static_cast<std::uint16_t>(std::clamp(in->frame_bytes(), 0, 0xFFFF));
  w.avg_bytes_per_sec = static_cast<std::uint32_t>(
      std::min<std::int64_t>(std::int64_t{w.samples_per_sec} * w.block_align, 0xFFFFFFFFLL));
  step(WavStep::Kind::Container);
  step(WavStep::Kind::Format);
  d_.data_offset = 0;
  const long long frame = std::max(in->frame_bytes(), 1);
  d_.data_size = f.frames > 0 && f.frames < (1LL << 62) / frame ? f.frames * frame : 0;
  if (!f.refusal.empty()) {
    refuse(WavRefusal::NoFmt, a_name(f.container) + " file of " + f.refusal);
    d_.data_offset = -1;
    d_.data_size = 0;
    return false;
  }
  input_ = std::move(in);
  return true;
}

// The chunk header after fmt, then the walk (or the search) to the data chunk.
bool WavReader::read_data() {
  std::uint8_t b4[4] = {};
  if (!read_field(d_.last_id, 4) || !read_field(b4, 4)) return false;
  chunk_size_ = le32(b4);
  step(WavStep::Kind::Chunk, d_.last_id, chunk_size_);

  long long search_from = 0;
  const int walked = walk_to_data(search_from);
  if (walked < 0) return false;
  if (walked == 0) {
    // Chunks that cannot be followed: the data chunk is searched for byte by byte, from the body
    // of the last chunk taken.
    step(WavStep::Kind::DataSearched);
    const int found = src_.seek(search_from) != search_from ? 0 : find_tag("data");
    if (found < 0) return false;
    if (found == 0) {
      refuse(WavRefusal::NoData, "no data chunk: no samples to convert");
      return false;
    }
    std::uint8_t size[4] = {};
    if (!read_field(size, 4)) return false;
    chunk_size_ = le32(size);
    step(WavStep::Kind::DataFound, nullptr, chunk_size_);
  }

  // A file that ends inside its chunk headers has no trustworthy data size (a cut size field
  // would be read as zero and give an empty output reported as converted).
  if (d_.cut) {
    refuse(WavRefusal::Cut, "the file ends inside its header (cut short?)");
    return false;
  }
  const long long here = src_.position();
  std::int64_t data_size = chunk_size_;
  if (d_.rf64 && chunk_size_ == 0xFFFFFFFFU) {
    // The 64-bit size may be anything up to 2^64 - 1, far past any offset: it is compared with
    // what the file holds before it is used, and a size past the end is the end (the passes read
    // what there is of a 32-bit size that promises more).
    const long long end = src_.size();
    if (end < 0) {
      refuse(WavRefusal::ReadError, "cannot read the file: " + src_.error_text());
      return false;
    }
    const auto left = static_cast<std::uint64_t>(std::max(end - std::max(here, 0LL), 0LL));
    data_size = static_cast<std::int64_t>(std::min(d_.ds64_data_size, left));
  }
  d_.data_size = data_size;
  d_.data_offset = here;
  return true;
}

WavDescription WavReader::read() {
  d_ = WavDescription{};
  chunk_size_ = 0;
  start_.clear();
  keep_start_ = true;
  input_.reset();
  if (read_riff() && read_fmt() && !d_.is_other()) read_data();
  return std::move(d_);
}

}  // namespace tavo
