#pragma once
// corvane-cert: the certificate engine from a command line, for scripts and CI jobs.
//
//   corvane-cert ca NAME --out DIR [options] --password-file FILE
//   corvane-cert server DOMAIN --ca CA.pfx --ca-password-file FILE --out DIR [--san NAME]...
//   [options]
//   corvane-cert acme DOMAIN [--alt NAME]... --contact EMAIL --out DIR [--directory URL]
//   [--ca-bundle PEM] [--http-port N] [--dns-manual] [--account-key FILE]
//   corvane-cert revoke CERT.crt --directory URL [--ca-bundle PEM] [--account-key FILE]
//   corvane-cert trust|untrust CA.pfx|CA.crt [--password-file FILE]
//   corvane-cert trusted
//   corvane-cert --help | COMMAND --help
//
// The commands, their options and the usage text come from one table (app/cert/CommandTable.h).
// Passwords come only from files, never from the command line (it is visible to other users).
// On success only the paths written go to stdout, one a line (trust, untrust and trusted print
// what they did or found).
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace corvane::platform {
class CertificateStore;
class Elevation;
class HttpClient;
class ServiceControlManager;
class TaskScheduler;
class WriteAccess;
}  // namespace corvane::platform

namespace corvane::certcli {

// What the commands reach outside the process through. Each one left empty is the system's;
// the tests put fakes here.
struct CertCommandSeams {
  std::function<std::unique_ptr<platform::HttpClient>()> http;
  platform::CertificateStore* certificateStore = nullptr;
  platform::ServiceControlManager* services = nullptr;
  platform::TaskScheduler* scheduler = nullptr;
  platform::Elevation* elevation = nullptr;
  platform::WriteAccess* writeAccess = nullptr;
  std::function<std::chrono::system_clock::time_point()> now;
  // The program to name in a scheduled task; empty: this process's own executable.
  std::string programPath;
};

inline constexpr int kExitDone = 0;    // also --help, its text on stdout
inline constexpr int kExitFailed = 1;  // a name rule or the engine refused, or the user declined
                                       // Windows' confirmation; its text is on stderr
inline constexpr int kExitUsage = 2;   // bad command line (a usage line is on stderr), or a
                                       // password file that holds no usable password

// `arguments` excludes the program name; all text is UTF-8.
int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The same, with the input `acme --dns-manual` waits on (standard input in the program).
int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in);
int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in, const CertCommandSeams& seams);

}  // namespace corvane::certcli
