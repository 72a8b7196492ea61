#pragma once
// The password files corvane-cert reads its passwords from.
#include <string>

namespace corvane::certcli {

// A password file that holds no usable password; `problem` names the file and says why.
struct PasswordFileError {
  std::string problem;
};

// The password in a password file, from its bytes as read; `file` only names it in messages.
// The password is the first line without its line end, UTF-8 (a UTF-8 mark dropped, UTF-16 with
// a mark decoded). Throws PasswordFileError for UTF-16 that does not decode and for a password
// holding a control character or a byte-order mark, ECertificateError (kEmptyPasswordText) for an
// empty one.
std::string PasswordFromFileBytes(std::string bytes, const std::string& file);

}  // namespace corvane::certcli
