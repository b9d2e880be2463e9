/*
 * Names the folder after the process id and the running test, so parallel test processes stay
 * apart; construct it only while a test runs, since current_test_info is null otherwise.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tavo::test {

TempDir::TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  path_ = std::filesystem::temp_directory_path() / ("tavo_" + std::to_string(::getpid()) + "_" + name);
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tavo::test
