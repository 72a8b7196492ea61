// corvane-check: the command-line script checker (see CheckCommand.h).
#include <exception>
#include <iostream>

#include "app/CheckCommand.h"
#include "app/CheckConsole.h"
#include "certificates/OpenSslStart.h"
#include "core/Exceptions.h"

#ifndef CORVANE_VERSION
#define CORVANE_VERSION ""
#endif

int main(int argc, char** argv) {
  using namespace corvane;
  try {
    certificates::StartOpenSsl();
    check::PrepareUtf8Console();
    // On Windows the process's own wide command line is used, so non-ASCII names survive.
    auto environment =
        platform::CreateProcessEnvironment(std::vector<std::string>(argv + 1, argv + argc));
    const platform::SystemServices services;
    check::CheckSystem system;
    static_cast<platform::SystemSeams&>(system) = services.Seams(*environment);
    system.fileVersion = CORVANE_VERSION;
    const int code = check::RunCheck(environment->Arguments(), system, std::cout, std::cerr);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    std::cerr << "corvane-check: [" << ClassNameOf(e) << "] " << e.what() << '\n';
    return check::kExitUsage;
  }
}
