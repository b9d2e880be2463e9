// tavo-convert end to end: the program run as a subprocess on small generated WAV files, with
// standard input from /dev/null (no terminal), its outputs read back with the fixture's own reader.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "job/SndFile.h"
#include "platform/File.h"
#include "support/OtherUser.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

using namespace tavo::test;
using tavo::container_for_name;
using tavo::container_format;
using tavo::FileHandle;
using tavo::OutForm;
using tavo::SndfileOutput;
using tavo::TextTags;
namespace fs = std::filesystem;

namespace {

// What one run of the program left behind. status keeps -1 when the process did not end through a
// normal exit, a value that no exit code can take, so a run killed by a signal fails a comparison
// with 0, 1 or 2. out and err are complete copies, so a later run in the same folder does not
// change them.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> lines_of(const std::string& text) {
  // A newline at the end of the text adds no empty last line, while an empty line in the middle is
  // kept: "a\n\nb\n" gives "a", "" and "b". CliTally relies on this when it compares the whole
  // rest of standard error, from the tally to the end, with a list.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// TAVO_CONVERT (set by CMake for ctest), else the binary beside the one of this suite.
std::string program() {
  // The path has to hold from two places: run_cli tests it with fs::exists in the test's own
  // working directory, and the shell starts it after changing into the temporary folder. An
  // absolute path meets both.
  if (const char* exe = std::getenv("TAVO_CONVERT")) return exe;
  // The symbolic link gives the absolute path of this test binary, so the result does not depend
  // on where ctest was started: from build/tests/cli_test it leads to
  // build/tests/../src/tavo-convert.
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "src" / "tavo-convert").string();
}

// Runs tavo-convert in `dir` with `args`; stdin is /dev/null, so nobody can be asked anything.
// `shell` runs in the same shell first (a ulimit, a trap).
CliRun run_cli(const TempDir& dir, const std::vector<std::string>& args, const std::string& shell = "") {
  const std::string exe = program();
  // An expectation and no assertion, as the function returns a value. With the binary absent the
  // run still takes place and its status then fails the caller's check too, but this message names
  // the path that was tried.
  EXPECT_TRUE(fs::exists(exe)) << exe;
  // A run that hangs (a FIFO opened without a writer, say) is ended and fails its test instead of
  // the suite.
  std::string cmd = "cd " + quoted(dir.str()) + " || exit 127; " + shell + " exec timeout -s KILL 120 " + quoted(exe);
  // The arguments are quoted one by one, while `shell` went in raw, since it has to act as shell
  // code; it must therefore end with its own ';' before exec. The exec replaces the shell with
  // timeout, which hands on the program's exit status, so no shell stands between that status and
  // std::system.
  for (const std::string& a : args) cmd += " " + quoted(a);
  // The leading dot marks these two as the harness's own: CliNaming and strays() leave them out of
  // their counts. The names are the same for each run in a folder, so runs one after the other
  // overwrite them, and two at once share them, after which their texts can't be told apart.
  const std::string out = dir.file(".stdout"), err = dir.file(".stderr");
  cmd += " </dev/null >" + quoted(out) + " 2>" + quoted(err);
  const int raw = std::system(cmd.c_str());
  CliRun r;
  // std::system returns a wait status, not an exit code; the macros take the code out of it. A
  // child ended by a signal has no code and becomes -1. A failed cd shows up as 127.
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
    // The phase advances by 882/44100 = 1/50 period per frame, so the crest at a quarter period
    // falls between frames 12 and 13, which both hold 16384 x 0.998 = 16352 at half scale. In a
    // doubled file the crest lies on frame 25 and reaches the full 16384, so an output peak
    // slightly above the input's is expected.
    const int v = static_cast<int>(std::lround(amplitude * std::sin(2 * 3.141592653589793 * 882.0 * i / rate)));
    // The same value goes in twice, left then right, as the data is interleaved. Both channels are
    // therefore equal, and a mono mix of them keeps the level.
    samples.push_back(v);
    samples.push_back(v);
  }
  WavLayout w;
  w.rate = rate;
  w.data = pcm16(samples);
  return write_wav(path, w);
}

// More than one read of the FFT 2x pass (20480 frames), so the output has exactly twice as many;
// a whole number of the sine's periods.
constexpr int kFrames = 30000;
constexpr double kHalfScale = 16384.0;  // -6.02 dBFS

struct Summary {
  std::string path;
  long rate = 0, channels = 0, bits = 0, frames = 0, clipped = 0;
  double audio_s = 0, elapsed_s = 0, speed = 0, peak_dbfs = 0;
  std::string engine;
  std::string mode;  ///< "precise" or "classic"
  bool is_float = false;
  bool dithered = false;
};

// "OUT: 88200 Hz, 2 ch, 16 bit, 60000 frames, 0.680 s audio, 0.012 s elapsed, 56.7x real time,
// 0 clipped, peak -6.02 dBFS"
std::vector<Summary> summaries(const std::string& out) {
  std::vector<Summary> result;
  for (const std::string& line : lines_of(out)) {
    // The path may hold ": " itself: take the first split after which the figures parse.
    bool parsed = false;
    for (auto colon = line.find(": "); colon != std::string::npos && !parsed; colon = line.find(": ", colon + 1)) {
      Summary s;
      s.path = line.substr(0, colon);
      // A float output says so after its bits, and so does a dithered one.
      std::string figures = line.substr(colon + 2);
      const auto fl = figures.find(" bit float, ");
      if (fl != std::string::npos) {
        s.is_float = true;
        figures.replace(fl, 12, " bit, ");
      }
      const auto di = figures.find(" bit, dithered, ");
      if (di != std::string::npos) {
        s.dithered = true;
        figures.replace(di, 16, " bit, ");
      }
      char tail[8] = {};
      int used = 0;
      parsed = std::sscanf(figures.c_str(),
                           "%ld Hz, %ld ch, %ld bit, %ld frames, %lf s audio, %lf s elapsed, "
                           "%lfx real time, %ld clipped, peak %lf dBF%1s%n",
                           &s.rate, &s.channels, &s.bits, &s.frames, &s.audio_s, &s.elapsed_s, &s.speed, &s.clipped,
                           &s.peak_dbfs, tail, &used) == 10 &&
               std::string(tail) == "S";
      // The engine that made the file and its arithmetic close the line.
      const std::string rest = parsed ? figures.substr(static_cast<std::size_t>(used)) : "";
      const auto mode = rest.rfind(", ");
      parsed = parsed && rest.rfind(", ", 0) == 0 && mode > 0 && mode != std::string::npos;
      if (parsed) {
        s.engine = rest.substr(2, mode - 2);
        s.mode = rest.substr(mode + 2);
        parsed = s.mode == "precise" || s.mode == "classic";
      }
      if (parsed) result.push_back(s);
    }
    EXPECT_TRUE(parsed) << "not a summary line: " << line;
  }
  return result;
}

std::map<std::string, std::string> settings_of(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines_of(out)) {
    // Lines without '=' are passed over, and if a name came twice the later value would win. The
    // value begins after the first '=', so it may itself contain another one.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The value ends at the tab that separates it from whatever follows. For "Edit3=44100\t..."
    // the '=' is at 5 and the tab at 11, so 11 - 5 - 1 = 5 characters are taken. Without a tab
    // find returns npos, the count becomes huge and substr cuts it at the end of the line.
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
  // The texts are looked up one at a time, and the failure message prints the one that is absent
  // from the help. An option that is renamed in the program has to be renamed here as well.
  for (const char* option : {"Usage: tavo-convert",
                             "-o, --output",
                             "--suffix",
                             "--set NAME=VALUE",
                             "--bits",
                             "--volume",
                             "--dither",
                             "--rate",
                             "--mono",
                             "--skip-existing",
                             "--overwrite",
                             "--engine",
                             "--batch",
                             "--workers",
                             "--log",
                             "--log-file",
                             "--spectrum",
                             "--quiet",
                             "--version",
                             "Exit status"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const CliRun version = run_cli(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match at the very start only, so this asks whether the text begins
  // with the prefix. The same idiom is used for log, error and summary texts further down.
  EXPECT_EQ(version.out.rfind("tavo-convert ", 0), 0u) << version.out;
}

// A command line that must be turned down before any conversion starts. args is the complete list,
// with take1.wav where the case needs it, because some cases depend on its place or on its
// absence.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  ///< expected on standard error
};
// GoogleTest finds this through the namespace of the argument and shows the name in place of a
// dump of the object's bytes. It must stay in the same namespace as the struct; the other case
// structs have their own for the same reason.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class but the parameter type: TEST_P and the instantiation are tied
// together by this name.
class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoSaysWhyAndConvertsNothing) {
  TempDir dir;
  // A valid input is there in each case, so a refusal can't be blamed on an absent file. 1000
  // frames are enough, as nothing should be converted.
  write_sine(dir.file("take1.wav"), 1000, kHalfScale);
  std::vector<std::string> args = GetParam().args;
  const CliRun r = run_cli(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Exit status 2 alone would not show that the refusal came first. An empty standard output means
  // that no summary was printed, and the absent take1_x2.wav means that no output was started
  // under its default name.
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("take1_x2.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--frobnicate", "take1.wav"}, "unknown option --frobnicate"},
        UsageCase{"MissingValue", {"take1.wav", "--bits"}, "option --bits needs a value"},
        UsageCase{"BadBits", {"--bits", "20", "take1.wav"}, "--bits takes 16, 24, 32, 32f or 64f (float)"},
        UsageCase{"BadEngine", {"--engine=cubic", "take1.wav"}, "--engine takes fft, ola or sinc"},
        UsageCase{"NoInput", {}, "no input file"},
        // Every input is there before anything is converted; sox's "IN OUT" is met with a hint.
        UsageCase{"SoxStyleOutput",
                  {"take1.wav", "out.wav"},
                  "tavo-convert: out.wav: no such file; to write the output there, give -o out.wav "
                  "(tavo-convert take1.wav -o out.wav)"},
        UsageCase{"MissingFirstInput", {"gone.wav", "take1.wav"}, "tavo-convert: gone.wav: no such file\n"},
        UsageCase{"FolderWithoutBatch", {".", "take1.wav"}, ". is a folder; --batch converts its .wav files"},
        // Boxes the job writes are no settings.
        UsageCase{"WrittenBox", {"--set", "Edit10=96000", "take1.wav"}, "unknown setting 'Edit10'"},
        UsageCase{"NoSuchSetting", {"--set", "Volume=3", "take1.wav"}, "unknown setting 'Volume'"},
        UsageCase{"CheckBoxValue", {"--set", "CheckBox1=yes", "take1.wav"}, "CheckBox1 takes 0 or 1"},
        // Option errors speak of the option and its unit, not of the control behind it.
        UsageCase{"VolumeNotANumber",
                  {"--volume", "loud", "take1.wav"},
                  "--volume takes a gain in dB (a number such as -3 or 1.5), not 'loud'"},
        UsageCase{"RateNegative",
                  {"--rate", "-5", "take1.wav"},
                  "--rate takes a sampling rate in Hz (a whole number such as 48000), not '-5'"},
        UsageCase{"SettingNotANumber", {"--set", "Edit17=loud", "take1.wav"}, "Edit17 takes a number"},
        UsageCase{"NoSuchListEntry", {"--set", "ComboBox1=12345", "take1.wav"}, "ComboBox1 has no entry '12345'"},
        UsageCase{"ThreadsTooMany",
                  {"--threads", "65", "take1.wav"},
                  "--threads takes a whole number from 0 to 64, not '65'"},
        UsageCase{
            "ThreadsSetting", {"--set", "Edit19=-1", "take1.wav"}, "エラー: スレッド数が0～64の整数ではありません。"},
        UsageCase{"SecondWorkerWithoutBatch", {"--workers", "2", "take1.wav"}, "add --batch"},
        UsageCase{"OneOutputForTwoInputs", {"-o", "out.wav", "take1.wav", "take1.wav"}, "-o must name a folder"},
        UsageCase{"OnePlotForTwoInputs",
                  {"--spectrum", "p.svg", "take1.wav", "take1.wav"},
                  "--spectrum p.svg plots one conversion; with several inputs or --batch give a folder"},
        UsageCase{"OnePlotForABatch", {"--batch", "--spectrum", "p.svg", "take1.wav"}, "plots one conversion"},
        UsageCase{"PlotToStandardOutput",
                  {"--spectrum", "-", "take1.wav"},
                  "--spectrum takes the name of an SVG file or of a folder (DIR/), not '-'"},
        // The window's own settings check, its message box on standard error.
        UsageCase{
            "RateZero", {"--set", "Edit3=0", "take1.wav"}, "エラー: サンプリング周波数fsが正の整数ではありません。"},
        UsageCase{"PassBandOne", {"--set", "Edit6=1", "take1.wav"}, "エラー: 通過域が0～1内の範囲ではありません。"},
        UsageCase{"DirectEntryItem",
                  {"--set", "ComboBox1=直接入力", "take1.wav"},
                  "エラー: サンプリング周波数fsが整数ではありません。"},
        // Mended: settings that overflowed the sizes of the tables (a crash, or gigabytes) or gave
        // a fully clipped output are refused before any conversion.
        UsageCase{"SumRangeTooLarge",
                  {"--set", "Edit7=2147483647", "--rate", "88200", "take1.wav"},
                  "エラー: 積和計算する指数の範囲が32768以下の正の整数ではありません。"},
        UsageCase{"SineTableTooLarge",
                  {"--set", "CheckBox5=1", "--set", "Edit9=2147483647", "--engine", "sinc", "take1.wav"},
                  "エラー: sin テーブルの大きさが1000000以下の正の整数ではありません。"},
        UsageCase{"ZeroInsertionCutOffZero",
                  {"--rate", "176400", "--set", "CheckBox9=1", "--set", "Edit13=0", "take1.wav"},
                  "エラー: 零挿入FIRのcut offが0～0.5内の範囲ではありません。"},
        // Mended: millions of dB asked the sinc pass for a low-pass of millions of taps (0.85 GB,
        // 11 times slower than real time); the attenuation is bounded as the zero-insertion FIR's.
        UsageCase{"AttenuationTooLarge",
                  {"--set", "Edit5=2400000", "--rate", "48000", "take1.wav"},
                  "tavo-convert: Edit5 (the stop-band attenuation, dB) is '2400000'; it takes a whole number from "
                  "50 to 250 (エラー: 減衰量が50～250内の範囲ではありません。)"},
        UsageCase{"AttenuationInExponentForm",
                  {"--set", "Edit5=2.4e6", "--rate", "48000", "take1.wav"},
                  "tavo-convert: Edit5 (the stop-band attenuation, dB) is '2.4e6'; it takes a whole number from 50 "
                  "to 250 (エラー: 減衰量が整数ではありません。)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliSettings, SetRunsTheCheckBoxHandlersInCommandLineOrder) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> expect;
  };
  const Case cases[] = {
      {{}, {{"Edit3", "44100"}, {"Edit5", "100"}, {"Edit8", "_x2"}, {"CheckBox16", "1"}, {"CheckBox8", "1"}}},
      // Dither only when asked: the designed outputs stay bit-exact.
      {{}, {{"CheckBox22", "0"}}},
      {{"--dither"}, {{"CheckBox22", "1"}}},
      // The precision design and the input's channels by default; the window's designs with
      // --classic.
      {{}, {{"CheckBox24", "1"}, {"CheckBox25", "1"}}},
      {{"--classic"}, {{"CheckBox24", "0"}, {"CheckBox25", "0"}}},
      {{"--classic", "--precise"}, {{"CheckBox24", "1"}}},
      {{}, {{"Edit19", "0"}}},
      {{"--threads", "3"}, {{"Edit19", "3"}}},
      // A deeper output raises the attenuation; the two depths exclude each other.
      {{"--set", "CheckBox15=1"}, {{"CheckBox15", "1"}, {"Edit5", "110"}}},
      {{"--set", "CheckBox11=1", "--set", "CheckBox15=1"},
       {{"CheckBox11", "0"}, {"CheckBox15", "1"}, {"Edit5", "110"}}},
      {{"--bits", "32", "--bits", "16"}, {{"CheckBox11", "0"}, {"CheckBox15", "0"}, {"Edit5", "100"}}},
      {{"--bits", "24", "--set", "Edit5=60"}, {{"CheckBox11", "1"}, {"Edit5", "60"}}},
      {{"--bits", "64f"}, {{"CheckBox26", "1"}, {"CheckBox18", "0"}, {"Edit5", "110"}}},
      {{"--bits", "64f", "--bits", "32f"}, {{"CheckBox26", "0"}, {"CheckBox20", "1"}}},
      {{"--bits", "32f", "--bits", "64f"}, {{"CheckBox26", "1"}, {"CheckBox20", "0"}}},
      {{"--bits", "64f", "--bits", "16"}, {{"CheckBox26", "0"}, {"Edit5", "100"}}},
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
  // Each setting under its own caption.
  const std::vector<std::string> lines = lines_of(run_cli(dir, {"--show-settings"}).out);
  for (const char* line : {"Edit19=0\tスレッド数（0は自動）", "Edit6=0.9\t通過域（fs/2 に対する比率）"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// One line per problem: the English first, the window's box in parentheses; -q leaves out all
// but the problems; the window's start-up notice only with --classic, once.
TEST(CliRefusal, EachProblemIsOneLineAndQuietKeepsOnlyThem) {
  TempDir dir;
  WavLayout w;
  w.rate = 0;
  w.data.assign(600, 0);
  write_wav(dir.file("three.wav"), w);
  write_sine(dir.file("take1.wav"), 1000, kHalfScale);
  const std::string refused =
      "tavo-convert: three.wav: a sampling rate of 0 Hz; Tavo reads 1 to 134217727 Hz (four times the rate must fit "
      "the output header) (エラー: 対応していません。)";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> err;  ///< every line of standard error
    bool summary;                  ///< take1's line on standard output
  };
  const Case cases[] = {
      {{"three.wav", "take1.wav"}, {refused, "1 converted, 1 failed, 0 skipped", "  failed: " + refused.substr(14)}, true},
      {{"-q", "three.wav", "take1.wav"}, {refused}, false},
      {{"-q", "take1.wav"}, {}, false},
      {{"--classic", "three.wav"},
       {"ご注意: このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。動作の保障はありません。",
        refused},
       false},
      {{"--classic", "-q", "three.wav"}, {refused}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-y");
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun r = run_cli(dir, args);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(lines_of(r.err), c.err);
    EXPECT_EQ(summaries(r.out).size(), c.summary ? 1u : 0u) << r.out;
  }
}

// --- Conversions --------------------------------------------------------------------------------

// The command line's defaults: the precision design and the input's channel count; --classic
// gives the window's (classic arithmetic, a doubled mono input written as two equal channels).
TEST(CliConvert, DefaultsArePreciseAndKeepTheChannels) {
  TempDir dir;
  std::vector<int> mono;
  for (int i = 0; i < kFrames; ++i)
    mono.push_back(static_cast<int>(std::lround(kHalfScale * std::sin(2 * 3.141592653589793 * 882.0 * i / 44100))));
  WavLayout w;
  w.channels = 1;
  w.data = pcm16(mono);
  write_wav(dir.file("m.wav"), w);
  struct Case {
    std::vector<std::string> args;
    long channels;
    const char* mode;
  };
  const Case cases[] = {{{"-o", "default.wav"}, 1, "precise"},
                        {{"-o", "two.wav", "--set", "CheckBox25=0"}, 2, "precise"},
                        {{"-o", "classic.wav", "--classic"}, 2, "classic"},
                        {{"-o", "classic_mono.wav", "--classic", "--set", "CheckBox25=1"}, 1, "classic"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("m.wav");
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0].channels, c.channels);
    EXPECT_EQ(s[0].mode, c.mode);
    EXPECT_EQ(s[0].frames, 2 * kFrames);
  }
  // One channel holds what each of the two equal ones would.
  for (const auto& [one, two] : {std::pair{"default.wav", "two.wav"}, std::pair{"classic_mono.wav", "classic.wav"}}) {
    const WavInfo m = read_wav(dir.file(one)), st = read_wav(dir.file(two));
    ASSERT_TRUE(m.ok && st.ok);
    ASSERT_EQ(m.channels, 1u);
    ASSERT_EQ(st.data.size(), 2 * m.data.size());
    for (std::size_t f = 0; f < m.data.size() / 2; ++f) {
      ASSERT_EQ(st.data[4 * f], m.data[2 * f]) << one << " frame " << f;
      ASSERT_EQ(st.data[4 * f + 1], m.data[2 * f + 1]) << one << " frame " << f;
    }
  }
  // The precision design is not the classic one.
  EXPECT_NE(read_wav(dir.file("two.wav")).data, read_wav(dir.file("classic.wav")).data);
}

TEST(CliConvert, SummaryLineTellsTheOutputItsLengthClippingAndPeak) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"take1.wav"});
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
  EXPECT_FALSE(s[0].dithered);

  // The file agrees with its line.
  const WavInfo out = read_wav(dir.file("take1_x2.wav"));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.rate, 88200u);
  EXPECT_EQ(out.channels, 2u);
  EXPECT_EQ(out.bits, 16u);
  EXPECT_EQ(out.data_size, 2u * kFrames * 4u);

  // 12 dB more drives the half-scale sine well past full scale.
  const CliRun loud = run_cli(dir, {"-y", "--volume", "12", "take1.wav"});
  ASSERT_EQ(loud.status, 0) << loud.err;
  const auto l = summaries(loud.out);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_GT(l[0].clipped, 0);
  // The peak is that of the samples written, which clipping holds at full scale.
  EXPECT_NEAR(l[0].peak_dbfs, 0.0, 0.01);
  // A clipped file is never silent: a warning with the count, the level before clipping and the
  // volume that would have kept it whole (the sine peaks at -6.02 dBFS, between the input's
  // samples; +12 dB puts it at +5.98, which the doubled rate samples; where the file starts,
  // at the sine's kink, the precise low-pass rings 3 steps in 16384 higher, 0.002 dB, so the
  // volume that keeps it may be a hundredth less than 6.02).
  char warning[160];
  std::snprintf(warning, sizeof warning,
                "tavo-convert: warning: take1_x2.wav: %lld samples clipped; the peak before clipping was +5.98",
                static_cast<long long>(l[0].clipped));
  EXPECT_NE(loud.err.find(warning), std::string::npos) << loud.err;
  const std::size_t keeps = loud.err.find("; --volume ");
  ASSERT_NE(keeps, std::string::npos) << loud.err;
  EXPECT_NEAR(std::atof(loud.err.c_str() + keeps + 11), 6.02, 0.0101) << loud.err;
  EXPECT_NE(loud.err.find(" or lower avoids it", keeps), std::string::npos) << loud.err;
}

// Options that decide the output's place, and where the file should then be. bits is 16 where the
// case says nothing about it, the depth of the input that write_sine makes.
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
  // The folder exists in each case, also in those that do not use it: the count of names at the
  // end includes it, and "-o out" without a slash has to be recognised as a folder because it is
  // one on disk.
  fs::create_directories(dir.file("out"));
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  std::vector<std::string> args = GetParam().args;
  args.push_back("take1.wav");
  const CliRun r = run_cli(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u);
  // Normalised on both sides, since the program may print a path such as ./take1_x2.wav or
  // out//take1_x2.wav for the same file.
  EXPECT_EQ(fs::path(s[0].path).lexically_normal(), fs::path(GetParam().output).lexically_normal());
  EXPECT_EQ(s[0].bits, GetParam().bits);
  const WavInfo out = read_wav(dir.file(GetParam().output));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.bits, GetParam().bits);
  // Nothing else was written beside the input.
  std::vector<std::string> names;
  // Looks at the top level only, without names that begin with a dot. Two names are left when the
  // result went into out, namely take1.wav and out; otherwise the result is the third. A temporary
  // or a second output beside the input would raise the count.
  for (const auto& e : fs::directory_iterator(dir.str()))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  const std::size_t expected = GetParam().output.rfind("out/", 0) == 0 ? 2 : 3;  // take1, out, result
  EXPECT_EQ(names.size(), expected) << ::testing::PrintToString(names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliNaming,
    ::testing::Values(NamingCase{"Proposed", {}, "take1_x2.wav"},
                      NamingCase{"Suffix", {"--suffix", "_up"}, "take1_up.wav"},
                      NamingCase{"OutputFile", {"-o", "renamed.wav"}, "renamed.wav"},
                      NamingCase{"OutputFolder", {"-o", "out"}, "out/take1_x2.wav"},
                      NamingCase{"SuffixIntoFolder", {"--suffix=-hi", "-o", "out/"}, "out/take1-hi.wav"},
                      NamingCase{"Bits24", {"--bits", "24"}, "take1_x2.wav", 24},
                      NamingCase{"Bits32", {"--set", "CheckBox15=1"}, "take1_x2.wav", 32},
                      // A rate not twice the input's names itself; --suffix and --classic keep theirs.
                      NamingCase{"RateUp", {"--rate", "48000"}, "take1_48k.wav"},
                      NamingCase{"RateDown", {"--rate", "22050"}, "take1_22k05.wav"},
                      NamingCase{"RateFour", {"--rate", "176400"}, "take1_176k4.wav"},
                      NamingCase{"RateTwice", {"--rate", "88200"}, "take1_x2.wav"},
                      NamingCase{"RateSame", {"--rate", "44100"}, "take1_44k1.wav"},
                      NamingCase{"RateLow", {"--rate", "800"}, "take1_800Hz.wav"},
                      NamingCase{"RateIntoFolder", {"--rate", "8000", "-o", "out/"}, "out/take1_8k.wav"},
                      NamingCase{"RateWithSuffix", {"--rate", "48000", "--suffix", "_up"}, "take1_up.wav"},
                      NamingCase{"RateClassic", {"--rate", "48000", "--classic"}, "take1_x2.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliConvert, ExistingOutputIsKeptWithoutATerminalUnlessOverwriteIsGiven) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  write_file(dir.file("take1_x2.wav"), {'k', 'e', 'e', 'p'});

  const CliRun refused = run_cli(dir, {"take1.wav"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("確認: 既に保存ファイルが存在します。削除します。OKですか？"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("-y (--overwrite)"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("take1.wav: take1_x2.wav exists and was kept"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.out.empty());
  EXPECT_EQ(read_file(dir.file("take1_x2.wav")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

  // Skipped on request is done: a re-run that leaves what is there succeeds.
  const CliRun skipped = run_cli(dir, {"--skip-existing", "take1.wav"});
  EXPECT_EQ(skipped.status, 0);
  EXPECT_NE(skipped.err.find("take1.wav: take1_x2.wav exists, skipped (--skip-existing)"), std::string::npos)
      << skipped.err;
  EXPECT_EQ(read_file(dir.file("take1_x2.wav")).size(), 4u);

  const CliRun replaced = run_cli(dir, {"-y", "take1.wav"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(read_wav(dir.file("take1_x2.wav")).data_size, 2u * kFrames * 4u);
}

TEST(CliConvert, SeveralInputsOneRefusedTheOthersConvertedAndExitOne) {
  TempDir dir;
  write_sine(dir.file("a.wav"), kFrames, kHalfScale);
  write_file(dir.file("junk.wav"), std::vector<std::uint8_t>(64, 'x'));
  write_sine(dir.file("b.wav"), kFrames, kHalfScale, 48000);
  const CliRun r = run_cli(dir, {"a.wav", "junk.wav", "b.wav"});
  EXPECT_EQ(r.status, 1);
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 2u) << r.out;
  EXPECT_EQ(s[0].path, "a_x2.wav");
  EXPECT_EQ(s[1].path, "b_x2.wav");
  EXPECT_EQ(s[1].rate, 96000);
  EXPECT_NE(r.err.find("junk.wav"), std::string::npos) << r.err;
}

// Several inputs converted at once give the bytes each gives alone, in every engine and mode;
// their summary lines come whole and in the order of the inputs, however the files ended.
struct SeveralCase {
  const char* name;
  std::vector<std::string> args;
};
class CliSeveral : public ::testing::TestWithParam<SeveralCase> {};

TEST_P(CliSeveral, FilesAtOnceGiveTheBytesOfSingleRuns) {
  const SeveralCase& c = GetParam();
  TempDir dir;
  // A long file first, so the later ones end before it.
  write_sine(dir.file("long.wav"), 8 * kFrames, kHalfScale);
  write_sine(dir.file("short.wav"), kFrames / 3, kHalfScale / 2);
  std::vector<int> mono;
  for (int i = 0; i < kFrames; ++i) mono.push_back(static_cast<int>(std::lround(3e6 * std::sin(0.01 * i))));
  WavLayout m;
  m.channels = 1;
  m.bits = 24;
  m.data = pcm24(mono);
  write_wav(dir.file("mono24.wav"), m);
  write_sine(dir.file("other.wav"), kFrames, kHalfScale, 48000);
  const std::vector<std::string> inputs = {"long.wav", "short.wav", "mono24.wav", "other.wav"};

  std::vector<std::string> args = {"-y", "--threads", "4", "-o", "together/"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), inputs.begin(), inputs.end());
  const CliRun together = run_cli(dir, args);
  ASSERT_EQ(together.status, 0) << together.err;
  const auto lines = lines_of(together.out);
  ASSERT_EQ(lines.size(), inputs.size()) << together.out;
  const auto s = summaries(together.out);
  ASSERT_EQ(s.size(), inputs.size()) << together.out;
  EXPECT_EQ(lines_of(together.err), (std::vector<std::string>{"4 converted, 0 failed, 0 skipped"}));

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    std::vector<std::string> one = {"-y", "--threads", "1", "-o", "alone/"};
    one.insert(one.end(), c.args.begin(), c.args.end());
    one.push_back(inputs[i]);
    const CliRun alone = run_cli(dir, one);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const auto a = summaries(alone.out);
    ASSERT_EQ(a.size(), 1u);
    const std::string name = fs::path(a[0].path).filename().string();
    EXPECT_EQ(fs::path(s[i].path).filename().string(), name) << "the summaries in the inputs' order";
    EXPECT_TRUE(slurp(dir.file("together/" + name)) == slurp(dir.file("alone/" + name)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEngine, CliSeveral,
    ::testing::Values(SeveralCase{"Fft2xPrecise", {"--set", "CheckBox24=1"}},
                      SeveralCase{"Fft2xClassic", {"--set", "CheckBox24=0"}},
                      SeveralCase{"SincPrecise", {"--set", "CheckBox24=1", "--rate", "32000"}},
                      SeveralCase{"OverlapAddClassic", {"--set", "CheckBox24=0", "--rate", "176400", "--bits", "24"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliConvert, LogFollowsTheWorkersLogsOnStandardErrorAndIntoAFile) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"--log", "--log-file", "run.log", "take1.wav"});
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
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"--engine", "sinc", "--rate", "48000", "take1.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].rate, 48000);
  EXPECT_NEAR(static_cast<double>(s[0].frames), kFrames * 48000.0 / 44100.0, 0.01 * kFrames);
  EXPECT_EQ(read_wav(dir.file("take1_48k.wav")).rate, 48000u);
}

// --dither: the summary line and the log say so where the output has 16 or 24 bits; 32-bit
// samples get none. The same input gives the same output again.
TEST(CliConvert, DitherIsSaidInTheSummaryAndTheLogAndRepeats) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  struct Case {
    std::vector<std::string> args;
    long bits;
    bool dithered;
  };
  for (const Case& c : {Case{{}, 16, true}, Case{{"--bits", "24"}, 24, true}, Case{{"--bits", "32"}, 32, false}}) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"--dither", "-y", "--log", "take1.wav"}) args.push_back(a);
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0].bits, c.bits);
    EXPECT_EQ(s[0].dithered, c.dithered) << r.out;
    EXPECT_EQ(r.err.find("dither: TPDF 1 LSB\n") != std::string::npos, c.dithered) << r.err;
    const std::vector<std::uint8_t> first = read_file(dir.file("take1_x2.wav"));
    ASSERT_EQ(run_cli(dir, args).status, 0);
    EXPECT_EQ(read_file(dir.file("take1_x2.wav")), first);
  }
}

// The samples are those the designed arithmetic gives, byte for byte (FNV-1a of the data chunk),
// through each engine, the 16-bit run encoder and clipping; the classic arithmetic is asked for,
// the rest are the command line's defaults.
TEST(CliConvert, TheSamplesKeepTheirBytes) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  struct Pin {
    std::vector<std::string> args;
    std::uint64_t fnv;
  };
  const Pin pins[] = {
      {{}, 0xc69de4ed48f3092dULL},
      {{"--mono"}, 0xbe0b70cdb69b9a0dULL},
      // 24-bit outputs round to the nearest step (they were truncated, half a step low).
      {{"--bits", "24"}, 0x1e50d4b07706312dULL},
      {{"--volume", "9"}, 0x5b1ac6c22a287589ULL},
      {{"--rate", "176400"}, 0xba41e97c5f0a6469ULL},
      {{"--rate", "176400", "--bits", "24"}, 0xf53d12bfd642aef7ULL},
      // The sinc converter keeps every frame: round(n x 48000 / 44100), its first frames as before.
      {{"--rate", "48000"}, 0xbece9718ad2d43d9ULL},
      {{"--rate", "32000", "--bits", "24", "--mono"}, 0x2e95807bec5e4189ULL},
  };
  for (const Pin& pin : pins) {
    std::vector<std::string> args = pin.args;
    for (const char* a : {"--set", "CheckBox24=0", "-y", "-o", "out.wav", "take1.wav"}) args.push_back(a);
    SCOPED_TRACE(::testing::PrintToString(args));
    ASSERT_EQ(run_cli(dir, args).status, 0);
    const WavInfo w = read_wav(dir.file("out.wav"));
    ASSERT_TRUE(w.ok);
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (std::size_t i = 0; i < w.data_size && i < w.data.size(); ++i) h = (h ^ w.data[i]) * 0x100000001B3ULL;
    EXPECT_EQ(h, pin.fnv) << std::hex << "0x" << h;
  }
}

class CliBatch : public ::testing::TestWithParam<int> {};

TEST_P(CliBatch, ConvertsTheInputsFolderIntoTheOutputFolder) {
  TempDir dir;
  fs::create_directories(dir.file("in"));
  fs::create_directories(dir.file("out"));
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    write_sine(dir.file(std::string("in/") + name), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"--batch", "--workers", std::to_string(GetParam()), "-o", "out", "in/b.wav"});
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
  for (const char* name : {"a.wav", "b.wav"}) write_sine(dir.file(name), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"--batch", "b.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(summaries(r.out).size(), 2u) << r.out;
  for (const char* name : {"a_x2.wav", "b_x2.wav"})
    EXPECT_EQ(read_wav(dir.file(name)).data_size, 2u * kFrames * 4u) << name;
}

// --batch DIR takes the folder itself, as sox and ffmpeg users write it; a folder without a .wav
// file is a usage error.
TEST(CliBatchNames, AFolderConvertsItsFiles) {
  TempDir dir;
  fs::create_directories(dir.file("in/sub.wav"));  // a folder with the suffix is no entry
  fs::create_directories(dir.file("empty"));
  for (const char* name : {"a.wav", "b.wav"}) write_sine(dir.file(std::string("in/") + name), kFrames, kHalfScale);
  for (const char* folder : {"in", "in/"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(dir.file("out"));
    const CliRun r = run_cli(dir, {"--batch", folder, "-o", "out/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(summaries(r.out).size(), 2u) << r.out;
    for (const char* name : {"a_x2.wav", "b_x2.wav"})
      EXPECT_EQ(read_wav(dir.file(std::string("out/") + name)).data_size, 2u * kFrames * 4u) << name;
  }
  const CliRun none = run_cli(dir, {"--batch", "empty", "-o", "out2/"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("empty holds no .wav file to convert"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(dir.file("out2")));
}

// --- Never losing a file --------------------------------------------------------------------------

namespace {

// Plain text where a WAV is expected: a conversion could not produce it, so finding it unchanged
// proves that the old output was not touched.
const std::string kPrevious = "the previous output";

// Every name in the folder that a run left behind besides `keep` (a temporary, a stray file).
std::vector<std::string> strays(const TempDir& dir, const std::vector<std::string>& keep) {
  // Paths are relative to the folder and the search goes into subfolders, so keep takes names such
  // as "a/x.wav". Directories are not reported, even empty ones. A name in keep that is absent is
  // not reported either; the callers check those files by their content.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir.str())) {
    const std::string rel = fs::relative(e.path(), dir.str()).string();
    if (rel == ".stdout" || rel == ".stderr" || e.is_directory()) continue;
    if (std::find(keep.begin(), keep.end(), rel) == keep.end()) left.push_back(rel);
  }
  return left;
}

// One fault and what must be true after it. The members run in the order of the test: setup builds
// the folder, shell and args make the run, status and message judge it, check looks at the files
// that matter, and files lists what may remain.
struct SafetyCase {
  const char* name;
  std::function<bool(TempDir&)> setup;  ///< false: the case cannot run here (skipped)
  std::vector<std::string> args;
  // Changes made here carry over to the program, as it is started with exec from the same shell.
  // "trap '' XFSZ; ulimit -f 64;" depends on that: a signal that is ignored stays ignored through
  // exec, so a write beyond the size limit returns "File too large" to the program and does not
  // kill it. The text must end with ';'.
  std::string shell;  ///< run before the program in its shell
  int status;
  std::string message;  ///< on standard error
  std::function<void(TempDir&)> check;
  std::vector<std::string> files;  ///< all the folder holds afterwards
};
void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

bool two_takes(TempDir& d) {
  // A whole input plus an older output under the name the run would choose. Cases that use this
  // show that a refusal or a failed write leaves both as they were. The stream is a temporary, so
  // the file is closed by the end of its statement.
  write_sine(d.file("take1.wav"), kFrames, kHalfScale);
  std::ofstream(d.file("take1_x2.wav")) << kPrevious;
  return true;
}

void input_and_previous_output_kept(TempDir& d) {
  // The old output is compared byte by byte, while for the input it is enough that it still reads
  // as a WAV file: overwriting it with a log or a plot would break its header.
  EXPECT_EQ(slurp(d.file("take1_x2.wav")), kPrevious);
  EXPECT_TRUE(read_wav(d.file("take1.wav")).ok);
}

class CliSafety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(CliSafety, RefusesOrFailsWithoutLosingAFile) {
  const SafetyCase& c = GetParam();
  TempDir dir;
  // setup reports whether the machine allows the case. Creating a device node and mounting a tmpfs
  // need privileges, and without them the case is skipped, not failed.
  if (!c.setup(dir)) GTEST_SKIP() << "needs root (mknod or mount) on this machine";
  // Some of these runs would block if the program opened a FIFO in the plain way. The limit of 20
  // seconds lies well below the 120 after which run_cli kills the program, so a hang is named as
  // such. The clock is the steady one, which a change of the system time does not move.
  const auto t0 = std::chrono::steady_clock::now();
  const CliRun r = run_cli(dir, c.args, c.shell);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "hung";
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // This has to come before the search for stray files: in the FullDisk case check() looks into
  // the mounted folder and then unmounts it, after which small/ is an empty directory and
  // take1.wav is all that is left to list.
  c.check(dir);
  EXPECT_EQ(strays(dir, c.files), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliSafety,
    ::testing::Values(SafetyCase{"LogFileNamingTheInput",
                                 two_takes,
                                 {"take1.wav", "--log-file", "take1.wav"},
                                 "",
                                 2,
                                 "--log-file take1.wav is an input of this run",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"LogFileNamingTheOutput",
                                 two_takes,
                                 {"-y", "take1.wav", "--log-file", "./take1_x2.wav"},
                                 "",
                                 2,
                                 "is the output of take1.wav",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"PlotNamingTheInput",
                                 two_takes,
                                 {"take1.wav", "--spectrum", "take1.wav"},
                                 "",
                                 2,
                                 "--spectrum take1.wav is an input of this run",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"PlotNamingTheOutput",
                                 two_takes,
                                 {"-y", "take1.wav", "--spectrum", "./take1_x2.wav"},
                                 "",
                                 2,
                                 "--spectrum ./take1_x2.wav is the output of take1.wav",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"PlotNamingTheLogFile",
                                 two_takes,
                                 {"-y", "take1.wav", "--spectrum", "run.log", "--log-file", "./run.log"},
                                 "",
                                 2,
                                 "--spectrum run.log and --log-file ./run.log are one file",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"InputsSharingAPlot",
                                 [](TempDir& d) {
                                   fs::create_directories(d.file("a"));
                                   fs::create_directories(d.file("b"));
                                   write_sine(d.file("a/x.wav"), 1000, kHalfScale);
                                   write_sine(d.file("b/x.wav"), 1000, kHalfScale);
                                   return true;
                                 },
                                 {"-y", "a/x.wav", "b/x.wav", "--spectrum", "plots/"},
                                 "",
                                 2,
                                 "a/x.wav and b/x.wav would both be plotted into plots/x_x2.svg",
                                 [](TempDir&) {},
                                 {"a/x.wav", "b/x.wav"}},
                      SafetyCase{"LogFileIsAppendedTo",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                                   std::ofstream(d.file("run.log")) << "earlier run\n";
                                   return true;
                                 },
                                 {"take1.wav", "--log-file", "run.log"},
                                 "",
                                 0,
                                 "",
                                 [](TempDir& d) {
                                   const std::string log = slurp(d.file("run.log"));
                                   EXPECT_EQ(log.rfind("earlier run\n", 0), 0u);
                                   EXPECT_NE(log.find("open hozon file (trans02)"), std::string::npos);
                                 },
                                 {"take1.wav", "take1_x2.wav", "run.log"}},
                      SafetyCase{"FifoAsOutput",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                                   return ::mkfifo(d.file("take1_x2.wav").c_str(), 0644) == 0;
                                 },
                                 {"-y", "take1.wav"},
                                 "",
                                 1,
                                 "the output is not a regular file",
                                 [](TempDir& d) {
                                   struct stat st {};
                                   ASSERT_EQ(::lstat(d.file("take1_x2.wav").c_str(), &st), 0);
                                   EXPECT_TRUE(S_ISFIFO(st.st_mode));
                                 },
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"DeviceAsOutput",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                                   // The same device as /dev/null, made here so that a fault harms nothing.
                                   return ::mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                                 },
                                 {"-y", "take1.wav", "-o", "null"},
                                 "",
                                 1,
                                 "the output is not a regular file",
                                 [](TempDir& d) {
                                   struct stat st {};
                                   ASSERT_EQ(::lstat(d.file("null").c_str(), &st), 0);
                                   EXPECT_TRUE(S_ISCHR(st.st_mode));
                                 },
                                 {"take1.wav", "null"}},
                      SafetyCase{"FifoAsInput",
                                 [](TempDir& d) { return ::mkfifo(d.file("pipe.wav").c_str(), 0644) == 0; },
                                 {"pipe.wav"},
                                 "",
                                 1,
                                 "pipe.wav: cannot open the file: not a regular file",
                                 [](TempDir&) {},
                                 {"pipe.wav"}},
                      SafetyCase{"FailedWrite",
                                 two_takes,
                                 {"-y", "take1.wav"},
                                 "trap '' XFSZ; ulimit -f 64;",
                                 1,
                                 "cannot write the output file take1_x2.wav: File too large",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"FailedFlacWrite",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), 10 * kFrames, kHalfScale);
                                   std::ofstream(d.file("take1_x2.flac")) << kPrevious;
                                   return true;
                                 },
                                 {"-y", "--precise", "take1.wav", "-o", "take1_x2.flac"},
                                 "trap '' XFSZ; ulimit -f 64;",
                                 1,
                                 "cannot write the output file take1_x2.flac: File too large",
                                 [](TempDir& d) { EXPECT_EQ(slurp(d.file("take1_x2.flac")), kPrevious); },
                                 {"take1.wav", "take1_x2.flac"}},
                      SafetyCase{"FlacOf32BitSamples",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                                   std::ofstream(d.file("take1_x2.flac")) << kPrevious;
                                   return true;
                                 },
                                 {"-y", "--precise", "--bits", "32f", "take1.wav", "-o", "take1_x2.flac"},
                                 "",
                                 1,
                                 "a FLAC file holds no 32-bit float samples (it holds 16-bit PCM, 24-bit PCM); give "
                                 "--bits for one it holds, or another container (.wav, .w64, .caf)",
                                 [](TempDir& d) { EXPECT_EQ(slurp(d.file("take1_x2.flac")), kPrevious); },
                                 {"take1.wav", "take1_x2.flac"}},
                      SafetyCase{
                          "FullDisk",
                          [](TempDir& d) {
                            fs::create_directories(d.file("small"));
                            if (::mount("tavo-test", d.file("small").c_str(), "tmpfs", 0, "size=64k") != 0)
                              return false;
                            write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                            std::ofstream(d.file("small/take1_x2.wav")) << kPrevious;
                            return true;
                          },
                          {"-y", "take1.wav", "-o", "small/"},
                          "",
                          1,
                          "cannot write the output file small/take1_x2.wav: No space left on device",
                          [](TempDir& d) {
                            EXPECT_EQ(slurp(d.file("small/take1_x2.wav")), kPrevious);
                            EXPECT_EQ(strays(d, {"take1.wav", "small/take1_x2.wav"}), std::vector<std::string>{});
                            ::umount(d.file("small").c_str());
                          },
                          {"take1.wav"}},
                      SafetyCase{"BatchEntriesSharingAnOutput",
                                 [](TempDir& d) {
                                   write_sine(d.file("x.wav"), 1000, kHalfScale);
                                   write_sine(d.file("x.WAV"), 1000, kHalfScale);
                                   return true;
                                 },
                                 {"-y", "--batch", "x.wav"},
                                 "",
                                 2,
                                 "x.WAV would both be written to ./x_x2.wav",
                                 [](TempDir&) {},
                                 {"x.wav", "x.WAV"}},
                      SafetyCase{"InputsSharingAnOutput",
                                 [](TempDir& d) {
                                   fs::create_directories(d.file("a"));
                                   fs::create_directories(d.file("b"));
                                   fs::create_directories(d.file("out"));
                                   write_sine(d.file("a/x.wav"), 1000, kHalfScale);
                                   write_sine(d.file("b/x.wav"), 1000, kHalfScale);
                                   return true;
                                 },
                                 {"-y", "a/x.wav", "b/x.wav", "-o", "out/"},
                                 "",
                                 2,
                                 "a/x.wav and b/x.wav would both be written to out/x_x2.wav",
                                 [](TempDir&) {},
                                 {"a/x.wav", "b/x.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Says why a case cannot run on this machine; its setup then returns this.
bool cannot_run_here(const std::string& why) {
  [&] { GTEST_SKIP() << why; }();
  return false;
}

// Under root, the shell's words that run the program as another user instead: setpriv, with the
// standard streams the shell opened, starts a shell that drops the "exec" following these words.
// Nothing under any other user, to whom its own file of mode 0444 is as read-only.
std::string as_ordinary_user_shell() {
  return ::geteuid() == 0
             ? "exec setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherUser) +
                   " --clear-groups sh -c 'shift; exec \"$@\"' sh"
             : "";
}

// The previous output read-only (root's, when the suite runs as root) in a folder open to all.
bool read_only_previous_output(TempDir& d) {
  two_takes(d);
  fs::permissions(d.str(), fs::perms::all);
  ::chmod(d.file("take1_x2.wav").c_str(), 0444);
  if (::geteuid() != 0) return true;
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
    return cannot_run_here("no setpriv to run the program as another user");
  std::string why;
  const auto runs = as_ordinary_user(
      d.str(), [] { return std::string(::access(program().c_str(), X_OK) == 0 ? "yes" : "no"); }, why);
  if (!runs) return cannot_run_here(why);
  if (*runs != "yes") return cannot_run_here("user " + std::to_string(kOtherUser) + " cannot run " + program());
  return true;
}

const std::string kLongestName = std::string(251, 'n') + ".wav";

INSTANTIATE_TEST_SUITE_P(
    Rights, CliSafety,
    ::testing::Values(SafetyCase{"ReadOnlyOutputIsNotReplaced",
                                 read_only_previous_output,
                                 {"-y", "take1.wav"},
                                 as_ordinary_user_shell(),
                                 1,
                                 "cannot create the output file take1_x2.wav: the file is read-only",
                                 [](TempDir& d) {
                                   input_and_previous_output_kept(d);
                                   struct stat st {};
                                   ASSERT_EQ(::stat(d.file("take1_x2.wav").c_str(), &st), 0);
                                   EXPECT_EQ(st.st_mode & 07777, 0444U);
                                   EXPECT_EQ(st.st_uid, ::geteuid());
                                 },
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"ReplacementKeepsModeOwnerAndGroup",
                                 [](TempDir& d) {
                                   two_takes(d);
                                   const std::string out = d.file("take1_x2.wav");
                                   return ::chmod(out.c_str(), 0600) == 0 &&
                                          (::geteuid() != 0 || ::chown(out.c_str(), kOtherUser, kOtherUser) == 0);
                                 },
                                 {"-y", "take1.wav"},
                                 "",
                                 0,
                                 "",
                                 [](TempDir& d) {
                                   const std::string out = d.file("take1_x2.wav");
                                   EXPECT_EQ(read_wav(out).data_size, 2u * kFrames * 4u);
                                   struct stat st {};
                                   ASSERT_EQ(::stat(out.c_str(), &st), 0);
                                   EXPECT_EQ(st.st_mode & 07777, 0600U);
                                   const bool root = ::geteuid() == 0;
                                   EXPECT_EQ(st.st_uid, root ? kOtherUser : ::geteuid());
                                   EXPECT_EQ(st.st_gid, root ? kOtherUser : ::getegid());
                                 },
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{
                          "OutputNameAtTheSystemsLimit",
                          [](TempDir& d) {
                            write_sine(d.file("take1.wav"), kFrames, kHalfScale);
                            return ::pathconf(d.str().c_str(), _PC_NAME_MAX) >= 255 ||
                                   cannot_run_here("names here are shorter than 255 bytes");
                          },
                          {"take1.wav", "-o", kLongestName},
                          "",
                          0,
                          "",
                          [](TempDir& d) { EXPECT_EQ(read_wav(d.file(kLongestName)).data_size, 2u * kFrames * 4u); },
                          {"take1.wav", kLongestName}}),
    [](const auto& info) { return std::string(info.param.name); });

// A short take: stereo 16-bit, a LIST chunk before its data when `list`.
constexpr int kShortFrames = 4410;

WavLayout short_take(bool list = true) {
  WavLayout w;
  std::vector<int> s(2 * kShortFrames);
  for (int i = 0; i < kShortFrames; ++i) s[2 * i] = s[2 * i + 1] = (i * 37) % 2000 - 1000;
  w.data = pcm16(s);
  if (list) w.chunks.push_back(RawChunk("LIST", info_list_body("my data song")));
  return w;
}

// The take as an RF64 file whose ds64 chunk gives `data_size`.
std::vector<std::uint8_t> rf64_take(std::uint64_t data_size) {
  WavLayout w = short_take();
  w.rf64_data_size = data_size;
  return wav_bytes(w);
}

// Each input converts to the very bytes of twin.wav's output: its samples, and its LIST chunk (if
// any) copied once after them.
std::function<void(TempDir&)> converts_like_the_twin(std::vector<std::string> stems) {
  return [stems](TempDir& d) {
    const std::string twin = slurp(d.file("twin_x2.wav"));
    ASSERT_EQ(read_wav(d.file("twin_x2.wav")).data.size(), 8U * kShortFrames);
    for (const std::string& stem : stems) {
      const std::string out = slurp(d.file(stem + "_x2.wav"));
      EXPECT_TRUE(out == twin) << stem << "_x2.wav: " << out.size() << " bytes, the twin's " << twin.size();
    }
  };
}

// The files of a run that converts twin.wav and the stems.
std::vector<std::string> with_outputs(std::vector<std::string> stems) {
  stems.push_back("twin");
  std::vector<std::string> files;
  for (const std::string& stem : stems) files.insert(files.end(), {stem + ".wav", stem + "_x2.wav"});
  return files;
}

// Sizes in the header that no file holds: a ds64 data size past the file (2^63 and more, beyond
// any signed offset) is the file's end, and the copy of the other chunks walks forward only; an
// odd fmt chunk is followed past its pad byte, or without one where its writer left it out.
INSTANTIATE_TEST_SUITE_P(
    Rf64AndChunks, CliSafety,
    ::testing::Values(SafetyCase{"Rf64DataSizeFromTwoTo63",
                                 [](TempDir& d) {
                                   write_wav(d.file("twin.wav"), short_take());
                                   write_file(d.file("at63.wav"), rf64_take(1ULL << 63));
                                   write_file(d.file("past63.wav"), rf64_take((1ULL << 63) + 8));
                                   write_file(d.file("max.wav"), rf64_take(~0ULL));
                                   return true;
                                 },
                                 {"twin.wav", "at63.wav", "past63.wav", "max.wav"},
                                 "",
                                 0,
                                 "",
                                 converts_like_the_twin({"at63", "past63", "max"}),
                                 with_outputs({"at63", "past63", "max"})},
                      SafetyCase{"Rf64DataSizeJustBelowTwoTo63",
                                 [](TempDir& d) {
                                   write_wav(d.file("twin.wav"), short_take());
                                   write_file(d.file("below63.wav"), rf64_take((1ULL << 63) - 1));
                                   return true;
                                 },
                                 {"twin.wav", "below63.wav"},
                                 "",
                                 0,
                                 "",
                                 converts_like_the_twin({"below63"}),
                                 with_outputs({"below63"})},
                      SafetyCase{"Rf64DataSizeLeadingBackToTheList",
                                 [](TempDir& d) {
                                   write_wav(d.file("twin.wav"), short_take());
                                   // The size that takes a walk from the data chunk's body to the LIST chunk.
                                   const std::vector<std::uint8_t> b = rf64_take(0);
                                   const std::string text(b.begin(), b.end());
                                   const std::uint64_t back = b.size() - 4 * kShortFrames - text.find("LIST");
                                   write_file(d.file("back.wav"), rf64_take(0 - back));
                                   return true;
                                 },
                                 {"twin.wav", "back.wav"},
                                 "",
                                 0,
                                 "",
                                 converts_like_the_twin({"back"}),
                                 with_outputs({"back"})},
                      SafetyCase{
                          "OddFmtChunkPaddedOrNot",
                          [](TempDir& d) {
                            write_wav(d.file("twin.wav"), short_take(false));
                            for (const std::int32_t size : {17, 41}) {
                              WavLayout w = short_take(false);
                              w.fmt_size = size;
                              const std::string stem = "fmt" + std::to_string(size);
                              write_wav(d.file(stem + "_unpadded.wav"), w);
                              w.fmt_pad = true;
                              write_wav(d.file(stem + "_padded.wav"), w);
                            }
                            return true;
                          },
                          {"twin.wav", "fmt17_padded.wav", "fmt17_unpadded.wav", "fmt41_padded.wav",
                           "fmt41_unpadded.wav"},
                          "",
                          0,
                          "",
                          converts_like_the_twin({"fmt17_padded", "fmt17_unpadded", "fmt41_padded", "fmt41_unpadded"}),
                          with_outputs({"fmt17_padded", "fmt17_unpadded", "fmt41_padded", "fmt41_unpadded"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The spool folder of "-" and "-o -" is made in tmp/ of the test's folder, where what is left of
// it shows.
const std::string kSpoolHere = "export TMPDIR=\"$PWD/tmp\";";
bool take_to_spool(TempDir& d) {
  write_sine(d.file("take1.wav"), kFrames, kHalfScale);
  fs::create_directories(d.file("tmp"));
  return true;
}
void spool_removed(TempDir& d) { EXPECT_TRUE(fs::is_empty(d.file("tmp"))) << "the spool folder was left"; }
// Shell text that runs the program (the "$@" of the function, the harness's redirections already
// applied) with its standard output redirected by `redirection` instead.
std::string stdout_to(const std::string& redirection) { return "to() { \"$@\" " + redirection + "; }; to"; }
// A reader of standard output that takes 100 bytes and goes away.
const std::string kShortReader = "mkfifo reader; head -c 100 reader >/dev/null & " + stdout_to(">reader");
// Standard input that never ends: `head` first, then `yes`.
std::string endless_stdin(const std::string& head) {
  return "trap '' XFSZ; ulimit -f 1024; from() { { " + head + " yes; } | \"$@\"; }; from";
}
// A WAV header of 12-bit stereo samples (a depth Tavo does not read) at 44100 Hz, in printf's
// octal escapes.
const std::string kTwelveBitHeader =
    R"(printf 'RIFF\377\377\377\377WAVEfmt \020\0\0\0\001\0\002\0\104\254\0\0\314\004\002\0\003\0\014\0';)";

INSTANTIATE_TEST_SUITE_P(
    Streams, CliSafety,
    ::testing::Values(SafetyCase{"StdoutFull",
                                 take_to_spool,
                                 {"take1.wav", "-o", "-"},
                                 kSpoolHere + stdout_to(">/dev/full"),
                                 1,
                                 "tavo-convert: -: cannot write standard output: No space left on device",
                                 spool_removed,
                                 {"take1.wav"}},
                      SafetyCase{"StdoutClosed",
                                 take_to_spool,
                                 {"take1.wav", "-o", "-"},
                                 kSpoolHere + stdout_to(">&-"),
                                 1,
                                 "cannot write standard output: Bad file descriptor",
                                 spool_removed,
                                 {"take1.wav"}},
                      SafetyCase{"StdoutReaderGone",
                                 take_to_spool,
                                 {"take1.wav", "-o", "-"},
                                 kSpoolHere + kShortReader,
                                 1,
                                 "tavo-convert: -: cannot write standard output: Broken pipe",
                                 spool_removed,
                                 {"take1.wav", "reader"}},
                      SafetyCase{"StdoutReaderGoneSigpipeIgnored",
                                 take_to_spool,
                                 {"take1.wav", "-o", "-"},
                                 kSpoolHere + "trap '' PIPE; " + kShortReader,
                                 1,
                                 "tavo-convert: -: cannot write standard output: Broken pipe",
                                 spool_removed,
                                 {"take1.wav", "reader"}},
                      SafetyCase{"StdinEndlessNotWav",
                                 take_to_spool,
                                 {"-", "-o", "out.wav"},
                                 kSpoolHere + endless_stdin(""),
                                 1,
                                 "tavo-convert: -: a text file, not audio",
                                 spool_removed,
                                 {"take1.wav"}},
                      SafetyCase{"StdinEndlessTwelveBit",
                                 take_to_spool,
                                 {"-", "-o", "out.wav"},
                                 kSpoolHere + endless_stdin(kTwelveBitHeader),
                                 1,
                                 "tavo-convert: -: 12-bit samples; Tavo reads",
                                 spool_removed,
                                 {"take1.wav"}},
                      SafetyCase{"LogFileAFifo",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), 1000, kHalfScale);
                                   return ::mkfifo(d.file("run.log").c_str(), 0644) == 0;
                                 },
                                 {"take1.wav", "--log-file", "run.log"},
                                 "",
                                 2,
                                 "--log-file run.log is a FIFO, not a regular file",
                                 [](TempDir& d) { EXPECT_FALSE(fs::exists(d.file("take1_x2.wav"))); },
                                 {"take1.wav", "run.log"}},
                      SafetyCase{"LogFileADevice",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), 1000, kHalfScale);
                                   return true;
                                 },
                                 {"take1.wav", "--log-file", "/dev/full"},
                                 "",
                                 2,
                                 "--log-file /dev/full is a device, not a regular file",
                                 [](TempDir& d) { EXPECT_FALSE(fs::exists(d.file("take1_x2.wav"))); },
                                 {"take1.wav"}},
                      SafetyCase{"LogFileLinkToTheOutput",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), 1000, kHalfScale);
                                   fs::create_directories(d.file("logs"));
                                   fs::create_symlink("../take1_x2.wav", d.file("logs/run.log"));
                                   return true;
                                 },
                                 {"-y", "take1.wav", "--log-file", "logs/run.log"},
                                 "",
                                 2,
                                 "--log-file logs/run.log is the output of take1.wav",
                                 [](TempDir& d) {
                                   EXPECT_FALSE(fs::exists(d.file("take1_x2.wav")));
                                   EXPECT_TRUE(fs::is_symlink(d.file("logs/run.log")));
                                 },
                                 {"take1.wav", "logs/run.log"}},
                      SafetyCase{
                          "LogFileWriteFails",
                          [](TempDir& d) {
                            write_sine(d.file("take1.wav"), 1000, kHalfScale);
                            // As long as the file size limit lets a file be, in 512- or 1024-byte blocks.
                            std::ofstream(d.file("run.log")) << std::string(65536, '.');
                            return true;
                          },
                          {"take1.wav", "--log-file", "run.log"},
                          "trap '' XFSZ; ulimit -f 64;",
                          1,
                          "tavo-convert: cannot write the log file run.log: File too large",
                          [](TempDir& d) {
                            const std::string err = slurp(d.file(".stderr"));
                            EXPECT_EQ(err.find("cannot write the log file"), err.rfind("cannot write the log file"))
                                << "said more than once: " << err;
                            EXPECT_EQ(fs::file_size(d.file("run.log")), 65536u);
                            EXPECT_TRUE(read_wav(d.file("take1_x2.wav")).ok);
                          },
                          {"take1.wav", "take1_x2.wav", "run.log"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A signal sent `after_ms` after the one before it (the first: after the temporary appeared).
struct Shot {
  int after_ms;
  int sig;
};

// Runs tavo-convert in `dir` as a child of the test and sends it `shots` from the moment its
// output's temporary exists, i.e. while it converts. Returns the wait status.
int signalled_run(const TempDir& dir, const std::vector<std::string>& args, const std::vector<Shot>& shots) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.str().c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "r", stdin);
    std::freopen(".stdout", "w", stdout);
    std::freopen(".stderr", "w", stderr);
    std::vector<char*> argv;
    const std::string exe = program();
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  bool sent = false;
  for (int i = 0; i < 200000 && !sent; ++i) {
    for (const auto& e : fs::directory_iterator(dir.str()))
      if (e.path().extension() == ".part") sent = true;
    if (sent) {
      for (const Shot& shot : shots) {
        std::this_thread::sleep_for(std::chrono::milliseconds(shot.after_ms));
        ::kill(pid, shot.sig);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int status = 0;
    if (!sent && ::waitpid(pid, &status, WNOHANG) == pid) {
      ADD_FAILURE() << "the conversion ended before it could be interrupted";
      return status;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

int interrupted_run(const TempDir& dir, const std::vector<std::string>& args, int sig) {
  return signalled_run(dir, args, {{0, sig}});
}

}  // namespace

// A disk that fails part-way through the input: each engine fails the file with the system's
// reason and the previous output keeps its name, instead of a cut output passed off as whole.
struct ReadFaultCase {
  const char* name;
  std::uint32_t rate;
  std::vector<std::string> args;
};
void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.name; }

class CliReadFault : public ::testing::TestWithParam<ReadFaultCase> {};

// The environment that makes the reads of `path` fail from byte `at` on (the shim is built
// beside this suite).
std::string read_fault_env(const std::string& path, long at) {
  const std::string shim = (fs::read_symlink("/proc/self/exe").parent_path() / "read_fault.so").string();
  EXPECT_TRUE(fs::exists(shim)) << shim;
  // The sanitizers' runtime would otherwise insist on coming first in the preloaded process.
  return "export LD_PRELOAD=" + quoted(shim) + " TAVO_READ_FAULT_PATH=" + quoted(path) +
         " TAVO_READ_FAULT_AT=" + std::to_string(at) +
         " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0;";
}

// A FLAC file of write_sine's samples (libsndfile's own encoder), whatever its name; false when it
// cannot be made.
bool write_flac(const std::string& path, int frames) {
  const std::string wav = path + ".wav";
  write_sine(wav, frames, kHalfScale);
  const WavInfo w = read_wav(wav);
  fs::remove(wav);
  std::string why;
  const int format = container_format(container_for_name("x.flac"), OutForm::Int16, 2, 44100, why);
  const FileHandle h = tavo::file_create(path);
  if (format == 0 || h <= 0) return false;
  bool ok = false;
  if (auto out = SndfileOutput::open(h, format, 2, 44100, TextTags{}, why))
    ok = out->write(w.data.data(), w.data_size, OutForm::Int16) && out->close();
  return tavo::file_close(h) && ok;
}

// Inputs that hold less than their header declares, or lose samples while they are read; a float
// output past the largest float.
INSTANTIATE_TEST_SUITE_P(
    ShortInputs, CliSafety,
    ::testing::Values(SafetyCase{"InputCutShort",
                                 [](TempDir& d) {
                                   write_sine(d.file("take1.wav"), 4410, kHalfScale);
                                   // The data chunk's size field (the canonical header's
                                   // last four bytes) says 441000 frames.
                                   std::fstream f(d.file("take1.wav"), std::ios::in | std::ios::out | std::ios::binary);
                                   const std::uint32_t size = 441000 * 4;
                                   f.seekp(40);
                                   f.write(reinterpret_cast<const char*>(&size), 4);
                                   return true;
                                 },
                                 {"-y", "take1.wav"},
                                 "",
                                 0,
                                 "warning: take1.wav holds 4410 of the 441000 frames its header declares",
                                 [](TempDir& d) { EXPECT_EQ(read_wav(d.file("take1_x2.wav")).data_size, 8820u * 4); },
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"InputShrinksDuringTheRun",
                                 two_takes,
                                 {"-y", "take1.wav"},
                                 read_fault_env("take1.wav", 40044) + "export TAVO_READ_FAULT_EOF=1;",
                                 1,
                                 "shrank while it was converted: 40000 of its 120000 sample bytes are left",
                                 input_and_previous_output_kept,
                                 {"take1.wav", "take1_x2.wav"}},
                      SafetyCase{"FlacFailingWhileRead",
                                 [](TempDir& d) {
                                   std::ofstream(d.file("take1_x2.wav")) << kPrevious;
                                   return write_flac(d.file("take1.flac"), 10 * kFrames);
                                 },
                                 {"-y", "--precise", "take1.flac", "-o", "take1_x2.wav"},
                                 read_fault_env("take1.flac", 20000),
                                 1,
                                 "take1.flac: not converted: cannot read the input file take1.flac: Input/output error",
                                 [](TempDir& d) { EXPECT_EQ(slurp(d.file("take1_x2.wav")), kPrevious); },
                                 {"take1.flac", "take1_x2.wav"}},
                      SafetyCase{"FlacCutShort",
                                 [](TempDir& d) {
                                   std::ofstream(d.file("take1_x2.wav")) << kPrevious;
                                   if (!write_flac(d.file("take1.flac"), 10 * kFrames)) return false;
                                   fs::resize_file(d.file("take1.flac"), 20000);
                                   return true;
                                 },
                                 {"-y", "--precise", "take1.flac", "-o", "take1_x2.wav"},
                                 "",
                                 1,
                                 "take1.flac: not converted: cannot read the input file take1.flac: ",
                                 [](TempDir& d) { EXPECT_EQ(slurp(d.file("take1_x2.wav")), kPrevious); },
                                 {"take1.flac", "take1_x2.wav"}},
                      SafetyCase{"FloatPastTheLargestFloat",
                                 two_takes,
                                 {"-y", "take1.wav", "--bits", "32f", "--volume", "800"},
                                 "",
                                 0,
                                 "samples clipped",
                                 [](TempDir& d) {
                                   const WavInfo w = read_wav(d.file("take1_x2.wav"));
                                   std::vector<float> f(w.data.size() / 4);
                                   std::memcpy(f.data(), w.data.data(), f.size() * 4);
                                   EXPECT_TRUE(
                                       std::all_of(f.begin(), f.end(), [](float v) { return std::isfinite(v); }));
                                 },
                                 {"take1.wav", "take1_x2.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CliReadFault, FailsTheFileWithTheSystemsReasonAndKeepsThePreviousOutput) {
  const ReadFaultCase& c = GetParam();
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale, c.rate);
  std::ofstream(dir.file("take1_x2.wav")) << kPrevious;
  const std::string env = read_fault_env(dir.file("take1.wav"), 40000);
  std::vector<std::string> args = {"-y", "take1.wav", "-o", "take1_x2.wav"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CliRun r = run_cli(dir, args, env);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("take1.wav: not converted: cannot read the input file take1.wav: Input/output error"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(slurp(dir.file("take1_x2.wav")) == kPrevious) << "the previous output was replaced";
  EXPECT_EQ(strays(dir, {"take1.wav", "take1_x2.wav"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryEngine, CliReadFault,
    ::testing::Values(ReadFaultCase{"Fft2x", 44100, {}}, ReadFaultCase{"Fft2xPrecise", 44100, {"--precise"}},
                      ReadFaultCase{"OverlapAdd4x", 11025, {}}, ReadFaultCase{"Sinc", 44100, {"--rate", "48000"}},
                      ReadFaultCase{"SincOneThread", 44100, {"--rate", "48000", "--threads", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fails inside the header (in the RIFF size, the fmt body, the data chunk's size):
// the file is refused with the system's reason, not taken for a file cut short.
TEST(CliHeaderReadFault, RefusesTheFileWithTheSystemsReason) {
  for (const long at : {6L, 24L, 41L}) {
    SCOPED_TRACE(at);
    TempDir dir;
    write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
    std::ofstream(dir.file("take1_x2.wav")) << kPrevious;
    const CliRun r =
        run_cli(dir, {"-y", "take1.wav", "-o", "take1_x2.wav"}, read_fault_env(dir.file("take1.wav"), at));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("take1.wav: cannot read the file: Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ends inside its header"), std::string::npos) << r.err;
    EXPECT_TRUE(slurp(dir.file("take1_x2.wav")) == kPrevious) << "the previous output was replaced";
  }
}

// Ctrl-C or SIGTERM in the middle of a conversion: the job stops, the previous output is as it
// was, the temporary is gone, and the exit status tells the signal.
TEST(CliInterrupt, StopsLeavesThePreviousOutputAndExitsWithTheSignal) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    write_sine(dir.file("long.wav"), 120 * 44100, kHalfScale);  // long enough to be caught
    write_sine(dir.file("next.wav"), 1000, kHalfScale);
    std::ofstream(dir.file("long_x2.wav")) << kPrevious;
    // One file after another: the second is not started.
    const int status = interrupted_run(dir, {"-y", "--threads", "1", "long.wav", "next.wav"}, sig);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const std::string err = slurp(dir.file(".stderr"));
    EXPECT_NE(err.find("long.wav: conversion interrupted; long_x2.wav left as it was"), std::string::npos) << err;
    EXPECT_NE(err.find("1 more input(s) not started"), std::string::npos) << err;
    EXPECT_EQ(slurp(dir.file("long_x2.wav")), kPrevious);
    EXPECT_EQ(strays(dir, {"long.wav", "next.wav", "long_x2.wav"}), std::vector<std::string>{});
  }
}

// One of several files failing in the middle of its conversion stops none of the others; the
// tally and the exit status name it, its previous output is kept, and --log gives each file's
// lines together.
TEST(CliSeveralFailure, OneFailsTheOthersAreConverted) {
  TempDir dir;
  const std::vector<std::string> inputs = {"a.wav", "b.wav", "c.wav", "d.wav"};
  for (const std::string& in : inputs) write_sine(dir.file(in), 2 * kFrames, kHalfScale);
  std::ofstream(dir.file("b_x2.wav")) << kPrevious;
  std::vector<std::string> args = {"-y", "--set", "CheckBox24=1", "--threads", "4", "--log"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const CliRun r = run_cli(dir, args, read_fault_env(dir.file("b.wav"), 40000));
  EXPECT_EQ(r.status, 1) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 3u) << r.out;
  EXPECT_EQ(s[0].path, "a_x2.wav");
  EXPECT_EQ(s[1].path, "c_x2.wav");
  EXPECT_EQ(s[2].path, "d_x2.wav");
  EXPECT_NE(r.err.find("3 converted, 1 failed, 0 skipped\n  failed: b.wav: not converted: cannot read the input "
                       "file b.wav: Input/output error"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(slurp(dir.file("b_x2.wav")) == kPrevious);
  EXPECT_EQ(strays(dir, {"a.wav", "b.wav", "c.wav", "d.wav", "a_x2.wav", "b_x2.wav", "c_x2.wav", "d_x2.wav"}),
            std::vector<std::string>{});
  // Between one "start file=" line and the next, only that file's lines: its output's name and
  // none of another's.
  std::string current;
  for (const std::string& line : lines_of(r.err)) {
    if (line.rfind("start file=", 0) == 0) current = line.substr(11, 1);
    for (const std::string& in : inputs) {
      const bool names_output = line.find(in.substr(0, 1) + "_x2.wav") != std::string::npos;
      if (names_output && line.find("failed") == std::string::npos && line.find("tavo-convert") == std::string::npos) {
        EXPECT_EQ(in.substr(0, 1), current) << line;
      }
    }
  }
}

// An input that is another input's output is read after that one was written, as one file after
// another does it, also where the files could run at once.
TEST(CliSeveral, AnOutputThatIsAnotherInputWaitsForIt) {
  TempDir dir;
  for (const char* sub : {"together", "alone"}) {
    fs::create_directory(dir.file(sub));
    // A long first file: beside it, the second would be read long before the first is written.
    write_sine(dir.file(std::string(sub) + "/a.wav"), 10 * kFrames, kHalfScale);
  }
  write_sine(dir.file("together/a_x2.wav"), kFrames / 2, kHalfScale / 4);  // replaced before it is read
  const CliRun r =
      run_cli(dir, {"-y", "--set", "CheckBox24=1", "--threads", "4", "together/a.wav", "together/a_x2.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_cli(dir, {"-y", "--set", "CheckBox24=1", "alone/a.wav"}).status, 0);
  ASSERT_EQ(run_cli(dir, {"-y", "--set", "CheckBox24=1", "alone/a_x2.wav"}).status, 0);
  for (const char* name : {"a_x2.wav", "a_x2_x2.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(slurp(dir.file(std::string("together/") + name)) == slurp(dir.file(std::string("alone/") + name)));
  }
}

// Several inputs at once: stopped together, every output whole or absent, none left half made.
TEST(CliInterrupt, FilesRunningAtOnceStopTogether) {
  TempDir dir;
  write_sine(dir.file("one.wav"), 120 * 44100, kHalfScale);
  write_sine(dir.file("two.wav"), 120 * 44100, kHalfScale);
  std::ofstream(dir.file("one_x2.wav")) << kPrevious;
  const int status =
      interrupted_run(dir, {"-y", "--set", "CheckBox24=1", "--threads", "2", "one.wav", "two.wav"}, SIGINT);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  const std::string err = slurp(dir.file(".stderr"));
  EXPECT_NE(err.find("one.wav: conversion interrupted; one_x2.wav left as it was"), std::string::npos) << err;
  EXPECT_NE(err.find("two.wav: conversion interrupted; two_x2.wav not written"), std::string::npos) << err;
  EXPECT_EQ(slurp(dir.file("one_x2.wav")), kPrevious);
  EXPECT_EQ(strays(dir, {"one.wav", "two.wav", "one_x2.wav"}), std::vector<std::string>{});
}

// Signals in quick succession, as `timeout` sends them (to the program and to its group), or a
// closed terminal's SIGHUP, at any moment of the writing: the second one ends the program at once,
// and still no temporary is left beside the output, which keeps what it held. SIGPIPE is not one
// of them.
TEST(CliInterrupt, QuickSignalsLeaveNoTemporary) {
  struct Case {
    const char* name;
    std::vector<Shot> shots;
  };
  const Case cases[] = {
      {"SIGINT twice at once", {{0, SIGINT}, {1, SIGINT}}},
      {"SIGINT twice, later", {{30, SIGINT}, {1, SIGINT}}},
      {"SIGTERM then SIGINT", {{0, SIGTERM}, {2, SIGINT}}},
      {"SIGTERM then SIGINT, later", {{60, SIGTERM}, {50, SIGINT}}},
      {"SIGHUP", {{10, SIGHUP}}},
      {"SIGHUP twice", {{20, SIGHUP}, {2, SIGHUP}}},
      {"SIGPIPE then SIGINT", {{0, SIGPIPE}, {1, SIGINT}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_sine(dir.file("long.wav"), 180 * 44100, kHalfScale);  // a second or more at one thread
    std::ofstream(dir.file("out.wav")) << kPrevious;
    const int status =
        signalled_run(dir, {"-y", "long.wav", "--rate", "48000", "--threads", "1", "-o", "out.wav"}, c.shots);
    // Ended by the first signal's stop or by the second one, with its status either way.
    const int first = c.shots.front().sig == SIGPIPE ? c.shots.back().sig : c.shots.front().sig;
    EXPECT_TRUE(WIFEXITED(status) &&
                (WEXITSTATUS(status) == 128 + first || WEXITSTATUS(status) == 128 + c.shots.back().sig))
        << status;
    EXPECT_EQ(slurp(dir.file("out.wav")), kPrevious);
    EXPECT_EQ(strays(dir, {"long.wav", "out.wav"}), std::vector<std::string>{});
  }
}

// A reader of "-o -" that stops reading: the program waits for it where a signal is seen, so
// the first SIGINT or SIGTERM ends the run with its status, and a second one at once ends it
// too; either way the spool folder is gone.
TEST(CliInterrupt, EndsWhileStandardOutputIsNotRead) {
  for (const int sig : {SIGINT, SIGTERM})
    for (const int times : {1, 2}) {
      SCOPED_TRACE(std::to_string(sig) + " sent " + std::to_string(times) + " time(s)");
      TempDir dir;
      write_sine(dir.file("take1.wav"), kFrames, kHalfScale);  // far more than a pipe holds
      fs::create_directories(dir.file("tmp"));
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      const std::string exe = program();
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (::chdir(dir.str().c_str()) != 0) ::_exit(127);
        std::freopen("/dev/null", "r", stdin);
        std::freopen(".stderr", "w", stderr);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), "take1.wav", "-o", "-", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(out[1]);
      // The first bytes have come: the copy has begun, and soon fills the pipe and waits.
      pollfd p{out[0], POLLIN, 0};
      EXPECT_EQ(::poll(&p, 1, 60000), 1) << "nothing written to standard output";
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (int i = 0; i < times; ++i) ::kill(pid, sig);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 1000 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "still running 10 s after the signal";
      }
      ::close(out[0]);
      const std::string err = slurp(dir.file(".stderr"));
      if (times == 1) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status << " " << err;
        EXPECT_NE(err.find("-: interrupted while writing standard output"), std::string::npos) << err;
      } else {
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == sig))
            << status << " " << err;
      }
      EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "the spool folder was left";
    }
}

// Two programs writing one output at once: each writes its own temporary, and the output is
// whole, the one or the other, never a mix.
TEST(CliConcurrentWriters, TheLastRenameWinsWhole) {
  TempDir dir;
  write_sine(dir.file("a.wav"), 10 * 44100, kHalfScale);
  write_sine(dir.file("b.wav"), 10 * 44100, kHalfScale / 2);
  ASSERT_EQ(run_cli(dir, {"a.wav"}).status, 0);
  ASSERT_EQ(run_cli(dir, {"b.wav"}).status, 0);
  const std::string from_a = slurp(dir.file("a_x2.wav"));
  const std::string from_b = slurp(dir.file("b_x2.wav"));
  ASSERT_NE(from_a, from_b);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    std::thread other([&] { run_cli(dir, {"-y", "b.wav", "-o", "same.wav"}); });
    const CliRun r = run_cli(dir, {"-y", "a.wav", "-o", "same.wav"});
    other.join();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string got = slurp(dir.file("same.wav"));
    EXPECT_TRUE(got == from_a || got == from_b) << "a mix of both, " << got.size() << " bytes";
  }
  EXPECT_EQ(strays(dir, {"a.wav", "b.wav", "a_x2.wav", "b_x2.wav", "same.wav"}), std::vector<std::string>{});
}

// --- Several inputs, standard streams ---------------------------------------------------------

// A run of several inputs ends with a tally and each failure's reason; a missing -o folder is made.
TEST(CliTally, CountsListsFailuresAndMakesTheOutputFolder) {
  TempDir dir;
  write_sine(dir.file("a.wav"), kFrames, kHalfScale);
  WavLayout twelve;
  twelve.bits = 12;
  twelve.data.assign(400, 0);
  write_wav(dir.file("twelve.wav"), twelve);
  std::ofstream(dir.file("notes.wav")) << "not a sound\n";
  const CliRun r = run_cli(dir, {"a.wav", "twelve.wav", "notes.wav", "-o", "new/sub/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_wav(dir.file("new/sub/a_x2.wav")).data_size, 2u * kFrames * 4u);
  const std::vector<std::string> lines = lines_of(r.err);
  const auto tally = std::find(lines.begin(), lines.end(), "1 converted, 2 failed, 0 skipped");
  ASSERT_NE(tally, lines.end()) << r.err;
  EXPECT_EQ(std::vector<std::string>(tally + 1, lines.end()),
            (std::vector<std::string>{
                "  failed: twelve.wav: 12-bit samples; Tavo reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit "
                "float (エラー: 対応していません。)",
                "  failed: notes.wav: a text file, not audio"}));
  // One input: no tally; the replace question names the file.
  const CliRun again = run_cli(dir, {"-y", "a.wav", "-o", "new/sub/"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err.find("converted,"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("new/sub/a_x2.wav exists; replace it"), std::string::npos) << again.err;
}

// "-" reads the input from standard input and "-o -" writes the output to standard output, the
// same bytes as a conversion of files; the summary then goes to standard error.
// -o - onto a terminal is a usage error before anything is read or written.
TEST(CliStdio, StandardOutputOnATerminalIsRefused) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not here";
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  // script gives the program a terminal of its own for standard output.
  const std::string cmd = "cd " + quoted(dir.str()) + " && script -qec " +
                          quoted(quoted(program()) + " -q take1.wav -o - 2>err.txt") +
                          " /dev/null >typed.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_NE(slurp(dir.file("err.txt")).find("standard output, which is a terminal here"), std::string::npos)
      << slurp(dir.file("err.txt"));
  EXPECT_EQ(slurp(dir.file("typed.txt")).find("RIFF"), std::string::npos) << "no samples on the terminal";
}

TEST(CliStdio, StandardInputAndOutputGiveTheFileConversion) {
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  ASSERT_EQ(run_cli(dir, {"take1.wav"}).status, 0);
  const std::string cmd =
      "cd " + quoted(dir.str()) + " && " + quoted(program()) + " - -o - <take1.wav >piped.wav 2>piped.err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir.file("piped.err"));
  EXPECT_EQ(slurp(dir.file("piped.wav")), slurp(dir.file("take1_x2.wav")));
  EXPECT_EQ(slurp(dir.file("piped.err")).rfind("-: 88200 Hz, 2 ch, 16 bit", 0), 0u) << slurp(dir.file("piped.err"));
  const CliRun no_output = run_cli(dir, {"-"});
  EXPECT_EQ(no_output.status, 2);
  EXPECT_NE(no_output.err.find("reading standard input (-) needs -o FILE or -o -"), std::string::npos);
}

// Every refusal says in English what was found in which file, and what Tavo takes.
struct ReasonCase {
  const char* name;
  // May also write nothing, which is how the case of a missing file is made. The test itself
  // appends in.wav to the arguments, so the name in the message is the same in each case.
  std::function<void(TempDir&)> make;  ///< writes in.wav (or not)
  std::vector<std::string> args;       ///< in.wav is appended
  std::string message;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class CliReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(CliReasons, SaysWhatWhereAndWhy) {
  TempDir dir;
  GetParam().make(dir);
  std::vector<std::string> args = GetParam().args;
  args.push_back("in.wav");
  const CliRun r = run_cli(dir, args);
  // The exact status is left open because the table mixes faults of the file with faults of the
  // command line, and the test is about the wording.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

WavLayout tone_layout() {
  WavLayout w;
  // 4000 zero bytes, 1000 silent frames at 2 channels and 16 bits. The cases change the header
  // fields and leave the bytes alone; that is enough, as the refusals are about the format the
  // header declares.
  w.data.assign(4000, 0);
  return w;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliReasons,
    ::testing::Values(
        ReasonCase{"EightBitClassic",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.bits = 8;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"--classic"},
                   "in.wav: 8-bit samples; Tavo reads 16- and 24-bit PCM (and, with CheckBox19 as the command line "
                   "has it, 8- and 32-bit PCM and float)"},
        ReasonCase{"Float",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.format_tag = 3;
                     w.bits = 32;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"--classic"},
                   "in.wav: 32-bit float samples (format tag 3); Tavo reads 16- and 24-bit PCM"},
        ReasonCase{"TwelveBit",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.bits = 12;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"-q"},
                   "in.wav: 12-bit samples; Tavo reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float"},
        ReasonCase{"ALaw",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.format_tag = 6;
                     w.bits = 8;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"-q"},
                   "in.wav: format tag 6 (A-law), neither PCM nor float; Tavo reads 8-, 16-, 24- and 32-bit PCM"},
        ReasonCase{"ThirtyThreeChannels",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.channels = 33;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"-q"},
                   "in.wav: 33 channels; Tavo reads 1 to 32 channels"},
        ReasonCase{"SixChannelsInTheWindowsForms",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.channels = 6;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"--classic"},
                   "in.wav: 6 channels; Tavo reads mono and stereo files (and, with CheckBox19 as the command line "
                   "has it, up to 32 channels)"},
        ReasonCase{"Extensible",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.fmt_size = 40;
                     w.format_tag = 0xFFFE;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"--classic"},
                   "in.wav: a fmt chunk of 40 bytes (an extended header such as WAVE_FORMAT_EXTENSIBLE)"},
        ReasonCase{"ExtensibleOfAnotherKind",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.fmt_size = 40;
                     w.format_tag = 0xFFFE;
                     write_wav(d.file("in.wav"), w);
                   },
                   {"-q"},
                   "in.wav: a WAVE_FORMAT_EXTENSIBLE header whose sub-format is neither PCM nor float"},
        ReasonCase{"FlacInTheWindowsForms",
                   [](TempDir& d) { write_flac(d.file("in.wav"), 1000); },
                   {"--classic"},
                   "in.wav: a FLAC file; the window's designed settings read WAV only (CheckBox19, as the command "
                   "line has it, reads FLAC, AIFF, W64 and CAF too)"},
        ReasonCase{"FlacOfMoreChannelsThanItHolds",
                   [](TempDir& d) {
                     WavLayout w = tone_layout();
                     w.channels = 10;
                     w.data.assign(10 * 2 * 100, 0);
                     write_wav(d.file("in.wav"), w);
                   },
                   {"--precise", "-y", "-o", "out.flac"},
                   "in.wav: not converted: a FLAC file cannot hold 10 channels at 88200 Hz; write it as .wav, .w64 "
                   "or .caf"},
        ReasonCase{"TextFile",
                   [](TempDir& d) { std::ofstream(d.file("in.wav")) << "not audio at all\n"; },
                   {"-q"},
                   "in.wav: a text file, not audio"},
        ReasonCase{"DoubleOutputPastTheHeadersByteRate",
                   [](TempDir& d) { write_wav(d.file("in.wav"), tone_layout()); },
                   {"--precise", "--rate", "300000000", "--bits", "64f"},
                   "in.wav: not converted: 300000000 Hz of 2 x 64-bit samples is more bytes per second than an "
                   "output header holds (2^32 - 1)"},
        ReasonCase{"Missing", [](TempDir&) {}, {"-q"}, "tavo-convert: in.wav: no such file"},
        ReasonCase{"OutputOntoInput",
                   [](TempDir& d) { write_wav(d.file("in.wav"), tone_layout()); },
                   {"-y", "-o", "in.wav"},
                   "in.wav is the input itself"},
        ReasonCase{"BadSetting",
                   [](TempDir& d) { write_wav(d.file("in.wav"), tone_layout()); },
                   {"--set", "Edit6=2"},
                   "Edit6 (the pass band as a fraction of fs/2) is '2'; it takes a number between 0 and 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The sinc converter's extreme ratios ------------------------------------------------------------

// The names in the folder but the input (a refusal or a failure must leave no temporary behind).
std::vector<std::string> names_but(const TempDir& dir, const std::string& input) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.str())) {
    const std::string name = e.path().filename().string();
    if (name != input && name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `frames` stereo (or mono) 16-bit frames of a sine at `rate`, the header's rate whatever it is.
void write_frames(const std::string& path, std::uint32_t rate, long frames, int channels) {
  std::vector<int> samples;
  samples.reserve(static_cast<std::size_t>(frames * channels));
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples.push_back(static_cast<int>(std::lround(8000.0 * std::sin(0.01 * static_cast<double>(i) + c))));
  WavLayout w;
  w.rate = rate;
  w.channels = static_cast<std::uint16_t>(channels);
  w.data = pcm16(samples);
  write_wav(path, w);
}

struct RatioCase {
  const char* name;
  std::uint32_t in_rate;
  long frames;
  int channels;
  long out_rate;
  long out_frames;  ///< 0: refused, with `message`
  std::vector<std::string> args;
  std::string message;
};
void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name; }

class CliRatios : public ::testing::TestWithParam<RatioCase> {};

// Mended: a step down by more than about 10^5 overran the sinc converter's buffer (SIGSEGV or
// SIGABRT, and a .part left behind); a large step up made a whole read's output at once. Ratios
// of 10^-6 and 10^6 convert, in the ASan build too; what the converter cannot hold is refused
// with the rates named, and no temporary stays.
TEST_P(CliRatios, ConvertOrAreRefusedLeavingNoTemporary) {
  const RatioCase& c = GetParam();
  TempDir dir;
  write_frames(dir.file("in.wav"), c.in_rate, c.frames, c.channels);
  std::vector<std::string> args = {"in.wav", "--rate", std::to_string(c.out_rate), "-o", "out.wav", "-y"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CliRun r = run_cli(dir, args);
  if (c.out_frames == 0) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("in.wav: not converted: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(names_but(dir, "in.wav"), std::vector<std::string>{});
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u) << r.out;
  EXPECT_EQ(s[0].engine, "sinc");
  EXPECT_EQ(s[0].rate, c.out_rate);
  EXPECT_EQ(s[0].frames, c.out_frames);
  EXPECT_EQ(names_but(dir, "in.wav"), std::vector<std::string>{"out.wav"});
  const WavInfo out = read_wav(dir.file("out.wav"));
  EXPECT_EQ(out.rate, static_cast<std::uint32_t>(c.out_rate));
  EXPECT_EQ(static_cast<long>(out.data.size()), c.out_frames * c.channels * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRatios,
    ::testing::Values(
        RatioCase{"Down192kTo1", 192000, 3 * 192000, 2, 1, 3, {"--set", "CheckBox24=0"}, ""},
        // The precision design's kernel of such a step would not fit.
        RatioCase{"Down192kTo1Precise", 192000, 3 * 192000, 2, 1, 0, {},
                  "the sinc converter cannot take 192000 Hz to 1 Hz in the precision mode: its kernel would be more "
                  "than 2000000 frames long"},
        // A header claiming the highest rate read.
        RatioCase{"Down134MTo1000", 134217727, 3 * 134218, 2, 1000, 3, {"--set", "CheckBox24=0"}, ""},
        RatioCase{"DownMegahertzTo1", 1000000, 2600000, 1, 1, 3, {"--set", "CheckBox24=0"}, ""},
        RatioCase{"UpOneHertzToAMegahertz", 1, 5, 2, 1000000, 5000000, {}, ""},
        RatioCase{"UpOneHertzTo192k", 1, 6, 1, 192000, 6 * 192000, {"--threads", "8"}, ""},
        RatioCase{"UpBeyondTheConverter",
                  1,
                  5,
                  2,
                  2000000,
                  0,
                  {},
                  "the sinc converter cannot take 1 Hz to 2000000 Hz: it makes at most 1048576 output frames of one "
                  "input frame"},
        // Settings the window takes whose low-pass needs 6.7 million taps.
        RatioCase{"LowPassBeyondTheBudget",
                  44100,
                  4000,
                  2,
                  48000,
                  0,
                  {"--set", "CheckBox24=0", "--set", "Edit5=250", "--set", "Edit6=0.99999"},
                  "the sinc converter cannot take 44100 Hz to 48000 Hz within 224 MiB: its sums of 1000 frames, its "
                  "low-pass of 6742321 taps, its weights and buffers need "}),
    [](const auto& info) { return std::string(info.param.name); });

// Mended: a 52-byte file whose header says 3 Hz, converted to 96 kHz, peaked at 8.2 GB for its
// 256 KB output; now within a 512 MiB address space. (The sanitizers reserve far more address
// space than that for themselves; their builds check the converter's sizes in
// sinc_resampler_test instead.)
// Threads the system cannot start (no room for their stacks) fail the file with the reason;
// the program used to end on an abort.
TEST(CliThreads, ThreadsThatCannotStartFailTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit does not hold under the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "an address-space limit does not hold under the sanitizers";
#endif
#endif
  TempDir dir;
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  const CliRun r = run_cli(dir, {"take1.wav", "--threads", "64"}, "ulimit -v 200000;");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("take1.wav: not converted: cannot start 64 threads: "), std::string::npos) << r.err;
  EXPECT_EQ(strays(dir, {"take1.wav"}), std::vector<std::string>{});
}

TEST(CliRatioMemory, ThreeHertzTo96kHzWithinHalfAGigabyte) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit does not hold under the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "an address-space limit does not hold under the sanitizers";
#endif
#endif
  TempDir dir;
  write_frames(dir.file("in.wav"), 3, 4, 1);
  ASSERT_EQ(fs::file_size(dir.file("in.wav")), 52u);
  const CliRun r = run_cli(dir, {"in.wav", "--rate", "96000", "-o", "out.wav", "--threads", "1"}, "ulimit -v 524288;");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u) << r.out;
  EXPECT_EQ(s[0].frames, 128000);
  EXPECT_EQ(read_wav(dir.file("out.wav")).data_size, 256000u);
}

// --- The rate and the defaults --------------------------------------------------------------------

// --rate gives that rate, through the engine that makes it, or the run is refused.
struct RateCase {
  // status decides how the row is read: with 0, engine_or_message is the engine named in the
  // summary and out_rate is checked; otherwise it is part of the error text and out_rate is not
  // used.
  const char* name;
  std::uint32_t in_rate;
  std::vector<std::string> args;
  int status;
  std::string engine_or_message;  ///< status 0: the summary's engine; else the refusal
  long out_rate;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class CliRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CliRate, ChoosesTheEngineOrRefuses) {
  const RateCase& c = GetParam();
  TempDir dir;
  write_sine(dir.file("in.wav"), 4000, kHalfScale, c.in_rate);
  std::vector<std::string> args = c.args;
  for (const char* a : {"in.wav", "-o", "out.wav"}) args.push_back(a);
  const CliRun r = run_cli(dir, args);
  ASSERT_EQ(r.status, c.status) << r.err;
  if (c.status != 0) {
    EXPECT_NE(r.err.find(c.engine_or_message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    return;
  }
  const auto s = summaries(r.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].engine, c.engine_or_message);
  EXPECT_EQ(s[0].rate, c.out_rate);
  EXPECT_EQ(read_wav(dir.file("out.wav")).rate, static_cast<std::uint32_t>(c.out_rate));
}

// Without --engine the ratio decides: 2 takes the FFT pass, 4 the overlap-add engine (11025 x 4 =
// 44100), and other ratios, downward ones included, take the sinc converter. A named engine is
// obeyed if it can make the rate, as sinc does for 4x; if it cannot, the message names one that
// can.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRate,
    ::testing::Values(
        RateCase{"NoRateDoubles", 48000, {}, 0, "FFT 2x", 96000},
        RateCase{"TwiceIsTheFftPass", 44100, {"--rate", "88200"}, 0, "FFT 2x", 88200},
        RateCase{"OtherRatioIsSinc", 44100, {"--rate", "48000"}, 0, "sinc", 48000},
        RateCase{"DownIsSinc", 44100, {"--rate", "22050"}, 0, "sinc", 22050},
        RateCase{"FourTimesIsOverlapAdd", 11025, {"--rate", "44100"}, 0, "overlap-add 4x (mode 3)", 44100},
        RateCase{"FourTimesOf44100", 44100, {"--rate", "176400"}, 0, "overlap-add 4x (mode 3)", 176400},
        RateCase{"SincAskedForFourTimes", 11025, {"--engine", "sinc", "--rate", "44100"}, 0, "sinc", 44100},
        RateCase{"OverlapAddAsked", 11025, {"--engine", "ola", "--rate", "44100"}, 0, "overlap-add 4x (mode 3)", 44100},
        RateCase{"FftCannotMake48000",
                 44100,
                 {"--engine", "fft", "--rate", "48000"},
                 2,
                 "in.wav: --engine fft makes twice the input rate (88200 Hz from 44100 Hz), not 48000 Hz; the sinc "
                 "converter (--engine sinc) makes that rate",
                 0},
        RateCase{"OverlapAddCannotMakeTwice",
                 44100,
                 {"--engine", "ola", "--rate", "88200"},
                 2,
                 "the FFT 2x pass (--engine fft) makes that rate",
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line keeps the input's bit depth; --bits sets it; --classic starts from the window's
// designed settings, whose output is 16-bit.
TEST(CliDefaults, OutputKeepsTheInputsDepthUnlessAskedOrClassic) {
  TempDir dir;
  WavLayout w24;
  w24.bits = 24;
  w24.data = pcm24(std::vector<int>(2 * 4000, 1 << 20));
  write_wav(dir.file("deep.wav"), w24);
  write_sine(dir.file("plain.wav"), 4000, kHalfScale);
  WavLayout w8;
  w8.bits = 8;
  w8.data.assign(2 * 4000, 200);
  write_wav(dir.file("eight.wav"), w8);
  WavLayout w64;
  w64.format_tag = 3;
  w64.bits = 64;
  for (int i = 0; i < 2 * 4000; ++i)
    for (const std::uint8_t b : {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}) w64.data.push_back(b);  // 0.5
  write_wav(dir.file("double.wav"), w64);
  struct Row {
    std::vector<std::string> args;
    long bits;
    int format_tag = 1;
  };
  // An 8-bit input gives 16 bits: they hold every 8-bit sample and what the filters make of it.
  for (const Row& row : {Row{{"deep.wav"}, 24}, Row{{"plain.wav"}, 16}, Row{{"--classic", "deep.wav"}, 16},
                         Row{{"--bits", "16", "deep.wav"}, 16}, Row{{"--bits", "24", "plain.wav"}, 24},
                         Row{{"--precise", "eight.wav"}, 16}, Row{{"--precise", "double.wav"}, 64, 3},
                         Row{{"--precise", "--bits", "64f", "plain.wav"}, 64, 3},
                         Row{{"--precise", "--bits", "32f", "double.wav"}, 32, 3}}) {
    std::vector<std::string> args = row.args;
    for (const char* a : {"-y", "-o", "out.wav"}) args.push_back(a);
    SCOPED_TRACE(args.front());
    const CliRun r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].bits, row.bits);
    const WavInfo out = read_wav(dir.file("out.wav"));
    EXPECT_EQ(out.bits, row.bits);
    EXPECT_EQ(out.format_tag, row.format_tag);
  }
  // --show-settings shows the defaults the command line starts from, and --classic the window's.
  EXPECT_EQ(settings_of(run_cli(dir, {"--show-settings"}).out).at("CheckBox18"), "1");
  EXPECT_EQ(settings_of(run_cli(dir, {"--classic", "--show-settings"}).out).at("CheckBox18"), "0");
}

// Signed 24-bit little-endian samples of raw bytes.
std::vector<long long> samples_of24(const std::string& bytes) {
  // The count is rounded down, so one or two bytes left over at the end are dropped. The caller
  // passes the samples without the header.
  std::vector<long long> v(bytes.size() / 3);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint32_t u = static_cast<std::uint8_t>(bytes[3 * i]) |
                            (static_cast<std::uint8_t>(bytes[3 * i + 1]) << 8) |
                            (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3 * i + 2])) << 16);
    // Moves the sign bit of the 24-bit value to bit 31 and back, which copies it into the upper
    // byte. The bytes FF FF FF give 0x00FFFFFF, then 0xFFFFFF00, which is -256, and shifted back
    // -1.
    v[i] = static_cast<std::int32_t>(u << 8) >> 8;
  }
  return v;
}

// --- The forms real tools write --------------------------------------------------------------------

// 8-bit, 32-bit integer, 32- and 64-bit float and EXTENSIBLE inputs carry the same samples as a
// 24-bit file: each converts to the very bytes of its 24-bit twin; the window's designed
// settings refuse them. The 8-bit file's twin holds its samples as 24-bit ones: (u - 128) x 2^16.
TEST(CliInputForms, EachConvertsLikeItsTwentyFourBitTwin) {
  TempDir dir;
  std::vector<int> s24(2 * kFrames), s8(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    s24[2 * i] = static_cast<int>(std::lround(4000000.0 * std::sin(2 * 3.141592653589793 * 882.0 * i / 44100)));
    s24[2 * i + 1] = -s24[2 * i] / 3;
  }
  for (std::size_t i = 0; i < s24.size(); ++i) s8[i] = static_cast<int>(std::lround(s24[i] / 65536.0)) * 65536;
  WavLayout base;
  base.bits = 24;
  base.data = pcm24(s24);
  write_wav(dir.file("twin.wav"), base);
  WavLayout base8 = base;
  base8.data = pcm24(s8);
  write_wav(dir.file("twin8.wav"), base8);

  struct Form {
    const char* name;
    std::uint16_t tag;
    std::optional<std::uint16_t> sub_format;
    std::uint16_t bits;
  };
  for (const Form& f : {Form{"ext24", 1, 1, 24}, Form{"int32", 1, {}, 32}, Form{"ext32", 1, 1, 32},
                        Form{"float", 3, {}, 32}, Form{"extfloat", 3, 3, 32}, Form{"double", 3, {}, 64},
                        Form{"extdouble", 3, 3, 64}, Form{"uint8", 1, {}, 8}, Form{"ext8", 1, 1, 8}}) {
    SCOPED_TRACE(f.name);
    WavLayout w = base;
    w.format_tag = f.tag;
    w.sub_format = f.sub_format;
    w.bits = f.bits;
    if (f.bits != 24) w.data.clear();
    for (std::size_t i = 0; f.bits != 24 && i < s24.size(); ++i) {
      const int v = s24[i];
      std::uint64_t u = 0;
      if (f.bits == 8) {
        u = static_cast<std::uint64_t>(s8[i] / 65536 + 128);
      } else if (f.tag == 3 && f.bits == 32) {
        const float x = static_cast<float>(v / 8388608.0);  // exact: 24 bits fit a float
        std::uint32_t b;
        std::memcpy(&b, &x, 4);
        u = b;
      } else if (f.tag == 3) {
        const double x = v / 8388608.0;
        std::memcpy(&u, &x, 8);
      } else {
        u = static_cast<std::uint32_t>(v) << 8;
      }
      for (int k = 0; k < f.bits / 8; ++k) w.data.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
    }
    const std::string name = std::string(f.name) + ".wav";
    write_wav(dir.file(name), w);
    for (const char* engine_rate : {"88200", "48000"}) {
      SCOPED_TRACE(engine_rate);
      const CliRun twin = run_cli(dir, {"-y", "--precise", "--bits", "24", "--rate", engine_rate,
                                        f.bits == 8 ? "twin8.wav" : "twin.wav", "-o", "a.wav"});
      const CliRun form = run_cli(dir, {"-y", "--precise", "--bits", "24", "--rate", engine_rate, name, "-o", "b.wav"});
      ASSERT_EQ(twin.status, 0) << twin.err;
      ASSERT_EQ(form.status, 0) << form.err;
      EXPECT_EQ(slurp(dir.file("b.wav")), slurp(dir.file("a.wav")));
    }
    const CliRun classic = run_cli(dir, {"--classic", name});
    EXPECT_EQ(classic.status, 1) << classic.err;
  }
}

// A batch ends with the same tally, and a failed entry makes the exit status 1.
TEST(CliTally, BatchCountsItsEntries) {
  TempDir dir;
  write_sine(dir.file("a.wav"), kFrames, kHalfScale);
  write_sine(dir.file("b.wav"), kFrames, kHalfScale);
  WavLayout twelve;
  twelve.bits = 12;
  twelve.data.assign(400, 0);
  write_wav(dir.file("c.wav"), twelve);
  const CliRun r = run_cli(dir, {"--batch", "a.wav", "-o", "out/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("2 converted, 1 failed, 0 skipped\n  failed: ./c.wav: not converted: 12-bit samples"),
            std::string::npos)
      << r.err;
}

// The input's other chunks follow the output's data: the header and the samples are those of a
// conversion without them, a LIST title comes over as it was and a cue point at the new rate.
TEST(CliMetadata, TitleAndCuePointSurviveTheCuePositionDoubled) {
  TempDir dir;
  WavLayout w;
  std::vector<int> s(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) s[2 * i] = s[2 * i + 1] = (i * 37) % 2000 - 1000;
  w.data = pcm16(s);
  const std::vector<std::uint8_t> list = info_list_body("my data song");
  w.chunks.push_back(RawChunk("LIST", list));
  // One cue point at frame 12345: name, position, "data", chunk start, block start, sample offset.
  std::vector<std::uint8_t> cue;
  auto put32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) cue.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  put32(1);
  put32(1);
  put32(12345);
  cue.insert(cue.end(), {'d', 'a', 't', 'a'});
  put32(0);
  put32(0);
  put32(12345);
  w.trailer = {'c', 'u', 'e', ' '};
  const auto cue_size = static_cast<std::uint32_t>(cue.size());
  for (int k = 0; k < 4; ++k) w.trailer.push_back(static_cast<std::uint8_t>(cue_size >> (8 * k)));
  w.trailer.insert(w.trailer.end(), cue.begin(), cue.end());
  write_wav(dir.file("take1.wav"), w);

  ASSERT_EQ(run_cli(dir, {"take1.wav", "-o", "with.wav"}).status, 0);
  ASSERT_EQ(run_cli(dir, {"--no-metadata", "take1.wav", "-o", "without.wav"}).status, 0);
  const std::string with = slurp(dir.file("with.wav")), without = slurp(dir.file("without.wav"));
  ASSERT_GT(with.size(), without.size());
  EXPECT_EQ(with.substr(8, without.size() - 8), without.substr(8)) << "header fields and samples as without";
  const std::string after = with.substr(without.size());
  const std::string list_chunk = std::string("LIST") + std::string(1, static_cast<char>(list.size())) +
                                 std::string(3, '\0') + std::string(list.begin(), list.end());
  EXPECT_EQ(after.substr(0, list_chunk.size()), list_chunk);
  const std::string cue_chunk = after.substr(list_chunk.size() + (list.size() & 1));
  ASSERT_EQ(cue_chunk.substr(0, 4), "cue ");
  auto at32 = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<std::uint8_t>(cue_chunk[i + static_cast<std::size_t>(k)]);
    return v;
  };
  EXPECT_EQ(at32(8 + 8), 2U * 12345) << "the cue point's position";
  EXPECT_EQ(at32(8 + 24), 2U * 12345) << "its sample offset";
  EXPECT_EQ(read_wav(dir.file("with.wav")).riff_size, with.size() - 8);
  // sox reads the file, the chunks after its data included, as the same audio.
  if (std::system("command -v sox >/dev/null 2>&1") == 0) {
    const std::string cmd = "cd " + quoted(dir.str()) + " && sox with.wav -t raw a.raw && sox without.wav -t raw b.raw";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(dir.file("a.raw")), slurp(dir.file("b.raw")));
  }
}

// Files as sox writes them (EXTENSIBLE 24-bit, 32-bit integer, 32- and 64-bit float, 8-bit)
// convert like a canonical 24-bit file of the same samples, and every kind of output opens in sox
// with the expected rate, channels, encoding and length.
TEST(CliSoxFiles, ConvertLikeTheirTwinAndOutputsOpenInSox) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  auto sh = [&](const std::string& cmd) { return std::system(("cd " + quoted(dir.str()) + " && " + cmd).c_str()); };
  ASSERT_EQ(sh("sox -D -n -r 44100 -c 2 -b 24 ext24.wav synth 1 sine 1000 sine 1500 vol 0.5"), 0);
  ASSERT_EQ(sh("sox -D ext24.wav -b 32 -e signed int32.wav && sox -D ext24.wav -b 32 -e float float.wav && "
               "sox -D ext24.wav -b 64 -e float double.wav"),
            0);
  ASSERT_EQ(sh("sox -D ext24.wav -t s24 twin.raw"), 0);
  WavLayout twin;
  twin.bits = 24;
  const std::string raw = slurp(dir.file("twin.raw"));
  twin.data.assign(raw.begin(), raw.end());
  write_wav(dir.file("twin.wav"), twin);
  ASSERT_EQ(slurp(dir.file("ext24.wav")).substr(20, 2), std::string("\xFE\xFF", 2)) << "sox writes EXTENSIBLE";

  const CliRun ref = run_cli(dir, {"--bits", "24", "twin.wav", "-o", "ref.wav"});
  ASSERT_EQ(ref.status, 0) << ref.err;
  const std::vector<long long> want = samples_of24(slurp(dir.file("ref.wav")).substr(46));
  for (const char* name : {"ext24", "int32", "float", "double"}) {
    SCOPED_TRACE(name);
    const CliRun r = run_cli(dir, {"-y", "--bits", "24", std::string(name) + ".wav", "-o", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(samples_of24(slurp(dir.file("out.wav")).substr(46)), want);
  }
  // sox's 8-bit file against the same samples widened by sox to 24 bits (exact).
  ASSERT_EQ(sh("sox -D ext24.wav -b 8 -e unsigned u8.wav && sox -D u8.wav -b 24 u8as24.wav"), 0);
  ASSERT_EQ(run_cli(dir, {"--precise", "-y", "--bits", "24", "u8as24.wav", "-o", "ref8.wav"}).status, 0);
  const CliRun eight = run_cli(dir, {"--precise", "-y", "--bits", "24", "u8.wav", "-o", "out8.wav"});
  ASSERT_EQ(eight.status, 0) << eight.err;
  EXPECT_EQ(slurp(dir.file("out8.wav")), slurp(dir.file("ref8.wav")));

  // ffmpeg's files, where it is installed: EXTENSIBLE, float, RF64, a title in a LIST chunk.
  const bool ffmpeg = std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
  if (ffmpeg) {
    ASSERT_EQ(sh("ffmpeg -v error -i twin.wav -c:a pcm_s24le -metadata title='my data song' ff24.wav && "
                 "ffmpeg -v error -i twin.wav -c:a pcm_f32le fffloat.wav && "
                 "ffmpeg -v error -i twin.wav -c:a pcm_f64le ffdouble.wav && "
                 "ffmpeg -v error -i twin.wav -c:a pcm_s24le -rf64 always ffrf64.wav"),
              0);
    ASSERT_EQ(slurp(dir.file("ffrf64.wav")).substr(0, 4), "RF64");
    for (const char* name : {"ff24", "fffloat", "ffdouble", "ffrf64"}) {
      SCOPED_TRACE(name);
      const CliRun r = run_cli(dir, {"-y", "--bits", "24", std::string(name) + ".wav", "-o", "out.wav"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string out = slurp(dir.file("out.wav"));
      EXPECT_EQ(samples_of24(out.substr(46, want.size() * 3)), want);
    }
  }

  struct Out {
    const char* bits;
    const char* encoding;
    const char* precision;
    const char* codec;
  };
  for (const Out& o :
       {Out{"16", "Signed Integer PCM", "16-bit", "pcm_s16le"}, Out{"24", "Signed Integer PCM", "24-bit", "pcm_s24le"},
        Out{"32", "Signed Integer PCM", "32-bit", "pcm_s32le"},
        Out{"32f", "32-bit Floating Point PCM", "25-bit", "pcm_f32le"},
        Out{"64f", "64-bit Floating Point PCM", "54-bit", "pcm_f64le"}}) {
    SCOPED_TRACE(o.bits);
    const CliRun r = run_cli(dir, {"-y", "--bits", o.bits, "--rate", "48000", "twin.wav", "-o", "o.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(sh("soxi o.wav > info.txt 2>&1"), 0) << slurp(dir.file("info.txt"));
    const std::string info = slurp(dir.file("info.txt"));
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find(o.encoding), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : " + std::string(o.precision)), std::string::npos) << info;
    EXPECT_NE(info.find("= " + std::to_string(s[0].frames) + " samples"), std::string::npos) << info;
    if (!ffmpeg) continue;
    ASSERT_EQ(sh("ffprobe -v error -show_streams o.wav > probe.txt 2>&1"), 0) << slurp(dir.file("probe.txt"));
    const std::string probe = slurp(dir.file("probe.txt"));
    for (const std::string& field : {std::string("codec_name=") + o.codec, std::string("sample_rate=48000"),
                                     std::string("channels=2"), "duration_ts=" + std::to_string(s[0].frames)})
      EXPECT_NE(probe.find(field + "\n"), std::string::npos) << field << "\n" << probe;
  }
}

// --- Any channel count -------------------------------------------------------------------------

namespace {

// Channel c of a many-channel test signal at `rate`: two sines of its own (24-bit steps).
int channel_sample(int c, int i, std::uint32_t rate) {
  const double t = static_cast<double>(i) / rate;
  const double x = 0.35 * std::sin(2 * 3.141592653589793 * (310.0 + 173.0 * c) * t + c) +
                   0.1 * std::sin(2 * 3.141592653589793 * (rate / 9.0 + 211.0 * c) * t);
  return static_cast<int>(std::lround(x * 8388607.0));
}

// A 24-bit file of the first `channels` channels of the test signal; EXTENSIBLE with `mask`
// when it is given.
void write_channels(const std::string& path, int channels, std::uint32_t rate, int frames,
                    std::optional<std::uint32_t> mask, int only = -1) {
  std::vector<int> v;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(channel_sample(only >= 0 ? only : c, i, rate));
  WavLayout w;
  w.rate = rate;
  w.channels = static_cast<std::uint16_t>(channels);
  w.bits = 24;
  if (mask) {
    w.sub_format = 1;
    w.channel_mask = mask;
  }
  w.data = pcm24(v);
  write_wav(path, w);
}

// The samples of a float output's data.
std::vector<float> floats_of(const std::vector<std::uint8_t>& data) {
  std::vector<float> v(data.size() / 4);
  std::memcpy(v.data(), data.data(), v.size() * 4);
  return v;
}

}  // namespace

// A file of any channel count converts on every engine in both arithmetics: each channel comes
// out exactly as that channel alone does from a mono file, the speakers the input's mask names
// stay the output's, and the header is EXTENSIBLE wherever it must say them (more than two
// channels, or a stereo pair of other speakers), plain for a mono file. sox and ffprobe read a
// 6-channel output as what it is.
TEST(CliChannels, EachChannelAsItsMonoFileTheMaskKeptOnEveryEngine) {
  TempDir dir;
  const bool sox = std::system("command -v sox >/dev/null 2>&1") == 0;
  const bool ffprobe = std::system("command -v ffprobe >/dev/null 2>&1") == 0;
  auto sh = [&](const std::string& cmd) { return std::system(("cd " + quoted(dir.str()) + " && " + cmd).c_str()); };
  struct Engine {
    const char* name;
    std::uint32_t in_rate;
    std::vector<std::string> args;
    std::uint32_t out_rate;
  };
  const Engine engines[] = {{"fft2x", 44100, {}, 88200},
                            {"ola4x", 11025, {"--rate", "44100"}, 44100},
                            {"sinc", 44100, {"--rate", "48000"}, 48000}};
  const std::pair<const char*, std::vector<std::string>> modes[] = {{"precise", {"--precise"}},
                                                                    {"classic", {"--set", "CheckBox24=0"}}};
  const std::pair<int, std::uint32_t> counts[] = {{1, 0x4}, {2, 0x600}, {3, 0x7}, {6, 0x60F}, {8, 0x63F}};
  const int frames = 30000;
  for (const Engine& e : engines) {
    for (int c = 0; c < 8; ++c)
      write_channels(dir.file(std::string(e.name) + "_c" + std::to_string(c) + ".wav"), 1, e.in_rate, frames, {}, c);
    for (const auto& [mode, mode_args] : modes) {
      // Each channel alone, as a mono file.
      std::vector<std::vector<long long>> alone;
      for (int c = 0; c < 8; ++c) {
        std::vector<std::string> args = {"-y", "-q", "--bits", "24", std::string(e.name) + "_c" + std::to_string(c) + ".wav",
                                         "-o", "alone.wav"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        args.insert(args.end(), mode_args.begin(), mode_args.end());
        const CliRun r = run_cli(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const WavInfo w = read_wav(dir.file("alone.wav"));
        ASSERT_EQ(w.channels, 1);
        alone.push_back(samples_of24(std::string(w.data.begin(), w.data.end())));
      }
      for (const auto& [channels, mask] : counts) {
        SCOPED_TRACE(::testing::Message() << e.name << ", " << mode << ", " << channels << " channels");
        const std::string in = std::string(e.name) + "_" + std::to_string(channels) + ".wav";
        write_channels(dir.file(in), channels, e.in_rate, frames, mask);
        // Three threads: the groups of 6 and 8 channels each on a thread, those of 3 in turn.
        std::vector<std::string> args = {"-y", "--bits", "24", "--threads", "3", in, "-o", "out.wav"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        args.insert(args.end(), mode_args.begin(), mode_args.end());
        const CliRun r = run_cli(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const WavInfo w = read_wav(dir.file("out.wav"));
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.channels, channels);
        EXPECT_EQ(w.rate, e.out_rate);
        EXPECT_EQ(w.bits, 24);
        EXPECT_EQ(w.block_align, 3 * channels);
        EXPECT_EQ(w.byte_rate, e.out_rate * 3 * channels);
        if (channels == 1) {
          EXPECT_EQ(w.format_tag, 1) << "a mono file of the plain speaker keeps the plain header";
          EXPECT_EQ(w.fmt_size, 18U);
        } else {
          EXPECT_EQ(w.format_tag, 0xFFFE);
          EXPECT_EQ(w.fmt_size, 40U);
          EXPECT_EQ(w.channel_mask, mask);
          EXPECT_EQ(w.sub_format, 1);
          EXPECT_EQ(w.valid_bits, 24);
        }
        const std::vector<long long> got = samples_of24(std::string(w.data.begin(), w.data.end()));
        ASSERT_EQ(got.size(), alone[0].size() * channels);
        for (int c = 0; c < channels; ++c) {
          std::vector<long long> column;
          for (std::size_t i = c; i < got.size(); i += channels) column.push_back(got[i]);
          EXPECT_TRUE(column == alone[static_cast<std::size_t>(c)]) << "channel " << c;
        }
        if (channels != 6) continue;
        const long long out_frames = static_cast<long long>(alone[0].size());
        if (sox) {
          ASSERT_EQ(sh("sox --i out.wav > info.txt 2>&1"), 0) << slurp(dir.file("info.txt"));
          const std::string info = slurp(dir.file("info.txt"));
          for (const std::string& field :
               {std::string("Channels       : 6"), "Sample Rate    : " + std::to_string(e.out_rate), std::string("Precision      : 24-bit"),
                std::string("Sample Encoding: 24-bit Signed Integer PCM"), "= " + std::to_string(out_frames) + " samples"})
            EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
        }
        if (ffprobe) {
          ASSERT_EQ(sh("ffprobe -v error -show_streams out.wav > probe.txt 2>&1"), 0) << slurp(dir.file("probe.txt"));
          const std::string probe = slurp(dir.file("probe.txt"));
          for (const std::string& field : {std::string("codec_name=pcm_s24le"), "sample_rate=" + std::to_string(e.out_rate),
                                           std::string("channels=6"), std::string("channel_layout=5.1(side)"),
                                           "duration_ts=" + std::to_string(out_frames)})
            EXPECT_NE(probe.find(field + "\n"), std::string::npos) << field << "\n" << probe;
        }
      }
    }
  }
}

// --mono takes any count down to one channel, the mean of them all; the overlap-add pass keeps
// the channels, as the window's design has it.
TEST(CliChannels, MonoOfSixChannelsIsTheirMean) {
  TempDir dir;
  write_channels(dir.file("s44.wav"), 6, 44100, 30000, 0x60F);
  write_channels(dir.file("s11.wav"), 6, 11025, 30000, 0x60F);
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"s44.wav", {}}, {"s44.wav", {"--rate", "48000"}}, {"s11.wav", {"--rate", "44100"}}};
  for (const auto& [in, rate] : cases) {
    for (const char* mode : {"--precise", "--classic"}) {
      SCOPED_TRACE(::testing::Message() << in << " " << ::testing::PrintToString(rate) << " " << mode);
      std::vector<std::string> args = {"-y", "-q", "--bits", "32f", mode, in};
      args.insert(args.end(), rate.begin(), rate.end());
      std::vector<std::string> all = args, mono = args;
      all.insert(all.end(), {"-o", "all.wav"});
      mono.insert(mono.end(), {"--mono", "-o", "mono.wav"});
      if (std::string(mode) == "--classic") {
        // The window's settings read no EXTENSIBLE header: the extended forms are taken back.
        all.insert(all.end(), {"--set", "CheckBox19=1"});
        mono.insert(mono.end(), {"--set", "CheckBox19=1"});
      }
      ASSERT_EQ(run_cli(dir, all).status, 0);
      const CliRun r = run_cli(dir, mono);
      ASSERT_EQ(r.status, 0) << r.err;
      const WavInfo a = read_wav(dir.file("all.wav")), m = read_wav(dir.file("mono.wav"));
      ASSERT_EQ(a.channels, 6);
      const std::vector<float> sa = floats_of(a.data), sm = floats_of(m.data);
      if (std::string(in) == "s11.wav") {
        EXPECT_EQ(m.channels, 6) << "the overlap-add pass keeps the channels";
        EXPECT_TRUE(sa == sm);
        continue;
      }
      ASSERT_EQ(m.channels, 1);
      EXPECT_EQ(m.format_tag, 3) << "one channel of no said speaker: the plain float header";
      ASSERT_EQ(sa.size(), 6 * sm.size());
      double worst = 0.0;
      for (std::size_t i = 0; i < sm.size(); ++i) {
        double mean = 0.0;
        for (int c = 0; c < 6; ++c) mean += sa[6 * i + static_cast<std::size_t>(c)];
        worst = std::max(worst, std::abs(mean / 6 - sm[i]));
      }
      EXPECT_LT(worst, 1e-6) << "of full scale";
    }
  }
}

// --- Other containers --------------------------------------------------------------------------

namespace {

// The samples of a WAV file's data chunk (to its size, without what follows it).
std::vector<std::uint8_t> data_of(const std::string& path) {
  WavInfo w = read_wav(path);
  w.data.resize(std::min<std::size_t>(w.data.size(), w.data_size));
  return w.data;
}

}  // namespace

// The files other tools make of a WAV file: the lossless containers convert to what the WAV file
// converts to, sample for sample, and propose an output of their own container; lossy ones say
// what they are.
TEST(CliOtherContainers, InputsConvertAsTheirWavTwins) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg or sox is not installed";
  TempDir dir;
  auto sh = [&](const std::string& cmd) { return std::system(("cd " + quoted(dir.str()) + " && " + cmd).c_str()); };
  write_sine(dir.file("take1.wav"), kFrames, kHalfScale);
  // Twins of each depth as WAV files: 8-bit, 24-bit, float and double from the 16-bit file (sox
  // widens exactly and dithers nothing with -D).
  ASSERT_EQ(sh("sox -D take1.wav -b 24 t24.wav && sox -D take1.wav -b 8 t8.wav && "
               "sox -D take1.wav -e float -b 32 tf.wav && sox -D take1.wav -e float -b 64 td.wav"),
            0);
  struct Twin {
    const char* name;
    const char* wav;
    const char* ffmpeg;  ///< how ffmpeg makes it from the twin
  };
  const Twin twins[] = {
      {"take1.flac", "take1.wav", ""},
      {"t24.flac", "t24.wav", "-c:a flac"},
      // Written to a pipe: its header does not say how many frames it holds.
      {"piped.flac", "take1.wav", "-f flac - | cat >"},
      {"take1.aiff", "take1.wav", ""},
      {"t8.aiff", "t8.wav", "-c:a pcm_s8"},
      {"tf.aifc", "tf.wav", "-c:a pcm_f32be -f aiff"},
      {"t24.w64", "t24.wav", "-c:a pcm_s24le"},
      {"take1.caf", "take1.wav", ""},
      {"td.caf", "td.wav", "-c:a pcm_f64be"},
  };
  for (const Twin& t : twins) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(sh(std::string("ffmpeg -nostdin -v error -i ") + t.wav + " " + t.ffmpeg + " " + t.name), 0);
    for (const char* rate : {"48000", "88200"}) {
      SCOPED_TRACE(rate);
      const CliRun ref = run_cli(dir, {"--precise", "-y", "--rate", rate, t.wav, "-o", "ref.wav"});
      ASSERT_EQ(ref.status, 0) << ref.err;
      const CliRun r = run_cli(dir, {"--precise", "-y", "--rate", rate, t.name, "-o", "out.wav"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
      EXPECT_TRUE(data_of(dir.file("out.wav")) == data_of(dir.file("ref.wav")));
      EXPECT_EQ(read_wav(dir.file("out.wav")).bits, read_wav(dir.file("ref.wav")).bits);
    }
  }
  // Its spectrum plot is the twin's, but for the names.
  auto plot = [&](const char* in, const char* svg) {
    EXPECT_EQ(run_cli(dir, {"--precise", "-y", in, "-o", "plotted.wav", "--spectrum", svg}).status, 0);
    std::string kept;
    for (const std::string& line : lines_of(slurp(dir.file(svg))))
      if (line.find("put: ") == std::string::npos) kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(plot("take1.flac", "flac.svg"), plot("take1.wav", "wav.svg"));
  // Without -o, the input's own container and extension.
  const CliRun named = run_cli(dir, {"--precise", "-y", "--rate", "48000", "take1.flac"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(slurp(dir.file("take1_48k.flac")).substr(0, 4), "fLaC");

  // What libsndfile would decode to floats of its own (Ogg Vorbis, MP3) is refused, as AAC is.
  const std::string to_ffmpeg = "; Tavo reads WAV, FLAC, AIFF, W64, CAF; convert it with ffmpeg first";
  const std::pair<const char*, std::string> lossy[] = {
      {"take1.mp3", "an MPEG audio file (an ID3 tag first)" + to_ffmpeg},
      {"take1.aac", "an AAC (ADTS) file" + to_ffmpeg},
      {"take1.ogg", "an Ogg file (Vorbis, Opus or FLAC in Ogg)" + to_ffmpeg},
      {"take1.m4a", "an MP4/M4A file" + to_ffmpeg},
  };
  for (const auto& [name, message] : lossy) {
    SCOPED_TRACE(name);
    ASSERT_EQ(sh(std::string("ffmpeg -nostdin -v error -i take1.wav ") + name), 0) << "ffmpeg cannot write " << name;
    const CliRun r = run_cli(dir, {"--precise", name, "-o", "lossy.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tavo-convert: ") + name + ": " + message + "\n");
    EXPECT_FALSE(fs::exists(dir.file("lossy.wav")));
  }
  // Standard input takes WAV only.
  EXPECT_NE(sh(quoted(program()) + " --precise - -o piped.wav < take1.flac 2> piped.txt"), 0);
  const std::string piped = slurp(dir.file("piped.txt"));
  EXPECT_NE(piped.find("-: a FLAC file; Tavo reads it by its name (standard input takes WAV only)"), std::string::npos)
      << piped;
  EXPECT_FALSE(fs::exists(dir.file("piped.wav")));
}

// Outputs in the container their name asks for: the samples of the WAV conversion, which sox and
// ffprobe read with the rate, channels, coding and length said, their text (title, artist) from
// the input's LIST/INFO chunk; converted again they give what the WAV output gives.
TEST(CliOtherContainers, OutputsHoldTheWavConversionsSamples) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1 && "
                  "command -v sox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg, ffprobe or sox is not installed";
  TempDir dir;
  auto sh = [&](const std::string& cmd) { return std::system(("cd " + quoted(dir.str()) + " && " + cmd).c_str()); };
  write_sine(dir.file("sine.wav"), kFrames, kHalfScale);
  ASSERT_EQ(sh("ffmpeg -nostdin -v error -i sine.wav -c:a pcm_s24le -metadata title='My Take' "
               "-metadata artist='Some One' take1.wav"),
            0);
  for (const char* bits : {"16", "24"}) {
    SCOPED_TRACE(bits);
    const CliRun ref = run_cli(dir, {"--precise", "-y", "--bits", bits, "--rate", "48000", "take1.wav", "-o", "ref.wav"});
    ASSERT_EQ(ref.status, 0) << ref.err;
    const long frames = summaries(ref.out).at(0).frames;
    ASSERT_EQ(sh("ffmpeg -nostdin -v error -y -i ref.wav -f s32le ref.raw"), 0);
    ASSERT_EQ(run_cli(dir, {"--precise", "-y", "--rate", "96000", "ref.wav", "-o", "back_ref.wav"}).status, 0);
    struct Container {
      const char* ext;
      std::string codec;  ///< ffprobe's name of its coding
      const char* sox;    ///< sox's "Sample Encoding", empty where sox's build may lack it
    };
    const std::string b = bits;
    const Container containers[] = {
        {"flac", "flac", "FLAC"},
        {"aif", "pcm_s" + b + "be", "Signed Integer PCM"},
        {"w64", "pcm_s" + b + "le", "Signed Integer PCM"},
        {"caf", "pcm_s" + b + "be", "Signed Integer PCM"},
    };
    for (const Container& c : containers) {
      SCOPED_TRACE(c.ext);
      const std::string out = std::string("out.") + c.ext;
      const CliRun r = run_cli(dir, {"--precise", "-y", "--bits", bits, "--rate", "48000", "take1.wav", "-o", out});
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_EQ(summaries(r.out).at(0).frames, frames);
      ASSERT_EQ(sh("ffmpeg -nostdin -v error -y -i " + out + " -f s32le out.raw"), 0);
      EXPECT_TRUE(slurp(dir.file("out.raw")) == slurp(dir.file("ref.raw")));

      ASSERT_EQ(sh("ffprobe -v error -show_streams -show_format " + out + " > probe.txt 2>&1"), 0);
      const std::string probe = slurp(dir.file("probe.txt"));
      for (const std::string& field : {"codec_name=" + c.codec, std::string("sample_rate=48000"),
                                       std::string("channels=2"), "duration_ts=" + std::to_string(frames)})
        EXPECT_NE(probe.find(field + "\n"), std::string::npos) << field << "\n" << probe;
      ASSERT_EQ(sh("sox --i " + out + " > info.txt 2>&1"), 0) << slurp(dir.file("info.txt"));
      const std::string info = slurp(dir.file("info.txt"));
      for (const std::string& field : {std::string("Sample Rate    : 48000"), std::string("Channels       : 2"),
                                       "Precision      : " + b + "-bit", "= " + std::to_string(frames) + " samples",
                                       "Sample Encoding: " + b + "-bit " + c.sox})
        EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;

      // Converted again, as the WAV output is.
      const std::string back = std::string("back_") + c.ext + ".wav";
      const CliRun again = run_cli(dir, {"--precise", "-y", "--rate", "96000", out, "-o", back});
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_TRUE(data_of(dir.file(back)) == data_of(dir.file("back_ref.wav")));
      if (std::string(c.ext) != "flac") continue;
      // The text: LIST/INFO to Vorbis comments and back.
      EXPECT_NE(probe.find("TAG:title=My Take\n"), std::string::npos) << probe;
      EXPECT_NE(probe.find("TAG:artist=Some One\n"), std::string::npos) << probe;
      ASSERT_EQ(sh("ffprobe -v error -show_format " + back + " > back.txt 2>&1"), 0);
      const std::string tags = slurp(dir.file("back.txt"));
      EXPECT_NE(tags.find("TAG:title=My Take\n"), std::string::npos) << tags;
      EXPECT_NE(tags.find("TAG:artist=Some One\n"), std::string::npos) << tags;
      // --no-metadata leaves the text out.
      ASSERT_EQ(run_cli(dir, {"--precise", "-y", "--no-metadata", "--rate", "48000", "take1.wav", "-o", "bare.flac"})
                    .status,
                0);
      ASSERT_EQ(sh("ffprobe -v error -show_format bare.flac > bare.txt 2>&1"), 0);
      EXPECT_EQ(slurp(dir.file("bare.txt")).find("TAG:title"), std::string::npos);
    }
  }
}

// --- Spectrum plots -----------------------------------------------------------------------------

namespace {

// A sine of `hz` with peak `amplitude` (of full scale) on every channel, as 16-, 24-bit PCM or
// 32-bit float ("32f").
std::string write_tone(const std::string& path, std::uint32_t rate, std::uint16_t channels, const std::string& bits,
                       double hz, double amplitude, int frames) {
  WavLayout w;
  w.rate = rate;
  w.channels = channels;
  std::vector<int> ints;
  for (int i = 0; i < frames; ++i) {
    // The phase is computed from i and not summed up, so no rounding error builds up over a second
    // of sound, and the tone stays at hz exactly.
    const double x = amplitude * std::sin(2 * 3.141592653589793 * hz * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == "32f") {
        const float f = static_cast<float>(x);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int k = 0; k < 4; ++k) w.data.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
      } else {
        // Scaled by the full range of the depth, 8388608 for 24 bits and 32768 otherwise. An
        // amplitude of 1 would give 32768, one more than 16 bits can hold, so it has to stay below
        // 1; the tests use 0.5, which gives 16384.
        ints.push_back(static_cast<int>(std::lround(x * (bits == "24" ? 8388608.0 : 32768.0))));
      }
    }
  }
  // The depth selects one way of filling the data: the float bytes are already in place from the
  // loop, and the integers are packed here. For "32f" the tag has to be set as well, as 32 bits
  // alone would declare integers.
  w.bits = bits == "16" ? 16 : bits == "24" ? 24 : 32;
  if (bits == "32f") w.format_tag = 3;
  if (bits == "16") w.data = pcm16(ints);
  if (bits == "24") w.data = pcm24(ints);
  return write_wav(path, w);
}

// A plot read back through its own axes: the tick labels map pixels to kHz and dB.
struct Plot {
  // Points are in the units of the axes, not in pixels, so the tests can compare them with
  // frequencies and levels. A role without a curve has no entry. edge_khz stays -1 when the plot
  // has no line for the band edge, a value that can't be a frequency.
  std::map<std::string, std::vector<std::pair<double, double>>> curves;  ///< "input"/"output": (kHz, dB)
  double edge_khz = -1;
};

// The numbers after each `key` up to the next '"', and the number after the tag's '>'.
std::vector<std::pair<double, double>> ticks(const std::string& svg, const std::string& key) {
  std::vector<std::pair<double, double>> t;
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    // The key ends with the opening quote, so the number starts right behind it and strtod stops
    // at the closing one. The label is the text after the end of the same tag. For x="100">5< the
    // pair is (100, 5).
    const double px = std::strtod(svg.c_str() + at + key.size(), nullptr);
    t.emplace_back(px, std::strtod(svg.c_str() + svg.find('>', at) + 1, nullptr));
  }
  return t;
}

Plot read_plot(const std::string& svg) {
  Plot p;
  const auto x_ticks = ticks(svg, "class=\"xtick\" x=\"");
  std::vector<std::pair<double, double>> y_ticks;
  for (std::size_t at = svg.find("class=\"ytick\""); at != std::string::npos;
       at = svg.find("class=\"ytick\"", at + 1)) {
    // The labels of this axis have other attributes between the class and y, so ticks() with one
    // fixed key does not fit. The space in front of y keeps the search from stopping at a longer
    // attribute name that ends in y.
    const std::size_t y = svg.find(" y=\"", at);
    y_ticks.emplace_back(std::strtod(svg.c_str() + y + 4, nullptr),
                         std::strtod(svg.c_str() + svg.find('>', at) + 1, nullptr));
  }
  // A scale needs two ticks: with fewer, the line through them below would read from an empty list
  // or divide by zero.
  if (x_ticks.size() < 2 || y_ticks.size() < 2) {
    ADD_FAILURE() << "no axes";
    return p;
  }
  // A straight line through the first and the last tick. With ticks at pixel 100 for 0 and at 300
  // for 20, pixel 150 is 0 + 50 x 20 / 200 = 5. Pixels count downward on the vertical axis and
  // decibels upward; the negative slope takes care of that. Points beyond the last tick are
  // extended along the same line.
  auto map = [](const std::vector<std::pair<double, double>>& t, double px) {
    return t.front().second +
           (px - t.front().first) * (t.back().second - t.front().second) / (t.back().first - t.front().first);
  };
  for (const char* role : {"input", "output"}) {
    const std::size_t at = svg.find(std::string("<path class=\"curve ") + role + "\"");
    if (at == std::string::npos) continue;
    const std::size_t d = svg.find(" d=\"", at) + 4;
    const std::string data = svg.substr(d, svg.find('"', d) - d);
    std::vector<std::pair<double, double>>& points = p.curves[role];
    // Reads the path data as pairs of "x,y". The letters M and L and spaces are skipped, so the
    // parser accepts straight lines with absolute coordinates and nothing else.
    for (const char* s = data.c_str(); *s != '\0';) {
      if (*s == 'M' || *s == 'L' || *s == ' ') {
        ++s;
        continue;
      }
      char* end = nullptr;
      const double x = std::strtod(s, &end);
      // strtod leaves end at s when it finds no number. The loop would then stay in place forever,
      // so unknown data is reported with its first characters and the reading stops; the points
      // read so far are kept.
      if (end == s || *end != ',') {
        ADD_FAILURE() << "bad path data near " << std::string(s).substr(0, 20);
        break;
      }
      const double y = std::strtod(end + 1, &end);
      points.emplace_back(map(x_ticks, x), map(y_ticks, y));
      s = end;
    }
  }
  const std::string edge_key = "<line class=\"band-edge\" x1=\"";
  const std::size_t edge = svg.find(edge_key);
  // The line is vertical, so its x1 gives the frequency, through the same scale as the curves.
  if (edge != std::string::npos) p.edge_khz = map(x_ticks, std::strtod(svg.c_str() + edge + edge_key.size(), nullptr));
  return p;
}

bool well_formed(const std::string& path) {
  // xmllint checks the syntax and prints nothing with --noout; its exit status is the answer.
  // Names with & or < that were not escaped would make it fail.
  return std::system(("xmllint --noout " + quoted(path) + " 2>/dev/null").c_str()) == 0;
}

// tone_hz and out_rate are what the plot must show, args is how the program is called. bits uses
// the names of write_tone. The entry "in.wav" in args is a placeholder that the test may replace
// with another name.
struct PlotCase {
  const char* name;
  std::uint32_t rate;
  std::uint16_t channels;
  const char* bits;
  double tone_hz;
  std::vector<std::string> args;  ///< in.wav is the input; "-" reads it from standard input
  std::uint32_t out_rate;
  const char* shell = "";  ///< makes in.wav into another form first
};
void PrintTo(const PlotCase& c, std::ostream* os) { *os << c.name; }

class CliSpectrum : public ::testing::TestWithParam<PlotCase> {};

}  // namespace

// The plot parses as XML and shows both spectra on one axis, each to its own Nyquist frequency
// with the tone at its frequency and level, the input's band edge marked, for every form of
// input and output, standard input and output included.
TEST_P(CliSpectrum, PlotsBothSpectraWithTheToneWhereItIs) {
  const PlotCase& c = GetParam();
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    FAIL() << "xmllint (libxml2-utils, installed by scripts/setup) is needed";
  TempDir dir;
  const double amplitude = 0.5;  // -6.02 dB
  // A name XML must escape, to show that the legend still parses.
  const std::string input = std::string(c.shell).empty() ? "a&b <1>.wav" : "in.wav";
  write_tone(dir.file(input), c.rate, c.channels, c.bits, c.tone_hz, amplitude, static_cast<int>(c.rate));
  std::vector<std::string> args = {"-y", "--spectrum", "plot.svg"};
  for (const std::string& a : c.args) args.push_back(a == "in.wav" ? input : a);
  if (*c.shell != '\0' && std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  if (*c.shell != '\0') {
    ASSERT_EQ(std::system(("cd " + quoted(dir.str()) + " && " + c.shell).c_str()), 0);
  }
  int status = -1;
  std::string err;
  if (std::find(args.begin(), args.end(), "-") != args.end()) {
    std::string cmd = "cd " + quoted(dir.str()) + " && " + quoted(program());
    for (const std::string& a : args) cmd += " " + quoted(a);
    const int raw = std::system((cmd + " <" + quoted(input) + " >piped.wav 2>piped.err").c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    err = slurp(dir.file("piped.err"));
  } else {
    const CliRun r = run_cli(dir, args);
    status = r.status;
    err = r.err;
  }
  ASSERT_EQ(status, 0) << err;
  ASSERT_TRUE(well_formed(dir.file("plot.svg"))) << slurp(dir.file("plot.svg")).substr(0, 2000);
  const std::string svg = slurp(dir.file("plot.svg"));
  EXPECT_NE(svg.find(std::to_string(c.rate) + " Hz \u2192 " + std::to_string(c.out_rate) + " Hz"), std::string::npos);
  if (std::string(c.shell).empty() && std::find(args.begin(), args.end(), "-") == args.end()) {
    EXPECT_NE(svg.find("input: a&amp;b &lt;1&gt;.wav"), std::string::npos);
  }

  const Plot p = read_plot(svg);
  EXPECT_NEAR(p.edge_khz, c.rate / 2000.0, 0.01);
  for (const auto& [role, nyquist_hz] : {std::pair{"input", c.rate / 2.0}, std::pair{"output", c.out_rate / 2.0}}) {
    SCOPED_TRACE(role);
    ASSERT_TRUE(p.curves.count(role));
    const auto& points = p.curves.at(role);
    ASSERT_GT(points.size(), 100u);
    // Each pixel column shows its loudest bin: the ends lie within a column of 0 Hz and Nyquist.
    const double column_khz = std::max(c.rate, c.out_rate) / 2000.0 / 850;
    EXPECT_NEAR(points.front().first, 0.0, column_khz);
    EXPECT_NEAR(points.back().first, nyquist_hz / 1000.0, column_khz);
    const auto peak = *std::max_element(points.begin(), points.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_NEAR(peak.first, c.tone_hz / 1000.0, 0.02);
    // The Hann window shows a tone between two bins up to 1.42 dB low, and frames an engine adds
    // at the ends lower the mean a little more.
    EXPECT_LE(peak.second, 20 * std::log10(amplitude) + 0.1);
    EXPECT_GE(peak.second, 20 * std::log10(amplitude) - 2.0);
  }
}

// The cases combine doubling, a lower rate and four times the rate with mono, stereo, the sample
// formats and standard streams. The RF64 case ends its command with a look at the first four
// bytes, so it fails, and does not pass quietly, if ffmpeg wrote another form.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliSpectrum,
    ::testing::Values(PlotCase{"Stereo16Doubled", 44100, 2, "16", 1000, {"in.wav"}, 88200},
                      PlotCase{"Mono24ToALowerRate", 48000, 1, "24", 5000, {"in.wav", "--rate", "44100"}, 44100},
                      PlotCase{"FloatFourTimes", 11025, 2, "32f", 2000, {"in.wav", "--rate", "44100"}, 44100},
                      PlotCase{"StandardInputTo32Bit", 44100, 2, "16", 3000, {"-", "-o", "-", "--bits", "32"}, 88200},
                      PlotCase{"Rf64ByFfmpeg",
                               44100,
                               2,
                               "24",
                               7000,
                               {"rf64.wav", "--mono"},
                               88200,
                               "ffmpeg -v error -i in.wav -c:a pcm_s24le -rf64 always rf64.wav && "
                               "test \"$(head -c 4 rf64.wav)\" = RF64"}),
    [](const auto& info) { return std::string(info.param.name); });

// With several inputs a folder gets one NAME.svg per output NAME.wav (made when missing); a
// plot that cannot be written leaves the conversion done, says why and makes the status 1.
TEST(CliSpectrumFiles, FolderGetsAPlotPerOutputAndAFailedPlotIsStatusOne) {
  TempDir dir;
  write_tone(dir.file("x.wav"), 44100, 2, "16", 1000, 0.5, 20000);
  write_tone(dir.file("y.wav"), 44100, 1, "16", 2000, 0.5, 20000);
  const CliRun r = run_cli(dir, {"x.wav", "y.wav", "--spectrum", "plots/"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* plot : {"plots/x_x2.svg", "plots/y_x2.svg"}) EXPECT_TRUE(well_formed(dir.file(plot))) << plot;
  EXPECT_EQ(strays(dir, {"x.wav", "y.wav", "x_x2.wav", "y_x2.wav", "plots/x_x2.svg", "plots/y_x2.svg"}),
            std::vector<std::string>{});

  const CliRun failed = run_cli(dir, {"-y", "x.wav", "--spectrum", "missing/p.svg"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("missing/p.svg: spectrum plot not written: No such file or directory"), std::string::npos)
      << failed.err;
  EXPECT_EQ(summaries(failed.out).size(), 1u);
}

// Equal rates in the precision mode: the input is its own ideal result, so its samples are copied
// as they are, at every depth; the classic arithmetic low-passes them as designed.
TEST(CliConvert, EqualRatesCopyTheSamples) {
  TempDir dir;
  struct Case {
    const char* bits;
    std::vector<std::string> args;
    bool same;
    const char* engine;
  };
  const Case cases[] = {{"16", {}, true, "copy"},
                        {"24", {}, true, "copy"},
                        {"32f", {}, true, "copy"},
                        {"16", {"--engine", "sinc"}, true, "copy"},
                        {"16", {"--set", "CheckBox24=0"}, false, "sinc"}};
  for (const Case& c : cases) {
    const std::string in = dir.file(std::string("in") + c.bits + ".wav");
    write_tone(in, 44100, 2, c.bits, 19000.0, 0.9, 20000);
    std::vector<std::string> args = c.args;
    for (const char* a : {"--rate", "44100", "-y", "-o", "out.wav"}) args.push_back(a);
    args.push_back(in);
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliRun r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = summaries(r.out);
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0].engine, c.engine);
    const WavInfo a = read_wav(in), b = read_wav(dir.file("out.wav"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(b.bits, a.bits);
    EXPECT_EQ(b.data_size, a.data_size);
    EXPECT_EQ(b.data == a.data, c.same);
  }
}

// A 64-bit float output holds a float input's samples exactly where the engine copies them (equal
// rates in the precision mode), and read again it is copied as it is; through the sinc converter
// a gain past full scale is not clipped.
TEST(CliConvert, DoubleOutputKeepsTheSamplesAsTheyAre) {
  TempDir dir;
  write_tone(dir.file("in.wav"), 44100, 2, "32f", 19000.0, 0.9, 20000);
  const CliRun r = run_cli(dir, {"--precise", "in.wav", "--rate", "44100", "--bits", "64f", "-o", "d.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const WavInfo in = read_wav(dir.file("in.wav")), d = read_wav(dir.file("d.wav"));
  ASSERT_TRUE(in.ok && d.ok);
  EXPECT_EQ(d.format_tag, 3);
  EXPECT_EQ(d.bits, 64);
  EXPECT_EQ(d.block_align, 16);
  EXPECT_EQ(d.byte_rate, 44100u * 16);
  ASSERT_EQ(d.data_size, 2 * in.data_size);
  for (std::size_t i = 0; i < in.data_size / 4; ++i) {
    float f;
    double x;
    std::memcpy(&f, &in.data[4 * i], 4);
    std::memcpy(&x, &d.data[8 * i], 8);
    ASSERT_EQ(x, static_cast<double>(f)) << i;
  }
  const CliRun again = run_cli(dir, {"--precise", "d.wav", "--rate", "44100", "-o", "e.wav"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_wav(dir.file("e.wav")).data, d.data);

  const CliRun loud =
      run_cli(dir, {"--precise", "in.wav", "--rate", "48000", "--bits", "64f", "--volume", "6", "-o", "loud.wav"});
  ASSERT_EQ(loud.status, 0) << loud.err;
  const auto s = summaries(loud.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].is_float);
  EXPECT_EQ(s[0].clipped, 0);
  EXPECT_GT(s[0].peak_dbfs, 4.0);
  const WavInfo l = read_wav(dir.file("loud.wav"));
  double most = 0;
  for (std::size_t i = 0; i + 8 <= l.data.size(); i += 8) {
    double x;
    std::memcpy(&x, &l.data[i], 8);
    most = std::max(most, std::fabs(x));
  }
  EXPECT_NEAR(20 * std::log10(most), s[0].peak_dbfs, 0.01);
}

// A float output of the precision mode keeps what float carries: a float tone near the top of the
// band through the sinc converter, against the ideal tone itself (nothing fitted), within about
// 1 dB of the two float roundings' floor (about 150 dB).
TEST(CliConvert, PreciseFloatOutputIsAtTheFloatFloor) {
  TempDir dir;
  constexpr double kHz = 19900.0, kAmp = 0.8912509381337456;  // -1 dBFS
  write_tone(dir.file("in.wav"), 44100, 1, "32f", kHz, kAmp, 44100);
  const CliRun r = run_cli(dir, {"in.wav", "--rate", "48000", "--bits", "32f", "-o", "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const WavInfo w = read_wav(dir.file("out.wav"));
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.data_size, 48000u * 4);
  double signal = 0, error = 0;
  for (int m = 2000; m < 46000; ++m) {
    float y;
    std::memcpy(&y, &w.data[4 * static_cast<std::size_t>(m)], 4);
    const double ideal = kAmp * std::sin(2 * 3.141592653589793 * kHz * m / 48000);
    signal += ideal * ideal;
    error += (y - ideal) * (y - ideal);
  }
  EXPECT_GE(10 * std::log10(signal / error), 149.0);
}
