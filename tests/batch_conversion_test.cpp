// The directory batch end to end: the window model, its port and real jobs on their threads,
// converting a folder of small files with one and with two workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "form/FormPort.h"
#include "form/TForm1.h"
#include "job/CfilterJobs.h"
#include "platform/File.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "support/WavFixture.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

// The jobs are built on the port, the form on the jobs, and the port is then given the form. The
// optional breaks that ring: the form is emplaced only once the other members exist, and attach()
// follows before a test can start a job.
struct Desk {
  TestHost host;
  TForm2 form2;
  TForm3 form3;
  FormPort port{host};
  CfilterJobs jobs{host.ui(), port};
  std::optional<TForm1> form;
  std::vector<JobReport> reports;

  Desk() {
    form.emplace(host, jobs, form2, form3);
    port.attach(*form);
    jobs.set_report_sink([this](const JobReport& r) { reports.push_back(r); });
  }
  // The body runs before any member is destroyed, so the form closes while the jobs, the port and
  // the report list that the sink writes to still exist.
  ~Desk() { form->Close(); }

  // Keeps the order in which the reports came in. Inspections and failed conversions are filtered
  // out, so a failed entry shows up as a gap in the numbers.
  std::vector<int> converted_by(unsigned worker) const {
    std::vector<int> nos;
    for (const JobReport& r : reports)
      if (r.step == JobReport::Step::Convert && r.worker == worker && r.ok) nos.push_back(r.file_no);
    return nos;
  }
};

// rfind with position 0 is a prefix test, and 11 is the length of "start file=", so "start
// file=a.wav" yields "a.wav".
Lines starts(const std::vector<std::string>& log) {
  Lines out;
  for (const std::string& l : log)
    if (l.rfind("start file=", 0) == 0) out.push_back(l.substr(11));
  return out;
}

class BatchConversion : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      WavLayout w;
      w.rate = 22050;
      // 6000 samples make 3000 stereo frames of 4 bytes, 12000 bytes in all; at twice the rate the
      // output must hold 24000.
      w.data = pcm16(std::vector<int>(2 * 3000, 1000));
      write_wav(dir.file(name), w);
    }
  }
  TempDir dir;
};

TEST_P(BatchConversion, ConvertsEveryListedFileOnceIntoTheSameFolder) {
  const bool two = GetParam();
  Desk d;
  d.host.confirm_open(dir.file("a.wav"));
  d.form->Button1Click();
  d.jobs.wait_all();
  ASSERT_TRUE(d.form->control("Button4").enabled);
  d.form->set_checked("CheckBox4", true);
  d.form->set_checked("CheckBox7", two);
  d.form->Button4Click();
  d.jobs.wait_all();

  // The list is made before anything is converted, so the outputs are not converted again.
  for (const char* name : {"a_x2.wav", "b_x2.wav", "c_x2.wav"}) {
    SCOPED_TRACE(name);
    const WavInfo out = read_wav(dir.file(name));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.rate, 44100u);
    EXPECT_EQ(out.data_size, 4u * 2 * 3000) << "twice the frames";
  }
  EXPECT_FALSE(file_exists(dir.file("a_x2_x2.wav")));

  const Lines& log1 = d.form2.lines();
  const Lines& log2 = d.form3.lines();
  EXPECT_EQ(std::count(log1.begin(), log1.end(), "quantity of files =3"), 1);
  EXPECT_EQ(std::count(log2.begin(), log2.end(), "quantity of files =3"), two ? 1 : 0);
  ASSERT_EQ(d.form->FileList().size(), 3u);
  EXPECT_EQ(d.form->FileList()[0], "a.wav") << "the chosen file comes first";
  const Lines& list = d.form->FileList();
  if (two) {
    EXPECT_EQ(starts(log1), (Lines{list[0], list[2]}));
    EXPECT_EQ(starts(log2), (Lines{list[1]}));
    EXPECT_EQ(d.converted_by(1), (std::vector<int>{1, 3}));
    EXPECT_EQ(d.converted_by(2), (std::vector<int>{2}));
  } else {
    // One worker converts its entries beside each other: each once, in whatever order they end.
    Lines started = starts(log1);
    std::vector<int> converted = d.converted_by(1);
    std::sort(started.begin(), started.end());
    std::sort(converted.begin(), converted.end());
    Lines sorted_list = list;
    std::sort(sorted_list.begin(), sorted_list.end());
    EXPECT_EQ(started, sorted_list);
    EXPECT_EQ(converted, (std::vector<int>{1, 2, 3}));
  }
  EXPECT_TRUE(d.form->control("Button4").enabled);
  EXPECT_TRUE(d.host.messages.size() == 1 && d.host.messages[0].caption == "ご注意") << "no question, no error";
}

// Closing the window while a two-worker batch converts: the workers stop at their next chunk,
// and the entries they had not started are left alone (no question, nothing created or replaced).
TEST(BatchClose, StopsTheListAndLeavesTheEntriesNotStartedAlone) {
  // The old outputs are three bytes long, so an untouched file, a complete new one (491520 bytes)
  // and a partly written one can be told apart by content and size.
  TempDir dir;
  const std::vector<std::uint8_t> previous = {'o', 'l', 'd'};
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  std::filesystem::create_directories(dir.file("out"));
  for (const char* name : names) {
    WavLayout w;
    w.rate = 22050;
    w.data = pcm16(std::vector<int>(2 * 3 * 20480, 1000));  // three reads of the 2x pass
    write_wav(dir.file(std::string(name) + ".wav"), w);
    write_file(dir.file(std::string("out/") + name + "_x2.wav"), previous);
  }
  Desk d;
  d.host.confirm_open(dir.file("a.wav"));
  d.form->Button1Click();
  d.jobs.wait_all();
  d.host.confirm_save(dir.file("out/a_x2.wav"));
  d.form->Button3Click();
  d.form->set_checked("CheckBox4", true);
  d.form->set_checked("CheckBox7", true);
  bool closing = false;
  // Fires at the first progress above zero, when a conversion is certainly under way; the flag
  // keeps later updates from posting a second close.
  d.form->add_listener([&](std::string_view name) {
    if (name != "ProgressBar1" || closing || d.form->control("ProgressBar1").position == 0) return;
    closing = true;  // as the user would: after this update has reached the window
    d.host.ui().post([&] { d.form->Close(); });
  });
  d.form->Button4Click();
  d.jobs.wait_all();
  // If the batch had ended without the close being posted, the checks below would prove nothing
  // about stopping.
  ASSERT_TRUE(closing);

  Lines started = starts(d.form2.lines());
  for (const std::string& e : starts(d.form3.lines())) started.push_back(e);
  ASSERT_LT(started.size(), 6U);
  std::size_t questions = 0;
  for (const auto& m : d.host.messages) questions += m.caption == "確認";
  // An entry started as the stop arrived may stop before its question.
  EXPECT_LE(questions, started.size()) << "a question for an entry that had not started";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string entry = std::string(name) + ".wav";
    const std::string out_path = dir.file(std::string("out/") + name + "_x2.wav");
    const std::vector<std::uint8_t> out = read_file(out_path);
    // An entry without a start line must still hold its old bytes. A started one may have finished
    // or been stopped, so both the old bytes and the full length are accepted.
    if (std::find(started.begin(), started.end(), entry) == started.end()) {
      EXPECT_EQ(out, previous);
    } else {
      EXPECT_TRUE(out == previous || read_wav(out_path).data_size == 4u * 2 * 3 * 20480)
          << "neither the old output nor a whole new one";
    }
  }
  // Also covers conversions that were cut short: they may leave no file ending in .part behind in
  // the output folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.file("out")))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// The generator replaces the default numeric suffixes, so a failing run names its worker count.
INSTANTIATE_TEST_SUITE_P(Workers, BatchConversion, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TwoWorkers" : "OneWorker"; });

}  // namespace
