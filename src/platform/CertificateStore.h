#pragma once
// The Windows certificate stores as the certificates page needs them: a PKCS#12 file imported
// into the local computer's personal store through the crypto API (no command line, so any
// password and any path are just that).
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {

enum class PfxImportStatus { Imported, FileNotFound, WrongPassword, AccessDenied, Failed };

struct PfxImportResult {
  PfxImportStatus status = PfxImportStatus::Failed;
  std::vector<std::string> subjects;  // the certificates added, by subject
  std::string error;                  // the system's text when it failed
};

class CertificateStore {
 public:
  virtual ~CertificateStore() = default;
  virtual PfxImportResult ImportPfx(const std::string& path, const std::string& password) = 0;
};

// Win32: the crypto API. Host: every import fails.
std::unique_ptr<CertificateStore> CreateSystemCertificateStore();

}  // namespace corvane::platform
