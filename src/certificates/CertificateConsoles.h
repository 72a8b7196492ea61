#pragma once
// "Manage Certificates LU" and "Manage Certificates LC": the system's certificate consoles for
// the current user and for the local computer.
#include <string>
#include <string_view>

#include "platform/Shell.h"

namespace corvane::certificates {

enum class CertificateConsole { CurrentUser, LocalComputer };

// "certmgr.msc" and "certlm.msc".
std::string_view ConsoleFile(CertificateConsole console);

// Opens the console; a failure carries the system's text for why it did not open.
Outcome OpenCertificateConsole(platform::Shell& shell, CertificateConsole console);

}  // namespace corvane::certificates
