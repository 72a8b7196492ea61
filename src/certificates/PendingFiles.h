#pragma once
// The files of one certificate (certificate, key, chain), written beside their final names and
// renamed into place together; whatever was not committed is removed when the object goes.
// Readers and servers see the old set or the new one, never a new certificate beside an old key.
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::certificates {

class PendingFiles {
 public:
  explicit PendingFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  ~PendingFiles();

  // Writes the file under a temporary name. A secret file is closed to other users from its
  // creation on, not after the key is in it; when it replaces a file, it is then given that
  // file's access (platform::CopyAccess). Throws ECertificateError ("Cannot write FILE: …").
  void Add(const std::string& name, const std::string& data, bool secret);

  // The files that are there now are moved aside before any new one goes in, and put back if
  // any step fails: a key held open by another program, or a read-only one, leaves the old
  // certificate, key and chain together. Throws ECertificateError ("Cannot replace FILE: …").
  // Returns the paths placed, in the order added.
  std::vector<std::filesystem::path> Commit();

 private:
  struct Entry {
    std::filesystem::path temporary;
    std::filesystem::path final;
  };
  void GiveOldAccess(const Entry& entry);
  std::filesystem::path folder_;
  std::vector<Entry> files_;
};

}  // namespace corvane::certificates
