// Setup of a run: the engine chosen per input rate and settings with its log lines, the gain and
// its text, the sine and fractional-sinc tables, and engines replaced between two files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "job/CFILTER.h"
#include "platform/UiTaskQueue.h"
#include "support/FakeWindow.h"

using namespace tavo;
using namespace tavo::test;
using Lines = std::vector<std::string>;

namespace {

constexpr double kPi = 3.141592653589793;

struct SetupJob {
  UiTaskQueue ui;
  FakeWindow win{ui};
  CFILTER job{ui, win};
  explicit SetupJob(int rate = 44100, int bits = 16) {
    win.texts["Edit10"] = std::to_string(rate);
    win.texts["Edit16"] = std::to_string(bits);
  }
  /// The settings as the window holds them now, then the setup of one file.
  bool setup() {
    job.read_settings();
    return job.setup_pass();
  }
};

struct EngineRow {
  const char* name;
  int rate;
  std::map<std::string, bool> checks;  // changes from the shipped settings
  int ratio, ola_mode, fft_ste0;
  bool fft2, fft4, sinc_tables;
  int delay;                // the overlap-add engine's delay, or the sinc range (Edit7) without one
  std::string engine_line;  // last log line; "" when only the FFT 2x line (or nothing) follows
};

const EngineRow kEngineRows[] = {
    // The fractional-sinc tables only for the sinc pass (no engine), the one that reads them.
    {"shipped_22050", 22050, {}, 2, -1, 4, true, false, false, 500, " Speed= 2 times"},
    {"shipped_11025", 11025, {}, 4, 3, 4, true, true, false, 629, " (fft_overlap_add:mode 3) len0_half= 2048 4 times"},
    {"shipped_44100", 44100, {}, 0, -1, 4, true, false, false, 500, ""},
    {"shipped_48000", 48000, {}, 0, -1, 4, true, false, false, 500, ""},
    {"lpf_off_11025",
     11025,
     {{"CheckBox2", true}},
     4,
     0,
     4,
     true,
     true,
     false,
     500,
     " (fft_overlap_add:mode 0) len0_half= 1024 4 times"},
    {"zero_insert_11025",
     11025,
     {{"CheckBox8", false}, {"CheckBox9", true}},
     4,
     1,
     4,
     true,
     true,
     false,
     1,
     " (fft_overlap_add:mode 1) len0_half= 512 4 times"},
    {"fixed_fc_11025",
     11025,
     {{"CheckBox8", false}, {"CheckBox10", true}},
     4,
     2,
     4,
     true,
     true,
     false,
     162,
     " (fft_overlap_add:mode 2) len0_half= 512 4 times"},
    {"no_ola_11025", 11025, {{"CheckBox8", false}}, 4, -1, 4, true, false, false, 500, " Speed= 4 times"},
    {"no_engine_11025",
     11025,
     {{"CheckBox8", false}, {"CheckBox16", false}},
     4,
     -1,
     4,
     false,
     false,
     true,
     500,
     " Speed= 4 times"},
    {"same_rate_lpf",
     44100,
     {{"CheckBox12", true}},
     0,
     4,
     1,
     true,
     true,
     false,
     130,
     " (fft_overlap_add:mode 4) len0_half= 512"},
    {"same_rate_nothing", 44100, {{"CheckBox16", false}}, 0, -1, 4, false, false, false, 500, ""},
    {"ratio2_before_lpf", 22050, {{"CheckBox12", true}}, 2, -1, 4, true, false, false, 500, " Speed= 2 times"},
    {"sinc_22050", 22050, {{"CheckBox16", false}}, 2, -1, 4, false, false, true, 500, " Speed= 2 times"},
    // Mended: twice and four times a rate of 2^30 or 2^31-1 are taken in 64 bits (UBSan).
    {"rate_2_30", 1073741824, {}, 0, -1, 4, true, false, false, 500, ""},
    {"rate_2_31_less_1", 2147483647, {{"CheckBox16", false}}, 0, -1, 4, false, false, false, 500, ""},
    // 2^30 + 11025 Hz: four times it is 44100 only modulo 2^32, not a 4x ratio.
    {"rate_beyond_int_times_4", 1073752849, {}, 0, -1, 4, true, false, false, 500, ""},
};

void PrintTo(const EngineRow& r, std::ostream* os) { *os << r.name; }

class EngineTable : public ::testing::TestWithParam<EngineRow> {};

TEST_P(EngineTable, ObjectsFieldsAndLogLines) {
  const EngineRow& r = GetParam();
  for (unsigned worker : {1U, 2U}) {
    SCOPED_TRACE(worker);
    SetupJob s(r.rate);
    for (const auto& [box, on] : r.checks) s.win.checks[box] = on;
    s.job.worker = worker;
    EXPECT_TRUE(s.setup());

    EXPECT_EQ(s.job.freq2, 44100);
    EXPECT_EQ(s.job.freq, r.rate);
    EXPECT_EQ(s.job.ratio, r.ratio);
    EXPECT_EQ(s.job.ola_mode, r.ola_mode);
    EXPECT_EQ(s.job.FFT_STE0, r.fft_ste0);
    // The FFT 2x engine is made only when it runs; where the overlap-add engine runs instead,
    // only the line asking for it is left.
    EXPECT_EQ(s.job.use_fft2, r.fft2 && !r.fft4);
    EXPECT_EQ(s.job.fft2 != nullptr, r.fft2 && !r.fft4);
    if (r.fft2 && !r.fft4) {
      EXPECT_EQ(s.job.fft2->get_len(), 4096);
    }
    EXPECT_EQ(s.job.use_fft4, r.fft4);
    EXPECT_EQ(s.job.fft4 != nullptr, r.fft4);
    if (r.fft4) {
      EXPECT_EQ(s.job.fft4->get_nstep_default0(), r.delay);
      EXPECT_EQ(s.job.ola_delay, r.delay);
      EXPECT_EQ(s.job.sinc_range, 500) << "the sinc range keeps its meaning";
    } else {
      EXPECT_EQ(s.job.sinc_range, r.delay);
    }
    EXPECT_EQ(s.job.sinc_tab_owned, r.sinc_tables);
    EXPECT_EQ(s.job.sinc_tab_q2.size(), r.sinc_tables ? 1002U : 0U);

    // Everything goes to this worker's log: freq2, the FFT 2x line, the engine's design lines
    // (modes 1 to 4), the engine line.
    EXPECT_TRUE(s.win.log_of(3 - worker).empty());
    const Lines& log = s.win.log_of(worker);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "freq2= 44100");
    Lines want_head = {"freq2= 44100"};
    if (r.fft2) want_head.push_back("FFT 2 times up sampling");
    ASSERT_GE(log.size(), want_head.size());
    EXPECT_EQ(Lines(log.begin(), log.begin() + static_cast<long>(want_head.size())), want_head);
    const std::size_t design_lines = r.fft4 && r.ola_mode != 0 ? 4 : 0;
    const std::size_t want_size = want_head.size() + design_lines + (r.engine_line.empty() ? 0 : 1);
    EXPECT_EQ(log.size(), want_size);
    if (!r.engine_line.empty()) {
      EXPECT_EQ(log.back(), r.engine_line);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineTable, ::testing::ValuesIn(kEngineRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Setup, ListWorkerTakesItsOwnHeaderNotTheSharedBoxes) {
  SetupJob s(44100, 16);  // the other worker's file in the boxes
  s.job.freq = 11025;
  s.job.nbit = 24;
  s.job.own_header = true;
  s.setup();
  EXPECT_EQ(s.job.freq, 11025);
  EXPECT_EQ(s.job.nbit, 24);
  EXPECT_EQ(s.job.ola_mode, 3);

  s.job.own_header = false;
  s.setup();
  EXPECT_EQ(s.job.freq, 44100);
  EXPECT_EQ(s.job.nbit, 16);
  EXPECT_EQ(s.job.ola_mode, -1);
}

TEST(Setup, CopiesTheSettings) {
  SetupJob s;
  s.win.checks["CheckBox1"] = true;
  s.win.checks["CheckBox3"] = false;
  s.win.checks["CheckBox13"] = true;
  s.win.checks["CheckBox14"] = true;
  s.win.texts["Edit5"] = "110";
  s.win.texts["Edit6"] = "0.8";
  s.setup();
  EXPECT_TRUE(s.job.settings.to_mono);
  EXPECT_FALSE(s.job.settings.skip_sinc_same_rate);
  EXPECT_FALSE(s.job.settings.lpf_off);
  EXPECT_TRUE(s.job.settings.min_phase);
  EXPECT_TRUE(s.job.settings.min_phase_table);
  EXPECT_EQ(s.job.atten_db, 110.0F);
  EXPECT_EQ(s.job.trans_width, static_cast<float>(1.0 - 0.8));
  EXPECT_FALSE(s.job.use_sin_table);
  EXPECT_TRUE(s.job.sin_table.empty());
  EXPECT_EQ(s.job.sin_table_size, 2000);
}

TEST(Setup, GainFromDecibelsAndItsText) {
  struct Row {
    const char* db;
    double gain;
    const char* text;
  };
  for (const Row& r : {Row{"0", 1.0, "1"}, Row{"20", 10.0, "10"}, Row{"-6", 0.501187233627272, "0.501187233627272"}}) {
    SCOPED_TRACE(r.db);
    SetupJob s;
    s.win.texts["Edit17"] = r.db;
    s.setup();
    EXPECT_NEAR(s.job.gain, r.gain, 1e-15);
    EXPECT_EQ(s.win.texts["Edit18"], r.text);
  }
  SetupJob s;
  s.setup();
  EXPECT_EQ(s.job.gain, 1.0);  // exactly: the passes then leave samples as they are
}

TEST(Setup, SineTableSpansHalfAPeriod) {
  SetupJob s;
  s.win.checks["CheckBox5"] = true;
  s.win.checks["CheckBox16"] = false;  // the sinc pass at a ratio without fixed tables
  s.setup();
  ASSERT_TRUE(s.job.use_sin_table);
  ASSERT_EQ(s.job.sin_table.size(), 2002U);
  EXPECT_EQ(s.job.sin_step, kPi / 2000);
  EXPECT_EQ(s.job.sin_table[0], 0.0);
  EXPECT_NEAR(s.job.sin_table[1000], 1.0, 1e-15);
  EXPECT_NEAR(s.job.sin_table[2000], 1.2246e-16, 1e-19);
  for (int i = 0; i <= 2000; i += 97)
    EXPECT_NEAR(s.job.sin_table[static_cast<std::size_t>(i)], std::sin(i * kPi / 2000), 1e-15);
  s.job.release_buffers();
  EXPECT_FALSE(s.job.use_sin_table);
  EXPECT_TRUE(s.job.sin_table.empty());
}

// Mended: a table is made only for the pass that reads it (the sine table of 2^31 entries that
// an FFT pass never read took 16.8 GB).
TEST(Setup, SineTableOnlyForTheSincSumThatReadsIt) {
  struct Row {
    const char* name;
    int rate;
    bool sinc_pass;
    bool table;
  };
  for (const Row& r :
       {Row{"FFT 2x pass", 44100, false, false}, Row{"sinc pass", 44100, true, true},
        Row{"sinc pass, fixed ratio 2", 22050, true, false}, Row{"overlap-add pass", 11025, true, false}}) {
    SCOPED_TRACE(r.name);
    SetupJob s(r.rate);
    s.win.checks["CheckBox5"] = true;
    s.win.checks["CheckBox16"] = !r.sinc_pass;
    EXPECT_TRUE(s.setup());
    EXPECT_EQ(s.job.use_sin_table, r.table);
    EXPECT_EQ(s.job.sin_table.size(), r.table ? 2002U : 0U);
  }
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

TEST(Setup, FractionalSincTables) {
  SetupJob s(22050);
  s.win.checks["CheckBox16"] = false;
  s.setup();
  ASSERT_TRUE(s.job.sinc_tab_owned);
  const int n = 500;
  const std::vector<double>* tabs[] = {&s.job.sinc_tab_q1, &s.job.sinc_tab_q2, &s.job.sinc_tab_q3};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double q = (k + 1) / 4.0;
    const std::vector<double>& t = *tabs[k];
    ASSERT_EQ(t.size(), static_cast<std::size_t>(2 * n + 2));
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(t[static_cast<std::size_t>(i)], sinc(q - i), 1e-14) << i;
      ASSERT_NEAR(t[static_cast<std::size_t>(n + i)], sinc(q + i), 1e-14) << i;
    }
  }
  const auto& q1 = s.job.sinc_tab_q1;
  const auto& q2 = s.job.sinc_tab_q2;
  const auto& q3 = s.job.sinc_tab_q3;
  EXPECT_NEAR(q2[0], 0.6366198, 1e-7);
  EXPECT_EQ(q2[0], q2[n]);
  EXPECT_NEAR(q2[1], 0.6366198, 1e-7);
  EXPECT_NEAR(q2[n + 1], -0.2122066, 1e-7);
  EXPECT_NEAR(q1[0], 0.9003163, 1e-7);
  EXPECT_NEAR(q1[1], 0.3001054, 1e-7);
  EXPECT_NEAR(q1[n + 1], -0.1800633, 1e-7);
  EXPECT_NEAR(q3[0], 0.3001054, 1e-7);
  EXPECT_NEAR(q3[1], 0.9003163, 1e-7);
}

// A list converts file after file on one object: each setup replaces the engines and tables of
// the file before (the sanitizer build would report anything left behind).
TEST(Setup, SecondSetupReplacesTheFirstFilesEngines) {
  SetupJob s(11025);
  s.setup();
  ASSERT_TRUE(s.job.use_fft4 && !s.job.use_fft2);

  s.win.texts["Edit10"] = "22050";
  s.setup();
  EXPECT_FALSE(s.job.use_fft4);
  EXPECT_EQ(s.job.fft4, nullptr);
  EXPECT_EQ(s.job.FFT_STE0, 4);
  ASSERT_TRUE(s.job.use_fft2);
  EXPECT_NE(s.job.fft2.get(), nullptr);
  EXPECT_FALSE(s.job.sinc_tab_owned);

  s.win.checks["CheckBox16"] = false;
  s.setup();
  EXPECT_FALSE(s.job.use_fft2);
  EXPECT_EQ(s.job.fft2, nullptr);
  EXPECT_EQ(s.job.sinc_tab_q1.size(), 1002U);
  s.win.texts["Edit7"] = "300";  // new tables of the new size
  s.setup();
  EXPECT_EQ(s.job.sinc_tab_q1.size(), 602U);
  s.win.checks["CheckBox16"] = true;

  s.win.texts["Edit10"] = "44100";
  s.win.checks["CheckBox12"] = true;
  s.setup();
  EXPECT_TRUE(s.job.use_fft4);
  EXPECT_EQ(s.job.FFT_STE0, 1);
  EXPECT_EQ(s.job.ola_mode, 4);

  s.job.release_buffers();
  s.job.release_buffers();
  EXPECT_FALSE(s.job.use_fft2 || s.job.use_fft4 || s.job.sinc_tab_owned);
  EXPECT_EQ(s.job.fft2, nullptr);
  EXPECT_EQ(s.job.fft4, nullptr);
}

}  // namespace
