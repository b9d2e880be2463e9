// A main window on the test host with a recording job control, built fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "form/TForm1.h"
#include "support/FakeJobControl.h"
#include "support/TestHost.h"

namespace tavo {

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form.emplace(host, jobs, form2, form3);
    host.messages.clear();
    host.events.clear();
    listener_id = form->add_listener([this](std::string_view name) { changed.emplace_back(name); });
  }

  TForm1& f() { return *form; }

  /// Runs Button1Click with the open dialog confirming `path`.
  void choose_input(const std::string& path) {
    host.confirm_open(path);
    f().Button1Click();
  }

  TestHost host;
  FakeJobControl jobs;
  TForm2 form2;
  TForm3 form3;
  std::optional<TForm1> form;        // last: goes first, while the rest still exists
  std::vector<std::string> changed;  ///< names the window reported as changed, in order
  int listener_id = 0;
};

}  // namespace tavo
