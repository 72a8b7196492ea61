#include "app/CertCommand.h"

#include <iostream>

#include "app/PasswordFile.h"
#include "app/cert/CertShared.h"
#include "app/cert/CommandTable.h"

namespace corvane::certcli {

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  return RunCertCommand(arguments, out, err, std::cin);
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in) {
  return RunCertCommand(arguments, out, err, in, CertCommandSeams{});
}

int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in, const CertCommandSeams& seams) {
  try {
    if (const auto help = HelpAsked(arguments)) {
      out << *help;
      return kExitDone;
    }
    // Options are checked before any password file is read or any key is made.
    const Parsed parsed = Parse(arguments);
    return FindCommand(parsed.command)->run(parsed, CommandContext{seams, out, err, in});
  } catch (const UsageError& e) {
    err << "corvane-cert: " << e.problem << '\n' << UsageText();
    return kExitUsage;
  } catch (const PasswordFileError& e) {
    err << "corvane-cert: " << e.problem << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    err << ForConsole(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace corvane::certcli
