/*
 * Maps a console choice to its console file name and passes that name to the shell, whose Outcome
 * is returned unchanged.
 */
#include "certificates/CertificateConsoles.h"

namespace corvane::certificates {

std::string_view ConsoleFile(CertificateConsole console) {
  return console == CertificateConsole::CurrentUser ? "certmgr.msc" : "certlm.msc";
}

Outcome OpenCertificateConsole(platform::Shell& shell, CertificateConsole console) {
  return platform::OpenWithShell(shell, std::string(ConsoleFile(console)));
}

}  // namespace corvane::certificates
