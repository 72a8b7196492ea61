#pragma once
// The files of an ACME certificate's folder: the certificate and its key, written together, the
// order record beside them, and the files a certificate's own must never replace (the account
// key, the CA bundle). corvane-cert acme writes them; renew reads and replaces them.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::certificates::acme {

// The whole file; ECertificateError "Cannot read the <what> <file>" otherwise.
std::string ReadWholeFile(const std::string& file, std::string_view what);
// Replaces the file at once; keys are closed to other users from their first byte.
void WriteWholeFile(const std::filesystem::path& path, const std::string& text, bool secret);
// The texts keep the settings page's LF CR line breaks; a terminal or a log file wants LF.
std::string ForConsole(std::string text);

// The file name of a domain's certificate and key: a wildcard's "*" cannot be in a file name.
std::string FileStem(const std::string& domain);

// A file of the folder that a certificate's own files must never be written over.
struct KeptFile {
  std::filesystem::path path;
  std::string what;  // "the ACME account key"
};

// The folder's account key is account.key unless --account-key names another; both are kept,
// so that no later run into the folder without --account-key takes a certificate's key for the
// account's.
std::vector<KeptFile> KeptFiles(const std::filesystem::path& folder,
                                const std::filesystem::path& accountKey,
                                const std::optional<std::filesystem::path>& caBundle);
// Refuses, before anything is written or asked of the server, a certificate whose certificate,
// key or order record would replace one of `kept` (a certificate named "account" would write its
// key over the account's). `refusal` begins the message: 'The name "account" cannot be used'.
void CheckOwnFiles(const std::filesystem::path& folder, const std::string& stem,
                   const std::vector<KeptFile>& kept, const std::string& refusal);

// A path for the order record: relative to the record's folder when it lies in it, so that a
// copied folder keeps working; absolute otherwise, so that a task started elsewhere finds it.
std::string RecordedPath(const std::filesystem::path& path, const std::filesystem::path& folder);
std::filesystem::path ResolveRecorded(const std::string& path, const std::filesystem::path& folder);

// The folder's order records ("*.order.json"), sorted. Throws ECertificateError when the folder
// cannot be read.
std::vector<std::filesystem::path> OrderRecordsIn(const std::filesystem::path& folder);

}  // namespace corvane::certificates::acme
