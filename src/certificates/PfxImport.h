#pragma once
// "Install Certificate in Store": a PKCS#12 (.pfx) file into the local computer's personal store,
// and the texts the page shows for the outcome.
//
// The file is read once here and its password checked with our own OpenSSL before the store is
// asked: a wrong password or a file that is no PKCS#12 never reaches the store, so it changes
// nothing there, whatever the system's crypto API would have said.
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "platform/CertificateStore.h"

namespace corvane::certificates {

enum class Pkcs12PasswordCheck {
  NotPkcs12,      // the bytes are no PKCS#12 structure
  WrongPassword,  // the integrity check (or, without one, the decryption) fails
  Matches,
  TooManyIterations,  // the file asks for more work than kMaxPkcs12Iterations; not even tried
};

// Checks the password against the file's integrity MAC (UTF-8 password, as the crypto API's
// UTF-16 one: both become the same BMP string). An empty password also matches a file made
// with no password at all.
Pkcs12PasswordCheck CheckPkcs12Password(std::string_view pfxBytes, const std::string& password);

// The whole import: a missing path (or a folder) is FileNotFound; a file that is no PKCS#12 is
// Failed with a reason; a wrong password is WrongPassword; only then the store is asked.
// `utf8Path` may hold spaces and any characters.
platform::PfxImportResult ImportPfx(platform::CertificateStore& store, const std::string& utf8Path,
                                    const std::string& password);

// The information text for the box after an import, failed unless it was Imported. A failure
// never reads as success: anything but Imported names what went wrong.
Outcome PfxImportText(const platform::PfxImportResult& result);

}  // namespace corvane::certificates
