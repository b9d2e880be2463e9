// The output side, the progress mechanics and the lifetime helpers that every pass uses.
#include "job/CFILTER.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

// Exercises one CFILTER directly on the test thread, with a FakeWindow for its boxes and a
// settable clock, and without starting a job. The output tests follow the order a pass must keep:
// create the temporary, write the header, append blocks with a patch after each, then either
// commit, which puts the file under its final name, or close, which throws it away. Others cover
// the check of an existing output, the percentage, estimate and title, and the release of tables
// and files. The last ones compare whole headers byte by byte, up to RF64 and the extensible form.
long long g_now = 0;
long long fake_clock() { return g_now; }

// The queue comes first because the window and the job are built on it, and it is destroyed after
// them.
struct Job {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  TempDir dir;
  Job() {
    job.clock_seconds = &fake_clock;
    // The clock value is shared by every test in the process, so each Job starts it again from 0.
    g_now = 0;
  }
};

// Reads a little-endian value without a bounds check, so the caller makes sure that at + 4 bytes
// exist. Each byte is widened to 32 bits unsigned first, since a byte of 128 or more shifted by 24
// as a plain int would run into the sign bit.
std::uint32_t le32_at(const std::vector<std::uint8_t>& f, std::size_t at) {
  return std::uint32_t{f[at]} | (std::uint32_t{f[at + 1]} << 8) | (std::uint32_t{f[at + 2]} << 16) |
         (std::uint32_t{f[at + 3]} << 24);
}
std::uint32_t le16_at(const std::vector<std::uint8_t>& f, std::size_t at) {
  return std::uint32_t{f[at]} | (std::uint32_t{f[at + 1]} << 8);
}

// ---------------------------------------------------------------- output header

TEST(OutputHeader, BytesOf16BitStereo88200) {
  std::uint8_t h[46];
  CFILTER::make_out_header(h, 2, 88200, 2, 0);
  // The 46 bytes are 12 for RIFF and WAVE, 8 + 18 for fmt and 8 for the data chunk's head. The
  // RIFF size leaves out the first 8, hence 38 with no data, and the byte rate is 88200 x 2
  // channels x 2 bytes = 352800.
  const std::uint8_t expected[46] = {'R',  'I',  'F',  'F',  38,  0,   0,  0, 'W', 'A',
                                     'V',  'E',  'f',  'm',  't', ' ', 18, 0, 0,   0,  // fmt size
                                     1,    0,    2,    0,                              // PCM, 2 channels
                                     0x88, 0x58, 0x01, 0x00,                           // 88200
                                     0x20, 0x62, 0x05, 0x00,                           // 352800
                                     4,    0,    16,   0,    0,   0,                   // block align, bits, extra size
                                     'd',  'a',  't',  'a',  0,   0,   0,  0};
  EXPECT_EQ(0, std::memcmp(h, expected, 46));
}

TEST(OutputHeader, WidthsFromCheckBoxes) {
  struct Row {
    bool cb11, cb15;
    int bytes;
  };
  // With both boxes checked the 24-bit one wins, so the last row gives 3 bytes and not 4.
  for (const Row& r : {Row{false, false, 2}, Row{true, false, 3}, Row{false, true, 4}, Row{true, true, 3}}) {
    Job j;
    j.job.settings.out_24 = r.cb11;
    j.job.settings.out_32 = r.cb15;
    EXPECT_EQ(j.job.out_sample_bytes(), r.bytes) << r.cb11 << r.cb15;
  }
}

// Written as a pass writes: header, then blocks with a patch after each; every state in between
// is a complete WAV file, and the final rewrite changes nothing when the patches were right.
// The output is written into a temporary beside it, which is a complete WAV file after every
// block (so a killed run leaves a valid file, never a short one under the output name), and takes
// the output name only once it is finished.
TEST(OutputHeader, TemporaryPatchedAfterEveryBlockThenRenamed) {
  Job j;
  const std::string out = j.dir.file("out.wav");
  write_file(out, {9, 9, 9});  // the previous output
  j.win.texts["Edit2"] = out;
  ASSERT_TRUE(j.job.create_output());
  const std::string temp = j.job.output_temp_path();
  // The temporary lies in the output's own folder, so the final rename stays within one file
  // system and needs no copying.
  EXPECT_EQ(extract_file_dir(temp), j.dir.str());
  EXPECT_EQ(extract_file_name(temp).rfind(".tavo-", 0), 0U) << temp;
  ASSERT_TRUE(j.job.write_out_header(2, 88200, 2, 0));
  const std::vector<std::uint8_t> block1 = pcm16({1, 2, 3, 4, 5, 6});  // 3 frames
  const std::vector<std::uint8_t> block2 = pcm16({-7, -8});            // 1 frame
  std::uint64_t data_bytes = 0;
  for (const auto* block : {&block1, &block2}) {
    ASSERT_EQ(file_write(j.job.fd_out(), block->data(), block->size()), static_cast<long long>(block->size()));
    data_bytes += block->size();
    // The patch takes the total written so far, not the size of the last block: 12 bytes after the
    // first, then 16, which make RIFF sizes of 50 and 54.
    j.job.patch_out_header(data_bytes);
    const WavInfo info = read_wav(temp);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.riff_size, 38 + data_bytes);
    EXPECT_EQ(info.data_size, data_bytes);
    EXPECT_EQ(info.data.size(), data_bytes);
    EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{9, 9, 9})) << "replaced before the end";
  }
  const std::vector<std::uint8_t> before_rewrite = read_file(temp);
  // The rewrite goes back to the start of the file, so it has to restore the position; a later
  // write would otherwise overwrite the samples.
  ASSERT_TRUE(j.job.rewrite_out_header(2, 88200, 2, data_bytes));
  // Writing goes on at the end after a rewrite.
  EXPECT_EQ(file_seek(j.job.fd_out(), 0, SeekFrom::Current), 46 + static_cast<long long>(data_bytes));
  ASSERT_TRUE(j.job.commit_output());
  EXPECT_EQ(j.job.fd_out(), kNoFile);
  EXPECT_FALSE(std::filesystem::exists(temp));
  const std::vector<std::uint8_t> f = read_file(out);
  // Equal to the bytes read before the rewrite, which shows that the patches alone had already
  // made the header right.
  EXPECT_EQ(f, before_rewrite);
  const std::size_t n_frames = 4;
  EXPECT_EQ(le32_at(f, 4), 38 + 4 * n_frames);
  EXPECT_EQ(le32_at(f, 42), 4 * n_frames);
  const WavInfo info = read_wav(out);
  EXPECT_EQ(info.block_align, 4);
  EXPECT_EQ(info.bits, 16);
  EXPECT_EQ(info.byte_rate, 352800U);
  EXPECT_EQ(samples16(info.data), (std::vector<int>{1, 2, 3, 4, 5, 6, -7, -8}));
}

// An output given up (a failure, a stop) removes its temporary and leaves the name as it was.
TEST(OutputHeader, UnfinishedOutputIsDiscarded) {
  Job j;
  const std::string out = j.dir.file("out.wav");
  write_file(out, {9, 9, 9});
  j.win.texts["Edit2"] = out;
  ASSERT_TRUE(j.job.create_output());
  const std::string temp = j.job.output_temp_path();
  ASSERT_TRUE(j.job.write_out_header(2, 88200, 2, 0));
  // Closing without commit_output is what discards the output, so every early exit of a pass can
  // use the same call.
  j.job.close_io();
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{9, 9, 9}));
  // A single entry, the old out.wav, is left: the temporary is gone under any name, not just under
  // the one saved above.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(j.dir.str()), {}), 1);
}

TEST(OutputHeader, RefusesDataBeyond4GiB) {
  Job j;
  // The RIFF size is the data size plus 38 and has to fit 32 bits, so 0xFFFFFFFF - 38 is the
  // largest amount accepted. One byte more would wrap that field to 0.
  EXPECT_TRUE(j.job.output_size_ok(0xFFFFFFFFULL - 38));
  EXPECT_TRUE(j.win.boxes.empty());
  EXPECT_FALSE(j.job.output_size_ok(0xFFFFFFFFULL - 37));
  ASSERT_EQ(j.win.boxes.size(), 1U);
  EXPECT_EQ(j.win.boxes[0].caption, "エラー");
  EXPECT_EQ(j.win.boxes[0].buttons, MsgButtons::Ok);
}

// ---------------------------------------------------------------- output check

struct OutputCheck : ::testing::Test {
  // Starts from a valid input and an output path that does not exist yet; a test that needs an
  // earlier output writes it itself.
  Job j;
  std::string in, out;
  void SetUp() override {
    in = write_wav(j.dir.file("in.wav"), WavLayout{});
    out = j.dir.file("in_x2.wav");
    j.win.texts["Edit1"] = in;
    j.win.texts["Edit2"] = out;
  }
};

TEST_F(OutputCheck, NoOutputYet) {
  EXPECT_TRUE(j.job.check_output());
  EXPECT_TRUE(j.win.boxes.empty());
  EXPECT_TRUE(j.win.log_of(1).empty());
}

// A device, FIFO or folder under the output's name is refused, asked nothing and left in place.
TEST_F(OutputCheck, AnythingButARegularFileIsRefused) {
  std::filesystem::create_directory(j.dir.file("folder.wav"));
  // A FIFO has to be told by its kind and not by trying to open it, because opening one can block
  // until another process opens the other end.
  ASSERT_EQ(::mkfifo(j.dir.file("fifo.wav").c_str(), 0644), 0);
  for (const std::string name : {"folder.wav", "fifo.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = j.dir.file(name);
    j.win.texts["Edit2"] = path;
    j.win.boxes.clear();
    // An OK is kept ready, so a check that asked its usual question would go on and return true.
    // The false below therefore shows a refusal that does not depend on the answer.
    j.win.answers = {kMsgOk};
    EXPECT_FALSE(j.job.check_output());
    ASSERT_EQ(j.win.boxes.size(), 1U);
    EXPECT_EQ(j.win.boxes[0].caption, "エラー");
    EXPECT_EQ(j.win.log_of(1).back(), "error: the output is not a regular file: " + path);
    EXPECT_EQ(path_kind(path), name == "folder.wav" ? PathKind::Directory : PathKind::Other);
  }
}

TEST_F(OutputCheck, ExistingSkippedWithCheckBox6) {
  write_file(out, {1, 2, 3});
  j.job.settings.skip_existing = true;
  EXPECT_FALSE(j.job.check_output());
  EXPECT_EQ(j.win.log_of(1), Lines{" --- skipped " + out});
  EXPECT_EQ(j.job.report.outcome, JobReport::Outcome::Skipped);
  EXPECT_TRUE(j.win.boxes.empty());
  EXPECT_TRUE(file_exists(out));
}

// The question is asked where it always was; the previous output is not deleted on OK but kept
// until the new one replaces it.
TEST_F(OutputCheck, ExistingAskedAboutAndKeptEitherWay) {
  for (int answer : {kMsgCancel, kMsgOk}) {
    SCOPED_TRACE(answer);
    write_file(out, {1, 2, 3});
    j.win.boxes.clear();
    j.win.answers = {answer};
    // The outcome of the previous round would otherwise still be there, and the Failed expected
    // after OK would be compared with a leftover Declined.
    j.job.report = JobReport{};
    EXPECT_EQ(j.job.check_output(), answer == kMsgOk);
    // Kept on Cancel: the file's report says so, and the command line counts it as skipped.
    EXPECT_EQ(j.job.report.outcome, answer == kMsgOk ? JobReport::Outcome::Failed : JobReport::Outcome::Declined);
    ASSERT_EQ(j.win.boxes.size(), 1U);
    EXPECT_EQ(j.win.boxes[0].text, "既に保存ファイルが存在します。削除します。OKですか？");
    EXPECT_EQ(j.win.boxes[0].caption, "確認");
    EXPECT_EQ(j.win.boxes[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(read_file(out), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

// Worker 2 reads Edit11 and Edit12 and writes to log 2. Reading worker 1's boxes would let two
// workers check and replace the same output.
TEST_F(OutputCheck, Worker2UsesItsOwnBoxes) {
  j.job.worker = 2;
  const std::string out2 = j.dir.file("other.wav");
  j.win.texts["Edit11"] = in;
  j.win.texts["Edit12"] = out2;
  write_file(out2, {1});
  j.job.settings.skip_existing = true;
  EXPECT_FALSE(j.job.check_output());
  EXPECT_EQ(j.win.log_of(2), Lines{" --- skipped " + out2});
  EXPECT_EQ(j.job.output_path(), out2);
  EXPECT_EQ(j.job.input_path(), in);
}

// Mended: an output naming the input itself is refused; the input is neither deleted nor touched,
// whatever the answer to the question would have been.
TEST_F(OutputCheck, OutputNamingTheInputIsRefused) {
  const std::vector<std::uint8_t> original = read_file(in);
  // A hard link has a different name for the same file, so comparing path texts, even tidied ones,
  // would miss it. The check has to compare the files themselves.
  std::filesystem::create_hard_link(in, j.dir.file("link.wav"));
  for (const std::string& spelling :
       {in, j.dir.str() + "/./in.wav", j.dir.str() + "//in.wav", j.dir.file("link.wav")}) {
    SCOPED_TRACE(spelling);
    j.win.boxes.clear();
    j.win.texts["Edit2"] = spelling;
    EXPECT_FALSE(j.job.check_output());
    ASSERT_EQ(j.win.boxes.size(), 1U);
    EXPECT_EQ(j.win.boxes[0].caption, "エラー");
    EXPECT_EQ(j.win.boxes[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(read_file(in), original);
  }
}

TEST(CreateOutput, FailureClosesTheInput) {
  Job j;
  const std::string in = write_wav(j.dir.file("in.wav"), WavLayout{});
  j.win.texts["Edit2"] = j.dir.file("no/such/folder/out.wav");
  ASSERT_TRUE(j.job.read_wav_header(in, false));
  ASSERT_GT(j.job.fd_in, 0);
  // The input was opened by read_wav_header and the caller gets nothing but false back, so the
  // failing call has to close it as well; otherwise each failed entry of a list would leak a
  // descriptor.
  EXPECT_FALSE(j.job.create_output());
  EXPECT_EQ(j.job.fd_in, kNoFile);
  EXPECT_EQ(j.job.fd_out(), kNoFile);
}

// ---------------------------------------------------------------- progress

TEST(Progress, OneChunkFile) {
  Job j;
  j.job.data_size = 1000;
  g_now = 50;
  j.job.progress_begin();
  EXPECT_TRUE(j.job.est_pending);
  // The clock has not moved since progress_begin, so the estimate is 0:0; the single step both
  // reports 100 and uses up the pending estimate.
  EXPECT_EQ(j.job.progress_step(1000, 0), 100);
  EXPECT_EQ(j.win.progress[1], (std::vector<int>{0, 100}));
  EXPECT_EQ(j.win.log_of(1), Lines{" est=0:0"});
  EXPECT_EQ(j.win.app_title, " 100%");
  EXPECT_FALSE(j.job.est_pending);
}

// 29 of 3000 is 0.97 %, shown as 0, and 2999 is 99.97 %, shown as 99, so 100 appears only when the
// data is done. 4096 would be 136 % and is cut to 100. The extra leading 0 in the bar's values
// comes from progress_begin.
TEST(Progress, PercentageTruncatesAndStopsAt100) {
  Job j;
  j.job.data_size = 3000;
  j.job.progress_begin();
  EXPECT_EQ(j.job.progress_step(29, 0), 0);
  EXPECT_EQ(j.job.progress_step(2999, 0), 99);
  EXPECT_EQ(j.job.progress_step(4096, 0), 100);  // last read crossed the end of the data
  EXPECT_EQ(j.win.progress[1], (std::vector<int>{0, 0, 99, 100}));
  EXPECT_EQ(j.win.titles, (Lines{" 0%", " 99%", " 100%"}));
}

TEST(Progress, EstimateOnceAtFirstTwoPercentAsWholeDuration) {
  struct Row {
    long long elapsed, bytes, data;
    const char* line;
  };
  // The whole duration is elapsed x data / bytes: 10 x 1000 / 100 = 100 s or 1:40, and 7 x 100 / 2
  // = 350 s or 5:50. The last row sits exactly on the 2 % threshold.
  const Row rows[] = {{10, 100, 1000, " est=1:40"},  // 10 s for 10 %: 100 s in all
                      {25, 200, 1000, " est=2:5"},   // 125 s, seconds not padded
                      {0, 500, 1000, " est=0:0"},
                      {7, 2, 100, " est=5:50"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Job j;
    j.job.data_size = r.data;
    g_now = 1000;
    j.job.progress_begin();
    g_now = 1000 + r.elapsed;
    j.job.progress_step(r.bytes, 0);
    // The long jump would change a second estimate visibly, so the single line below also proves
    // that the first one is not repeated.
    g_now += 1000;
    j.job.progress_step(r.data, 0);
    EXPECT_EQ(j.win.log_of(1), Lines{r.line});
  }
}

TEST(Progress, NoEstimateBelowTwoPercent) {
  Job j;
  j.job.data_size = 1000;
  j.job.progress_begin();
  // 19 of 1000 truncates to 1 %, below the threshold, so the estimate stays pending; 20 reaches 2
  // % and logs it.
  j.job.progress_step(19, 0);
  EXPECT_TRUE(j.win.log_of(1).empty());
  EXPECT_TRUE(j.job.est_pending);
  j.job.progress_step(20, 0);
  EXPECT_EQ(j.win.log_of(1).size(), 1U);
  // Armed again by the next pass.
  j.job.progress_begin();
  j.job.progress_step(1000, 0);
  EXPECT_EQ(j.win.log_of(1).size(), 2U);
}

TEST(Progress, SharedTitleOfTwoWorkers) {
  UiTaskQueue ui;
  FakeWindow win(ui);
  win.checks["CheckBox7"] = true;
  win.app_title = "";
  CFILTER w1(ui, win), w2(ui, win);
  w1.worker = 1;
  w2.worker = 2;
  // CheckBox7 is seen by a job only once it has read its settings; without these two calls both
  // would write the single-worker title.
  w1.read_settings();
  w2.read_settings();
  w1.data_size = w2.data_size = 100;
  // The part before the point belongs to worker 1 and is still empty, so worker 2's text begins
  // with the point. Each later step replaces its own side and keeps the other's.
  w2.progress_step(10, 2);
  EXPECT_EQ(win.app_title, ".2 10%");
  w1.progress_step(55, 1);
  EXPECT_EQ(win.app_title, "1 55%.2 10%");
  w2.progress_step(20, 2);
  EXPECT_EQ(win.app_title, "1 55%.2 20%");
  EXPECT_EQ(win.progress[1], std::vector<int>{55});
  EXPECT_EQ(win.progress[2], (std::vector<int>{10, 20}));
}

TEST(Progress, SharedTitleEdges) {
  struct Row {
    const char* before;
    unsigned worker;
    const char* after;
  };
  // The first point divides the title. Worker 1 replaces what lies before it, so "a.b.c" keeps
  // ".b.c"; worker 2 replaces everything after it and keeps "a". A title without a point, such as
  // "Tavo", has no parts and is dropped whole.
  const Row rows[] = {
      {"Tavo", 1, "3 40%."},   {"Tavo", 2, ".3 40%"}, {".x", 2, ".3 40%"},   {"a.b.c", 1, "3 40%.b.c"},
      {"a.b.c", 2, "a.3 40%"}, {"", 1, "3 40%."},     {"1 5%.", 0, "3 40%."}};  // worker 0 counts as worker 1
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.before) + " / worker " + std::to_string(r.worker));
    EXPECT_EQ(CFILTER::shared_title(r.before, r.worker, 3, 40), r.after);
  }
}

TEST(Progress, SingleFormWithoutFileNumberOrSecondWorker) {
  // The shared title needs both a file number and a second worker; each pair here lacks one of
  // them.
  for (const auto& [file_no, dual] : {std::pair{0, true}, std::pair{3, false}}) {
    Job j;
    j.win.checks["CheckBox7"] = dual;
    j.job.data_size = 100;
    j.job.progress_step(37, file_no);
    EXPECT_EQ(j.win.app_title, " 37%") << file_no;
  }
}

TEST(Progress, ClosingLines) {
  Job j;
  g_now = 100;
  j.job.progress_begin();
  g_now = 107;
  j.job.log_process_time();
  j.job.log_closed(42);
  EXPECT_EQ(j.win.log_of(1), (Lines{" process time is 7[sec]", "close file_handle", "data=42"}));
  EXPECT_EQ(j.job.end_time, 107);
}

// ---------------------------------------------------------------- lifetime

void fill_tables(CFILTER& job) {
  job.use_sin_table = true;
  job.sin_table.assign(10, 1.0);
  job.sinc_tab_owned = true;
  job.sinc_tab_q1.assign(10, 1.0);
  job.sinc_tab_q2.assign(10, 1.0);
  job.sinc_tab_q3.assign(10, 1.0);
}

TEST(Lifetime, StopCheckFreesClosesAndReleases) {
  Job j;
  const std::string in = write_wav(j.dir.file("in.wav"), WavLayout{});
  j.win.texts["Edit2"] = j.dir.file("out.wav");
  ASSERT_TRUE(j.job.read_wav_header(in, false));
  ASSERT_TRUE(j.job.create_output());
  j.job.pcm_in.resize(100);
  j.job.work_buf.resize(100);
  fill_tables(j.job);

  // Until Terminate is called, the check changes nothing and the files stay open, so a pass can
  // call it at every chunk.
  EXPECT_FALSE(j.job.stop_check());
  EXPECT_GT(j.job.fd_in, 0);
  j.job.Terminate();
  const std::size_t lines = j.win.log_of(1).size();
  EXPECT_TRUE(j.job.stop_check());
  EXPECT_EQ(j.job.fd_in, kNoFile);
  EXPECT_EQ(j.job.fd_out(), kNoFile);
  EXPECT_TRUE(j.job.pcm_in.empty() && j.job.work_buf.empty());
  EXPECT_FALSE(j.job.use_sin_table || j.job.sinc_tab_owned || j.job.use_fft2 || j.job.use_fft4);
  EXPECT_TRUE(j.job.sin_table.empty() && j.job.sinc_tab_q2.empty());
  // The line count was taken after Terminate, so it covers just the cleanup in stop_check.
  EXPECT_EQ(j.win.log_of(1).size(), lines);  // no line
}

TEST(Lifetime, ReleaseBuffersAndCloseFilesTwice) {
  Job j;
  fill_tables(j.job);
  j.job.release_buffers();
  j.job.release_buffers();
  EXPECT_FALSE(j.job.use_sin_table || j.job.sinc_tab_owned);
  EXPECT_TRUE(j.job.sin_table.empty() && j.job.sinc_tab_q1.empty() && j.job.sinc_tab_q3.empty());

  const std::string in = write_wav(j.dir.file("in.wav"), WavLayout{});
  ASSERT_TRUE(j.job.read_wav_header(in, false));
  // Keeps the number of the descriptor, as close_files resets fd_in. Reading through it must fail;
  // nothing may be opened in between, or the system could hand out the same number again.
  const FileHandle h = j.job.fd_in;
  j.job.close_files(&j.job);
  EXPECT_EQ(j.job.fd_in, kNoFile);
  char c;
  EXPECT_LT(file_read(h, &c, 1), 0);  // really closed
  // Several exits of a pass may close in turn, so a second call has to find kNoFile and leave it
  // alone instead of closing a number that may belong to another file by then.
  j.job.close_files(&j.job);          // nothing left to close
  EXPECT_EQ(j.job.fd_in, kNoFile);
}

TEST(Lifetime, ConstructorDefaults) {
  Job j;
  EXPECT_TRUE(j.job.FreeOnTerminate);
  EXPECT_TRUE(static_cast<bool>(j.job.OnTerminate));
  EXPECT_EQ(j.job.fd_in, kNoFile);
  EXPECT_EQ(j.job.fd_out(), kNoFile);
  EXPECT_TRUE(j.job.use_lpf);
  EXPECT_EQ(j.job.ola_mode, 0);
  EXPECT_FALSE(j.job.use_fft2 || j.job.use_fft4 || j.job.settings.min_phase || j.job.own_header);
}

}  // namespace

// ---------------------------------------------------------------- output header forms

namespace {

// Starts at the highest byte and shifts it up, so the byte at the lowest address ends in the
// lowest place. All 8 bytes from at must exist.
std::uint64_t le64_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | b[at + static_cast<std::size_t>(k)];
  return v;
}

}  // namespace

// The designed header is what the layout without float or ds64 room gives; room for ds64 is a
// JUNK chunk until the file passes the RIFF limit, and then the whole header is RF64.
TEST(OutHeaderForms, DesignedFloatAndTheRf64SwitchOver) {
  OutLayout pcm;
  pcm.channels = 2;
  pcm.rate = 88200;
  pcm.bytes_per_sample = 2;
  std::uint8_t designed[46];
  CFILTER::make_out_header(designed, 2, 88200, 2, 400);
  EXPECT_EQ(out_header_bytes(pcm, 400), std::vector<std::uint8_t>(designed, designed + 46));

  OutLayout fl = pcm;
  fl.is_float = true;
  fl.bytes_per_sample = 4;
  // The fact chunk adds 12 bytes to the 46, which gives 58 and a RIFF size of 50 plus data. Its
  // frame count is 800 / (2 channels x 4 bytes) = 100.
  const auto f = out_header_bytes(fl, 800);  // 100 frames
  ASSERT_EQ(f.size(), 58U);
  EXPECT_EQ(le16_at(f, 20), 3) << "format 3";
  EXPECT_EQ(std::string(f.begin() + 38, f.begin() + 42), "fact");
  EXPECT_EQ(le32_at(f, 46), 100U);
  EXPECT_EQ(std::string(f.begin() + 50, f.begin() + 54), "data");
  EXPECT_EQ(le32_at(f, 54), 800U);
  EXPECT_EQ(le32_at(f, 4), 50U + 800);

  OutLayout big = pcm;
  big.reserve_ds64 = true;
  // A small limit lets the switch be tested without writing gigabytes. 900 bytes plus 74 of header
  // stay below 1000, while 1000 bytes go over it.
  const std::uint64_t limit = 1000;  // instead of 4 GiB
  const auto under = out_header_bytes(big, 900, limit);
  // The reserved chunk takes 36 bytes, so both forms are 46 + 36 = 82 long. Because the length is
  // the same, the header can turn into RF64 in place without moving the samples behind it.
  ASSERT_EQ(under.size(), 82U);
  EXPECT_EQ(std::string(under.begin(), under.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(under.begin() + 12, under.begin() + 16), "JUNK");
  EXPECT_EQ(le32_at(under, 4), 74U + 900);
  EXPECT_EQ(le32_at(under, 78), 900U);
  const auto over = out_header_bytes(big, 1000, limit);
  ASSERT_EQ(over.size(), 82U);
  EXPECT_EQ(std::string(over.begin(), over.begin() + 4), "RF64");
  EXPECT_EQ(le32_at(over, 4), 0xFFFFFFFFU);
  EXPECT_EQ(std::string(over.begin() + 12, over.begin() + 16), "ds64");
  // In RF64 the real sizes stand in ds64 as 64-bit values, and the two 32-bit size fields hold
  // 0xFFFFFFFF. The frame count is 1000 / 4 = 250.
  EXPECT_EQ(le64_at(over, 20), 74U + 1000) << "RIFF size";
  EXPECT_EQ(le64_at(over, 28), 1000U) << "data size";
  EXPECT_EQ(le64_at(over, 36), 250U) << "frames";
  EXPECT_EQ(le32_at(over, 78), 0xFFFFFFFFU);
}

// More than two channels, or speakers other than the plain header's, take the EXTENSIBLE form:
// 22 more bytes of fmt with the mask and the sub-format, before the fact chunk, ds64 ahead.
TEST(OutHeaderForms, ExtensibleKeepsTheMaskInEveryForm) {
  struct Case {
    int channels, input_channels;
    std::uint32_t input_mask;
    bool extensible;
    std::uint32_t mask;
  };
  // The plain header is kept for stereo with mask 0x3, mono with 0x4 and masks of 0. Where the
  // channel count changes, as in 1 of 2, the input's mask no longer fits the output and is
  // dropped. Six channels take the extensible form even when no mask is known.
  for (const Case& c : {Case{2, 2, 0x3, false, 0}, Case{1, 1, 0x4, false, 0}, Case{2, 2, 0, false, 0},
                        Case{2, 2, 0x600, true, 0x600}, Case{1, 1, 0x8, true, 0x8}, Case{1, 2, 0x600, false, 0},
                        Case{2, 1, 0x8, false, 0}, Case{6, 6, 0x60F, true, 0x60F}, Case{6, 6, 0, true, 0},
                        Case{3, 3, 0x7, true, 0x7}}) {
    SCOPED_TRACE(::testing::Message() << c.channels << " of " << c.input_channels << " mask " << c.input_mask);
    // Starts from a value that no case expects, so the check also proves that the mask is written
    // when the result is false.
    std::uint32_t mask = 99;
    EXPECT_EQ(extensible_output(c.channels, c.input_channels, c.input_mask, mask), c.extensible);
    EXPECT_EQ(mask, c.mask);
  }

  OutLayout six;
  six.channels = 6;
  six.rate = 48000;
  six.bytes_per_sample = 3;
  six.extensible = true;
  six.channel_mask = 0x60F;
  // A frame has 6 x 3 = 18 bytes, so 1800 bytes are 100 frames. The 22 extra fmt bytes make the
  // header 68 long and the RIFF size 60 plus data.
  const auto h = out_header_bytes(six, 1800);  // 100 frames
  ASSERT_EQ(h.size(), 68U);
  EXPECT_EQ(le32_at(h, 4), 60U + 1800);
  EXPECT_EQ(le32_at(h, 16), 40U) << "fmt size";
  EXPECT_EQ(le16_at(h, 20), 0xFFFE);
  EXPECT_EQ(le16_at(h, 22), 6);
  EXPECT_EQ(le32_at(h, 24), 48000U);
  EXPECT_EQ(le32_at(h, 28), 48000U * 18);
  EXPECT_EQ(le16_at(h, 32), 18) << "block align";
  EXPECT_EQ(le16_at(h, 34), 24);
  EXPECT_EQ(le16_at(h, 36), 22) << "extension size";
  EXPECT_EQ(le16_at(h, 38), 24) << "valid bits";
  EXPECT_EQ(le32_at(h, 40), 0x60FU);
  const std::vector<std::uint8_t> pcm_guid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 44, h.begin() + 60), pcm_guid);
  EXPECT_EQ(std::string(h.begin() + 60, h.begin() + 64), "data");
  EXPECT_EQ(le32_at(h, 64), 1800U);

  OutLayout fl = six;
  fl.is_float = true;
  fl.bytes_per_sample = 4;
  // 2400 bytes at 24 a frame are again 100 frames, and the fact chunk brings the length from 68 to
  // 80.
  const auto f = out_header_bytes(fl, 2400);
  ASSERT_EQ(f.size(), 80U);
  EXPECT_EQ(le16_at(f, 20), 0xFFFE);
  EXPECT_EQ(le16_at(f, 44), 3) << "float sub-format";
  EXPECT_EQ(std::string(f.begin() + 60, f.begin() + 64), "fact");
  EXPECT_EQ(le32_at(f, 68), 100U);
  EXPECT_EQ(le32_at(f, 76), 2400U);

  OutLayout big = six;
  big.reserve_ds64 = true;
  const auto over = out_header_bytes(big, 1800, 1000);
  ASSERT_EQ(over.size(), 104U);
  EXPECT_EQ(std::string(over.begin(), over.begin() + 4), "RF64");
  EXPECT_EQ(le64_at(over, 20), 96U + 1800) << "RIFF size";
  EXPECT_EQ(le64_at(over, 36), 100U) << "frames";
  // The mask stood at offset 40, which is 20 into the fmt data. The 36 bytes of ds64 ahead of it
  // move that data from 20 to 56, and the mask to 76.
  EXPECT_EQ(le32_at(over, 56 + 20), 0x60FU) << "the mask, the fmt chunk after ds64";
  EXPECT_EQ(le32_at(over, 100), 0xFFFFFFFFU);
}
