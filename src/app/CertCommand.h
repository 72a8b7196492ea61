#pragma once
// corvane-cert: the certificate engine from a command line, for scripts and CI jobs.
//
//   corvane-cert ca NAME --out DIR [options] --password-file FILE
//   corvane-cert server DOMAIN --ca CA.pfx --ca-password-file FILE --out DIR [--san NAME]...
//   [options]
//   corvane-cert acme DOMAIN [--alt NAME]... --contact EMAIL --out DIR [--directory URL]
//   [--ca-bundle PEM] [--http-port N] [--dns-manual] [--account-key FILE]
//   corvane-cert revoke CERT.crt --directory URL [--ca-bundle PEM] [--account-key FILE]
//
// Passwords come only from files, never from the command line (it is visible to other users).
// On success only the paths written go to stdout, one a line.
#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::certcli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a name rule or the engine refused; its text is on stderr
inline constexpr int kExitUsage = 2;   // bad command line (a usage line is on stderr), or a
                                       // password file that holds no usable password

// `arguments` excludes the program name; all text is UTF-8.
int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The same, with the input `acme --dns-manual` waits on (standard input in the program).
int RunCertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   std::istream& in);

}  // namespace corvane::certcli
