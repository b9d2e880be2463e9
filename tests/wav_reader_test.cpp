// The WAV reader on its own: what it makes of a header (format, samples, chunks walked, refusal),
// read from memory and from a file alike, and the format test of what it read. The job's log
// lines and boxes from it are wav_header_test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "job/WavReader.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes kTwoFrames = pcm16({1, -1, 1000, -32768});  // 8 bytes, always the file's last

WavLayout canonical() {
  WavLayout s;
  s.data = kTwoFrames;
  return s;
}
Bytes bytes_of(void (*edit)(WavLayout&)) {
  WavLayout s = canonical();
  edit(s);
  return wav_bytes(s);
}

void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_id(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// An RF64 file as the large-file writers make it: ds64 (28 bytes: a table of 0 entries after
// the three sizes) first, the 32-bit sizes left at 0xFFFFFFFF, the real data size in ds64.
Bytes rf64_bytes() {
  Bytes b;
  put_id(b, "RF64");
  put(b, 0xFFFFFFFFU, 4);
  put_id(b, "WAVE");
  put_id(b, "ds64");
  put(b, 28, 4);
  put(b, 4 + 36 + 24 + 8 + kTwoFrames.size(), 8);  // RIFF size
  put(b, kTwoFrames.size(), 8);                    // data size
  put(b, kTwoFrames.size() / 4, 8);                // frames
  put(b, 0, 4);                                    // table entries
  const Bytes canonical_wav = wav_bytes(canonical());
  b.insert(b.end(), canonical_wav.begin() + 12, canonical_wav.end() - 16);  // fmt chunk
  put_id(b, "data");
  put(b, 0xFFFFFFFFU, 4);
  b.insert(b.end(), kTwoFrames.begin(), kTwoFrames.end());
  return b;
}

// The headers of the tables below.
Bytes fmt_not_first() {
  return bytes_of([](WavLayout& s) { s.list_before_fmt = true; });
}
Bytes chunks_before_data() {
  return bytes_of([](WavLayout& s) {
    s.fact = true;
    s.list_after_fmt = true;
    s.chunks = {{"abcd", {1, 2, 3}}, {"LIST", info_list_body("my data song")}};
  });
}
Bytes junk_past_the_end() {
  return bytes_of([](WavLayout& s) { s.chunks = {{"JUNK", Bytes(64), 0xFFFFFF00U}}; });
}
Bytes pcm24_mono() {
  return bytes_of([](WavLayout& s) {
    s.channels = 1;
    s.bits = 24;
    s.data = pcm24({1, -1});
    s.data.insert(s.data.end(), {0, 0});
  });
}
Bytes extensible(std::uint16_t sub_format, std::uint16_t bits, std::uint16_t channels) {
  WavLayout s = canonical();
  s.sub_format = sub_format;
  s.bits = bits;
  s.channels = channels;
  return wav_bytes(s);
}
Bytes fmt_of(std::int32_t size, bool pad = false) {
  WavLayout s = canonical();
  s.fmt_size = size;
  s.fmt_pad = pad;
  return wav_bytes(s);
}
Bytes no_fmt() { return {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 1, 2, 3}; }
// A file of other audio: its first bytes, then a fmt chunk as a W64 file or a FLAC file that keeps
// its WAV header has one, that must not be searched for and read.
Bytes other_audio(std::string start) {
  Bytes b(start.begin(), start.end());
  b.resize(64, 0);
  const Bytes wav = wav_bytes(canonical());
  b.insert(b.end(), wav.begin() + 12, wav.end());
  return b;
}
Bytes text(const std::string& t) { return Bytes(t.begin(), t.end()); }
Bytes no_data() {
  return bytes_of([](WavLayout& s) {
    s.list_after_fmt = true;
    s.data_chunk = false;
  });
}
Bytes cut(std::size_t n) {
  Bytes b = wav_bytes(canonical());
  b.resize(n);
  return b;
}

std::vector<std::string> chunks_walked(const WavDescription& d) {
  std::vector<std::string> ids;
  for (const WavStep& s : d.steps)
    if (s.kind == WavStep::Kind::Chunk) ids.emplace_back(s.id, 4);
  return ids;
}

WavDescription read_memory(const Bytes& b, bool more_formats) {
  MemorySource src(b.data(), b.size());
  return WavReader(src, more_formats).read();
}

// Accepted headers: the format, the samples (the file's last 8 bytes) and their size, the chunk
// headers walked after fmt.
struct Accepted {
  friend void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }
  const char* name;
  Bytes bytes;
  bool more_formats;
  std::uint16_t tag, channels, bits;
  SampleCoding coding;
  std::int64_t data_size;
  std::vector<std::string> chunks;
  bool rf64;
};

const Accepted kAccepted[] = {
    {"Canonical", wav_bytes(canonical()), false, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, false},
    {"FmtNotFirst", fmt_not_first(), false, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, false},
    {"ChunksWalkedToTheData",
     chunks_before_data(),
     false,
     1,
     2,
     16,
     SampleCoding::Int16,
     8,
     {"fact", "LIST", "abcd", "LIST", "data"},
     false},
    // A size past the end cannot be walked: the data chunk is found by the search.
    {"DataFoundBySearch", junk_past_the_end(), false, 1, 2, 16, SampleCoding::Int16, 8, {"JUNK"}, false},
    {"Pcm24Mono", pcm24_mono(), false, 1, 1, 24, SampleCoding::Int24, 8, {"data"}, false},
    {"ExtensibleFloat", extensible(3, 32, 1), true, 0xFFFE, 1, 32, SampleCoding::Float32, 8, {"data"}, false},
    {"Rf64", rf64_bytes(), true, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, true},
    // An odd fmt chunk is followed past its pad byte, or without one where the writer left it out.
    {"OddFmtPadded", fmt_of(17, true), false, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, false},
    {"OddFmtUnpadded", fmt_of(17), false, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, false},
    {"OddExtendedFmtUnpadded", fmt_of(41), true, 1, 2, 16, SampleCoding::Int16, 8, {"data"}, false},
    // Without the extended forms ds64 is just a chunk before fmt, and the 32-bit size stands.
    {"Rf64AsPlainRiff", rf64_bytes(), false, 1, 2, 16, SampleCoding::Int16, 0xFFFFFFFFLL, {"data"}, false},
};

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ReaderAccepts, DescribesTheFormatAndTheSamples) {
  const Accepted& c = GetParam();
  MemorySource src(c.bytes.data(), c.bytes.size());
  const WavDescription d = WavReader(src, c.more_formats).read();
  ASSERT_TRUE(d.ok()) << d.reason;
  EXPECT_EQ(d.format.format_tag, c.tag);
  EXPECT_EQ(d.format.channels, c.channels);
  EXPECT_EQ(d.format.samples_per_sec, 44100U);
  EXPECT_EQ(d.format.bits_per_sample, c.bits);
  EXPECT_EQ(d.coding(), c.coding);
  EXPECT_TRUE(d.supported(c.more_formats));
  EXPECT_EQ(d.data_size, c.data_size);
  EXPECT_EQ(d.rf64, c.rf64);
  EXPECT_EQ(chunks_walked(d), c.chunks);
  EXPECT_EQ(std::string(d.last_id, 4), c.chunks.back());
  // The source is left at the first sample byte.
  EXPECT_EQ(d.data_offset, static_cast<long long>(c.bytes.size() - kTwoFrames.size()));
  EXPECT_EQ(src.position(), d.data_offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refused {
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
  const char* name;
  Bytes bytes;
  bool more_formats;
  WavRefusal refusal;
  WavBox box;
  std::string reason;
};

const Refused kRefused[] = {
    {"ExtensibleWithoutMoreFormats", extensible(1, 16, 2), false, WavRefusal::FmtTooLong, WavBox::ExtendedFmt,
     "a fmt chunk of 40 bytes (an extended header such as WAVE_FORMAT_EXTENSIBLE); Tavo reads the 16- and 18-byte "
     "PCM forms (and, with CheckBox19 as the command line has it, the extended ones)"},
    {"FmtOver1024Bytes", fmt_of(1026), true, WavRefusal::FmtTooLong, WavBox::ExtendedFmt,
     "a fmt chunk of 1026 bytes (an extended header such as WAVE_FORMAT_EXTENSIBLE); Tavo reads the 16- and 18-byte "
     "PCM forms"},
    {"FmtTooShort", fmt_of(12), true, WavRefusal::FmtTooShort, WavBox::ShortFmt,
     "a fmt chunk of 12 bytes, too short for the format fields"},
    // Negative as the designed reading takes it, and refused with the short ones; said as on disk.
    {"FmtPast2GiB", fmt_of(-1), true, WavRefusal::FmtTooShort, WavBox::ShortFmt,
     "a fmt chunk of 4294967295 bytes, far too long for any format"},
    {"NoFmt", no_fmt(), false, WavRefusal::NoFmt, WavBox::None, "no fmt chunk near the start: not a WAV file"},
    // Files that are not WAV say what they are: by their first bytes, other audio before any
    // search (a fmt chunk after them is not read), no bytes or text after the search.
    {"Empty", {}, true, WavRefusal::NoFmt, WavBox::None, "an empty file"},
    {"Text", text("not audio at all\n"), true, WavRefusal::NoFmt, WavBox::None, "a text file, not audio"},
    {"Utf8Text", text("\xEF\xBB\xBFサンプリング周波数 44100 Hz\r\n\tステレオ\n"), true, WavRefusal::NoFmt, WavBox::None,
     "a text file, not audio"},
    {"TextWithABinaryByte", text(std::string(10, 'x') + '\x01' + "yyyyyy"), true, WavRefusal::NoFmt, WavBox::None,
     "no fmt chunk near the start: not a WAV file"},
    {"Mp3Id3", other_audio("ID3\x03"), true, WavRefusal::NoFmt, WavBox::None,
     "an MPEG audio file (an ID3 tag first); Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first"},
    {"Mp3Frame", other_audio("\xFF\xFB\x90\x64"), true, WavRefusal::NoFmt, WavBox::None,
     "an MPEG audio file; Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first"},
    {"AacAdts", other_audio("\xFF\xF1\x50\x80"), true, WavRefusal::NoFmt, WavBox::None,
     "an AAC (ADTS) file; Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first"},
    {"Ogg", other_audio("OggS"), true, WavRefusal::NoFmt, WavBox::None,
     "an Ogg file (Vorbis, Opus or FLAC in Ogg); Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first"},
    {"M4a", other_audio(std::string("\0\0\0\x20", 4) + "ftypM4A "), true, WavRefusal::NoFmt, WavBox::None,
     "an MP4/M4A file; Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first"},
    {"Flac", other_audio("fLaC"), true, WavRefusal::NoFmt, WavBox::None,
     "a FLAC file; Tavo reads it by its name (standard input takes WAV only)"},
    {"Aiff", other_audio("FORM\1\2\3\4AIFF"), false, WavRefusal::NoFmt, WavBox::None,
     "an AIFF file; the window's designed settings read WAV only (CheckBox19, as the command line has it, reads "
     "FLAC, AIFF, W64 and CAF too)"},
    {"Aifc", other_audio("FORM\1\2\3\4AIFC"), true, WavRefusal::NoFmt, WavBox::None,
     "an AIFF-C file; Tavo reads it by its name (standard input takes WAV only)"},
    {"W64", other_audio("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1"), true, WavRefusal::NoFmt, WavBox::None,
     "a W64 (Sony Wave64) file; Tavo reads it by its name (standard input takes WAV only)"},
    {"Caf", other_audio("caff"), true, WavRefusal::NoFmt, WavBox::None,
     "a CAF (Core Audio Format) file; Tavo reads it by its name (standard input takes WAV only)"},
    {"NoData", no_data(), false, WavRefusal::NoData, WavBox::None, "no data chunk: no samples to convert"},
    {"CutInsideTheDataSize", cut(42), false, WavRefusal::Cut, WavBox::None,
     "the file ends inside its header (cut short?)"},
};

class ReaderRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ReaderRefuses, SaysWhyAndWithWhichBox) {
  const Refused& c = GetParam();
  const WavDescription d = read_memory(c.bytes, c.more_formats);
  EXPECT_EQ(d.refusal, c.refusal);
  EXPECT_EQ(d.box, c.box);
  EXPECT_EQ(d.reason, c.reason);
  EXPECT_EQ(d.data_offset, -1);
  EXPECT_EQ(d.data_size, 0);
  // The window's log then reads as for any file without a fmt chunk.
  if (c.refusal == WavRefusal::NoFmt) {
    EXPECT_EQ(d.steps.back().kind, WavStep::Kind::FmtSearched);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A file reads as the same bytes in memory do, through the same steps, and is left where the
// samples start.
TEST(WavReader, FileReadsAsMemoryDoes) {
  std::vector<std::pair<const Bytes*, bool>> inputs;
  for (const Accepted& c : kAccepted) inputs.emplace_back(&c.bytes, c.more_formats);
  for (const Refused& c : kRefused) inputs.emplace_back(&c.bytes, c.more_formats);
  TempDir dir;
  const std::string path = dir.file("in.wav");
  for (const auto& [bytes, more_formats] : inputs) {
    write_file(path, *bytes);
    const WavDescription from_memory = read_memory(*bytes, more_formats);
    FileSource file(file_open_read(path), true);
    ASSERT_GT(file.handle(), 0);
    EXPECT_TRUE(WavReader(file, more_formats).read() == from_memory) << from_memory.reason;
    if (from_memory.ok()) {
      EXPECT_EQ(file_seek(file.handle(), 0, SeekFrom::Current), from_memory.data_offset);
    }
  }
}

// A ds64 data size is held to what the file has from the data chunk's body on: past it, up to
// 2^64 - 1, it is the file's end (never a size taken modulo 2^63); within it, it stands.
TEST(WavReader, Rf64DataSizeIsHeldToTheFile) {
  const std::pair<std::uint64_t, std::int64_t> rows[] = {
      {4, 4}, {9, 8}, {(1ULL << 63) - 1, 8}, {1ULL << 63, 8}, {(1ULL << 63) + 4, 8}, {~0ULL, 8}};
  for (const auto& [ds64, data_size] : rows) {
    SCOPED_TRACE(ds64);
    WavLayout s = canonical();
    s.rf64_data_size = ds64;
    const WavDescription d = read_memory(wav_bytes(s), true);
    ASSERT_TRUE(d.ok()) << d.reason;
    EXPECT_EQ(d.ds64_data_size, ds64);
    EXPECT_EQ(d.data_size, data_size);
  }
}

// A source whose reads fail once they reach byte `at`, as file_read does at a disk's bad sector
// (the bytes before it in the same read are lost with it).
class FailingSource : public ByteSource {
 public:
  FailingSource(const Bytes& b, long long at) : mem_(b.data(), b.size()), at_(at) {}
  long long read(void* dst, std::size_t n) override {
    if (mem_.position() + static_cast<long long>(n) > at_) return -1;
    return mem_.read(dst, n);
  }
  long long seek(long long offset) override { return mem_.seek(offset); }
  long long position() override { return mem_.position(); }
  long long size() override { return mem_.size(); }
  std::string error_text() const override { return "Input/output error"; }

 private:
  MemorySource mem_;
  long long at_;
};

// A failed read refuses the header with the source's reason, wherever it comes: never taken for
// a file that ends there (a cut header, a missing chunk), and nothing is read after it.
TEST(WavReader, AReadErrorRefusesWithTheSourcesReason) {
  struct Row {
    const char* where;
    Bytes bytes;
    long long at;
    WavStep::Kind last;  ///< the last step met before the failed read
  };
  const Row rows[] = {
      {"RIFF size", wav_bytes(canonical()), 6, WavStep::Kind::RiffId},
      {"fmt body", wav_bytes(canonical()), 24, WavStep::Kind::FmtSize},
      {"search for fmt", fmt_not_first(), 30, WavStep::Kind::FmtSearched},
      {"walk to the data", chunks_before_data(), 50, WavStep::Kind::NotData},
      {"search for the data", junk_past_the_end(), 60, WavStep::Kind::DataSearched},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    FailingSource src(r.bytes, r.at);
    const WavDescription d = WavReader(src, true).read();
    EXPECT_EQ(d.refusal, WavRefusal::ReadError);
    EXPECT_EQ(d.reason, "cannot read the file: Input/output error");
    EXPECT_EQ(d.box, WavBox::None);
    EXPECT_EQ(d.data_size, 0);
    ASSERT_FALSE(d.steps.empty());
    EXPECT_EQ(d.steps.back().kind, r.last);
  }
}

// The format test beyond the window's 16- and 24-bit PCM: what more_formats adds, and the
// fields that still refuse an extended header.
TEST(WavReader, FormatTestOfTheExtendedForms) {
  struct Row {
    const char* name;
    Bytes bytes;
    bool supported_plain, supported_more;
    SampleCoding coding;
    std::string reason_more;  ///< unsupported_reason(true)
  };
  auto patched = [](WavLayout s, std::size_t at, std::uint16_t v) {
    Bytes b = wav_bytes(s);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return b;
  };
  WavLayout pcm32 = canonical();
  pcm32.bits = 32;
  WavLayout float32 = pcm32;
  float32.format_tag = 3;
  WavLayout ext24 = canonical();
  ext24.sub_format = 1;
  ext24.bits = 24;
  WavLayout six = canonical();
  six.channels = 6;
  WavLayout ext32ch = ext24;
  ext32ch.channels = 32;
  WavLayout many = canonical();
  many.channels = 33;
  WavLayout pcm8 = canonical();
  pcm8.bits = 8;
  WavLayout float64 = float32;
  float64.bits = 64;
  WavLayout ext_float64 = float64;
  ext_float64.sub_format = 3;
  const std::string takes = "Tavo reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float";
  const Row rows[] = {
      {"32-bit PCM", wav_bytes(pcm32), false, true, SampleCoding::Int32, ""},
      {"32-bit float", wav_bytes(float32), false, true, SampleCoding::Float32, ""},
      {"EXTENSIBLE 24-bit PCM", wav_bytes(ext24), false, true, SampleCoding::Int24, ""},
      {"8-bit PCM", wav_bytes(pcm8), false, true, SampleCoding::UInt8, ""},
      {"64-bit float", wav_bytes(float64), false, true, SampleCoding::Float64, ""},
      {"EXTENSIBLE 64-bit float", wav_bytes(ext_float64), false, true, SampleCoding::Float64, ""},
      {"64-bit float, block align off", patched(float64, 32, 8), false, false, SampleCoding::Float64,
       "a block align of 8 bytes for 2 x 64-bit samples"},
      // The fmt body starts at byte 20: rate at +4, block align at +12, valid bits at +18, the
      // sub-format's GUID tail at +26.
      {"block align off", patched(pcm32, 32, 6), false, false, SampleCoding::Int32,
       "a block align of 6 bytes for 2 x 32-bit samples"},
      {"more valid bits than bits", patched(ext24, 38, 32), false, false, SampleCoding::Int24,
       "32 valid bits in 24-bit samples"},
      // A coding Tavo does not read is named: its tag, and for EXTENSIBLE the GUID it came in.
      {"EXTENSIBLE of no known sub-format", patched(ext24, 46, 0x1234), false, false, SampleCoding::Int24,
       "a WAVE_FORMAT_EXTENSIBLE header whose sub-format is neither PCM nor float (GUID "
       "{12340001-0000-0010-8000-00AA00389B71}); " +
           takes},
      {"EXTENSIBLE ADPCM", patched(ext24, 44, 2), false, false, SampleCoding::Int24,
       "WAVE_FORMAT_EXTENSIBLE, sub-format GUID {00000002-0000-0010-8000-00AA00389B71}, format tag 2 (Microsoft "
       "ADPCM), neither PCM nor float; " +
           takes},
      {"mu-law", patched(pcm8, 20, 7), false, false, SampleCoding::UInt8,
       "format tag 7 (mu-law), neither PCM nor float; " + takes},
      {"rate 0", patched(canonical(), 24, 0), false, false, SampleCoding::Int16,
       "a sampling rate of 0 Hz; Tavo reads 1 to 134217727 Hz (four times the rate must fit the output header)"},
      {"65535 channels", patched(canonical(), 22, 0xFFFF), false, false, SampleCoding::Int16,
       "65535 channels; Tavo reads 1 to 32 channels"},
      // More than two channels: read by their coding, up to 32, at a rate whose bytes per second
      // fit the output header.
      {"6 channels", wav_bytes(six), false, true, SampleCoding::Int16, ""},
      {"EXTENSIBLE 32 channels", wav_bytes(ext32ch), false, true, SampleCoding::Int24, ""},
      {"33 channels", wav_bytes(many), false, false, SampleCoding::Int16, "33 channels; Tavo reads 1 to 32 channels"},
      {"6 channels, block align off", patched(six, 32, 2), false, false, SampleCoding::Int16,
       "a block align of 2 bytes for 6 x 16-bit samples"},
      {"6 channels too fast", patched(six, 24, 0), false, false, SampleCoding::Int16,
       "a sampling rate of 0 Hz; Tavo reads 1 to 44739242 Hz with 6 channels (four times the rate must fit the "
       "output header)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const WavDescription d = read_memory(r.bytes, true);
    ASSERT_TRUE(d.ok()) << d.reason;
    EXPECT_EQ(d.supported(false), r.supported_plain);
    EXPECT_EQ(d.supported(true), r.supported_more);
    EXPECT_EQ(d.coding(), r.coding);
    EXPECT_EQ(d.unsupported_reason(true), r.reason_more);
  }
}

// The speakers an EXTENSIBLE header gives its channels are read with it (the output keeps them).
TEST(WavReader, ReadsTheChannelMask) {
  WavLayout s = canonical();
  s.sub_format = 1;
  s.channels = 6;
  s.channel_mask = 0x60F;  // 5.1 with side surrounds
  s.data = Bytes(24, 0);
  const WavDescription d = read_memory(wav_bytes(s), true);
  ASSERT_TRUE(d.supported(true)) << d.unsupported_reason(true);
  EXPECT_EQ(d.channel_mask, 0x60FU);
  EXPECT_EQ(read_memory(wav_bytes(canonical()), true).channel_mask, 0U) << "a plain header says no speakers";
}

}  // namespace
