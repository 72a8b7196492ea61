#pragma once
// A certificate store kept in memory, as the consoles would list it, with the key containers the
// system holds. Opening a file makes a container for each of its keys, as the crypto API does;
// an Add of the index in `refuseAdd` fails with `addFailure`. By default a file opens to one
// certificate with its key.
//
// The current user's roots are kept by thumbprint; `rootAnswer` answers every add and remove in
// their place (the user's No, a refused write) and changes nothing, as Windows does.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "certificates/RootTrust.h"
#include "platform/CertificateStore.h"

namespace corvane::testing {

class FakeCertificateStore : public platform::CertificateStore {
 public:
  struct Entry {
    std::string subject;
    std::string keyContainer;  // empty: no private key
    bool operator==(const Entry&) const = default;
  };
  struct FileCertificate {
    std::string thumbprint, subject;
    bool hasKey = true;
  };
  struct Call {
    std::string bytes, password;
  };

  std::map<std::string, Entry> certificates;  // by thumbprint
  std::set<std::string> keyContainers;
  std::vector<FileCertificate> file{{"00AA", "Test CA", true}};
  std::optional<platform::PfxImportResult> openFailure;
  std::optional<std::size_t> refuseAdd;
  platform::PfxImportResult addFailure{
      platform::PfxImportStatus::Failed, kName, {}, "The certificate cannot be added."};
  std::vector<Call> calls;

  static constexpr const char* kName = "Local Computer\\Personal";

  std::map<std::string, platform::RootCertificate> roots;  // by thumbprint
  std::optional<platform::RootStoreResult> rootAnswer;
  std::optional<platform::RootStoreResult> listFailure;
  std::vector<std::string> rootsHandedOver;                  // every DER given to AddRoot
  std::vector<std::vector<std::string>> purposesHandedOver;  // and the purposes with it

  platform::RootStoreResult AddRoot(std::string_view der, const std::string& friendlyName,
                                    const std::vector<std::string>& purposes) override {
    rootsHandedOver.emplace_back(der);
    purposesHandedOver.push_back(purposes);
    if (rootAnswer) return *rootAnswer;
    const auto [at, added] =
        roots.try_emplace(certificates::Thumbprint(der), std::string(der), friendlyName);
    return {added ? platform::RootStoreStatus::Done : platform::RootStoreStatus::AlreadyThere, {}};
  }
  platform::RootStoreResult RemoveRoot(const std::string& thumbprint) override {
    if (rootAnswer) return *rootAnswer;
    return {roots.erase(thumbprint) ? platform::RootStoreStatus::Done
                                    : platform::RootStoreStatus::NotThere,
            {}};
  }
  platform::RootStoreResult ListRoots(std::vector<platform::RootCertificate>& list) override {
    if (listFailure) return *listFailure;
    for (const auto& [thumbprint, root] : roots) list.push_back(root);
    return {platform::RootStoreStatus::Done, {}};
  }

  std::unique_ptr<platform::OpenedPfx> OpenPfx(std::string_view pfxBytes,
                                               const std::string& password,
                                               platform::PfxImportResult& failure) override {
    calls.push_back({std::string(pfxBytes), password});
    if (openFailure) {
      failure = *openFailure;
      return nullptr;
    }
    auto opened = std::make_unique<Opened>(*this);
    for (const FileCertificate& certificate : file) {
      std::string container;
      if (certificate.hasKey) {
        container = "import-" + std::to_string(++containersMade_);
        keyContainers.insert(container);
      }
      opened->entries.push_back({certificate, container, std::nullopt});
    }
    return opened;
  }

 private:
  struct Opened : platform::OpenedPfx {
    struct Staged {
      FileCertificate certificate;
      std::string container;
      std::optional<Entry> replaced;
    };
    explicit Opened(FakeCertificateStore& store) : store(store) {}
    std::size_t Count() const override { return entries.size(); }
    std::string StoreName() const override { return kName; }
    bool Add(std::size_t index, platform::StoredCertificate& added,
             platform::PfxImportResult& failure) override {
      Staged& staged = entries[index];
      if (store.refuseAdd == index) {
        failure = store.addFailure;
        return false;
      }
      const auto before = store.certificates.find(staged.certificate.thumbprint);
      if (before != store.certificates.end()) staged.replaced = before->second;
      store.certificates[staged.certificate.thumbprint] = {staged.certificate.subject,
                                                           staged.container};
      added = {staged.certificate.subject, staged.certificate.subject, "2030-01-01",
               staged.certificate.thumbprint, !staged.container.empty()};
      return true;
    }
    void Remove(std::size_t index) override {
      store.certificates.erase(entries[index].certificate.thumbprint);
    }
    void PutBack(std::size_t index) override {
      if (entries[index].replaced)
        store.certificates[entries[index].certificate.thumbprint] = *entries[index].replaced;
    }
    void DeleteKey(std::size_t index) override {
      store.keyContainers.erase(entries[index].container);
    }

    FakeCertificateStore& store;
    std::vector<Staged> entries;
  };

  int containersMade_ = 0;
};

}  // namespace corvane::testing
