// corvane-cert: an own CA and server certificates from the command line (see CertCommand.h).
#include <exception>
#include <iostream>

#include "app/CertCommand.h"
#include "app/CheckConsole.h"
#include "certificates/OpenSslStart.h"
#include "core/Exceptions.h"
#include "platform/Environment.h"

int main(int argc, char** argv) {
  using namespace corvane;
  try {
    certificates::StartOpenSsl();
    check::PrepareUtf8Console();
    // On Windows the process's own wide command line is used, so non-ASCII names survive.
    auto environment =
        platform::CreateProcessEnvironment(std::vector<std::string>(argv + 1, argv + argc));
    const int code = certcli::RunCertCommand(environment->Arguments(), std::cout, std::cerr);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    std::cerr << "corvane-cert: [" << ClassNameOf(e) << "] " << e.what() << '\n';
    return certcli::kExitFailed;
  }
}
