// The WAV header reader: exact log sequences, window texts, refusals, and the file position left
// for the passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "job/CFILTER.h"
#include "platform/File.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/PassJob.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

struct Reader {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  TempDir dir;
};

const std::vector<std::uint8_t> kTwoFrames = pcm16({1, -1, 1000, -32768});  // 8 bytes

// Log lines of a fmt body of 16-bit stereo 44100 Hz.
Lines stereo44k_body() { return {" freq=44100", " nchannel=2", " navg=176400", " nblock=4", " nbit=16"}; }

Lines cat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct HeaderCase {
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  WavLayout layout;
  bool ok;
  // The lines after the first two ("RIFF" and the RIFF size, which depends on the file).
  Lines lines;
  std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
};

WavLayout canonical() {
  WavLayout s;
  s.data = kTwoFrames;
  return s;
}
WavLayout with(void (*edit)(WavLayout&)) {
  WavLayout s = canonical();
  edit(s);
  return s;
}

const std::vector<HeaderCase> kCases = {
    {"Canonical",
     canonical(),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"}, stereo44k_body(), {"+sub chanck 2", "data", "8"}}),
     {}},
    {"ListBeforeFmt",
     with([](WavLayout& s) { s.list_before_fmt = true; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "LIST", "-error:head is not fmt", " find <fmt >", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "data", "8"}}),
     {}},
    {"Fmt18",
     with([](WavLayout& s) { s.fmt_size = 18; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "18", "Warning: sub chank size is 18 "},
          stereo44k_body(),
          {"+sub chanck 2", "data", "8"}}),
     {}},
    {"FactChunk",
     with([](WavLayout& s) { s.fact = true; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "fact", "4", "warning: fact chanck has", "data", "8"}}),
     {}},
    {"ListAfterFmt",
     with([](WavLayout& s) { s.list_after_fmt = true; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "LIST", "18", "error:head is not 'data' ", "data", "8"}}),
     {}},
    {"Fmt40Extensible",
     with([](WavLayout& s) { s.fmt_size = 40; }),
     false,
     {"WAVE", "+sub chanck 1", "fmt ", "40"},
     {{"WaveFormAtex is bad", "ErrorMessage"}}},
    // Mended: a fmt chunk too short for its fields, or with a negative size, is refused.
    {"Fmt12TooShort",
     with([](WavLayout& s) { s.fmt_size = 12; }),
     false,
     {"WAVE", "+sub chanck 1", "fmt ", "12"},
     {{"fmtチャンクの大きさが正しくありません。（16バイト未満）", "エラー"}}},
    {"FmtNegative",
     with([](WavLayout& s) { s.fmt_size = -4; }),
     false,
     {"WAVE", "+sub chanck 1", "fmt ", "-4"},
     {{"fmtチャンクの大きさが正しくありません。（16バイト未満）", "エラー"}}},
    // Mended: the file ending during the "data" search, or no "data" within the search, refuses.
    {"NoDataChunk",
     with([](WavLayout& s) {
       s.list_after_fmt = true;
       s.data_chunk = false;
     }),
     false,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "LIST", "18", "error:head is not 'data' ", " not find <data>"}}),
     {}},
    // Mended: the chunks after fmt are walked by their sizes, so a chunk of any length is passed
    // and the text of a LIST chunk is never taken for the data chunk.
    {"LargeJunkWalkedPast",
     with([](WavLayout& s) { s.junk_after_fmt = 40000; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "JUNK", "40000", "error:head is not 'data' ", "data", "8"}}),
     {}},
    {"ListWithDataInItsText",
     with([](WavLayout& s) {
       s.chunks = {{"LIST", info_list_body("my data song")}};
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "LIST", "26", "error:head is not 'data' ", "data", "8"}}),
     {}},
    {"Fact8",
     with([](WavLayout& s) {
       s.chunks = {{"fact", {2, 0, 0, 0, 0, 0, 0, 0}}};
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "fact", "8", "warning: fact chanck has", "data", "8"}}),
     {}},
    {"FactThenList",
     with([](WavLayout& s) {
       s.fact = true;
       s.list_after_fmt = true;
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "fact", "4", "warning: fact chanck has", "LIST", "18", "error:head is not 'data' ", "data",
           "8"}}),
     {}},
    {"OddChunkPadded",
     with([](WavLayout& s) {
       s.chunks = {{"abcd", {1, 2, 3}}};
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "abcd", "3", "error:head is not 'data' ", "data", "8"}}),
     {}},
    // A writer that leaves out the pad byte: one byte short of the padded end, "data" begins. (48
    // data bytes, whose size field reads "0", and a silent start make the padded end look like a
    // chunk "ata0" of size 0.)
    {"OddChunkWithoutItsPadByte",
     with([](WavLayout& s) {
       s.chunks = {{"abcd", {1, 2, 3}, {}, false}};
       s.data = pcm16({0, 0, 5, -5, 7, -7, 9, -9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "abcd", "3", "error:head is not 'data' ", "data", "48"}}),
     {}},
    // The byte search stays for chunks that cannot be walked: here a size past the end of the file.
    {"JunkSizePastEndDataJustInsideSearch",
     with([](WavLayout& s) {
       s.chunks = {{"JUNK", std::vector<std::uint8_t>(32768 - 4), 0xFFFFFF00U}};
     }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "JUNK", "-256", "error:head is not 'data' ", "data", "8"}}),
     {}},
    {"JunkSizePastEndDataBeyondSearch",
     with([](WavLayout& s) {
       s.chunks = {{"JUNK", std::vector<std::uint8_t>(40000), 0xFFFFFF00U}};
     }),
     false,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "JUNK", "-256", "error:head is not 'data' ", " not find <data>"}}),
     {}},
    {"DataJustInsideSearch",
     with([](WavLayout& s) { s.junk_after_fmt = 32768 - 4; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"},
          stereo44k_body(),
          {"+sub chanck 2", "JUNK", "32764", "error:head is not 'data' ", "data", "8"}}),
     {}},
    // Mended: a data chunk of 2 GiB or more is taken as unsigned; the log shows the field as always.
    {"DataSizeAbove2GiB",
     with([](WavLayout& s) { s.data_size_field = 0x90000000U; }),
     true,
     cat({{"WAVE", "+sub chanck 1", "fmt ", "16"}, stereo44k_body(), {"+sub chanck 2", "data", "-1879048192"}}),
     {}},
};

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, LogsAndResult) {
  const HeaderCase& c = GetParam();
  Reader r;
  const std::vector<std::uint8_t> bytes = wav_bytes(c.layout);
  const std::string path = r.dir.file("in.wav");
  write_file(path, bytes);

  EXPECT_EQ(r.job.read_wav_header(path, true), c.ok);
  Lines expected = {"RIFF", std::to_string(bytes.size() - 8)};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(r.win.log_of(1), expected);
  ASSERT_EQ(r.win.boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(r.win.boxes[i].text, c.boxes[i].first);
    EXPECT_EQ(r.win.boxes[i].caption, c.boxes[i].second);
    EXPECT_EQ(r.win.boxes[i].buttons, MsgButtons::Ok);
  }
  EXPECT_TRUE(r.win.log_of(2).empty());
  if (c.ok) {
    EXPECT_EQ(r.job.fd_in, kNoFile);
    EXPECT_EQ(r.win.texts["Label1"], "サンプリング周波数 44100 Hz");
    EXPECT_EQ(r.win.texts["Label2"], "ステレオ");
    EXPECT_EQ(r.win.texts["Edit10"], "44100");
    EXPECT_EQ(r.win.texts["Edit16"], "16");
    EXPECT_EQ(r.job.freq, 44100);
    EXPECT_EQ(r.job.nchannel, 2);
    EXPECT_EQ(r.job.nblock, 4);
    EXPECT_EQ(r.job.nbit, 16);
    EXPECT_EQ(r.job.navg, 176400U);
    EXPECT_EQ(
        r.job.data_size,
        static_cast<std::int64_t>(c.layout.data_size_field.value_or(static_cast<std::uint32_t>(c.layout.data.size()))));
    EXPECT_TRUE(r.job.format_supported());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WavHeader, NonRiffStartIsStillReadWhenFmtFollows) {
  Reader r;
  std::vector<std::uint8_t> bytes = wav_bytes(canonical());
  std::memcpy(bytes.data(), "abcd\xff\xff\xff\xffxyzw", 12);
  const std::string path = r.dir.file("odd.wav");
  write_file(path, bytes);
  EXPECT_TRUE(r.job.read_wav_header(path, true));
  const Lines& log = r.win.log_of(1);
  ASSERT_GE(log.size(), 5U);
  EXPECT_EQ(Lines(log.begin(), log.begin() + 5), (Lines{"abcd", "-1", "xyzw", "+sub chanck 1", "fmt "}));
  EXPECT_EQ(r.job.riff_size, 0xFFFFFFFFU);
}

TEST(WavHeader, MissingFmtRefusedWhenFileEndsDuringSearch) {
  Reader r;
  std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 1, 2, 3};
  const std::string path = r.dir.file("nofmt.wav");
  write_file(path, bytes);
  EXPECT_FALSE(r.job.read_wav_header(path, true));
  EXPECT_EQ(r.win.log_of(1),
            (Lines{"RIFF", "20", "WAVE", "+sub chanck 1", "LIST", "-error:head is not fmt", " not find <fmt >"}));
  EXPECT_TRUE(r.win.boxes.empty());
}

TEST(WavHeader, FilesCutShortAreRefusedUnlessTheirHeaderIsWhole) {
  const std::vector<std::uint8_t> whole = wav_bytes(canonical());  // 44 header bytes, 8 data bytes
  ASSERT_EQ(whole.size(), 52U);
  struct Cut {
    std::size_t bytes;
    bool ok;
    const char* last_line;
  };
  const Cut cuts[] = {
      {0, false, " not find <fmt >"},
      {6, false, " not find <fmt >"},
      {18, false, " not find <data>"},                  // inside the fmt size
      {30, false, " not find <data>"},                  // inside the fmt body
      {38, false, " not find <data>"},                  // inside the data id
      {40, false, " the file ends inside its header"},  // no data size
      {42, false, " the file ends inside its header"},  // half a data size
      {44, true, "8"},  // the header whole, the samples missing: the passes see a short read
      {48, true, "8"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.bytes);
    Reader r;
    const std::string path = r.dir.file("cut.wav");
    write_file(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.bytes)));
    EXPECT_EQ(r.job.read_wav_header(path, true), c.ok);
    ASSERT_FALSE(r.win.log_of(1).empty());
    EXPECT_EQ(r.win.log_of(1).back(), c.last_line);
    EXPECT_TRUE(r.win.boxes.empty());
    if (!c.ok) {
      EXPECT_EQ(r.job.data_size, 0);
    }
  }
}

TEST(WavHeader, OpenFailureShowsBoxLogsPathAndLeavesNoHandle) {
  Reader r;
  const std::string path = r.dir.file("absent.wav");
  EXPECT_FALSE(r.job.read_wav_header(path, true));
  ASSERT_EQ(r.win.boxes.size(), 1U);
  EXPECT_EQ(r.win.boxes[0].text, "ファイルが開けません。");
  EXPECT_EQ(r.win.boxes[0].caption, "エラー");
  EXPECT_EQ(r.win.log_of(1), (Lines{path, "error: cannot open the file: No such file or directory"}));
  EXPECT_EQ(r.job.fd_in, kNoFile);
}

TEST(WavHeader, KeptOpenAtFirstSampleByte) {
  const std::pair<const char*, WavLayout> layouts[] = {
      {"data right after fmt", canonical()},
      {"LIST between", with([](WavLayout& s) { s.list_after_fmt = true; })},
      {"fact between", with([](WavLayout& s) { s.fact = true; })},
      {"LIST whose text holds \"data\"", with([](WavLayout& s) {
         s.chunks = {{"LIST", info_list_body("my data song")}};
       })},
      {"fact of 8 bytes", with([](WavLayout& s) {
         s.chunks = {{"fact", std::vector<std::uint8_t>(8, 'd')}};
       })},
  };
  for (const auto& [name, s] : layouts) {
    SCOPED_TRACE(name);
    Reader r;
    const std::string path = write_wav(r.dir.file("in.wav"), s);
    ASSERT_TRUE(r.job.read_wav_header(path, false));
    ASSERT_GT(r.job.fd_in, 0);
    std::vector<std::uint8_t> got(8);
    EXPECT_EQ(file_read(r.job.fd_in, got.data(), 8), 8);
    EXPECT_EQ(got, kTwoFrames);
    r.job.close_files(&r.job);
    EXPECT_EQ(r.job.fd_in, kNoFile);
  }
}

// Mended: a title holding "data" in a LIST chunk, or a fact chunk longer than 4 bytes, between
// fmt and data no longer moves the start of the samples (which swapped left and right).
TEST(WavHeader, ChunksBeforeTheDataConvertToTheCleanFilesOutput) {
  const WavLayout clean = layout(44100, 2, 16, noise(2 * 3000, 20000));
  auto converted = [](const WavLayout& s) {
    PassJob p;
    p.input(s);
    EXPECT_TRUE(p.convert());
    return read_file(p.out);
  };
  const std::vector<std::uint8_t> want = converted(clean);
  ASSERT_GE(want.size(), 46U + 2U * 3000U * 4U);  // at least twice the frames, 16-bit stereo
  const std::pair<const char*, RawChunk> extras[] = {
      {"LIST with the title \"my data song\"", {"LIST", info_list_body("my data song")}},
      {"fact of 8 bytes", {"fact", {0xB8, 0x0B, 0, 0, 0, 0, 0, 0}}},
  };
  for (const auto& [name, chunk] : extras) {
    SCOPED_TRACE(name);
    WavLayout s = clean;
    s.chunks = {chunk};
    EXPECT_EQ(converted(s), want);
  }
}

// Mended: nothing of an earlier file survives into a refused one's fields.
TEST(WavHeader, FieldsResetAtEveryRead) {
  Reader r;
  const std::string good = write_wav(r.dir.file("good.wav"), canonical());
  const std::string bad = r.dir.file("bad.wav");
  write_file(bad, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  ASSERT_TRUE(r.job.read_wav_header(good, true));
  EXPECT_FALSE(r.job.read_wav_header(bad, true));
  EXPECT_EQ(r.job.freq, 0);
  EXPECT_EQ(r.job.nchannel, 0);
  EXPECT_EQ(r.job.nbit, 0);
  EXPECT_EQ(r.job.data_size, 0);
  EXPECT_EQ(r.job.wfx.format_tag, 0);
  EXPECT_FALSE(r.job.format_supported());
}

TEST(WavHeader, ChannelLabelAndWorker2Log) {
  struct Row {
    std::uint16_t channels;
    const char* label;
  };
  for (const Row& row : {Row{1, "モノ"}, Row{2, "ステレオ"}, Row{3, "不明"}}) {
    SCOPED_TRACE(row.channels);
    Reader r;
    r.job.worker = 2;
    WavLayout s = canonical();
    s.channels = row.channels;
    s.bits = 24;
    s.rate = 96000;
    ASSERT_TRUE(r.job.read_wav_header(write_wav(r.dir.file("in.wav"), s), true));
    EXPECT_EQ(r.win.texts["Label2"], row.label);
    EXPECT_EQ(r.win.texts["Label1"], "サンプリング周波数 96000 Hz");
    EXPECT_EQ(r.win.texts["Edit16"], "24");
    EXPECT_TRUE(r.win.log_of(1).empty());
    EXPECT_FALSE(r.win.log_of(2).empty());
    EXPECT_EQ(r.job.format_supported(), row.channels != 3);
  }
}

// The rate label shows the header's field as it stands on disk, 2^31 Hz and above too.
TEST(WavHeader, RateLabelShowsTheFieldUnsigned) {
  Reader r;
  WavLayout s = canonical();
  s.rate = 0x80000000U;
  ASSERT_TRUE(r.job.read_wav_header(write_wav(r.dir.file("in.wav"), s), true));
  EXPECT_EQ(r.win.texts["Label1"], "サンプリング周波数 2147483648 Hz");
}

}  // namespace

TEST(WavHeader, MangledHeadersNeverReadOutOfBoundsOrPassUnchecked) {
  // A hostile-input sweep: flip bytes and cut the file at random points. The sanitizer build
  // catches any out-of-bounds access; every accepted header must also pass or fail the format
  // test on its own fields, never on values left from an earlier file.
  // The second file has chunks to walk between fmt and data (an odd one among them).
  WavLayout walked = canonical();
  walked.fact = true;
  walked.chunks = {{"LIST", info_list_body("my data song")}, {"abcd", {1, 2, 3}}};
  const std::vector<std::uint8_t> bases[] = {wav_bytes(canonical()), wav_bytes(walked)};
  std::uint64_t s = 0x2545F4914F6CDD1DULL;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  Reader r;
  const std::string path = r.dir.file("mangled.wav");
  int accepted = 0;
  for (int round = 0; round < 800; ++round) {
    std::vector<std::uint8_t> bytes = bases[round % 2];
    const std::size_t header = bytes.size() - kTwoFrames.size();
    const int flips = 1 + static_cast<int>(next() % 6);
    for (int f = 0; f < flips; ++f) bytes[next() % header] = static_cast<std::uint8_t>(next());
    if (next() % 3 == 0) bytes.resize(next() % bytes.size());
    write_file(path, bytes);
    r.win.boxes.clear();
    const bool ok = r.job.read_wav_header(path, true);
    if (ok) {  // a refused header stays open until the next read or close_files, as designed
      EXPECT_EQ(r.job.fd_in, kNoFile);
      ++accepted;
      EXPECT_GE(r.job.fmt_size, 16);
      EXPECT_LE(r.job.fmt_size, 20);
      EXPECT_EQ(r.job.freq, static_cast<std::int32_t>(r.job.wfx.samples_per_sec));
    } else {
      EXPECT_EQ(r.job.data_size, 0);
    }
    r.job.close_files(nullptr);
  }
  EXPECT_GT(accepted, 0) << "the sweep should also keep some headers intact";
}
