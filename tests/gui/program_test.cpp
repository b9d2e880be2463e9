// The desktop program as a user starts it: what it answers before Qt starts (--help, --version,
// no display, a wrong --lang), that a platform the caller chose still gets the window, the
// language the locale and --lang give it, and that its conversions are the command line's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Shell.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace {

namespace fs = std::filesystem;
using tavo::test::quoted;
using tavo::test::slurp;
using tavo::test::TempDir;

struct TavoRun {
  int status = -1;
  std::string out, err;
};

std::string program() { return TAVO_GUI; }  // the binary of this build folder (CMake)

// Runs tavo with no display variables and no platform but those in `env` (NAME=VALUE ...). A run
// that would wait for a user is killed after 60 s and fails its test.
TavoRun run_tavo(const TempDir& dir, const std::string& env, const std::string& args) {
  const std::string exe = program();
  EXPECT_TRUE(fs::exists(exe)) << exe;
  const std::string out = dir.file("out"), err = dir.file("err");
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " timeout -s KILL 60 " +
                          quoted(exe) + " " + args + " </dev/null >" + quoted(out) + " 2>" + quoted(err);
  const int raw = std::system(cmd.c_str());
  TavoRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(TavoProgram, HelpAndVersionAnswerWithoutADisplay) {
  TempDir dir;
  for (const char* arg : {"--help", "-h"}) {
    const TavoRun help = run_tavo(dir, "", arg);
    EXPECT_EQ(help.status, 0) << arg << ": " << help.err;
    EXPECT_EQ(help.out.rfind("Usage: tavo", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--automate STEP"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--lang ja|en"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
  }
  for (const char* arg : {"--version", "-V"}) {
    const TavoRun version = run_tavo(dir, "", arg);
    EXPECT_EQ(version.status, 0) << arg << ": " << version.err;
    EXPECT_EQ(version.out, std::string("tavo ") + TAVO_VERSION + "\n");
  }
}

TEST(TavoProgram, NoDisplayIsOneLineAndStatusOne) {
  TempDir dir;
  for (const char* args : {"", "--automate quit"}) {
    const TavoRun r = run_tavo(dir, "", args);
    EXPECT_EQ(r.status, 1) << "'" << args << "': " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tavo: no display", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// The offscreen platform (the tests', the screenshots' Xvfb aside) is no missing display: the
// window comes up and the script runs, here up to a step it does not know.
TEST(TavoProgram, AChosenPlatformStartsTheWindow) {
  TempDir dir;
  const std::string runtime = dir.file("runtime");
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  for (const char* how : {"QT_QPA_PLATFORM=offscreen", ""}) {
    const std::string args = std::string(*how ? "" : "-platform offscreen ") + "--automate no-such-step";
    const TavoRun r = run_tavo(dir, std::string(how) + " XDG_RUNTIME_DIR=" + quoted(runtime), args);
    EXPECT_EQ(r.status, 1) << how << ": " << r.err;
    EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no-such-step"), std::string::npos) << r.err;
  }
}

// The offscreen platform with a private runtime folder, a configuration folder without stored
// settings and no locale variables but `locale`.
std::string offscreen(const TempDir& dir, const std::string& locale) {
  const std::string runtime = dir.file("runtime");
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  return "-u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + quoted(runtime) +
         " XDG_CONFIG_HOME=" + quoted(dir.file("config")) + " " + locale;
}

TEST(TavoProgram, TheLocaleChoosesTheLanguageAndLangOverridesIt) {
  TempDir dir;
  const std::string japanese = "title: FFT法による2倍アップサンプリング　試作品\n";
  const std::string english = "title: Sample rate doubler by FFT (prototype)\n";
  struct Case {
    const char* locale;
    const char* lang;
    const std::string& title;
  };
  const Case cases[] = {
      {"LANG=ja_JP.UTF-8", "", japanese},
      {"LANG=en_US.UTF-8", "", english},
      {"", "", english},
      {"LANG=C.UTF-8", "", english},
      {"LANG=en_US.UTF-8 LC_ALL=ja_JP.UTF-8", "", japanese},
      {"LANG=ja_JP.UTF-8 LC_MESSAGES=de_DE.UTF-8", "", english},
      {"LANG=ja_JP.UTF-8", "--lang en ", english},
      {"LANG=en_US.UTF-8", "--lang=ja ", japanese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.lang);
    const TavoRun r = run_tavo(dir, offscreen(dir, c.locale), std::string(c.lang) + "--automate print-title quit");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.title, 0), 0u) << r.out;
    // The notice box of the start, in the same language.
    EXPECT_NE(r.err.find(&c.title == &japanese ? "box \"ご注意\"" : "box \"Notice\""), std::string::npos) << r.err;
  }
  for (const char* wrong : {"--lang fr", "--lang", "--lang=", "--lang EN"}) {
    SCOPED_TRACE(wrong);
    const TavoRun r = run_tavo(dir, "", wrong);  // answered before Qt starts: no display needed
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tavo: --lang ", 0), 0u) << r.err;
  }
}

// Under a Japanese locale with nothing changed the window is the designed one: its conversions
// are byte for byte those of the command line's --classic (the window's designed settings).
TEST(TavoProgram, TheJapaneseWindowConvertsAsTheCommandLinesClassic) {
  TempDir dir;
  tavo::test::WavLayout stereo16;
  std::vector<int> samples(2 * 30000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int>((i * 7919) % 40000) - 20000;
  stereo16.data = tavo::test::pcm16(samples);
  tavo::test::WavLayout mono24;
  mono24.channels = 1;
  mono24.bits = 24;
  mono24.rate = 48000;
  mono24.data = tavo::test::pcm24(std::vector<int>(samples.begin(), samples.begin() + 30000));
  for (const auto& [name, layout] : {std::pair{"stereo16", stereo16}, std::pair{"mono24", mono24}}) {
    SCOPED_TRACE(name);
    const std::string in = tavo::test::write_wav(dir.file(std::string(name) + ".wav"), layout);
    const TavoRun window =
        run_tavo(dir, offscreen(dir, "LANG=ja_JP.UTF-8"), "--automate " + quoted("open=" + in) + " convert wait quit");
    ASSERT_EQ(window.status, 0) << window.err;
    const std::string cli_out = dir.file(std::string(name) + "_cli.wav");
    const std::string cmd = quoted(TAVO_CONVERT) + " --classic -q " + quoted(in) + " -o " + quoted(cli_out) +
                            " >/dev/null 2>" + quoted(dir.file("cli.err"));
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir.file("cli.err"));
    const auto from_window = tavo::test::read_file(dir.file(std::string(name) + "_x2.wav"));
    ASSERT_FALSE(from_window.empty());
    EXPECT_TRUE(from_window == tavo::test::read_file(cli_out)) << "the window's output differs from --classic's";
  }
}

}  // namespace
