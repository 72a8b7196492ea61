#pragma once
// A certificate store that records what it was asked to import and answers as told: by default
// it takes the file and reports one certificate added.
#include <string>
#include <vector>

#include "platform/CertificateStore.h"

namespace corvane::testing {

class FakeCertificateStore : public platform::CertificateStore {
 public:
  struct Call {
    std::string bytes, password;
  };
  std::vector<Call> calls;
  platform::PfxImportResult answer{platform::PfxImportStatus::Imported,
                                   "Local Computer\\Personal",
                                   {{"Test CA", "Test CA", "2030-01-01", "00AA", true}},
                                   {}};

  platform::PfxImportResult ImportPfx(std::string_view pfxBytes,
                                      const std::string& password) override {
    calls.push_back({std::string(pfxBytes), password});
    return answer;
  }
};

}  // namespace corvane::testing
