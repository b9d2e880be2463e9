// tavo-convert end to end: the program run as a subprocess on small generated WAV files, with
// standard input from /dev/null (no terminal), its outputs read back with the fixture's own reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo::test;
namespace fs = std::filesystem;

namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// TAVO_CONVERT (set by CMake for ctest), else the binary beside the one of this suite.
std::string program() {
  if (const char* exe = std::getenv("TAVO_CONVERT")) return exe;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "src" / "tavo-convert").string();
}

// Runs tavo-convert in `dir` with `args`; stdin is /dev/null, so nobody can be asked anything.
CliRun run_cli(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string exe = program();
  EXPECT_TRUE(fs::exists(exe)) << exe;
  std::string cmd = "cd " + quoted(dir.str()) + " && exec " + quoted(exe);
  for (const std::string& a : args) cmd += " " + quoted(a);
  const std::string out = dir.file(".stdout"), err = dir.file(".stderr");
  cmd += " </dev/null >" + quoted(out) + " 2>" + quoted(err);
  const int raw = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// A stereo 16-bit sine of `frames` frames with peak `amplitude` (16-bit steps). At 882 Hz one
// period is 50 frames at 44100 Hz, so a multiple of 50 frames ends without a step (whose ringing
// would lift the converted peak).
std::string write_sine(const std::string& path, int frames, double amplitude, std::uint32_t rate = 44100) {
  std::vector<int> samples;
  samples.reserve(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const int v = static_cast<int>(std::lround(amplitude * std::sin(2 * 3.141592653589793 * 882.0 * i / rate)));
    samples.push_back(v);
    samples.push_back(v);
  }
  WavLayout w;
  w.rate = rate;
  w.data = pcm16(samples);
  return write_wav(path, w);
}

// True while the pass that `engine_args` select is not built in yet: the job then logs
// "engine not available" and converts nothing. Asked once per engine.
bool engine_missing(const TempDir& dir, const std::vector<std::string>& engine_args) {
  static std::map<std::vector<std::string>, bool> known;
  auto it = known.find(engine_args);
  if (it != known.end()) return it->second;
  write_sine(dir.file("probe.wav"), 1000, 1000.0);
  std::vector<std::string> args = engine_args;
  for (const char* a : {"-q", "-y", "--log", "-o", ".probe_out.wav", "probe.wav"}) args.push_back(a);
  const bool missing = run_cli(dir, args).err.find("engine not available\n") != std::string::npos;
  fs::remove(dir.file("probe.wav"));
  fs::remove(dir.file(".probe_out.wav"));
  return known[engine_args] = missing;
}

// (The empty branch keeps a following `else` from binding to the hidden `if`.)
#define SKIP_WITHOUT_FFT2(dir)    \
  if (!engine_missing(dir, {})) { \
  } else                          \
    GTEST_SKIP() << "the FFT 2x pass (trans02) is not in this build yet"
#define SKIP_WITHOUT_SINC(dir)                                       \
  if (!engine_missing(dir, {"--engine", "sinc", "--rate", "48000"})) { \
  } else                                                             \
    GTEST_SKIP() << "the sinc-interpolation pass (trans0) is not in this build yet"

// More than one read of the FFT 2x pass (20480 frames), so the output has exactly twice as many;
// a whole number of the sine's periods.
constexpr int kFrames = 30000;
constexpr double kHalfScale = 16384.0;  // -6.02 dBFS

struct Summary {
  std::string path;
  long rate = 0, channels = 0, bits = 0, frames = 0, clipped = 0;
  double audio_s = 0, elapsed_s = 0, speed = 0, peak_dbfs = 0;
};

// "OUT: 88200 Hz, 2 ch, 16 bit, 60000 frames, 0.680 s audio, 0.012 s elapsed, 56.7x real time,
// 0 clipped, peak -6.02 dBFS"
std::vector<Summary> summaries(const std::string& out) {
  std::vector<Summary> result;
  for (const std::string& line : lines_of(out)) {
    // The path may hold ": " itself: take the first split after which the figures parse.
    bool parsed = false;
    for (auto colon = line.find(": "); colon != std::string::npos && !parsed;
         colon = line.find(": ", colon + 1)) {
      Summary s;
      s.path = line.substr(0, colon);
      char tail[8] = {};
      int used = 0;
      parsed = std::sscanf(line.c_str() + colon + 2,
                           "%ld Hz, %ld ch, %ld bit, %ld frames, %lf s audio, %lf s elapsed, "
                           "%lfx real time, %ld clipped, peak %lf dBF%1s%n",
                           &s.rate, &s.channels, &s.bits, &s.frames, &s.audio_s, &s.elapsed_s,
                           &s.speed, &s.clipped, &s.peak_dbfs, tail, &used) == 10 &&
               std::string(tail) == "S" && colon + 2 + static_cast<std::size_t>(used) == line.size();
      if (parsed) result.push_back(s);
    }
    EXPECT_TRUE(parsed) << "not a summary line: " << line;
  }
  return result;
}

std::map<std::string, std::string> settings_of(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines_of(out)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = line.substr(eq + 1, line.find('\t') - eq - 1);
  }
  return values;
}

}  // namespace

// --- Without conversion -------------------------------------------------------------------------

TEST(CliHelp, HelpAndVersionExitZeroAndNameTheOptions) {
  TempDir dir;
  const CliRun help = run_cli(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"Usage: tavo-convert", "-o, --output", "--suffix", "--set NAME=VALUE",
                             "--bits", "--volume", "--rate", "--mono", "--skip-existing",
                             "--overwrite", "--engine", "--batch", "--workers", "--log",
                             "--log-file", "--quiet", "--version", "Exit status"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const CliRun version = run_cli(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tavo-convert ", 0), 0u) << version.out;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  ///< expected on standard error
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoSaysWhyAndConvertsNothing) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), 1000, kHalfScale);
  std::vector<std::string> args = GetParam().args;
  const CliRun r = run_cli(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("take1_x2.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--frobnicate", "take1.wav"}, "unknown option --frobnicate"},
        UsageCase{"MissingValue", {"take1.wav", "--bits"}, "option --bits needs a value"},
        UsageCase{"BadBits", {"--bits", "20", "take1.wav"}, "--bits takes 16, 24 or 32"},
        UsageCase{"BadEngine", {"--engine=cubic", "take1.wav"}, "--engine takes fft or sinc"},
        UsageCase{"NoInput", {}, "no input file"},
        // Boxes the job writes are no settings.
        UsageCase{"WrittenBox", {"--set", "Edit10=96000", "take1.wav"}, "unknown setting 'Edit10'"},
        UsageCase{"NoSuchSetting", {"--set", "Volume=3", "take1.wav"}, "unknown setting 'Volume'"},
        UsageCase{"CheckBoxValue", {"--set", "CheckBox1=yes", "take1.wav"}, "CheckBox1 takes 0 or 1"},
        UsageCase{"VolumeNotANumber", {"--volume", "loud", "take1.wav"}, "Edit17 takes a number"},
        UsageCase{"NoSuchListEntry", {"--set", "ComboBox1=12345", "take1.wav"},
                  "ComboBox1 has no entry '12345'"},
        UsageCase{"SecondWorkerWithoutBatch", {"--workers", "2", "take1.wav"}, "add --batch"},
        UsageCase{"OneOutputForTwoInputs", {"-o", "out.wav", "take1.wav", "take1.wav"},
                  "-o must name a folder"},
        // The window's own settings check, its message box on standard error.
        UsageCase{"RateZero", {"--rate", "0", "take1.wav"},
                  "エラー: サンプリング周波数fsが正の整数ではありません。"},
        UsageCase{"PassBandOne", {"--set", "Edit6=1", "take1.wav"},
                  "エラー: 通過域が0～1内の範囲ではありません。"},
        UsageCase{"DirectEntryItem", {"--set", "ComboBox1=直接入力", "take1.wav"},
                  "エラー: サンプリング周波数fsが整数ではありません。"},
        // Mended: settings that overflowed the sizes of the tables (a crash, or gigabytes) or gave
        // a fully clipped output are refused before any conversion.
        UsageCase{"SumRangeTooLarge", {"--set", "Edit7=2147483647", "--rate", "88200", "take1.wav"},
                  "エラー: 積和計算する指数の範囲が32768以下の正の整数ではありません。"},
        UsageCase{"SineTableTooLarge",
                  {"--set", "CheckBox5=1", "--set", "Edit9=2147483647", "--engine", "sinc", "take1.wav"},
                  "エラー: sin テーブルの大きさが1000000以下の正の整数ではありません。"},
        UsageCase{"ZeroInsertionCutOffZero",
                  {"--rate", "176400", "--set", "CheckBox9=1", "--set", "Edit13=0", "take1.wav"},
                  "エラー: 零挿入FIRのcut offが0～0.5内の範囲ではありません。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliSettings, SetRunsTheCheckBoxHandlersInCommandLineOrder) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> expect;
  };
  const Case cases[] = {
      {{}, {{"Edit3", "44100"}, {"Edit5", "100"}, {"Edit8", "_x2"}, {"CheckBox16", "1"}, {"CheckBox8", "1"}}},
      // A deeper output raises the attenuation; the two depths exclude each other.
      {{"--set", "CheckBox15=1"}, {{"CheckBox15", "1"}, {"Edit5", "110"}}},
      {{"--set", "CheckBox11=1", "--set", "CheckBox15=1"},
       {{"CheckBox11", "0"}, {"CheckBox15", "1"}, {"Edit5", "110"}}},
      {{"--bits", "32", "--bits", "16"}, {{"CheckBox11", "0"}, {"CheckBox15", "0"}, {"Edit5", "100"}}},
      {{"--bits", "24", "--set", "Edit5=60"}, {{"CheckBox11", "1"}, {"Edit5", "60"}}},
      // A zero-insertion 4x mode turns off mono, the filter switch and the other 4x modes.
      {{"--mono", "--set", "CheckBox9=1"}, {{"CheckBox1", "0"}, {"CheckBox8", "0"}, {"CheckBox9", "1"}}},
      {{"--set", "CheckBox9=1", "--set", "CheckBox10=1"}, {{"CheckBox9", "0"}, {"CheckBox10", "1"}}},
      {{"--set", "ComboBox1=48000"}, {{"ComboBox1", "48000"}, {"Edit3", "48000"}}},
      {{"--engine", "sinc", "--rate", "32000", "--suffix", "_y", "--volume", "-6", "--skip-existing"},
       {{"CheckBox16", "0"}, {"Edit3", "32000"}, {"Edit8", "_y"}, {"Edit17", "-6"}, {"CheckBox6", "1"}}},
      {{"--batch", "--workers", "2"}, {{"CheckBox4", "1"}, {"CheckBox7", "1"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--show-settings");
    args.push_back("-q");
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun r = run_cli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto values = settings_of(r.out);
    for (const auto& [name, value] : c.expect) {
      ASSERT_TRUE(values.count(name)) << name;
      EXPECT_EQ(values.at(name), value) << name;
    }
  }
}

TEST(CliRefusal, UnsupportedOrMissingInputExitsWithOneAfterTheWindowsMessage) {
  TempDir dir;
  WavLayout w;
  w.bits = 8;
  w.data.assign(400, 0x80);
  write_wav(dir.file("eight.wav"), w);
  const CliRun r = run_cli(dir, {"-q", "eight.wav", "missing.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("エラー: 対応していません。"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("エラー: ファイルが開けません。"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("eight.wav: not a WAV file that can be converted"), std::string::npos);
  EXPECT_TRUE(r.out.empty());
  // The notice box is left out with -q, and printed once without it.
  EXPECT_EQ(r.err.find("ご注意"), std::string::npos);
  const CliRun loud = run_cli(dir, {"eight.wav", "eight.wav"});
  const auto first = loud.err.find("ご注意: このプログラムはFFT法によって");
  EXPECT_NE(first, std::string::npos) << loud.err;
  EXPECT_EQ(loud.err.find("ご注意", first + 1), std::string::npos);
}

// --- Conversions --------------------------------------------------------------------------------

TEST(CliConvert, SummaryLineTellsTheOutputItsLengthClippingAndPeak) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"-q", "take1.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u) << r.out;
  EXPECT_EQ(s[0].path, "take1_x2.wav");
  EXPECT_EQ(s[0].rate, 88200);
  EXPECT_EQ(s[0].channels, 2);
  EXPECT_EQ(s[0].bits, 16);
  EXPECT_EQ(s[0].frames, 2 * kFrames);
  EXPECT_NEAR(s[0].audio_s, 2.0 * kFrames / 88200, 0.001);
  EXPECT_GT(s[0].speed, 0.0);
  EXPECT_EQ(s[0].clipped, 0);
  EXPECT_NEAR(s[0].peak_dbfs, 20 * std::log10(kHalfScale / 32768), 0.2);

  // The file agrees with its line.
  const WavInfo out = read_wav(dir.file("take1_x2.wav"));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.rate, 88200u);
  EXPECT_EQ(out.channels, 2u);
  EXPECT_EQ(out.bits, 16u);
  EXPECT_EQ(out.data_size, 2u * kFrames * 4u);

  // 12 dB more drives the half-scale sine well past full scale.
  const CliRun loud = run_cli(dir, {"-q", "-y", "--volume", "12", "take1.wav"});
  ASSERT_EQ(loud.status, 0) << loud.err;
  const auto l = summaries(loud.out);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_GT(l[0].clipped, 0);
  EXPECT_NEAR(l[0].peak_dbfs, 20 * std::log10(kHalfScale / 32768) + 12, 0.2);
}

struct NamingCase {
  const char* name;
  std::vector<std::string> args;
  std::string output;  ///< expected output, relative to the test folder
  int bits = 16;
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class CliNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(CliNaming, OutputGoesWhereTheOptionsSay) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  fs::create_directories(dir.file("out"));
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  std::vector<std::string> args = GetParam().args;
  args.push_back("take1.wav");
  const CliRun r = run_cli(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(fs::path(s[0].path).lexically_normal(), fs::path(GetParam().output).lexically_normal());
  EXPECT_EQ(s[0].bits, GetParam().bits);
  const WavInfo out = read_wav(dir.file(GetParam().output));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.bits, GetParam().bits);
  // Nothing else was written beside the input.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.str()))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  const std::size_t expected = GetParam().output.rfind("out/", 0) == 0 ? 2 : 3;  // take1, out, result
  EXPECT_EQ(names.size(), expected) << ::testing::PrintToString(names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNaming,
    ::testing::Values(NamingCase{"Proposed", {"-q"}, "take1_x2.wav"},
                      NamingCase{"Suffix", {"-q", "--suffix", "_up"}, "take1_up.wav"},
                      NamingCase{"OutputFile", {"-q", "-o", "renamed.wav"}, "renamed.wav"},
                      NamingCase{"OutputFolder", {"-q", "-o", "out"}, "out/take1_x2.wav"},
                      NamingCase{"SuffixIntoFolder", {"-q", "--suffix=-hi", "-o", "out/"},
                                 "out/take1-hi.wav"},
                      NamingCase{"Bits24", {"-q", "--bits", "24"}, "take1_x2.wav", 24},
                      NamingCase{"Bits32", {"-q", "--set", "CheckBox15=1"}, "take1_x2.wav", 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliConvert, ExistingOutputIsKeptWithoutATerminalUnlessOverwriteIsGiven) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  write_file(dir.file("take1_x2.wav"), {'k', 'e', 'e', 'p'});

  const CliRun refused = run_cli(dir, {"-q", "take1.wav"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("確認: 既に保存ファイルが存在します。削除します。OKですか？"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("-y (--overwrite)"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.empty());
  EXPECT_EQ(read_file(dir.file("take1_x2.wav")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

  const CliRun skipped = run_cli(dir, {"-q", "--skip-existing", "take1.wav"});
  EXPECT_EQ(skipped.status, 1);
  EXPECT_NE(skipped.err.find("skipped"), std::string::npos) << skipped.err;
  EXPECT_EQ(read_file(dir.file("take1_x2.wav")).size(), 4u);

  const CliRun replaced = run_cli(dir, {"-q", "-y", "take1.wav"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(read_wav(dir.file("take1_x2.wav")).data_size, 2u * kFrames * 4u);
}

TEST(CliConvert, SeveralInputsOneRefusedTheOthersConvertedAndExitOne) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  write_sine(dir.file("a.wav"), kFrames, kHalfScale);
  write_file(dir.file("junk.wav"), std::vector<std::uint8_t>(64, 'x'));
  write_sine(dir.file("b.wav"), kFrames, kHalfScale, 48000);
  const CliRun r = run_cli(dir, {"-q", "a.wav", "junk.wav", "b.wav"});
  EXPECT_EQ(r.status, 1);
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 2u) << r.out;
  EXPECT_EQ(s[0].path, "a_x2.wav");
  EXPECT_EQ(s[1].path, "b_x2.wav");
  EXPECT_EQ(s[1].rate, 96000);
  EXPECT_NE(r.err.find("junk.wav"), std::string::npos) << r.err;
}

TEST(CliConvert, LogFollowsTheWorkersLogsOnStandardErrorAndIntoAFile) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"-q", "--log", "--log-file", "run.log", "take1.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = slurp(dir.file("run.log"));
  for (const std::string& text : {r.err, file}) {
    EXPECT_NE(text.find("take1.wav\n"), std::string::npos);
    EXPECT_NE(text.find(" freq=44100\n"), std::string::npos);
    EXPECT_NE(text.find("freq2= 44100\n"), std::string::npos);
    EXPECT_NE(text.find("FFT 2 times up sampling\n"), std::string::npos);
  }
}

TEST(CliConvert, SincEngineConvertsToTheGivenRate) {
  TempDir dir;
  SKIP_WITHOUT_SINC(dir);
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"-q", "--engine", "sinc", "--rate", "48000", "take1.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].rate, 48000);
  EXPECT_NEAR(static_cast<double>(s[0].frames), kFrames * 48000.0 / 44100.0, 0.01 * kFrames);
  EXPECT_EQ(read_wav(dir.file("take1_x2.wav")).rate, 48000u);
}

class CliBatch : public ::testing::TestWithParam<int> {};

TEST_P(CliBatch, ConvertsTheInputsFolderIntoTheOutputFolder) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  fs::create_directories(dir.file("in"));
  fs::create_directories(dir.file("out"));
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    write_sine(dir.file(std::string("in/") + name), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"-q", "--batch", "--workers", std::to_string(GetParam()), "-o", "out",
                              "in/b.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 3u) << r.out;
  for (const char* name : {"a_x2.wav", "b_x2.wav", "c_x2.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_wav(dir.file(std::string("out/") + name)).data_size, 2u * kFrames * 4u);
  }
  for (const Summary& one : s) EXPECT_EQ(one.frames, 2 * kFrames);
}

INSTANTIATE_TEST_SUITE_P(Workers, CliBatch, ::testing::Values(1, 2));

TEST(CliBatchNames, BareFileNameConvertsTheCurrentFolderIntoItself) {
  TempDir dir;
  SKIP_WITHOUT_FFT2(dir);
  for (const char* name : {"a.wav", "b.wav"}) write_sine(dir.file(name), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"-q", "--batch", "b.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(summaries(r.out).size(), 2u) << r.out;
  for (const char* name : {"a_x2.wav", "b_x2.wav"})
    EXPECT_EQ(read_wav(dir.file(name)).data_size, 2u * kFrames * 4u) << name;
}
