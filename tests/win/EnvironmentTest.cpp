// The Environment seam: variables in this process; arguments and the program path in a child
// (corvane-testsvc --dump-environment) started with a command line of the test's choosing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/win32/Win32Util.win32.h"
#include "support/ChildProcess.h"
#include "support/ServiceFixture.h"

namespace corvane::platform {
namespace {

using corvane::testing::QuoteArgument;
using corvane::testing::RunAndCapture;
using corvane::testing::TestServiceExecutable;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;

// Checks what a process learns about its own start and surroundings, by two routes. For arguments
// and the program path, RunDump starts a child with a chosen command line and parses the "exe="
// and "arg=" lines it prints into a Dump, which the test compares with what it expects. Variables
// are set and looked up in this process, so the fixture sets the variable before a case and
// removes it afterwards. The deep-folder test first copies the child's program, and a local
// destructor clears up the copy and its folders.
struct Dump {
  std::string exe;
  std::vector<std::string> arguments;
};

// The program is quoted here, but argumentText is appended as it is, so it must bring its own
// leading space and quoting, or be empty. A wrong exit code does not stop the parsing, so a failed
// child may give an empty Dump.
Dump RunDump(const std::string& program, const std::string& argumentText) {
  const auto result = RunAndCapture(QuoteArgument(program) + " --dump-environment" + argumentText);
  EXPECT_EQ(result.exitCode, 0u);
  Dump dump;
  std::size_t start = 0;
  // Only text ended by a newline counts as a line; an unfinished last piece is dropped. With
  // "exe=C\narg=b\n" the first pass takes characters 0 to 4 and start moves to 6.
  for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = result.output.substr(start, end - start);
    if (line.rfind("exe=", 0) == 0) dump.exe = line.substr(4);
    // A bare "arg=" still adds an empty string, which lets the EmptyQuoted case see its argument.
    if (line.rfind("arg=", 0) == 0) dump.arguments.push_back(line.substr(4));
  }
  return dump;
}

struct ArgumentsCase {
  const char* label;
  std::string commandLineTail;  // as typed after the program name
  std::vector<std::string> expected;
};

class EnvironmentArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(EnvironmentArgumentsTest, SplitsTheCommandLineAsWindowsDoes) {
  const Dump dump = RunDump(TestServiceExecutable(), GetParam().commandLineTail);
  EXPECT_THAT(dump.arguments, ElementsAreArray(GetParam().expected));
}

// C++ escaping hides one level here: EscapedQuote sends a\"b and expects a"b. Labels become part
// of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, EnvironmentArgumentsTest,
    ::testing::Values(ArgumentsCase{"None", "", {}},
                      ArgumentsCase{"Plain", " /quit  second", {"/quit", "second"}},
                      ArgumentsCase{"QuotedWithSpaces",
                                    " \"C:\\Program Files\\x.ini\" b",
                                    {"C:\\Program Files\\x.ini", "b"}},
                      ArgumentsCase{"EmptyQuoted", " \"\" b", {"", "b"}},
                      ArgumentsCase{"EscapedQuote", " a\\\"b", {"a\"b"}},
                      ArgumentsCase{"NonAscii",
                                    " \xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC",
                                    {"\xC3\xBC\xC3\x9F", "\xE6\x97\xA5\xE6\x9C\xAC"}}),
    [](const auto& info) { return info.param.label; });

// A program in a deep folder with a name that is not ASCII still knows where it is. (CreateProcess
// itself takes program paths up to MAX_PATH only, so that is as deep as a test can go.)
TEST(EnvironmentTest, ExecutablePathOfProgramInDeepNonAsciiFolder) {
  // GetTempPathW returns the length without the terminator, so the second resize cuts the buffer
  // to the text. A failure returns 0 and leaves it empty for the assertion to catch.
  std::wstring temp(MAX_PATH + 1, L'\0');
  temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
  ASSERT_FALSE(temp.empty());
  // Undone in reverse whatever happens below.
  struct Created {
    std::vector<std::wstring> folders;
    std::wstring program;
    ~Created() {
      // The program goes first and then the folders, deepest first, because RemoveDirectoryW
      // removes only empty folders.
      if (!program.empty()) DeleteFileW(program.c_str());
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
    }
  } created;
  std::wstring folder = temp + L"corvane-env-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring segment = L"\u00FCber-\u65E5\u672C-" + std::wstring(30, L'd');
  // Wine reuses process ids, so an interrupted earlier run may have left the folders.
  auto makeFolder = [&] {
    // Noted before the attempt, so a folder that already existed is cleared up too.
    created.folders.push_back(folder);
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  };
  ASSERT_TRUE(makeFolder());
  // A segment has 38 characters, so a pass adds 39 with its backslash. The last pass can start at
  // 191 and end at 230; the 20 characters of "\corvane-testsvc.exe" then make 250, still under
  // MAX_PATH (260).
  while (folder.size() + segment.size() + 30 < MAX_PATH) {
    folder += L"\\" + segment;
    ASSERT_TRUE(makeFolder()) << GetLastError();
  }
  const std::wstring program = folder + L"\\corvane-testsvc.exe";
  // FALSE lets the copy overwrite a program left by an interrupted run.
  ASSERT_TRUE(
      CopyFileW(win32::Utf8ToWide(TestServiceExecutable()).c_str(), program.c_str(), FALSE));
  created.program = program;

  const Dump dump = RunDump(win32::WideToUtf8(program), "");

  EXPECT_EQ(dump.exe, win32::WideToUtf8(program));
}

TEST(EnvironmentTest, ExecutablePathOfThisProgram) {
  const std::string path = CreateProcessEnvironment()->ExecutablePath();
  EXPECT_THAT(path, EndsWith("\\corvane_win_tests.exe"));
  EXPECT_NE(GetFileAttributesW(win32::Utf8ToWide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

struct VariableCase {
  const char* label;
  const wchar_t* set;  // nullptr: not set
  const char* lookup;
  std::optional<std::string> expected;
};

class EnvironmentVariableTest : public ::testing::TestWithParam<VariableCase> {
 protected:
  static constexpr const wchar_t* kName = L"CORVANE_TEST_VARIABLE";
  // A null value removes the variable, so the NotSet case holds even if this process inherited
  // one.
  void SetUp() override { SetEnvironmentVariableW(kName, GetParam().set); }
  void TearDown() override { SetEnvironmentVariableW(kName, nullptr); }
};

TEST_P(EnvironmentVariableTest, ReadsTheProcessEnvironment) {
  EXPECT_EQ(CreateProcessEnvironment()->Variable(GetParam().lookup), GetParam().expected);
}

// VariableCase keeps only a pointer to this text, so it must outlive the tests; a temporary in the
// table would leave the pointer dangling.
const std::wstring kLongValue(5000, L'v');

INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentVariableTest,
    ::testing::Values(VariableCase{"Plain", L"C:\\xampp", "CORVANE_TEST_VARIABLE", "C:\\xampp"},
                      VariableCase{"NameInOtherCase", L"x", "corvane_Test_Variable", "x"},
                      VariableCase{"NonAscii", L"\u00FC\u65E5", "CORVANE_TEST_VARIABLE",
                                   "\xC3\xBC\xE6\x97\xA5"},
                      // Set but empty is not the same as not set.
                      VariableCase{"Empty", L"", "CORVANE_TEST_VARIABLE", ""},
                      VariableCase{"LongerThanFirstBuffer", kLongValue.c_str(),
                                   "CORVANE_TEST_VARIABLE", std::string(5000, 'v')},
                      VariableCase{"NotSet", nullptr, "CORVANE_TEST_VARIABLE", std::nullopt}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace corvane::platform
