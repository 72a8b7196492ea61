// The PKCS#12 password check runs on our own OpenSSL, so the store sees only files it can take.
#include "certificates/PfxImport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "certificates/Pkcs12Limits.h"
#include "certificates/Pkcs12Safes.h"
#include "core/TextFile.h"

namespace corvane::certificates {
namespace {

namespace fs = std::filesystem;
using platform::PfxImportResult;
using platform::PfxImportStatus;

// Far above any certificate file; a bigger one is not read into memory to be refused there.
constexpr std::uintmax_t kMaxPfxBytes = 16u << 20;

struct Pkcs12Free {
  void operator()(PKCS12* p12) const noexcept { PKCS12_free(p12); }
};

bool MacMatches(PKCS12* p12, const char* password) {
  const bool ok = PKCS12_verify_mac(p12, password, password ? -1 : 0) == 1;
  ERR_clear_error();
  return ok;
}

// Without a MAC (PKCS12_parse refuses those) the password is right when every encrypted part
// and every shrouded key decrypts with it.
bool Decrypts(PKCS12* p12, const char* password) {
  const int length = password ? -1 : 0;
  bool ok = true;
  Pkcs12SafesVisitor visitor;
  visitor.bags = [&](const STACK_OF(PKCS12_SAFEBAG) * bags) {
    ok = bags != nullptr;
    for (int j = 0; ok && j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
      const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
      if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag) continue;
      PKCS8_PRIV_KEY_INFO* key = PKCS12_decrypt_skey(bag, password, length);
      ok = key != nullptr;
      PKCS8_PRIV_KEY_INFO_free(key);
    }
    return ok;
  };
  return WalkPkcs12Safes(p12, password, length, visitor) && ok;
}

PfxImportResult Failure(PfxImportStatus status, std::string error = {}) {
  PfxImportResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

}  // namespace

Pkcs12PasswordCheck CheckPkcs12Password(std::string_view pfxBytes, const std::string& password) {
  if (pfxBytes.empty() || pfxBytes.size() > kMaxPfxBytes) return Pkcs12PasswordCheck::NotPkcs12;
  const auto* data = reinterpret_cast<const unsigned char*>(pfxBytes.data());
  const unsigned char* cursor = data;
  std::unique_ptr<PKCS12, Pkcs12Free> p12(
      d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfxBytes.size())));
  ERR_clear_error();
  if (!p12) return Pkcs12PasswordCheck::NotPkcs12;
  if (Pkcs12IterationsOverLimit(p12.get(), password.c_str(), -1))
    return Pkcs12PasswordCheck::TooManyIterations;
  // "No password" has two spellings in PKCS#12 (an empty BMP string and none at all); the
  // crypto API tries both for an empty one, and so do we.
  const bool empty = password.empty();
  if (PKCS12_mac_present(p12.get())) {
    return MacMatches(p12.get(), password.c_str()) || (empty && MacMatches(p12.get(), nullptr))
               ? Pkcs12PasswordCheck::Matches
               : Pkcs12PasswordCheck::WrongPassword;
  }
  return Decrypts(p12.get(), password.c_str()) || (empty && Decrypts(p12.get(), nullptr))
             ? Pkcs12PasswordCheck::Matches
             : Pkcs12PasswordCheck::WrongPassword;
}

PfxImportResult ImportPfx(platform::CertificateStore& store, const std::string& utf8Path,
                          const std::string& password) {
  const fs::path path = PathFromUtf8(utf8Path);
  std::error_code error;
  if (utf8Path.empty() || !fs::is_regular_file(path, error))
    return Failure(PfxImportStatus::FileNotFound);
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return Failure(PfxImportStatus::Failed, error.message());
  if (size > kMaxPfxBytes)
    return Failure(PfxImportStatus::Failed, "The file is too large to be a PKCS#12 (.pfx) file.");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure(PfxImportStatus::Failed, "The file cannot be read.");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Failure(PfxImportStatus::Failed, "The file cannot be read.");

  switch (CheckPkcs12Password(bytes, password)) {
    case Pkcs12PasswordCheck::NotPkcs12:
      return Failure(PfxImportStatus::Failed, "The file is not a PKCS#12 (.pfx) file.");
    case Pkcs12PasswordCheck::WrongPassword:
      return Failure(PfxImportStatus::WrongPassword);
    case Pkcs12PasswordCheck::TooManyIterations:
      return Failure(PfxImportStatus::Failed, Pkcs12IterationsText());
    case Pkcs12PasswordCheck::Matches:
      break;
  }
  PfxImportResult failure = Failure(PfxImportStatus::Failed);
  const std::unique_ptr<platform::OpenedPfx> opened = store.OpenPfx(bytes, password, failure);
  if (!opened) return failure;
  PfxImportResult result;
  result.status = PfxImportStatus::Imported;
  result.storeName = opened->StoreName();
  const std::size_t count = opened->Count();
  for (std::size_t i = 0; i < count; ++i) {
    platform::StoredCertificate added;
    if (opened->Add(i, added, failure)) {
      result.added.push_back(std::move(added));
      continue;
    }
    // All or nothing: a half-installed file leaves private keys that no certificate shows, and
    // a certificate it replaced would be lost. Newest first, so that a certificate the file
    // holds twice ends as it was before the first.
    for (std::size_t j = i; j-- > 0;) {
      opened->Remove(j);
      opened->PutBack(j);
    }
    for (std::size_t j = 0; j < count; ++j) opened->DeleteKey(j);
    return failure;
  }
  // A store that says "imported" but added nothing has not done what the user asked.
  if (result.added.empty())
    return Failure(PfxImportStatus::Failed, "The file holds no certificate.");
  return result;
}

Outcome PfxImportText(const PfxImportResult& result) {
  switch (result.status) {
    case PfxImportStatus::FileNotFound:
      return Outcome::Failed("The certificate does not exist in the store.");
    case PfxImportStatus::AccessDenied:
      return Outcome::Failed("Elevation required to install the certificate");
    case PfxImportStatus::WrongPassword:
      return Outcome::Failed("Password Incorrect");
    case PfxImportStatus::Imported: {
      std::string text = "Install of the Certificate Successful\r\n";
      text += "Added to " +
              (result.storeName.empty() ? std::string("the store") : result.storeName) + ":";
      for (const platform::StoredCertificate& c : result.added) {
        text += "\r\n" + c.subject;
        if (!c.issuer.empty() && c.issuer != c.subject) text += ", issued by " + c.issuer;
        if (c.issuer == c.subject) text += ", self-signed";
        if (!c.validUntil.empty()) text += ", valid until " + c.validUntil;
        if (c.hasPrivateKey) text += ", with its private key";
        if (!c.thumbprint.empty()) text += "\r\nThumbprint: " + c.thumbprint;
      }
      return Outcome::Done(std::move(text));
    }
    case PfxImportStatus::Failed:
      break;
  }
  return Outcome::Failed(
      "The certificate could not be installed.\r\n" +
      (result.error.empty() ? std::string("The system gave no reason.") : result.error));
}

}  // namespace corvane::certificates
