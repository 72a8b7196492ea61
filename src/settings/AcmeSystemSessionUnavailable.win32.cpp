// The page's backend for a build without the ACME client (CORVANE_ACME_CLIENT off): the page
// stands and its keys load, but every step that needs the client says it is missing.
#include "settings/AcmePage.win32.h"

namespace corvane::settings {

namespace {

constexpr const char* kMissingText =
    "This build of Corvane has no ACME client: certificates cannot be ordered from it.";

}  // namespace

AcmeBackend SystemAcmeBackend() {
  AcmeBackend backend;
  backend.openSession = [](const std::string&,
                           std::stop_token) -> std::unique_ptr<certificates::acme::AcmeSession> {
    throw certificates::acme::AcmeError(kMissingText);
  };
  backend.openResponder = [](std::uint16_t, std::function<void(const std::string&)>)
      -> std::unique_ptr<certificates::acme::HttpChallengeServer> {
    throw certificates::acme::AcmeError(kMissingText);
  };
  backend.generateKey = [](int, const std::string&) -> std::string {
    throw certificates::acme::AcmeError(kMissingText);
  };
  backend.statusMessage = [](certificates::acme::OrderStatus, const std::string&) {
    return std::string("Request done");
  };
  return backend;
}

}  // namespace corvane::settings
