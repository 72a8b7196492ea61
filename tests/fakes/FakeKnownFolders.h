/*
 * Answers each folder query from a plain string field, so a test can change an answer at any time
 * by assigning the field.
 */
#pragma once
#include <string>

#include "platform/KnownFolders.h"

namespace corvane::testing {

// Folders of a default installation; tests change the fields they care about.
class FakeKnownFolders : public platform::KnownFolders {
 public:
  // Only temp ends in a backslash. The fields are independent: changing windows leaves system and
  // cmd under the old folder.
  std::string windows = "C:\\Windows", system = "C:\\Windows\\System32", drive = "C:",
              programFiles = "C:\\Program Files",
              commonFiles = "C:\\Program Files\\Common Files",
              cmd = "C:\\Windows\\System32\\cmd.exe", temp = "C:\\Temp\\";

  std::string WindowsFolder() const override { return windows; }
  std::string SystemFolder() const override { return system; }
  std::string SystemDrive() const override { return drive; }
  std::string ProgramFilesFolder() const override { return programFiles; }
  std::string CommonFilesFolder() const override { return commonFiles; }
  std::string CommandInterpreter() const override { return cmd; }
  std::string TempFolder() const override { return temp; }
};

}  // namespace corvane::testing
