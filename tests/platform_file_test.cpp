/*
 * Checks the platform file functions against a real file system: reads, writes and seeks through a
 * handle, path helpers, folder listing, and replacing a whole file through a temporary. A test
 * that touches the disk makes its own TempDir and loses it at the end of its scope. The
 * replacement tests compare the folder's listing as well as the contents, since a temporary left
 * behind shows only there. What depends on the user either asks for the effective uid or runs
 * through as_ordinary_user, and is skipped when that gives no result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "support/OtherUser.h"

namespace fs = std::filesystem;
using namespace tavo;
using tavo::test::as_ordinary_user;
using tavo::test::kOtherUser;

namespace {

// A folder that lives as long as the object. Its path depends only on the seed and the test's
// name, so a second object in the same test would empty the folder of the first.
class TempDir {
 public:
  TempDir() {
    // The running test's info is null outside a test, so an object of this class cannot be made at
    // file scope.
    path_ =
        fs::temp_directory_path() / ("tavo_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left the folder, and its old files would upset the tests that
    // compare the whole listing.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as empty, so a comparison with non-empty text also fails for
// a missing file. The character is kept as an int until EOF is ruled out, which keeps a 0xFF byte
// apart from the end.
std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
  }
  return s;
}

// The iterator gives names in no set order, so they are sorted to compare with a fixed list. It
// also gives names that begin with a dot, so a hidden temporary is seen.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The bytes go from "abcdefgh" to "abXYefgh" after the write at 2, which leaves the position at 4,
// and to "abXYeQgh" after the write at 5. A seek returns the new position from the start of the
// file, whichever origin it was given.
TEST(PlatformFile, CreateWriteSeekReadRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("a.bin");
  FileHandle h = file_create(path);
  ASSERT_GT(h, 0);
  EXPECT_EQ(file_write(h, "abcdefgh", 8), 8);
  EXPECT_EQ(file_seek(h, 2, SeekFrom::Start), 2);
  EXPECT_EQ(file_write(h, "XY", 2), 2);
  EXPECT_EQ(file_seek(h, 0, SeekFrom::Current), 4);
  EXPECT_EQ(file_seek(h, 3, SeekFrom::Current), 7);
  // From the end, position 8, a write at offset 5 that moved the position would leave it at 6 and
  // be noticed.
  EXPECT_EQ(file_seek(h, 0, SeekFrom::End), 8);
  EXPECT_EQ(file_write_at(h, "Q", 1, 5), 1);
  EXPECT_EQ(file_seek(h, 0, SeekFrom::Current), 8) << "a write at an offset leaves the position";
  file_close(h);

  h = file_open_read(path);
  ASSERT_GT(h, 0);
  char buf[16] = {};
  EXPECT_EQ(file_read(h, buf, sizeof buf), 8);  // short count only at the end
  EXPECT_EQ(std::string(buf, 8), "abXYeQgh");
  EXPECT_EQ(file_write_at(h, "z", 1, 0), -1) << "a file opened for reading is not writable";
  // The end of the file is a count of 0, apart from the -1 of an error.
  EXPECT_EQ(file_read(h, buf, 4), 0);
  EXPECT_EQ(file_write(h, "z", 1), -1) << "a file opened for reading is not writable";
  file_close(h);

  // Creating an existing file empties it.
  h = file_create(path);
  ASSERT_GT(h, 0);
  // Seeking to the end gives the size, so 0 means that the eight bytes are gone.
  EXPECT_EQ(file_seek(h, 0, SeekFrom::End), 0);
  file_close(h);
}

TEST(PlatformFile, MissingFilesAndFoldersAreErrors) {
  TempDir dir;
  EXPECT_EQ(file_open_read(dir.file("none.wav")), kFileError);
  // On POSIX a plain open for reading succeeds on a folder, so a refusal needs a check of its own.
  EXPECT_EQ(file_open_read(dir.str()), kFileError) << "a folder is not a file to read";
  EXPECT_EQ(file_create(dir.file("no/such/folder.wav")), kFileError);
  EXPECT_FALSE(file_exists(dir.file("none.wav")));
  EXPECT_FALSE(file_exists(dir.str()));
  EXPECT_TRUE(is_directory(dir.str()));
  EXPECT_FALSE(delete_file(dir.file("none.wav")));
  // Even a request for zero bytes must give -1 without a file, as 0 would look like the end of
  // one.
  EXPECT_EQ(file_read(kNoFile, nullptr, 0), -1);
}

TEST(PlatformFile, ExistsDeleteAndSameFile) {
  TempDir dir;
  const std::string a = dir.file("a.wav");
  file_close(file_create(a));
  EXPECT_TRUE(file_exists(a));
  // The two spellings differ as text, so comparing the strings would not be enough.
  EXPECT_TRUE(same_file(a, dir.str() + "/./a.wav"));
  fs::create_symlink(a, dir.file("link.wav"));
  EXPECT_TRUE(same_file(a, dir.file("link.wav")));
  file_close(file_create(dir.file("b.wav")));
  EXPECT_FALSE(same_file(a, dir.file("b.wav")));
  // A path that names nothing is not the same file as anything, and the answer is false instead of
  // a failure.
  EXPECT_FALSE(same_file(a, dir.file("missing.wav")));
  EXPECT_TRUE(delete_file(a));
  EXPECT_FALSE(file_exists(a));
}

TEST(PlatformFile, ListFolderMatchesWildcards) {
  TempDir dir;
  // "x.wav.bak" holds ".wav" in the middle, which shows that the pattern has to match the whole
  // name.
  for (const char* name : {"a.wav", "b.wav", "TAKE.WAV", "notes.txt", "x.wav.bak"})
    file_close(file_create(dir.file(name)));
  std::vector<std::string> names;
  ASSERT_TRUE(list_folder(dir.str(), "*.wav", false, names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav"}));
  // The vector still holds the two names of the first call. Three names, not five, show that the
  // list is replaced and not added to.
  ASSERT_TRUE(list_folder(dir.str(), "*.wav", true, names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TAKE.WAV", "a.wav", "b.wav"}));
  // The question mark stands for exactly one character: "a.wav" and "b.wav" match, "TAKE.WAV" does
  // not.
  ASSERT_TRUE(list_folder(dir.str(), "?.wav", false, names));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_FALSE(list_folder(dir.file("missing"), "*.wav", false, names));
}

TEST(PlatformFile, PathSplitting) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  // The slash before the name is dropped from the folder, except for the root, where nothing would
  // be left to tell it from a bare name. A path that ends in a slash has an empty name.
  for (const Case& c : {Case{"/a/b/take1.wav", "/a/b", "take1.wav"}, Case{"/take1.wav", "/", "take1.wav"},
                        Case{"take1.wav", "", "take1.wav"}, Case{"/a/b/", "/a/b", ""}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(extract_file_dir(c.path), c.dir);
    EXPECT_EQ(extract_file_name(c.path), c.name);
  }
  // An empty folder adds no slash, which would turn a relative name into one under the root.
  EXPECT_EQ(join_path("", "a.wav"), "a.wav");
  EXPECT_EQ(join_path("/", "a.wav"), "/a.wav");
  EXPECT_EQ(join_path("/x/y", "a.wav"), "/x/y/a.wav");
}

// A whole-file write replaces the file (through a link, the link kept), refuses a folder or a
// FIFO under the name, and leaves no temporary behind either way.
TEST(PlatformFile, WriteFileWholeReplacesOnlyRegularFilesAndLeavesNoTemporary) {
  TempDir dir;
  auto read = [](const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
      std::fclose(f);
    }
    return s;
  };
  ASSERT_TRUE(write_file_whole(dir.file("plot.svg"), "first"));
  ASSERT_TRUE(write_file_whole(dir.file("plot.svg"), "second"));
  EXPECT_EQ(read(dir.file("plot.svg")), "second");
  // The link's target is relative, so it has to be resolved from the link's folder and not from
  // the current one.
  fs::create_symlink("plot.svg", dir.file("link.svg"));
  ASSERT_TRUE(write_file_whole(dir.file("link.svg"), "third"));
  EXPECT_TRUE(fs::is_symlink(dir.file("link.svg")));
  EXPECT_EQ(read(dir.file("plot.svg")), "third");

  fs::create_directories(dir.file("folder.svg"));
  EXPECT_FALSE(write_file_whole(dir.file("folder.svg"), "x"));
  EXPECT_EQ(file_error_text(), std::strerror(EISDIR));
  ASSERT_EQ(::mkfifo(dir.file("fifo.svg").c_str(), 0644), 0);
  // Opening a FIFO for writing waits for a reader, so a write that did not look at the type first
  // could hang here.
  EXPECT_FALSE(write_file_whole(dir.file("fifo.svg"), "x"));
  EXPECT_EQ(file_error_text(), "not a regular file");
  EXPECT_FALSE(write_file_whole(dir.file("missing/plot.svg"), "x"));

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.str())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.svg", "folder.svg", "link.svg", "plot.svg"}));
}

// A replacement keeps the mode, owner and group of the file it replaces: a private file stays
// private, and a file that root rewrites still belongs to its user.
TEST(PlatformFile, WriteFileWholeKeepsTheRightsOfTheFileItReplaces) {
  TempDir dir;
  const std::string path = dir.file("plot.svg");
  const bool root = ::geteuid() == 0;
  // The first round creates the file; each later one starts from the file that the round before
  // left, with that round's mode. The chmod sets the bits outright, so the umask plays no part.
  for (const mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    ASSERT_TRUE(write_file_whole(path, "old"));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // Giving a file to another user takes root; otherwise the owner compared below is simply the
    // user running the test.
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(write_file_whole(path, "new"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(slurp(path), "new");
    // The old file holds its inode until the new one takes the name, so the two numbers cannot be
    // equal after a replacement.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}

// A file that its user could not write in place is not replaced by a rename either, though its
// folder is open to all: root's file of mode 0444 is refused to another user, with the reason,
// and nothing is left behind.
TEST(PlatformFile, WriteFileWholeRefusesAReadOnlyFile) {
  TempDir dir;
  // With the folder open to all, the system would allow the rename, so the file's own mode is the
  // one thing that can stop it.
  fs::permissions(dir.str(), fs::perms::all);
  const std::string path = dir.file("plot.svg");
  ASSERT_TRUE(write_file_whole(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::string why;
  // Root passes over the mode bits, so the attempt is made as another user and its outcome comes
  // back as text.
  const auto seen = as_ordinary_user(
      dir.str(), [&] { return write_file_whole(path, "new") ? std::string("replaced") : file_error_text(); }, why);
  if (!seen) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(*seen, "the file is read-only");
  EXPECT_EQ(slurp(path), "old");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{"plot.svg"});
}

// The temporary's name does not grow with the output's: a name as long as the system allows is
// written, through a hidden temporary beside it.
TEST(PlatformFile, NamesUpToTheSystemsLimitAreWritten) {
  TempDir dir;
  const long limit = ::pathconf(dir.str().c_str(), _PC_NAME_MAX);
  // With a limit of 255 this is 251 letters and the four of ".svg", exactly 255. A temporary named
  // by adding to it would be too long. A pathconf result of -1 falls back to 255.
  const std::string name = std::string(static_cast<std::size_t>(limit > 0 ? limit : 255) - 4, 'n') + ".svg";
  std::string temp;
  // The call hands back an open handle and the temporary's path; closing the one and deleting the
  // other is left to the caller.
  const FileHandle h = file_create_temp_beside(dir.file(name), temp);
  ASSERT_GT(h, 0) << file_error_text();
  file_close(h);
  EXPECT_EQ(extract_file_dir(temp), dir.str());
  EXPECT_EQ(extract_file_name(temp).front(), '.') << temp;
  ASSERT_TRUE(delete_file(temp));
  ASSERT_TRUE(write_file_whole(dir.file(name), "plot")) << file_error_text();
  EXPECT_EQ(slurp(dir.file(name)), "plot");
  EXPECT_EQ(names_in(dir.str()), std::vector<std::string>{name});
}
