// The shared small helpers: digits, trailing backslash, path rules, environment and registry
// values.
#include <gtest/gtest.h>

#include "core/CommonFunctions.h"
#include "fakes/FakeEnvironment.h"
#include "fakes/FakeRegistry.h"

namespace corvane::testing {
namespace {

// Two tables feed each row to a pair of helpers, so that one input pins both results, and a last
// test reads values back through in-memory fakes. The rows hold the edges callers depend on: empty
// text, relative forms that look absolute, and values that are missing or of another type.
TEST(CommonFunctions, TextHelpers) {
  struct Case {
    // Empty text counts as all digits and gets no backslash, so a caller that needs a number must
    // test for empty itself.
    const char* text;
    bool digits;
    const char* withBackslash;
  } cases[] = {
      {"", true, ""},        {"0123", true, "0123\\"}, {"12a", false, "12a\\"},
      {"-1", false, "-1\\"}, {"C:\\", false, "C:\\"},  {" 1", false, " 1\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllDigits(c.text), c.digits) << c.text;
    EXPECT_EQ(WithTrailingBackslash(c.text), c.withBackslash) << c.text;
  }
}

TEST(CommonFunctions, PathRules) {
  struct Case {
    const char* path;
    // A drive letter alone or a single leading backslash is not enough: "C:corvane.exe" and
    // "\a.ini" still depend on the current folder or drive.
    bool absolute;
    // The folder keeps its last separator, so folder plus file name gives the path back: "C:" and
    // "corvane.exe" make "C:corvane.exe".
    const char* folder;
  } cases[] = {
      {"C:\\Corvane\\corvane.exe", true, "C:\\Corvane\\"},
      {"c:\\", true, "c:\\"},
      {"C:corvane.exe", false, "C:"},
      {"\\\\server\\share\\a.ini", true, "\\\\server\\share\\"},
      {"\\\\?\\D:\\a.ini", true, "\\\\?\\D:\\"},
      {"\\a.ini", false, "\\"},
      {"/opt/corvane/corvane-check", false, "/opt/corvane/"},
      {"corvane.exe", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  }
}

TEST(CommonFunctions, EnvironmentAndRegistryValues) {
  FakeEnvironment environment;
  environment.variables["SystemDrive"] = "D:";
  environment.variables["Empty"] = "";
  EXPECT_EQ(platform::EnvironmentValue(environment, "SystemDrive"), "D:");
  EXPECT_EQ(platform::EnvironmentValue(environment, "Empty"), "");
  // Unset and empty read the same through this helper.
  EXPECT_EQ(platform::EnvironmentValue(environment, "Unset"), "");

  FakeRegistry registry;
  const auto hklm = platform::RegistryHive::LocalMachine;
  const std::string path = "Software\\Microsoft\\Windows\\CurrentVersion";
  registry.SetString(hklm, path, "ProgramFilesDir", "C:\\Program Files");
  registry.SetDWord(hklm, path, "Number", 7);
  auto key = registry.CreateKey(hklm, path);
  key->WriteExpandString("Expand", "%SystemRoot%\\x");
  EXPECT_EQ(platform::RegistryStringValue(*key, "ProgramFilesDir"), "C:\\Program Files");
  EXPECT_EQ(platform::RegistryStringValue(*key, "Expand"), "%SystemRoot%\\x");  // not expanded
  // A number is not turned into text; it reads like a missing value.
  EXPECT_EQ(platform::RegistryStringValue(*key, "Number"), std::nullopt);
  EXPECT_EQ(platform::RegistryStringValue(*key, "Missing"), std::nullopt);
}

}  // namespace
}  // namespace corvane::testing
