/*
 * Presses the window's batch button against a fake job control, which records the starts and
 * converts nothing, so the input files need only exist. The fixture fills a temporary folder,
 * chooses a.wav and forgets what that choice started and logged; each of its tests then changes a
 * few boxes and clicks Button4. The outcome is read from the file list, the two log windows, the
 * message boxes and the recorded starts, where {3, 1} is a job of kind 3 for worker 1. A refused
 * batch must leave the starts empty. The MakeFileList tests build their own form and call the
 * listing directly, without the button's checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/FormFixture.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using Start = FakeJobControl::Start;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer of its own.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavo_batch_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }
  // Writes one byte, enough for a listing. The temporary stream closes at the end of its
  // statement, so the file is complete when the path is returned.
  std::string file(const std::string& name) const {
    std::ofstream(path_ / name) << "x";
    return (path_ / name).string();
  }
  void folder(const std::string& name) const { fs::create_directory(path_ / name); }

 private:
  fs::path path_;
};

class Batch : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    chosen = dir.file("a.wav");
    dir.file("b.wav");
    dir.file("c.wav");
    // Of the six entries only four belong in the list: the upper-case extension counts, while the
    // text file and the folder named x.wav do not.
    dir.file("TAKE.WAV");
    dir.file("notes.txt");
    dir.folder("x.wav");
    choose_input(chosen);
    f().set_checked("CheckBox4", true);
    // From here on the starts and log lines are those of the batch alone.
    jobs.started.clear();
    base_lines = form2.lines().size();
  }

  // Copies the lines from index `from` to the end; `from` must not exceed the number of lines.
  std::vector<std::string> log_after_choice(const LogWindow& w, std::size_t from) const {
    return {w.lines().begin() + static_cast<std::ptrdiff_t>(from), w.lines().end()};
  }

  TempFolder dir;
  std::string chosen;
  std::size_t base_lines = 0;
};

// Chosen file first, then the rest in listing order (which the folder decides).
void expect_list(const std::vector<std::string>& list) {
  // The ASSERT leaves this helper before list[0] could be read from an empty list.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "a.wav");
  std::vector<std::string> rest(list.begin() + 1, list.end());
  // Sorting goes by byte value, so the upper-case TAKE.WAV comes before b.wav.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"TAKE.WAV", "b.wav", "c.wav"}));
}

TEST_F(Batch, OneWorkerListsTheFolderLogsItAndStartsOneListJob) {
  f().Button4Click();
  expect_list(f().FileList());
  EXPECT_EQ(f().InDir(), dir.path());
  EXPECT_EQ(f().OutDir(), dir.path());

  std::vector<std::string> expected = {" ", "quantity of files =4"};
  expected.insert(expected.end(), f().FileList().begin(), f().FileList().end());
  EXPECT_EQ(log_after_choice(form2, base_lines), expected);
  EXPECT_EQ(form3.lines(), std::vector<std::string>{""});
  EXPECT_EQ(jobs.started, (std::vector<Start>{{3, 1}}));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Batch, TwoWorkersGetTheListInBothLogsAndStartInOrder) {
  f().set_checked("CheckBox7", true);
  f().Button4Click();
  expect_list(f().FileList());
  std::vector<std::string> expected = {" ", "quantity of files =4"};
  expected.insert(expected.end(), f().FileList().begin(), f().FileList().end());
  EXPECT_EQ(log_after_choice(form2, base_lines), expected);
  // The second log held just its initial empty line, hence index 1.
  EXPECT_EQ(log_after_choice(form3, 1), expected);
  EXPECT_EQ(jobs.started, (std::vector<Start>{{3, 1}, {3, 2}}));
}

TEST_F(Batch, SettingsFailureStartsNoBatch) {
  f().set_text("Edit7", "0");
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  EXPECT_TRUE(f().FileList().empty()) << "the list is made only after the check";
}

// With no suffix a.wav would be written to a.wav, the file being read.
TEST_F(Batch, EmptySuffixIntoTheSameFolderIsRefusedBeforeAnythingStarts) {
  f().set_text("Edit8", "");
  f().set_text("Edit2", dir.path() + "/a.wav");
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "エラー");
}

// The text of the two folders differs by "/.", so comparing the strings alone would miss the
// clash.
TEST_F(Batch, SameFolderSpelledDifferentlyIsStillRefused) {
  f().set_text("Edit8", "");
  f().set_text("Edit2", dir.path() + "/./a.wav");
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Batch, AnOutputNamedLikeAnotherListedInputIsRefusedWithTwoWorkers) {
  dir.file("b_x2.wav");  // worker 1 would write b.wav's output while worker 2 reads it
  f().set_checked("CheckBox7", true);
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Batch, EntriesThatShareAnOutputAreRefusedBeforeAnythingStarts) {
  // This needs a case-sensitive file system; elsewhere both names are one file and nothing
  // clashes.
  dir.file("a.WAV");  // a.wav and a.WAV would both become a_x2.wav
  f().Button4Click();
  EXPECT_TRUE(jobs.started.empty());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "複数の入力ファイルが同じ保存ファイルになります。一括変換を中止しました。");
  const std::vector<std::string> log = log_after_choice(form2, base_lines);
  EXPECT_NE(std::find(log.begin(), log.end(), "error: a.wav and a.WAV would both be written to a_x2.wav"), log.end());
}

TEST_F(Batch, OneWorkerMayReplaceAnEarlierBatchsOutput) {
  dir.file("b_x2.wav");  // replaced only after the overwrite question, in turn
  f().Button4Click();
  EXPECT_EQ(jobs.started, (std::vector<Start>{{3, 1}}));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Batch, EmptySuffixIntoAnotherFolderIsFine) {
  TempFolder out;
  f().set_text("Edit8", "");
  f().set_text("Edit2", out.path() + "/a.wav");
  f().Button4Click();
  EXPECT_EQ(jobs.started, (std::vector<Start>{{3, 1}}));
  EXPECT_EQ(f().OutDir(), out.path());
  EXPECT_TRUE(host.messages.empty());
}

// The hook looks at the list at the moment of the stop. Finding all 4 entries there shows that the
// list is cleared afterwards, when no worker can still be reading it.
TEST_F(Batch, ClosingStopsTheWorkersBeforeTheListGoes) {
  f().Button4Click();
  std::size_t list_size_at_stop = 0;
  jobs.on_stop = [&] { list_size_at_stop = f().FileList().size(); };
  f().FormClose();
  // The hook refers to a local of this test, so it must not be called again once the test has
  // returned.
  jobs.on_stop = nullptr;
  EXPECT_EQ(list_size_at_stop, 4u);
  EXPECT_TRUE(f().FileList().empty());
}

TEST(MakeFileList, OnlyTheChosenFileMatches) {
  TestHost host;
  FakeJobControl jobs;
  TForm2 form2;
  TForm3 form3;
  TForm1 form(host, jobs, form2, form3);
  TempFolder dir;
  const std::string chosen = dir.file("a.wav");
  dir.file("readme.txt");
  form.set_text("Edit1", chosen);
  form.set_text("Edit2", dir.path() + "/a_x2.wav");
  form.MakeFileList();
  EXPECT_EQ(form.FileList(), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(form2.lines(), (std::vector<std::string>{"", " ", "quantity of files =1", "a.wav"}));
}

// The chosen entry comes from Edit1 and not from the listing, so it survives a folder that cannot
// be read.
TEST(MakeFileList, UnreadableFolderKeepsTheChosenEntryAndLogsNothing) {
  TestHost host;
  FakeJobControl jobs;
  TForm2 form2;
  TForm3 form3;
  TForm1 form(host, jobs, form2, form3);
  form.set_text("Edit1", "/no/such/folder/tavo/a.wav");
  form.set_text("Edit2", "/no/such/folder/tavo/a_x2.wav");
  form.MakeFileList();
  EXPECT_EQ(form.FileList(), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(form.InDir(), "/no/such/folder/tavo");
  EXPECT_EQ(form2.lines(), std::vector<std::string>{""});
}

}  // namespace
}  // namespace tavo
