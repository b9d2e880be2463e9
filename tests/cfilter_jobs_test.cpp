// Jobs on their worker threads: inspection, single-file and list conversion, and CfilterJobs'
// start / count / stop / wait. A job records what it hands its passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "job/CFILTER.h"
#include "job/CfilterJobs.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

// Runs conversion jobs on their worker threads against a FakeWindow and checks what each job hands
// its passes, what it logs and which buttons it switches. RecordingJobs makes every job a
// RecordingFilter, whose run_pass adds a PassCall to the shared Recorder and then runs the real
// pass, so a test can check both the arguments and the files written. A test fills the window's
// boxes, starts the jobs and waits for them on its own thread before it reads the recorder, the
// logs or the reports.
struct PassCall {
  unsigned worker;
  int file_no;
  bool own_header;
  int freq;
  std::string in_path, out_path;
  // True only when the blocking loop in run_pass ended through stop_check; a pass that was never
  // held keeps false.
  bool stopped;
};

// One recorder serves both workers, so calls is touched only under m. The two flags are atomic
// instead, because the test thread and a spinning worker read them without the lock.
struct Recorder {
  std::mutex m;
  std::vector<PassCall> calls;
  std::atomic<bool> block{false};  // hold the pass until the job is asked to stop
  // Set by the worker just before it starts spinning and polled by the test thread, so that a stop
  // is sent to a pass that is really running and not to a job still setting up.
  std::atomic<bool> entered{false};
  // Returns a copy made under the lock, in the order the passes were recorded. That is the list
  // order only when the worker takes its files one after another.
  std::vector<PassCall> of(unsigned worker) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<PassCall> out;
    for (const PassCall& c : calls)
      if (c.worker == worker) out.push_back(c);
    return out;
  }
};

class RecordingFilter : public CFILTER {
 public:
  RecordingFilter(UiDispatcher& ui, WindowPort& w, Recorder& rec) : CFILTER(ui, w), rec_(rec) {}

 protected:
  bool run_pass(int file_no) override {
    // Taken before the hold and before the real pass, so the record shows the values as the job
    // handed them over, whatever the pass changes later.
    PassCall call{worker, file_no, own_header, freq, input_path(), output_path(), false};
    if (rec_.block) {
      rec_.entered = true;
      log("pass running");  // wakes the UI pump
      while (!stop_check()) std::this_thread::yield();
      call.stopped = true;
    }
    {
      // The lock ends with this block, before the real pass. Held any longer, it would make two
      // workers convert one after the other.
      std::lock_guard<std::mutex> lock(rec_.m);
      rec_.calls.push_back(call);
    }
    // A stopped pass reports failure without touching its closed files; any other goes on to the
    // real conversion, so the outputs exist for the tests to read.
    return call.stopped ? false : CFILTER::run_pass(file_no);
  }

 private:
  Recorder& rec_;
};

class RecordingJobs : public CfilterJobs {
 public:
  RecordingJobs(UiDispatcher& ui, WindowPort& w, Recorder& rec) : CfilterJobs(ui, w), rec_(rec) {}

 protected:
  // The hook that puts a RecordingFilter in place of the plain CFILTER; everything else about
  // starting, counting and stopping is the base class's own code.
  std::unique_ptr<CFILTER> create_job() override { return std::make_unique<RecordingFilter>(ui_, window_, rec_); }

 private:
  Recorder& rec_;
};

// Members are destroyed in reverse order: jobs goes first, while the window, the queue and the
// recorder it refers to still exist. Moving jobs up would leave it with dangling references at the
// end of a test.
struct Fixture : ::testing::Test {
  UiTaskQueue ui;
  FakeWindow win{ui};
  Recorder rec;
  TempDir dir;
  RecordingJobs jobs{ui, win, rec};

  // Starts one job and returns only after it has ended, so the caller may read the window and the
  // recorder straight away. Two workers side by side need start_job twice and one wait_all
  // instead.
  void run(unsigned kind, unsigned worker) {
    jobs.start_job(kind, worker);
    jobs.wait_all();
    EXPECT_EQ(jobs.running(), 0);
  }
  std::string wav(const std::string& name, WavLayout s = {}) {
    // A layout without data gets 8 bytes, whatever width its header names. That is enough for
    // tests that look at the header and the control flow rather than at the sound.
    if (s.data.empty()) s.data = pcm16({1, 2, 3, 4});
    return write_wav(dir.file(name), s);
  }
  // What the inspection leaves in the hidden boxes that a single-file conversion reads.
  void inspected(int rate, int bits) {
    win.texts["Edit10"] = std::to_string(rate);
    win.texts["Edit16"] = std::to_string(bits);
  }
  // Keeps the names of started files in log order. The prefix has 11 characters, so "start
  // file=a.wav" gives "a.wav"; rfind with position 0 matches at the start of the line only.
  static Lines starts(const Lines& log) {
    Lines out;
    for (const std::string& l : log)
      if (l.rfind("start file=", 0) == 0) out.push_back(l.substr(11));
    return out;
  }
};

// ---------------------------------------------------------------- kind 1, inspect

TEST_F(Fixture, InspectSupportedEnablesButtonsInOrder) {
  for (unsigned worker : {1U, 2U}) {
    SCOPED_TRACE(worker);
    // The fake window appends to this list, so without the reset the second worker's turn would
    // still hold the first one's calls.
    win.enable_calls.clear();
    WavLayout s;
    s.channels = 1;
    s.bits = 24;
    win.dialog_file = wav("ok.wav", s);
    run(1, worker);
    EXPECT_TRUE(win.boxes.empty());
    using Calls = std::vector<std::pair<std::string, bool>>;
    // The order is part of the check: worker 2 enables Button7 ahead of the two buttons that both
    // workers enable.
    EXPECT_EQ(win.enable_calls, worker == 2 ? (Calls{{"Button7", true}, {"Button3", true}, {"Button4", true}})
                                            : (Calls{{"Button3", true}, {"Button4", true}}));
    EXPECT_FALSE(win.log_of(worker).empty());
    EXPECT_TRUE(rec.of(worker).empty());  // inspection converts nothing
  }
}

TEST_F(Fixture, InspectRefusesUnsupported) {
  struct Row {
    const char* name;
    std::uint16_t tag, channels, bits;
    std::uint32_t rate;
  };
  // Worked limit for the last two rows: 2^27 Hz times 4 is 2^29 Hz, and at 8 bytes a frame that
  // makes 2^32 bytes a second, one more than a 32-bit header field holds. 2^29 Hz goes further
  // past it, to 2^34.
  const Row rows[] = {{"8-bit", 1, 2, 8, 44100},
                      {"float tag 3", 3, 2, 32, 44100},
                      {"tag 3 with 16 bits", 3, 2, 16, 44100},
                      {"3 channels", 1, 3, 16, 44100},
                      {"rate 0", 1, 2, 16, 0},  // mended: a zero rate is refused too
                      // Mended: four times the rate must fit the output header (rate x 8 bytes).
                      {"rate 2^27", 1, 2, 16, 134217728},
                      {"rate 2^29", 1, 2, 16, 536870912}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    win.boxes.clear();
    win.logs.clear();
    WavLayout s;
    s.format_tag = r.tag;
    s.channels = r.channels;
    s.bits = r.bits;
    s.rate = r.rate;
    win.dialog_file = wav("x.wav", s);
    win.enable_calls.clear();
    win.progress.clear();
    run(1, 1);
    ASSERT_EQ(win.boxes.size(), 1U);
    EXPECT_EQ(win.boxes[0].text, "対応していません。");
    EXPECT_EQ(win.boxes[0].caption, "エラー");
    // The count holds only because the logs are cleared for each row; the refusal itself adds no
    // log line, just the box.
    EXPECT_EQ(win.log_of(1).size(), 14U);  // the header was read and logged in full
    // The window shows no file: an earlier one's values would drive a conversion of this one.
    using Calls = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(win.enable_calls, (Calls{{"Button3", false}, {"Button4", false}}));
    EXPECT_EQ(win.texts["Label1"], "");
    EXPECT_EQ(win.texts["Label2"], "");
    // The hidden boxes go back to their own names, which are no numbers, rather than to empty
    // text.
    EXPECT_EQ(win.texts["Edit10"], "Edit10");
    EXPECT_EQ(win.texts["Edit16"], "Edit16");
    EXPECT_EQ(win.progress[1], std::vector<int>{0});
  }
}

// ---------------------------------------------------------------- kind 2, one file

TEST_F(Fixture, ConvertOneFileDisablesRunsPassZeroAndEnables) {
  win.texts["Edit1"] = wav("in.wav");
  win.texts["Edit2"] = dir.file("in_x2.wav");
  inspected(44100, 16);
  run(2, 0);
  using Calls = std::vector<std::pair<std::string, bool>>;
  // The button goes off before the pass and on after it, once each, so no second conversion can be
  // started from it meanwhile.
  EXPECT_EQ(win.enable_calls, (Calls{{"Button4", false}, {"Button4", true}}));
  const auto calls = rec.of(0);
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].file_no, 0);
  // A single conversion uses the rate and width that the inspection left in the boxes. List
  // entries set own_header, because each file brings its own values.
  EXPECT_FALSE(calls[0].own_header);
  // Worker 0 has no log of its own; its lines arrive in worker 1's.
  const Lines& log = win.log_of(1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "open hozon file (trans02)"), 1);
}

// A clipped conversion says so in the worker's log: the count, the level before clipping and the
// volume that avoids it; the report's peak is that of the samples written.
TEST_F(Fixture, ClippingIsLoggedWithTheVolumeThatAvoidsIt) {
  WavLayout loud;
  // 3000 stereo frames at 30000. A volume of 6 dB multiplies by about 1.995, giving roughly 59858
  // before clipping, far above the 16-bit limit and just over the 59000 asked for below.
  loud.data = pcm16(std::vector<int>(2 * 3000, 30000));
  win.texts["Edit1"] = wav("in.wav", loud);
  win.texts["Edit2"] = dir.file("in_x2.wav");
  win.texts["Edit17"] = "6";
  inspected(44100, 16);
  std::vector<JobReport> reports;
  jobs.set_report_sink([&](const JobReport& r) { reports.push_back(r); });
  run(2, 1);
  ASSERT_EQ(reports.size(), 1U);
  ASSERT_GT(reports[0].clipped, 0);
  EXPECT_LE(reports[0].peak, 32768.0);
  EXPECT_GT(reports[0].peak_unclipped, 59000.0);
  const Lines& log = win.log_of(1);
  const auto warning =
      std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("warning: ", 0) == 0; });
  ASSERT_NE(warning, log.end());
  EXPECT_NE(warning->find(std::to_string(reports[0].clipped) + " samples clipped; the peak before clipping was +"),
            std::string::npos)
      << *warning;
  // 6 dB less the excess of the loudest sample (the steps at the ends ring above the constant).
  char keeps[64];
  // Rounded down to two decimals, since rounding up would name a volume that still clips. For a
  // peak of exactly 59858 the excess is 5.234 dB, which leaves 0.766 and prints 0.76; ringing
  // raises the peak and lowers the figure.
  std::snprintf(keeps, sizeof keeps, "a volume (dB) of %.2f or lower",
                std::floor((6.0 - 20.0 * std::log10(reports[0].peak_unclipped / 32767.0)) * 100.0) / 100.0);
  EXPECT_NE(warning->find(keeps), std::string::npos) << *warning;
}

// The text is first found to be no number on the job's thread. It has to end there as an error
// line and a failed report, with Button4 enabled again, or the window could start no further
// conversion.
TEST_F(Fixture, AnUncheckedSettingThatIsNoNumberFailsTheFileNotTheProgram) {
  win.texts["Edit1"] = wav("in.wav");
  win.texts["Edit2"] = dir.file("in_x2.wav");
  win.texts["Edit17"] = "loud";  // a job started without the window's check
  inspected(44100, 16);
  std::vector<JobReport> reports;
  jobs.set_report_sink([&](const JobReport& r) { reports.push_back(r); });
  run(2, 1);
  using Calls = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(win.enable_calls, (Calls{{"Button4", false}, {"Button4", true}}));
  EXPECT_TRUE(rec.of(1).empty()) << "no pass runs";
  ASSERT_FALSE(win.log_of(1).empty());
  EXPECT_EQ(win.log_of(1).back().rfind("error: ", 0), 0U) << win.log_of(1).back();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_FALSE(reports[0].ok);
}

// Mended: settings the passes cannot convert with are refused by setup, before the output is
// asked about, deleted or created (they used to replace it with an empty file, or with a fully
// clipped one reported as converted, or a wrapped header).
struct RefusedSetup {
  // Also becomes the name of the generated test, so it may hold only characters that GoogleTest
  // accepts there, without spaces or hyphens.
  const char* name;
  int rate;
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> checks;
  std::string error;  ///< the last log line
};
// GoogleTest finds this by argument lookup and prints the name for a failed row; otherwise it
// would dump the bytes of the struct.
void PrintTo(const RefusedSetup& r, std::ostream* os) { *os << r.name; }

class SetupRefusal : public Fixture, public ::testing::WithParamInterface<RefusedSetup> {};

TEST_P(SetupRefusal, NoPassRunsAndTheExistingOutputStaysAsItWas) {
  const RefusedSetup& r = GetParam();
  WavLayout s;
  s.rate = static_cast<std::uint32_t>(r.rate);
  win.texts["Edit1"] = wav("in.wav", s);
  win.texts["Edit2"] = dir.file("in_x2.wav");
  write_file(win.texts["Edit2"], {'k', 'e', 'e', 'p'});
  // Applied after the common boxes, so a row states only what differs from the window's defaults.
  for (const auto& [box, text] : r.texts) win.texts[box] = text;
  for (const auto& [box, on] : r.checks) win.checks[box] = on;
  inspected(r.rate, 16);
  std::vector<JobReport> reports;
  jobs.set_report_sink([&](const JobReport& rep) { reports.push_back(rep); });
  run(2, 1);
  EXPECT_TRUE(rec.of(1).empty()) << "no pass runs";
  // An output already exists here, so the absence of a box shows that the settings are refused
  // before the existing output is looked at.
  EXPECT_TRUE(win.boxes.empty()) << "nobody is asked to replace the output";
  EXPECT_EQ(read_file(dir.file("in_x2.wav")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  ASSERT_FALSE(win.log_of(1).empty());
  EXPECT_EQ(win.log_of(1).back(), r.error);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_FALSE(reports[0].ok);
  EXPECT_TRUE(win.enabled["Button4"]);
}

// Worked limits: 600000000 Hz at 8 bytes a stereo frame is 4.8e9 bytes a second, above the 32-bit
// maximum of 4294967295. From 100 Hz to 500000000 Hz is 5000000 output frames for one input frame,
// above 1048576, while 8000 Hz gives 62500. A volume of 7000 dB is a factor of 10^350, beyond the
// range of a double.
INSTANTIATE_TEST_SUITE_P(
    Settings, SetupRefusal,
    ::testing::Values(RefusedSetup{"ZeroInsertionCutOffZero",
                                   11025,
                                   {{"Edit13", "0"}},
                                   {{"CheckBox8", false}, {"CheckBox9", true}},
                                   "error: the overlap-add filter (mode 1) cannot be designed"},
                      RefusedSetup{"ZeroInsertionWidthZero",
                                   11025,
                                   {{"Edit15", "0"}},
                                   {{"CheckBox8", false}, {"CheckBox10", true}},
                                   "error: the overlap-add filter (mode 2) cannot be designed"},
                      RefusedSetup{"SameRateLowPassWithoutWidth",
                                   44100,
                                   {{"Edit6", "0.99999999999"}},
                                   {{"CheckBox12", true}},
                                   "error: the overlap-add filter (mode 4) cannot be designed"},
                      RefusedSetup{"SincLowPassWithoutWidth",
                                   44100,
                                   {{"Edit6", "0.99999999999"}, {"Edit3", "48000"}},
                                   {{"CheckBox16", false}},
                                   "error: the low-pass filter cannot be designed"},
                      RefusedSetup{"SincTargetRateBeyondTheHeader",
                                   96000,
                                   {{"Edit3", "600000000"}},
                                   {{"CheckBox16", false}, {"CheckBox15", true}},
                                   "error: the target rate 600000000 Hz does not fit the output header"},
                      // Mended: the ratio is bounded by what the sinc converter's budget holds
                      // (one input frame's output), no longer by a block of a fixed read: 8000 Hz
                      // to 500 MHz converts now, in shorter reads.
                      RefusedSetup{"SincRatioBeyondTheConverter",
                                   100,
                                   {{"Edit3", "500000000"}},
                                   {{"CheckBox16", false}},
                                   "error: the sinc converter cannot take 100 Hz to 500000000 Hz: it makes at most "
                                   "1048576 output frames of one input frame"},
                      RefusedSetup{"VolumeWithoutFiniteGain",
                                   44100,
                                   {{"Edit17", "7000"}},
                                   {},
                                   "error: the volume 7000 dB gives no finite gain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fixture, ReportsTellTheOwnerOnTheUiThread) {
  std::vector<JobReport> reports;
  bool off_ui = false;
  jobs.set_report_sink([&](const JobReport& r) {
    // Sticky, so one report on a wrong thread is enough to fail the test. The vector needs no lock
    // only as long as the reports arrive on the thread that reads it.
    off_ui |= !ui.on_ui_thread();
    reports.push_back(r);
  });
  WavLayout bad;
  bad.bits = 8;
  win.dialog_file = wav("good.wav");
  run(1, 1);
  win.dialog_file = wav("bad.wav", bad);
  run(1, 1);
  win.texts["Edit1"] = win.dialog_file;
  win.texts["Edit2"] = dir.file("bad_x2.wav");
  run(2, 1);
  EXPECT_FALSE(off_ui);
  ASSERT_EQ(reports.size(), 3U);
  EXPECT_TRUE(reports[0].step == JobReport::Step::Inspect && reports[0].ok);
  EXPECT_TRUE(reports[1].step == JobReport::Step::Inspect && !reports[1].ok);
  EXPECT_EQ(reports[1].input_path, dir.file("bad.wav"));
  EXPECT_TRUE(reports[2].step == JobReport::Step::Convert && !reports[2].ok);  // the pass refuses 8 bits
  EXPECT_EQ(reports[2].output_path, dir.file("bad_x2.wav"));
}

// ---------------------------------------------------------------- kind 3, the list

TEST_F(Fixture, FiveEntriesSharedByTwoWorkers) {
  // Every entry has a different rate, so a job that reused another file's header would show up in
  // the freq check below.
  const std::uint32_t rates[] = {11025, 22050, 32000, 44100, 48000};
  const Lines names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WavLayout s;
    s.rate = rates[i];
    wav(names[i], s);
  }
  std::filesystem::create_directory(dir.file("out"));
  win.files = names;
  win.input_dir = dir.str();
  win.output_dir = dir.file("out");
  win.checks["CheckBox7"] = true;

  jobs.start_job(3, 1);
  jobs.start_job(3, 2);
  EXPECT_EQ(jobs.running(), 2);
  jobs.wait_all();
  EXPECT_EQ(jobs.running(), 0);

  struct Want {
    unsigned worker;
    std::vector<int> file_nos;
  };
  // File numbers count from 1 and the entries alternate: worker 1 takes the odd ones, worker 2 the
  // even ones. Each is checked in list order, because with two workers each converts one file
  // after another.
  for (const Want& w : {Want{1, {1, 3, 5}}, Want{2, {2, 4}}}) {
    SCOPED_TRACE(w.worker);
    const auto calls = rec.of(w.worker);
    ASSERT_EQ(calls.size(), w.file_nos.size());
    Lines want_starts;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      const int n = w.file_nos[k];
      const std::string& name = names[static_cast<std::size_t>(n - 1)];
      want_starts.push_back(name);
      EXPECT_EQ(calls[k].file_no, n);
      EXPECT_TRUE(calls[k].own_header);
      EXPECT_EQ(calls[k].freq, static_cast<int>(rates[n - 1]));  // its own file's rate
      EXPECT_EQ(calls[k].in_path, dir.str() + "/" + name);
      EXPECT_EQ(calls[k].out_path, dir.file("out") + "/" + name.substr(0, 1) + "_x2.wav");
    }
    const Lines& log = win.log_of(w.worker);
    EXPECT_EQ(starts(log), want_starts);
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[0], " ");
    EXPECT_EQ(log[1], "start file=" + want_starts[0]);
    // Different rates lead to passes that log different opening lines, so both are counted;
    // together they must come to one for each file.
    const long passes = std::count(log.begin(), log.end(), "open hozon file (trans02)") +
                        std::count(log.begin(), log.end(), "open hozon file (trans2)");
    EXPECT_EQ(passes, static_cast<long>(w.file_nos.size()));
  }
  EXPECT_EQ(
      std::count(win.enable_calls.begin(), win.enable_calls.end(), std::pair<std::string, bool>{"Button4", false}), 2);
  EXPECT_TRUE(win.enabled["Button4"]);
  // Each worker leaves its last entry in its own boxes: e.wav, number 5, in worker 1's input and
  // the output of d.wav, number 4, in worker 2's.
  EXPECT_EQ(win.texts["Edit1"], dir.str() + "/e.wav");
  EXPECT_EQ(win.texts["Edit12"], dir.file("out") + "/d_x2.wav");
}

TEST_F(Fixture, ListSkipsUnsupportedAndUnreadableEntries) {
  wav("a.wav");
  WavLayout eight;
  eight.bits = 8;
  wav("bad.wav", eight);
  wav("c.wav");
  WavLayout fast;
  // Doubled it is 2^30 Hz, and at 4 bytes a 16-bit stereo frame that is 2^32 bytes a second, which
  // a 32-bit field would store as 0.
  fast.rate = 536870912;  // twice and four times it wrap the output header
  wav("fast.wav", fast);
  win.files = {"a.wav", "bad.wav", "gone.wav", "c.wav", "fast.wav"};
  win.input_dir = dir.str();
  win.output_dir = dir.str();
  win.texts["Edit19"] = "1";  // one file after another: the log in list order
  run(3, 1);

  std::vector<int> nos;
  for (const PassCall& c : rec.of(1)) nos.push_back(c.file_no);
  // The numbers are positions in the list, so skipped entries leave gaps instead of moving c.wav
  // up to 2.
  EXPECT_EQ(nos, (std::vector<int>{1, 4}));
  const Lines& log = win.log_of(1);
  EXPECT_EQ(starts(log), (Lines{"a.wav", "bad.wav", "gone.wav", "c.wav", "fast.wav"}));
  // One line each for bad.wav and fast.wav; the unreadable gone.wav logs its path instead.
  EXPECT_EQ(std::count(log.begin(), log.end(), "対応していません。"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("fast_x2.wav")));
  EXPECT_EQ(std::count(log.begin(), log.end(), dir.str() + "/gone.wav"), 1);
  ASSERT_EQ(win.boxes.size(), 1U);  // only the unreadable entry shows a box
  EXPECT_EQ(win.boxes[0].text, "ファイルが開けません。");
}

// Joining an empty folder and a name with a slash would give "/a.wav". The test writes no such
// file, so it checks just the paths that the job puts in the boxes.
TEST_F(Fixture, ListFromAnEmptyFolderMeansTheCurrentFolderNotTheRoot) {
  win.files = {"a.wav"};
  win.input_dir = "";
  win.output_dir = "";
  run(3, 1);
  EXPECT_EQ(win.texts["Edit1"], "a.wav");
  EXPECT_EQ(win.texts["Edit2"], "a_x2.wav");
}

TEST_F(Fixture, OneEntryWithTwoWorkers) {
  wav("a.wav");
  win.files = {"a.wav"};
  win.input_dir = win.output_dir = dir.str();
  win.checks["CheckBox7"] = true;
  jobs.start_job(3, 1);
  jobs.start_job(3, 2);
  jobs.wait_all();
  EXPECT_EQ(rec.of(1).size(), 1U);
  EXPECT_TRUE(rec.of(2).empty());
  // A worker without entries ends before it logs anything, even the blank line that precedes a
  // first file.
  EXPECT_TRUE(win.log_of(2).empty());
  // Both jobs enable the button at their end, including the one that had nothing to convert.
  EXPECT_EQ(std::count(win.enable_calls.begin(), win.enable_calls.end(), std::pair<std::string, bool>{"Button4", true}),
            2);
}

// ---------------------------------------------------------------- stopping

TEST_F(Fixture, StopAllAndWaitEndsARunningPass) {
  const std::string in = wav("in.wav");
  win.texts["Edit1"] = in;
  win.texts["Edit2"] = dir.file("out.wav");
  inspected(44100, 16);
  // Set before the job starts; later, the short pass could be over before it was held.
  rec.block = true;
  jobs.start_job(2, 1);
  // Runs the queue on this thread while it waits. The line that the held pass logs after setting
  // entered makes the pump look at the condition again.
  ui.pump_until([&] { return rec.entered.load(); });
  EXPECT_EQ(jobs.running(), 1);
  jobs.stop_all_and_wait();
  EXPECT_EQ(jobs.running(), 0);
  const auto calls = rec.of(1);
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_TRUE(calls[0].stopped);
  EXPECT_TRUE(win.enabled["Button4"]);  // the job still re-enables after a failed pass
}

}  // namespace
