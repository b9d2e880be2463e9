// OutputFile on its own: whole or absent, a complete WAV after every write, the RF64 switch, the
// chunks after the data, and failures that keep the name as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "job/OutputFile.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

namespace {

OutLayout stereo16() {
  OutLayout l;
  l.channels = 2;
  l.rate = 88200;
  l.bytes_per_sample = 2;
  return l;
}

std::uint64_t le_at(const Bytes& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
  return v;
}

// The names in `dir` other than `keep`: a temporary left behind shows here.
Names strays(const TempDir& dir, const Names& keep) {
  Names left;
  for (const auto& e : fs::directory_iterator(dir.str())) {
    const std::string name = e.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) left.push_back(name);
  }
  return left;
}

// A block of n distinct bytes written through the output's buffer.
bool put_block(OutputFile& f, std::size_t n, std::uint8_t seed, std::uint64_t data_bytes, Bytes& written) {
  std::uint8_t* b = f.buffer(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i);
  written.insert(written.end(), b, b + n);
  return f.write(b, n, data_bytes);
}

// The file size limit of the process, lowered for one test (a write past it fails with EFBIG
// instead of the signal).
struct FileSizeLimit {
  rlimit old{};
  void (*old_handler)(int) = nullptr;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

const Bytes kPrevious = {'o', 'l', 'd'};

// A file's mode bits, owner and group.
std::tuple<mode_t, uid_t, gid_t> rights(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

}  // namespace

// However an output ends before its commit (discarded, or its object gone, also with writes
// still on the writer thread), the name holds what it held, and no temporary is left.
TEST(OutputFile, WholeOrAbsentUntilCommitted) {
  for (const bool previous : {false, true}) {
    for (const bool behind : {false, true}) {
      for (const bool destroy : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "previous " << previous << " behind " << behind << " destroy " << destroy);
        TempDir dir;
        const std::string out = dir.file("out.wav");
        if (previous) write_file(out, kPrevious);
        {
          OutputFile f;
          ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
          ASSERT_TRUE(f.create(out, behind));
          ASSERT_TRUE(f.write_header());
          Bytes written;
          for (std::uint64_t k = 1; k <= 4; ++k) ASSERT_TRUE(put_block(f, 4096, 7, 4096 * k, written));
          EXPECT_TRUE(fs::exists(f.temp_path()));
          if (!destroy) {
            f.discard();
            EXPECT_EQ(f.handle(), kNoFile);
            EXPECT_TRUE(f.temp_path().empty());
          }
        }
        if (previous) {
          EXPECT_EQ(read_file(out), kPrevious);
        } else {
          EXPECT_FALSE(fs::exists(out));
        }
        EXPECT_EQ(strays(dir, {"out.wav"}), Names{});
      }
    }
  }
}

// After every write (once the writer thread is done with it) the temporary is a complete WAV
// file of the samples so far: a killed run leaves a valid file. The committed file is the last
// of these.
TEST(OutputFile, CompleteWavAfterEveryWrite) {
  struct Row {
    int channels, bytes;
    bool is_float, behind;
  };
  for (const Row& r :
       {Row{2, 2, false, false}, Row{2, 2, false, true}, Row{1, 4, true, false}, Row{1, 4, true, true}}) {
    SCOPED_TRACE(::testing::Message() << r.channels << " x " << r.bytes << (r.is_float ? " float" : "")
                                      << (r.behind ? " behind" : ""));
    TempDir dir;
    const std::string out = dir.file("out.wav");
    OutLayout l = stereo16();
    l.channels = r.channels;
    l.bytes_per_sample = r.bytes;
    l.is_float = r.is_float;
    OutputFile f;
    ASSERT_TRUE(f.choose_form(l, 1 << 20, false));
    ASSERT_TRUE(f.create(out, r.behind));
    ASSERT_TRUE(f.write_header());
    const std::size_t header = r.is_float ? 58 : 46;
    Bytes written;
    for (std::size_t n : {12, 400, 4}) {
      ASSERT_TRUE(put_block(f, n, static_cast<std::uint8_t>(n), written.size() + n, written));
      ASSERT_TRUE(f.drain());
      const WavInfo info = read_wav(f.temp_path());
      ASSERT_TRUE(info.ok);
      EXPECT_EQ(info.format_tag, r.is_float ? 3 : 1);
      EXPECT_EQ(info.channels, r.channels);
      EXPECT_EQ(info.block_align, r.channels * r.bytes);
      EXPECT_EQ(info.riff_size, header - 8 + written.size());
      EXPECT_EQ(info.data_size, written.size());
      EXPECT_EQ(info.data, written);
      if (r.is_float) {  // the fact chunk counts the frames
        const Bytes b = read_file(f.temp_path());
        ASSERT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
        EXPECT_EQ(le_at(b, 46, 4), written.size() / (r.channels * r.bytes));
      }
    }
    const Bytes last = read_file(f.temp_path());
    ASSERT_TRUE(f.rewrite_header(written.size()));
    ASSERT_TRUE(f.commit(dir.file("in.wav")));
    EXPECT_EQ(read_file(out), last);
    EXPECT_EQ(strays(dir, {"out.wav"}), Names{});
  }
}

// With a writer thread a block is filled while the previous one is still being written: each
// comes out as it was filled.
TEST(OutputFile, BlocksFilledWhileTheLastIsWritten) {
  TempDir dir;
  const std::string out = dir.file("out.wav");
  OutputFile f;
  ASSERT_TRUE(f.choose_form(stereo16(), 1 << 24, false));
  ASSERT_TRUE(f.create(out, true));
  ASSERT_TRUE(f.write_header());
  Bytes written;
  for (int k = 0; k < 64; ++k) {
    // A buffer asked for and not written (a step that gave nothing) is the same next time: the
    // other may still be with the writer.
    if (k % 3 == 0) f.buffer(100);
    ASSERT_TRUE(put_block(f, 65536, static_cast<std::uint8_t>(k), written.size() + 65536, written));
  }
  ASSERT_TRUE(f.commit(dir.file("in.wav")));
  EXPECT_EQ(read_wav(out).data, written);
  std::uint8_t* a = nullptr;
  OutputFile g;
  ASSERT_TRUE(g.choose_form(stereo16(), 1 << 24, false));
  ASSERT_TRUE(g.create(dir.file("other.wav"), true));
  a = g.buffer(10);
  EXPECT_EQ(g.buffer(10), a);
  ASSERT_TRUE(g.write(a, 0, 0));
  EXPECT_NE(g.buffer(10), a);
}

// Room for ds64 is reserved only for an output that may pass the RIFF limit (made small here),
// and only when RF64 is allowed; the header is RIFF with a JUNK chunk until the data passes the
// limit, RF64 with the real sizes from then on.
TEST(OutputFile, Rf64PastTheRiffLimit) {
  const std::uint64_t limit = 1000;
  OutputFile f;
  EXPECT_TRUE(f.choose_form(stereo16(), limit - 38, false, limit));
  EXPECT_FALSE(f.layout().reserve_ds64);
  EXPECT_TRUE(f.choose_form(stereo16(), limit - 38, true, limit));
  EXPECT_FALSE(f.layout().reserve_ds64) << "an output that fits keeps its 46-byte header";
  EXPECT_FALSE(f.choose_form(stereo16(), limit - 37, false, limit));
  ASSERT_TRUE(f.choose_form(stereo16(), 2000, true, limit));
  EXPECT_TRUE(f.layout().reserve_ds64);

  TempDir dir;
  const std::string out = dir.file("out.wav");
  ASSERT_TRUE(f.create(out, false));
  ASSERT_TRUE(f.write_header());
  Bytes written;
  ASSERT_TRUE(put_block(f, 400, 1, 400, written));
  Bytes b = read_file(f.temp_path());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "JUNK");
  EXPECT_EQ(le_at(b, 4, 4), 74U + 400);
  EXPECT_EQ(le_at(b, 78, 4), 400U);
  ASSERT_TRUE(put_block(f, 800, 2, 1200, written));
  ASSERT_TRUE(f.rewrite_header(1200));
  ASSERT_TRUE(f.commit(dir.file("in.wav")));
  b = read_file(out);
  ASSERT_EQ(b.size(), 82U + 1200);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RF64");
  EXPECT_EQ(le_at(b, 4, 4), 0xFFFFFFFFU);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "ds64");
  EXPECT_EQ(le_at(b, 20, 8), 74U + 1200) << "RIFF size";
  EXPECT_EQ(le_at(b, 28, 8), 1200U) << "data size";
  EXPECT_EQ(le_at(b, 36, 8), 300U) << "frames";
  EXPECT_EQ(le_at(b, 78, 4), 0xFFFFFFFFU);
  EXPECT_EQ(Bytes(b.begin() + 82, b.end()), written);
}

// Other chunks follow the data, an odd data chunk's pad byte first, and the RIFF size counts
// them while the data size does not. Chunks that would take the file past the limit are refused
// unless it may become RF64.
TEST(OutputFile, ChunksAfterTheData) {
  const Bytes chunks = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O', 'c', 'u', 'e', ' ', 0, 0, 0, 0};
  struct Row {
    int channels, bytes;
    std::size_t data;
  };
  for (const Row& r : {Row{2, 2, 8}, Row{1, 3, 9}}) {
    SCOPED_TRACE(r.data);
    TempDir dir;
    const std::string out = dir.file("out.wav");
    OutLayout l = stereo16();
    l.channels = r.channels;
    l.bytes_per_sample = r.bytes;
    OutputFile f;
    ASSERT_TRUE(f.choose_form(l, r.data, false));
    ASSERT_TRUE(f.create(out, true));
    ASSERT_TRUE(f.write_header());
    Bytes written;
    ASSERT_TRUE(put_block(f, r.data, 3, r.data, written));
    ASSERT_TRUE(f.drain());
    ASSERT_TRUE(f.trailer_fits(chunks.size()));
    ASSERT_TRUE(f.append_trailer(chunks));
    ASSERT_TRUE(f.commit(dir.file("in.wav")));
    const Bytes b = read_file(out);
    const std::size_t pad = r.data & 1;
    ASSERT_EQ(b.size(), 46 + r.data + pad + chunks.size());
    EXPECT_EQ(le_at(b, 4, 4), b.size() - 8);
    const WavInfo info = read_wav(out);
    EXPECT_EQ(info.data_size, r.data);
    EXPECT_EQ(Bytes(info.data.begin(), info.data.begin() + static_cast<std::ptrdiff_t>(r.data)), written);
    if (pad) {
      EXPECT_EQ(b[46 + r.data], 0);
    }
    EXPECT_EQ(Bytes(b.end() - static_cast<std::ptrdiff_t>(chunks.size()), b.end()), chunks);
  }

  for (const bool rf64 : {false, true}) {
    SCOPED_TRACE(rf64 ? "RF64 allowed" : "RIFF only");
    TempDir dir;
    OutputFile f;
    const std::uint64_t limit = 38 + 8 + chunks.size() - 1;  // the data fits, the chunks not
    ASSERT_TRUE(f.choose_form(stereo16(), rf64 ? 10000 : 8, rf64, limit));
    ASSERT_TRUE(f.create(dir.file("out.wav"), false));
    ASSERT_TRUE(f.write_header());
    Bytes written;
    ASSERT_TRUE(put_block(f, 8, 3, 8, written));
    EXPECT_EQ(f.trailer_fits(chunks.size()), rf64);
    EXPECT_EQ(f.append_trailer(chunks), rf64);
    ASSERT_TRUE(f.commit(dir.file("in.wav")));
    const Bytes b = read_file(dir.file("out.wav"));
    EXPECT_EQ(b.size(), (rf64 ? 82 : 46) + 8 + (rf64 ? chunks.size() : 0));
  }
}

// A write that fails (the file size limit) fails the commit with the system's reason, with or
// without the writer thread; the previous output stays and the temporary goes.
TEST(OutputFile, FailedWriteFailsTheCommit) {
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind" : "on this thread");
    TempDir dir;
    const std::string out = dir.file("out.wav");
    write_file(out, kPrevious);
    OutputFile f;
    ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
    {
      const FileSizeLimit limit(10000);
      ASSERT_TRUE(f.create(out, behind));
      ASSERT_TRUE(f.write_header());
      Bytes written;
      bool ok = true;
      for (std::uint64_t k = 1; k <= 8 && ok; ++k) ok = put_block(f, 4096, 5, 4096 * k, written);
      EXPECT_FALSE(ok && f.drain());
      EXPECT_TRUE(f.failed());
      EXPECT_FALSE(f.commit(dir.file("in.wav")));
    }
    EXPECT_EQ(f.error(), "File too large");
    EXPECT_EQ(f.handle(), kNoFile);
    EXPECT_EQ(read_file(out), kPrevious);
    EXPECT_EQ(strays(dir, {"out.wav"}), Names{});
  }
}

// The name is checked again at the commit: it may have become a folder, or the input, since the
// output was created. Either is left as it is.
TEST(OutputFile, CommitRefusesANameThatChanged) {
  struct Row {
    const char* change;
    const char* reason;
  };
  for (const Row& r : {Row{"folder", "the output name no longer names a regular file"},
                       Row{"input", "the output name now names the input"}}) {
    SCOPED_TRACE(r.change);
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const std::string in = dir.file("in.wav");
    write_file(in, kPrevious);
    OutputFile f;
    ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
    ASSERT_TRUE(f.create(out, false));
    ASSERT_TRUE(f.write_header());
    if (std::string(r.change) == "folder") {
      fs::create_directory(out);
    } else {
      fs::create_hard_link(in, out);
    }
    EXPECT_FALSE(f.commit(in));
    EXPECT_EQ(f.error(), r.reason);
    EXPECT_EQ(read_file(in), kPrevious);
    EXPECT_EQ(fs::is_directory(out), std::string(r.change) == "folder");
    EXPECT_EQ(strays(dir, {"out.wav", "in.wav"}), Names{});
  }
}

// A link under the name is followed: the file it ends at is replaced, and the link stays.
TEST(OutputFile, LinkAtTheNameIsFollowed) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  const std::string target = dir.file("real/take.wav");
  write_file(target, kPrevious);
  const std::string out = dir.file("out.wav");
  fs::create_symlink(target, out);
  OutputFile f;
  ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
  ASSERT_TRUE(f.create(out, false));
  EXPECT_EQ(extract_file_dir(f.temp_path()), fs::canonical(dir.file("real")).string());
  ASSERT_TRUE(f.write_header());
  ASSERT_TRUE(f.commit(dir.file("in.wav")));
  EXPECT_TRUE(fs::is_symlink(out));
  EXPECT_EQ(read_file(target).size(), 46U);
}

TEST(OutputFile, CreateFailureGivesTheReason) {
  TempDir dir;
  OutputFile f;
  EXPECT_FALSE(f.create(dir.file("no/such/folder/out.wav"), true));
  EXPECT_EQ(f.error(), "No such file or directory");
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.temp_path().empty());
  EXPECT_EQ(strays(dir, {}), Names{});
}

// A replacement keeps the mode, owner and group of the file it replaces, as that file is at the
// commit; the temporary has them from the start, so that a private output is never open to
// others. Under root the file also stays its user's.
TEST(OutputFile, ReplacementKeepsTheRightsOfTheFileItReplaces) {
  TempDir dir;
  const std::string out = dir.file("out.wav");
  write_file(out, kPrevious);
  ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(out.c_str(), kOtherUser, kOtherUser), 0);
  }
  const auto [mode, owner, group] = rights(out);
  OutputFile f;
  ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
  ASSERT_TRUE(f.create(out, true));
  EXPECT_EQ(rights(f.temp_path()), std::make_tuple(mode_t{0600}, owner, group)) << "the temporary";
  ASSERT_TRUE(f.write_header());
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(f.commit(dir.file("in.wav")));
  EXPECT_EQ(read_file(out).size(), 46U);
  EXPECT_EQ(rights(out), std::make_tuple(mode_t{0640}, owner, group));
}

// A file that its user could not write in place is not replaced, though its folder is open to
// all: root's file of mode 0444 is refused to another user at the create, before anything is
// converted, and the user's own file at the commit when it became read-only meanwhile. Each
// keeps what it held, and the temporary goes.
TEST(OutputFile, ReadOnlyFileIsNotReplaced) {
  TempDir dir;
  fs::permissions(dir.str(), fs::perms::all);
  const std::string theirs = dir.file("theirs.wav");
  const std::string own = dir.file("own.wav");
  write_file(theirs, kPrevious);
  ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
  std::string why;
  const auto seen = as_ordinary_user(
      dir.str(),
      [&] {
        OutputFile f;
        f.choose_form(stereo16(), 1 << 20, false);
        std::string said = f.create(theirs, false) ? "created" : f.error();
        std::ofstream(own) << "old";
        if (!f.create(own, false) || !f.write_header()) return said + ", own not created: " + f.error();
        ::chmod(own.c_str(), 0444);
        return said + ", " + (f.commit(dir.file("in.wav")) ? "committed" : f.error());
      },
      why);
  if (!seen) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(*seen, "the file is read-only, the file is read-only");
  EXPECT_EQ(read_file(theirs), kPrevious);
  EXPECT_EQ(read_file(own), kPrevious);
  EXPECT_EQ(strays(dir, {"theirs.wav", "own.wav"}), Names{});
}

// The temporary's name does not grow with the output's: a name as long as the system allows
// takes the output.
TEST(OutputFile, NameAtTheSystemsLimit) {
  TempDir dir;
  const long limit = ::pathconf(dir.str().c_str(), _PC_NAME_MAX);
  const std::string name = std::string(static_cast<std::size_t>(limit > 0 ? limit : 255) - 4, 'n') + ".wav";
  OutputFile f;
  ASSERT_TRUE(f.choose_form(stereo16(), 1 << 20, false));
  ASSERT_TRUE(f.create(dir.file(name), false)) << f.error();
  ASSERT_TRUE(f.write_header());
  ASSERT_TRUE(f.commit(dir.file("in.wav"))) << f.error();
  EXPECT_EQ(read_file(dir.file(name)).size(), 46U);
  EXPECT_EQ(strays(dir, {name}), Names{});
}
