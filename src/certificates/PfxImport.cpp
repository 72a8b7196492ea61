/*
 * Turns the outcome of a certificate import into the text shown to the user and a flag that says
 * whether it failed.
 */
#include "certificates/PfxImport.h"

namespace corvane::certificates {

std::string PfxImportText(const platform::PfxImportResult& result, bool& error) {
  using platform::PfxImportStatus;
  // Set ahead of the switch, so every return below leaves the caller's flag written.
  error = result.status != PfxImportStatus::Imported;
  switch (result.status) {
    case PfxImportStatus::FileNotFound:
      return "The certificate does not exist in the store.";
    case PfxImportStatus::AccessDenied:
      return "Elevation required to install the certificate";
    case PfxImportStatus::WrongPassword:
      return "Password Incorrect";
    case PfxImportStatus::Imported: {
      std::string text = "Install of the Certificate Successful\r\n";
      // The heading already ends its own line, so the first subject's leading break leaves a blank
      // line between them.
      for (const std::string& subject : result.subjects) text += "\r\n" + subject;
      return text;
    }
    case PfxImportStatus::Failed:
      break;
  }
  // Never "Successful" for a failure the store reported in other words.
  return "The certificate could not be installed.\r\n" + result.error;
}

}  // namespace corvane::certificates
