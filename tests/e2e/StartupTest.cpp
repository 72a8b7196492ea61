// Start-up as another process sees it: the main window's title, the quit switch and the rule of
// one running instance per script identity.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "shell/TrayProtocol.h"
#include "support/ServiceFixture.h"

namespace corvane::testing::e2e {
namespace {

// A loaded instance in a program folder of its own.
struct Instance {
  // Members are built in declaration order, so the identity and the folder exist before this body
  // writes the script and starts the program, which needs its script in place. Teardown runs in
  // reverse: the process object goes before the folder it was started in.
  explicit Instance(const std::string& stem) : id(UniqueId(stem)) {
    folder.WriteScript(MinimalScript(id));
    process = std::make_unique<CorvaneProcess>(folder);
  }
  std::string id;
  ProgramFolder folder;
  // A pointer, because a plain member would be constructed before the constructor body has written
  // the script.
  std::unique_ptr<CorvaneProcess> process;
};

TEST(Startup, MainWindowIsTitledWithTheScriptIdentity) {
  Instance corvane("Title");
  ASSERT_NE(corvane.process->WaitUntilLoaded(corvane.id), nullptr) << Describe(*corvane.process);
  EXPECT_EQ(WindowsTitled(MainWindowTitle(corvane.id)).size(), 1u);
  EXPECT_TRUE(corvane.process->MessageBoxes().empty()) << Describe(*corvane.process);
  EXPECT_TRUE(corvane.process->Running());
}

// "{id}" in an argument stands for the running instance's identity.
std::vector<std::string> WithId(std::vector<std::string> arguments, const std::string& id) {
  // The list came in by value, so the case table keeps its placeholders. One placeholder per
  // argument is replaced, 4 being the length of "{id}": with identity Q1, "-id={id}X" becomes
  // "-id=Q1X", and "-quit" passes unchanged.
  for (auto& argument : arguments)
    if (auto at = argument.find("{id}"); at != std::string::npos) argument.replace(at, 4, id);
  return arguments;
}

// Arguments hold a placeholder because the identity is made at run time, after the table is
// written.
struct QuitCase {
  const char* name;
  std::vector<std::string> arguments;
};

TEST(QuitSwitch, ClosesTheNamedInstanceAndEndsAtOnce) {
  const std::vector<QuitCase> cases = {
      {"capitals", {"-QUIT", "-id={id}"}},
      {"identity switch in capitals, before the quit", {"-ID={id}", "-quit"}},
      {"first identity switch wins", {"-quit", "-id={id}", "-id=SomeoneElse"}},
  };
  // All instances start together: each start spends a few seconds in its start-up pause.
  std::vector<std::unique_ptr<Instance>> instances;
  // One instance per case, since a successful quit uses it up; index i pairs them below.
  for (std::size_t i = 0; i < cases.size(); ++i)
    instances.push_back(std::make_unique<Instance>("Quit"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Instance& corvane = *instances[i];
    // The instance must be loaded before the quit runs, or there may be no window to find yet. A
    // failure here ends the whole test, not just this case.
    ASSERT_NE(corvane.process->WaitUntilLoaded(corvane.id), nullptr) << Describe(*corvane.process);

    const QuitRun quit = RunQuit(WithId(cases[i].arguments, corvane.id));
    EXPECT_TRUE(quit.ended);
    EXPECT_EQ(quit.exitCode, 0u);
    EXPECT_FALSE(quit.showedBox);
    EXPECT_FALSE(quit.wroteIni);
    // The quit's end and the instance's end are separate events in separate processes, so the
    // instance gets its own wait.
    EXPECT_TRUE(corvane.process->WaitForExit(15s).has_value()) << Describe(*corvane.process);
    EXPECT_TRUE(WindowsTitled(MainWindowTitle(corvane.id)).empty());
  }
}

TEST(QuitSwitch, WithoutTheRightIdentityClosesNothing) {
  const std::vector<QuitCase> cases = {
      {"no identity switch", {"-quit"}},
      {"empty identity", {"-quit", "-id="}},
      {"another identity", {"-quit", "-id=NoSuchCorvane"}},
      {"identity the title only begins with", {"-quit", "-id={id}X"}},
  };
  // One instance serves all the cases, because none of them may close it; each case also checks
  // that the previous one left it usable.
  Instance corvane("QuitNothing");
  ASSERT_NE(corvane.process->WaitUntilLoaded(corvane.id), nullptr) << Describe(*corvane.process);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QuitRun quit = RunQuit(WithId(c.arguments, corvane.id));
    EXPECT_TRUE(quit.ended);
    EXPECT_EQ(quit.exitCode, 0u);  // no instance to close is not a failure
    EXPECT_FALSE(quit.showedBox);
    EXPECT_FALSE(quit.wroteIni);
    EXPECT_TRUE(corvane.process->Running());
    EXPECT_EQ(WindowsTitled(MainWindowTitle(corvane.id)).size(), 1u);
  }
}

TEST(QuitSwitch, LeavesAnotherProgramsWindowWithTheSameTitleAlone) {
  Instance corvane("Foreign");
  ASSERT_NE(corvane.process->WaitUntilLoaded(corvane.id), nullptr) << Describe(*corvane.process);
  // Created after the instance, so it comes first in a search by title.
  CorvaneProcess foreign(HelperExecutable(),
                         {"--title=" + MainWindowTitle(corvane.id), "--window=120000"});
  // Both windows must be up before the quit runs; otherwise it would have no second match to
  // choose between.
  ASSERT_NE(foreign.WaitForWindow(MainWindowTitle(corvane.id)), nullptr);

  const QuitRun quit = RunQuit({"-quit", "-id=" + corvane.id});
  EXPECT_TRUE(quit.ended);
  EXPECT_EQ(quit.exitCode, 0u);
  EXPECT_TRUE(corvane.process->WaitForExit(15s).has_value()) << Describe(*corvane.process);
  EXPECT_TRUE(foreign.Running());
  // The count alone can't tell which of the two windows survived, so the owning process is
  // compared as well.
  const auto titled = WindowsTitled(MainWindowTitle(corvane.id));
  ASSERT_EQ(titled.size(), 1u);
  DWORD owner = 0;
  GetWindowThreadProcessId(titled.front(), &owner);
  EXPECT_EQ(owner, foreign.Id());
}

TEST(QuitSwitch, GivesUpOnAnInstanceThatDoesNotAnswer) {
  const std::string id = UniqueId("Hung");
  // Unlike the foreign window above, this one copies the main window's class as well as its title,
  // so the quit takes it for a real instance.
  CorvaneProcess hung(HelperExecutable(),
                      {"--class=" + platform::win32::WideToUtf8(shell::kMainWindowClass),
                       "--title=" + MainWindowTitle(id), "--hang=120000"});
  ASSERT_NE(hung.WaitForWindow(MainWindowTitle(id)), nullptr);

  // Far less than the hang: the quit's own time limits end it.
  const QuitRun quit = RunQuit({"-quit", "-id=" + id}, 30s);
  EXPECT_TRUE(quit.ended);
  ASSERT_TRUE(quit.exitCode.has_value());
  // Nonzero tells this apart from finding no instance, which ends with 0.
  EXPECT_NE(*quit.exitCode, 0u);
  EXPECT_FALSE(quit.showedBox);
  EXPECT_TRUE(hung.Running());
}

TEST(QuitSwitch, SlashQuitIsNotTheSwitchAndStartsAnInstance) {
  Instance first("SlashFirst");
  ASSERT_NE(first.process->WaitUntilLoaded(first.id), nullptr) << Describe(*first.process);

  ProgramFolder folder;
  const std::string secondId = UniqueId("SlashSecond");
  folder.WriteScript(MinimalScript(secondId));
  // The second start carries the first's identity on its command line but its own in its script.
  // Were "/quit" honoured, the first would close and the second would not load.
  CorvaneProcess second(folder, {"/quit", "-id=" + first.id});
  ASSERT_NE(second.WaitUntilLoaded(secondId), nullptr) << Describe(second);
  EXPECT_TRUE(first.process->Running());

  // The real switch with the script's identity closes the second and leaves the first running.
  const QuitRun quit = RunQuit({"-quit", "-id=" + secondId});
  EXPECT_TRUE(quit.ended);
  EXPECT_TRUE(second.WaitForExit(15s).has_value()) << Describe(second);
  EXPECT_TRUE(first.process->Running());
}

TEST(SingleInstance, SecondStartWithTheSameIdentityEndsAndTheFirstStays) {
  Instance first("Single");
  ASSERT_NE(first.process->WaitUntilLoaded(first.id), nullptr) << Describe(*first.process);

  ProgramFolder folder;
  // A different folder with the same identity: the identity in the script decides, not where the
  // program was started.
  folder.WriteScript(MinimalScript(first.id));
  CorvaneProcess second(folder);
  // The second start runs through its start-up (pause included) and ends by itself.
  EXPECT_TRUE(second.WaitForExit(40s).has_value()) << Describe(second);
  EXPECT_TRUE(second.MessageBoxes().empty());
  EXPECT_TRUE(first.process->Running());
  // A single window owned by the first process shows that the second neither replaced it nor left
  // a window behind.
  const auto titled = WindowsTitled(MainWindowTitle(first.id));
  ASSERT_EQ(titled.size(), 1u);
  DWORD owner = 0;
  GetWindowThreadProcessId(titled.front(), &owner);
  EXPECT_EQ(owner, first.process->Id());
}

}  // namespace
}  // namespace corvane::testing::e2e
