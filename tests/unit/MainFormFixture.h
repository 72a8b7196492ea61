#pragma once
// The main form over fakes, in a temporary program folder of its own: the program INI file
// (the default script) is bin/corvane.ini there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fakes/FakeEnvironment.h"
#include "fakes/FakeImageLoader.h"
#include "fakes/FakeKnownFolders.h"
#include "fakes/FakeMainFormHost.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServiceControlManager.h"
#include "shell/MainForm.h"

namespace corvane::testing {

// The least a script needs to load.
inline constexpr std::string_view kMainFormConfig =
    "[Config]\nID=test\nTrayIconAllRunning=0\nTrayIconSomeRunning=1\nTrayIconNoneRunning=2\n";

class MainFormFixture : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  FakeMainFormHost host;
  FakeRegistry registry;
  FakeEnvironment environment;
  FakeServiceControlManager services;
  FakeImageLoader images;
  FakeKnownFolders folders;
  std::unique_ptr<TMainForm> form;

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("corvane-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) +
           "-" + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "bin");
    environment.executablePath = (dir / "bin" / "corvane.exe").string();
  }
  void TearDown() override {
    form.reset();
    std::filesystem::remove_all(dir);
  }

  std::string IniPath() const { return (dir / "bin" / "corvane.ini").string(); }
  // A new form on the fakes, replacing the previous one; not yet created.
  TMainForm& NewForm() {
    form.reset();
    form = std::make_unique<TMainForm>(
        host, MainFormSeams{{&registry, &environment, &services, &images, &folders}, {}});
    return *form;
  }
};

}  // namespace corvane::testing
