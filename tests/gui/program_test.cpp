// The desktop program as a user starts it: what it answers before Qt starts (--help, --version,
// no display), and that a platform the caller chose still gets the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Shell.h"
#include "support/TempDir.h"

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

}  // namespace
