#pragma once
// Who can change which file, as a test says: Windows-like answers ("BUILTIN\Users: write") for
// the paths it names, nobody else for every other path; folders made with the real system call
// (the fake only notes them); and the copy for administrators at a fixed Windows path.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/WriteAccess.h"

namespace corvane::testing {

class FakeWriteAccess : public platform::WriteAccess {
 public:
  std::map<std::filesystem::path, std::vector<std::string>> writers;  // by lexically normal path
  std::vector<std::filesystem::path> privateFolders;                  // asked for, in order
  std::vector<std::filesystem::path> copied;                          // programs copied
  std::string copyPath = "C:\\ProgramData\\Corvane\\bin\\corvane-cert.exe";
  std::string copyError;  // set: the copy fails with it

  std::vector<std::string> OtherWriters(const std::filesystem::path& path,
                                        platform::TrustedWriters) override {
    const auto found = writers.find(path.lexically_normal());
    return found == writers.end() ? std::vector<std::string>{} : found->second;
  }
  void CreatePrivateFolders(const std::filesystem::path& path) override {
    privateFolders.push_back(path);
    std::filesystem::create_directories(path);
  }
  std::filesystem::path InstallAdministratorsCopy(const std::filesystem::path& program) override {
    if (!copyError.empty()) throw EOSError(5, copyError);
    copied.push_back(program);
    return copyPath;
  }
};

}  // namespace corvane::testing
