#pragma once
// The texts of "Install Certificate in Store", from what the store did.
#include <string>

#include "platform/CertificateStore.h"

namespace corvane::certificates {

// The information text for the box after an import; `error` is true for a failure.
std::string PfxImportText(const platform::PfxImportResult& result, bool& error);

}  // namespace corvane::certificates
