// "Backup Registry" and "Restore Backup": the dialogs' outcomes, the file written into the backup
// folder, and failures reported as such.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "autostart/SettingsBackup.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "fakes/FakeRegistry.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using autostart::BackupOutcome;

// Runs BackupSettings and RestoreSettings without windows, a real registry or an editor. Each seam
// is a lambda that records its arguments in asked or started and answers from chosen, declined or
// startFails. A test sets these before a call and clears the recording vectors itself, because one
// fixture instance serves all rows of a table.
class SettingsBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value lies in a subkey of settingsKey, so finding it in the saved file also shows that
    // the export descends into subkeys. Decimal 31 is 0x1F, hence dword:0000001F in the check.
    registry.SetDWord(platform::RegistryHive::CurrentUser, "Software\\corvane64\\Custom",
                      "LeftFontSize", 31);
    seams.registry = &registry;
    seams.settingsKey = "Software\\corvane64";
    seams.folder = (root / "BckReg").string();
    seams.defaultName = "corvane64_20260101-000000.reg";
    seams.chooseSaveFile = [this](const std::string& folder, const std::string& name) {
      asked.push_back(folder + "|" + name);
      return chosen;
    };
    seams.chooseOpenFile = [this](const std::string& folder) {
      asked.push_back(folder);
      return chosen;
    };
    seams.startRegistryEditor = [this](const std::string& file) {
      // Both throws come before the push_back, so a declined or failed start leaves started empty,
      // as those rows expect.
      if (declined) throw EOSError(1223, "The operation was canceled by the user.");
      if (startFails) throw EOSError(2, "The system cannot find the file specified.");
      started.push_back(file);
    };
  }
  // remove_all does not fail on a path that is not there, so a case that created no files tears
  // down as well.
  void TearDown() override { fs::remove_all(root); }

  fs::path root =
      fs::temp_directory_path() /
      // ctest runs each case in a process of its own, side by side: one folder a process, or
      // one case's TearDown takes another's files.
      ("corvane-backup-" + std::to_string(::getpid()));
  FakeRegistry registry;
  autostart::BackupSeams seams;
  std::optional<std::string> chosen;
  bool startFails = false, declined = false;
  std::vector<std::string> asked, started;
};

TEST_F(SettingsBackupTest, BackupWritesTheChosenFileOrSaysWhyNot) {
  const std::string good = (root / "BckReg" / "mine.reg").string();
  // Nothing creates the folder "nowhere", so opening a file in it fails and gives the error row
  // its system message.
  const std::string nowhere = (root / "nowhere" / "x.reg").string();
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::string text;
    bool error;
  } cases[] = {
      {"cancelled", std::nullopt, "Exiting Backup.", false},
      {"saved", good, "Save : \r" + good + "\rSuccessfully.", false},
      // The system's reason on a line of its own.
      {"unwritable", nowhere, "Could not save the backup \"" + nowhere + "\".\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chosen = c.file;
    asked.clear();
    const BackupOutcome outcome = autostart::BackupSettings(seams);
    EXPECT_EQ(outcome.error, c.error) << outcome.text;
    if (!c.error) {
      EXPECT_EQ(outcome.text, c.text);
    } else {
      // rfind with position 0 can match only at the start, which makes this a prefix test. The
      // reason after it is the system's wording, so the next check asks only that some text
      // follows.
      EXPECT_EQ(outcome.text.rfind(c.text, 0), 0u) << outcome.text;
      EXPECT_GT(outcome.text.size(), c.text.size()) << "the reason follows";
    }
    EXPECT_FALSE(outcome.closeDialog);
    // Comparing the whole vector also proves that the save dialog was opened exactly once in this
    // row.
    EXPECT_EQ(asked, std::vector<std::string>{seams.folder + "|" + seams.defaultName});
    EXPECT_TRUE(fs::is_directory(seams.folder)) << "the folder is there before the dialog";
  }
  const TextFileContents written = ReadTextFile(good);
  EXPECT_EQ(written.encoding, TextEncoding::Utf16LE);
  EXPECT_NE(
      std::find(written.lines.begin(), written.lines.end(), "\"LeftFontSize\"=dword:0000001F"),
      written.lines.end());
}

TEST_F(SettingsBackupTest, RestoreHandsTheFileToTheRegistryEditor) {
  const struct {
    const char* what;
    // nullopt is a cancelled dialog and leaves the restore dialog open; an empty string is a
    // dialog that returned no name, and closes it.
    std::optional<std::string> file;
    bool fails;
    std::string text;
    bool error, close;
    std::vector<std::string> started;
    bool declines;
  } cases[] = {
      {"cancelled", std::nullopt, false, "Exiting the Restore Backup.", false, false, {}, false},
      {"no name", std::string(), false, "You have not selected any file", false, true, {}, false},
      {"started", std::string("C:\\b.reg"), false, "", false, true, {"C:\\b.reg"}, false},
      {"editor missing",
       std::string("C:\\b.reg"),
       true,
       "The system cannot find the file specified.",
       true,
       true,
       {},
       false},
      {"elevation declined",
       std::string("C:\\b.reg"),
       false,
       "The backup was not restored: Windows asked for administrator rights for the registry "
       "editor and the request was declined.",
       false,
       true,
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chosen = c.file;
    startFails = c.fails;
    declined = c.declines;
    // The "started" row leaves an entry behind; without this the later rows, which expect none,
    // would fail.
    started.clear();
    const BackupOutcome outcome = autostart::RestoreSettings(seams);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.closeDialog, c.close);
    EXPECT_EQ(started, c.started);
  }
}

}  // namespace
}  // namespace corvane::testing
