/*
 * Gives certificate tests a scratch folder of their own and a way to run shell commands and judge
 * the outcome. RunShell hands back the exit code with both output streams, and Quote prepares
 * paths for its command line. CertFolderTest makes the folder before a test and removes it with
 * its contents afterwards.
 */
#pragma once
// Certificate tests check what we wrote with OpenSSL's own command-line tool, run as a separate
// process, rather than with the library we wrote it with.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace corvane::testing {

struct ProcessResult {
  // Stays -1 when the pipe could not be opened or the process did not exit normally.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line; stdout and stderr are kept apart.
inline ProcessResult RunShell(const std::string& commandLine) {
  const auto errFile = std::filesystem::temp_directory_path() /
                       ("corvane-cert-err-" + std::to_string(std::random_device()()));
  ProcessResult result;
  // The parentheses put a whole "a && b" line under the redirection; without them only b's stderr
  // would reach the file.
  FILE* pipe = popen(("(" + commandLine + ") 2>'" + errFile.string() + "'").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  std::filesystem::remove(errFile);
  return result;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class CertFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("corvane-cert-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path WriteFile(const std::string& name, const std::string& text) const {
    const auto path = folder_ / name;
    // The temporary stream closes at the end of this statement, so a tool started next reads the
    // whole text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }
  // Every name in a folder, hidden temporary files included.
  static std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // A folder not yet created counts as empty, so tests can check that a refused request wrote
    // nothing.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::filesystem::path folder_;
};

}  // namespace corvane::testing
