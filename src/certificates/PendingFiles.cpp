#include "certificates/PendingFiles.h"

#include <system_error>

#include "certificates/CertificateRules.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "platform/PrivateFile.h"

namespace corvane::certificates {

namespace fs = std::filesystem;

PendingFiles::~PendingFiles() {
  for (const auto& file : files_) {
    std::error_code ignored;
    fs::remove(file.temporary, ignored);
  }
}

void PendingFiles::Add(const std::string& name, const std::string& data, bool secret) {
  const fs::path final = folder_ / PathFromUtf8(name);
  // Found now, before any file is in place, rather than half-way through the renames.
  if (fs::is_directory(final))
    throw ECertificateError("Cannot write " + Utf8FromPath(final) + ": a folder has that name");
  const fs::path temporary = platform::TemporaryPathFor(final);
  try {
    platform::WriteNewFile(
        temporary, data, secret ? platform::FileAccess::OwnerOnly : platform::FileAccess::Default);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot write " + Utf8FromPath(final) + ": " + e.what());
  }
  files_.push_back({temporary, final});
  if (secret) GiveOldAccess(files_.back());
}

// A key that replaces one in place keeps who may read it: the web server's account the user
// shared the old key with would otherwise find the renewed one closed to it, and its restart
// after the renewal would fail. When the old access cannot be given, nothing is replaced.
void PendingFiles::GiveOldAccess(const Entry& entry) {
  try {
    platform::CopyAccess(entry.final, entry.temporary);
  } catch (const EOSError& e) {
    throw ECertificateError("Cannot give " + Utf8FromPath(entry.final) +
                            " the access of the key it replaces: " + e.what());
  }
}

// The files that are there now are moved aside before any new one goes in, and put back if
// any step fails: a key held open by another program, or a read-only one, leaves the old
// certificate, key and chain together rather than a new certificate beside the old key.
std::vector<fs::path> PendingFiles::Commit() {
  std::vector<std::pair<fs::path, fs::path>> setAside;  // final name, name aside
  std::vector<fs::path> placed;
  const fs::path* current = nullptr;
  try {
    for (const auto& file : files_) {
      current = &file.final;
      std::error_code missing;
      if (!fs::exists(fs::symlink_status(file.final, missing))) continue;
      fs::path aside = platform::TemporaryPathFor(file.final);
      aside.replace_extension(".old");
      platform::RenameFile(file.final, aside, false);
      setAside.emplace_back(file.final, aside);
    }
    for (const auto& file : files_) {
      current = &file.final;
      platform::RenameFile(file.temporary, file.final, false);
      placed.push_back(file.final);
    }
  } catch (const EOSError& e) {
    std::error_code ignored;
    for (const auto& file : placed) fs::remove(file, ignored);
    for (auto old = setAside.rbegin(); old != setAside.rend(); ++old) {
      try {
        platform::RenameFile(old->second, old->first, false);
      } catch (const EOSError&) {
        // Left under its name aside, still whole: the user can rename it back.
      }
    }
    throw ECertificateError("Cannot replace " + Utf8FromPath(*current) + ": " + e.what());
  }
  for (const auto& [final, aside] : setAside) {
    std::error_code error;
    if (!fs::remove(aside, error) && error) {
      // Windows deletes no read-only file; the old one had been made read-only.
      fs::permissions(aside, fs::perms::owner_write, fs::perm_options::add, error);
      fs::remove(aside, error);
    }
  }
  files_.clear();
  return placed;
}

}  // namespace corvane::certificates
