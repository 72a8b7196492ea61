// Run and shell-execute actions over the recording fakes: what is started, where, how it waits,
// and the exact failure reports.
#include <gtest/gtest.h>

#include "actions/Actions.h"
#include "actions/Process.h"
#include "core/Exceptions.h"
#include "fakes/FakeActionSeams.h"
#include "platform/SystemMessages.h"

namespace corvane::testing {
namespace {

// The folder is what precedes the last backslash, or the drive part where a colon is the one
// separator: C:x.exe gives C:. A bare name gives an empty folder. URLs have to be told apart
// before any cutting, since the localhost:8080 row holds a backslash that would otherwise produce
// a folder.
TEST(DefaultWorkingFolder, FolderOfAFilePathOnly) {
  struct Case {
    const char* fileName;
    const char* folder;
  } cases[] = {
      {"C:\\tools\\x.exe", "C:\\tools"},
      {"C:\\x.exe", "C:\\"},  // a drive root keeps its backslash
      {"C:x.exe", "C:"},
      {"x.exe", ""},
      {"tools\\x.exe", "tools"},
      {"\\\\server\\share\\x.exe", "\\\\server\\share"},
      {"C:\\Program Files\\Zeffo\\", "C:\\Program Files\\Zeffo"},
      // Not file paths: the shell would be handed "http:" as a folder and fail.
      {"http://localhost/", ""},
      {"https://localhost:8080/a\\b", ""},
      {"mailto:admin@localhost", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultWorkingFolder(c.fileName), c.folder) << c.fileName;
}

// The program stands between one pair of quotes, followed by a space and the parameters if there
// are any, whose own quotes stay untouched. A quote inside the name would close that pair early
// and turn the rest of the name into arguments, so such a name gives an empty line, and so does an
// empty name.
TEST(RunCommandLine, QuotesTheProgramSoItCannotSplit) {
  struct Case {
    const char* fileName;
    const char* parameters;
    const char* line;  // "" : refused
  } cases[] = {
      {"C:\\Program Files\\x.exe", "", "\"C:\\Program Files\\x.exe\""},  // no trailing space
      {"C:\\Program Files\\x.exe", "-a \"b c\"", "\"C:\\Program Files\\x.exe\" -a \"b c\""},
      {"\"C:\\Program Files\\x.exe\"", "", "\"C:\\Program Files\\x.exe\""},  // one pair kept
      {"C:\\a.exe\" & C:\\evil.exe \"", "", ""},
      {"C:\\a\"b.exe", "-x", ""},
      {"", "-x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunCommandLine(c.fileName, c.parameters), c.line) << c.fileName;
}

// The file name and parameters carry %Dir%, so a test can tell expanded text from text passed on
// as written. The action keeps a plain pointer to the variables, which are declared before it
// because members are destroyed in reverse order.
class RunActionTest : public ::testing::Test {
 protected:
  RunActionTest() {
    auto dir = std::make_unique<TVariable>();
    dir->Name = "Dir";
    dir->SetValue("C:\\Zeffo\\");
    dir->Flags = vfIsPath;
    variables.push_back(std::move(dir));
    run.Variables = &variables;
    run.FileName = "%Dir%\\bin\\web.exe";
    run.Parameters = "-c %Dir%\\conf";
  }
  void SetDir(const std::string& value) { variables[0]->SetValue(value); }
  // Returns the report as text so that a test can compare all of it. The marker for a quiet run
  // cannot be mistaken for an empty message.
  std::string ExecuteMessage(TCvAction& action) {
    try {
      action.ExecuteAction();
    } catch (const Exception& e) {
      return e.what();
    }
    return "(no exception)";
  }

  FakeActionSeams fakes;
  VariableList variables;
  TCvRunAction run;
};

TEST_F(RunActionTest, StartsTheExpandedProgramInItsFolderWithTheShowCode) {
  run.FShowCmd = show_cmd::kMinimizedNoActivate;
  SetDir("D:\\Stack\\");  // values are read when the action runs, not when it was built
  run.ExecuteAction();
  // This check is fatal because the next lines index the list and would read past its end if
  // nothing had started.
  ASSERT_EQ(fakes.launcher.starts.size(), 1u);
  EXPECT_EQ(fakes.launcher.starts[0].commandLine, "\"D:\\Stack\\bin\\web.exe\" -c D:\\Stack\\conf");
  EXPECT_EQ(fakes.launcher.starts[0].folder, "D:\\Stack\\bin");
  // The plain number checks the constant as well; comparing with kMinimizedNoActivate would pass
  // whatever its value.
  EXPECT_EQ(fakes.launcher.starts[0].showCmd, 7);
  EXPECT_EQ(fakes.log, (EventLog{"start"}));  // no flags: no waiting at all

  // A working folder set on the action is expanded too and takes the place of the program's own
  // folder.
  run.WorkingDir = "%Dir%\\logs";
  run.ExecuteAction();
  EXPECT_EQ(fakes.launcher.starts[1].folder, "D:\\Stack\\logs");
}

TEST_F(RunActionTest, WaitsForIdleThenForTheEndPumpingAndBlocking) {
  struct Case {
    TActionFlags flags;
    EventLog log;
  } cases[] = {
      {afWaitUntilIdle, {"start", "idle"}},
      {afWaitUntilTerminated, {"start", "pump", "wait-process", "pump", "wait-process"}},
      {afWaitUntilIdle | afWaitUntilTerminated,
       {"start", "idle", "pump", "wait-process", "pump", "wait-process"}},
  };
  for (const auto& c : cases) {
    // New fakes for each case start with an empty log, and they receive the calls in place of the
    // fixture's.
    FakeActionSeams local;
    // The process ends at the second wait, hence two pump and wait-process pairs in the expected
    // logs.
    local.pump.processEndsAfterWaits = 2;
    int waitsSeen = -1;
    // The count is sampled inside the pump because it is back to zero once ExecuteAction returns.
    // The idle-only case never pumps and leaves -1.
    local.pump.onPump = [&] { waitsSeen = ActionWaitsInProgress(); };
    run.Flags = c.flags;
    run.ExecuteAction();
    EXPECT_EQ(local.log, c.log) << int(c.flags);
    for (auto timeout : local.pump.timeouts) EXPECT_GT(timeout, 0u);  // blocks, never spins
    if (c.flags & afWaitUntilTerminated) {
      EXPECT_EQ(waitsSeen, 1);
    }
    // A count left above zero would look like a wait still running, and a reload would stay held
    // back.
    EXPECT_EQ(ActionWaitsInProgress(), 0);
  }
}

TEST_F(RunActionTest, TerminationRequestEndsTheWait) {
  run.Flags = afWaitUntilTerminated;
  // The process outlasts the test, so the request has to end the loop: it is raised in pump 3 and
  // must be noticed before a fourth.
  fakes.pump.processEndsAfterWaits = 1000;
  fakes.pump.onPump = [&] {
    if (fakes.pump.pumps == 3) fakes.pump.terminationRequested = true;
  };
  EXPECT_NO_THROW(run.ExecuteAction());
  EXPECT_EQ(fakes.pump.pumps, 3);
}

TEST_F(RunActionTest, FailedStartIsCopiedToTheClipboardAndRaised) {
  fakes.launcher.failWith = 2;
  const std::string e = "The system cannot find the file specified";  // tidied: no full stop
  ASSERT_EQ(platform::SystemErrorMessage(2), e + ".");
  // The report quotes the file name and parameters as configured, with %Dir% unexpanded.
  const std::string clip =
      "\r\nCould not execute run action: " + e +
      "\r\nAction : Run\r\nFilename: %Dir%\\bin\\web.exe\r\nParameters: -c %Dir%\\conf\r\n";
  // The note about the copy belongs to the exception text alone; the clipboard holds the report
  // without it.
  EXPECT_EQ(ExecuteMessage(run), clip + "\r\nMessage copied to the clipboard\r\n");
  EXPECT_EQ(fakes.clipboard.text, clip);

  // A clipboard that cannot be opened must not turn the failure into silence, nor claim a copy.
  fakes.clipboard = {};
  fakes.clipboard.refuse = true;
  EXPECT_EQ(ExecuteMessage(run), clip);

  fakes.clipboard = {};
  // Ignoring errors silences the whole report: nothing is raised and the clipboard is not touched.
  run.Flags = afIgnoreErrors;
  EXPECT_EQ(ExecuteMessage(run), "(no exception)");
  EXPECT_FALSE(fakes.clipboard.text);
}

TEST_F(RunActionTest, NameWithAQuoteStartsNothing) {
  // The quote arrives through a variable's value, so the name has to be checked after expansion;
  // the configured text itself has none.
  SetDir("C:\\a.exe\" C:\\evil.exe \"");
  const std::string message = ExecuteMessage(run);
  EXPECT_TRUE(fakes.launcher.starts.empty());
  EXPECT_NE(message.find(TidySystemText(platform::SystemErrorMessage(123))), std::string::npos)
      << message;
}

TEST_F(RunActionTest, ShellExecutePassesVerbAsWrittenAndReportsTheShellCode) {
  TCvShellExecuteAction shell;
  shell.Variables = &variables;
  shell.FileName = "%Dir%\\index.html";
  shell.Verb = "%Dir%";  // verbs are not expanded
  shell.FShowCmd = show_cmd::kMaximized;
  shell.ExecuteAction();
  ASSERT_EQ(fakes.shell.calls.size(), 1u);
  const auto& call = fakes.shell.calls[0];
  EXPECT_EQ(call.verb, "%Dir%");
  EXPECT_EQ(call.file, "C:\\Zeffo\\index.html");
  EXPECT_EQ(call.folder, "C:\\Zeffo");
  EXPECT_EQ(call.showCmd, 3);

  shell.FileName = "http://localhost/";
  shell.Verb = "";
  shell.ExecuteAction();
  EXPECT_EQ(fakes.shell.calls[1].folder, "");

  // ShellExecute signals success with a value above 32, so 31 is a failure and doubles as the
  // system error code for the text.
  fakes.shell.result = 31;
  shell.Parameters = "%Dir%";
  const std::string e = TidySystemText(platform::SystemErrorMessage(31));
  // The layout differs from the run action's: here the clipboard text has a leading line break
  // that the exception lacks, and the note is followed by two.
  const std::string body = "Could not execute shellexecute action: " + e +
                           "\r\nAction : shellexecute\r\nFilename: http://localhost/\r\n"
                           "Parameters: %Dir%\r\n";
  EXPECT_EQ(ExecuteMessage(shell), body + "Message copied to the clipboard\r\n\r\n");
  EXPECT_EQ(fakes.clipboard.text, "\r\n" + body);
  fakes.shell.result = 32;  // 32 itself is a failure
  shell.Flags = afIgnoreErrors;
  EXPECT_EQ(ExecuteMessage(shell), "(no exception)");
}

}  // namespace
}  // namespace corvane::testing
