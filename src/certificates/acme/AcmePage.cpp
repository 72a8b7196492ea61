#include "certificates/acme/AcmePage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/AsciiText.h"
#include "core/TextFile.h"

namespace corvane::certificates::acme {

namespace {

using text::Trim;
std::string Lower(std::string_view text) { return text::LowerCase(text); }

// Second-level suffixes under which people register names; enough for the entry's hint, not a
// copy of the public suffix list.
constexpr std::array<std::string_view, 44> kMultiPartSuffixes = {
    "co.uk",  "org.uk", "me.uk",  "ltd.uk", "plc.uk", "net.uk", "ac.uk",  "gov.uk", "sch.uk",
    "com.au", "net.au", "org.au", "edu.au", "gov.au", "id.au",  "co.nz",  "net.nz", "org.nz",
    "co.jp",  "ne.jp",  "or.jp",  "ac.jp",  "co.za",  "org.za", "com.br", "net.br", "com.cn",
    "net.cn", "org.cn", "com.mx", "co.in",  "net.in", "org.in", "co.kr",  "or.kr",  "com.tr",
    "com.tw", "com.sg", "com.hk", "co.il",  "com.ar", "co.id",  "com.my", "co.th"};

}  // namespace

bool IsMultiPartSuffix(std::string_view suffix) {
  const std::string lower = Lower(suffix);
  return std::find(kMultiPartSuffixes.begin(), kMultiPartSuffixes.end(), lower) !=
         kMultiPartSuffixes.end();
}

std::string DnsEntryName(std::string_view domain) {
  std::string name = Trim(domain);
  if (name.starts_with("*.")) name.erase(0, 2);
  while (!name.empty() && name.back() == '.') name.pop_back();
  const auto last = name.rfind('.');
  const auto second =
      last == std::string::npos || last == 0 ? std::string::npos : name.rfind('.', last - 1);
  if (second == std::string::npos) return "_acme-challenge";
  // Under "co.uk" the last two labels are not the registered domain: the full name is the only
  // entry that cannot be misread.
  if (IsMultiPartSuffix(std::string_view(name).substr(second + 1)))
    return "_acme-challenge." + name;
  return "_acme-challenge." + name.substr(0, second);
}

std::string DnsZoneLine(std::string_view entry, std::string_view digest) {
  return std::string(entry) + " IN TXT \"" + std::string(digest) + "\"";
}

void ChallengeTable::Set(const std::string& domain, const std::string& token,
                         const std::string& keyAuthorization) {
  auto row = std::find_if(rows_.begin(), rows_.end(),
                          [&](const ChallengeRow& r) { return r.domain == domain; });
  if (row == rows_.end()) {
    rows_.push_back({domain, token, keyAuthorization});
    return;
  }
  row->token = token;
  row->keyAuthorization = keyAuthorization;
}

std::filesystem::path AcmeKeyFolder(const std::filesystem::path& localAppData) {
  return localAppData / "Corvane" / "acme";
}

std::optional<std::string> DirectoryOverride(platform::Registry& registry,
                                             const std::string& settingsKey) {
  std::optional<std::string> url;
  try {
    const auto key = registry.OpenKey(platform::RegistryHive::CurrentUser,
                                      settingsKey + "\\" + std::string(kAcmeSubKey), false);
    if (key) url = key->ReadString(std::string(kDirectoryUrlSetting));
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable: Let's Encrypt's own directories
  }
  if (!url || Trim(*url).empty()) return std::nullopt;
  // The command line takes only https as well; falling back to Let's Encrypt instead would
  // send the orders where the user did not mean them to go.
  if (!IsHttpsUrl(Trim(*url)))
    throw AcmeError("The DirectoryUrl setting (HKEY_CURRENT_USER\\" + settingsKey + "\\" +
                    std::string(kAcmeSubKey) + ") must be an https:// URL, not \"" + Trim(*url) +
                    "\".");
  return Trim(*url);
}

std::string TrustedRootsFromSettings(platform::Registry& registry, const std::string& settingsKey) {
  std::optional<std::string> path;
  try {
    if (const auto key = registry.OpenKey(platform::RegistryHive::CurrentUser,
                                          settingsKey + "\\" + std::string(kAcmeSubKey), false))
      path = key->ReadString(std::string(kCaBundleSetting));
  } catch (const std::exception&) {
    path.reset();  // unreadable: the system's roots only
  }
  if (!path || Trim(*path).empty()) return {};
  std::ifstream in(PathFromUtf8(Trim(*path)), std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) pem.clear();
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw AcmeError("Cannot read trusted roots from " + Trim(*path) +
                    " (the CaBundle setting): it is missing or holds no PEM certificate.");
  return pem;
}

std::string DirectoryUrlFor(int mode, const std::optional<std::string>& override) {
  if (override) return *override;
  return std::string(mode == 0 ? kStagingDirectory : kProductionDirectory);
}

std::vector<std::string> RequestNames(const AcmeRequest& request) {
  std::vector<std::string> names{Trim(request.domain)};
  for (const std::string& line : request.altNames) {
    std::string name = Trim(line);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

void AcmeOperations::OpenAccount(const AcmeRequest& request, AcmeEvents& events) {
  if (request.accountKeyPem.empty()) throw AcmeError(std::string(kNoAccountKeyText));
  if (accountOpenedFor_ == request.accountKeyPem) return;
  acme::OpenAccount(*session_, request.accountKeyPem, request.contact, events);
  accountOpenedFor_ = request.accountKeyPem;
}

AcmeOutcome AcmeOperations::Register(const AcmeRequest& request, AcmeEvents& events) {
  if (Trim(request.domain).empty()) throw AcmeError(std::string(kNoDomainText));
  OpenAccount(request, events);
  PlacedOrder placed = PlaceOrder(*session_, RequestNames(request), {},
                                  {request.httpChallenges, request.dnsChallenges}, events);
  if (placed.submitted) placed.order = session_->Refresh(placed.order.url);
  return {placed.order.status, placed.order.url, false};
}

AcmeOutcome AcmeOperations::Finalize(const AcmeRequest& request, const std::string& orderUrl,
                                     AcmeEvents& events) {
  if (orderUrl.empty()) throw AcmeError(std::string(kNoOrderText));
  OpenAccount(request, events);
  const Order order = session_->Refresh(orderUrl);
  if (order.status == OrderStatus::Invalid && !order.problem.empty())
    throw AcmeError(order.problem);
  if (order.status == OrderStatus::Pending) {
    // A name whose challenge nobody submitted keeps the order pending for good: waiting would
    // only keep the page busy until the client's time limit.
    for (const Authorization& authorization : order.authorizations) {
      if (authorization.status != "pending") continue;
      const bool submitted =
          std::any_of(authorization.challenges.begin(), authorization.challenges.end(),
                      [](const Challenge& c) { return c.status != "pending"; });
      if (!submitted) return {order.status, orderUrl, false};
    }
  }
  if (order.status != OrderStatus::Pending && order.status != OrderStatus::Processing &&
      order.status != OrderStatus::Ready && order.status != OrderStatus::Valid)
    return {order.status, orderUrl, false};
  if (request.domainKeyPem.empty()) throw AcmeError(std::string(kNoDomainKeyText));
  FinalizeOrder(*session_, orderUrl, request.domainKeyPem, events);
  return {OrderStatus::Valid, orderUrl, true};
}

AcmeOutcome AcmeOperations::Unregister(const AcmeRequest& request,
                                       const std::string& certificatePem, AcmeEvents& events) {
  OpenAccount(request, events);
  session_->Revoke(certificatePem, 0);
  return {OrderStatus::Revoked, {}, false};
}

}  // namespace corvane::certificates::acme
