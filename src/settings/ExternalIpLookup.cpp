/*
 * Fetches a web service's reply on a worker thread and accepts it only if the whole body is an IP
 * address. The thread passes the client's result through ExternalIpText and hands the text to the
 * callback. A colon sends the text to the IPv6 parser, anything else to the IPv4 one. A failed
 * request, a status other than 200 and a body that is no address all end in the same fallback
 * text.
 */
#include "settings/ExternalIpLookup.h"

#include <cctype>

#include "core/AsciiText.h"

namespace corvane::settings {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Decimal 0-255 without leading zeros, which some readers take for octal.
bool IsIpv4Part(std::string_view part) {
  // Three digits at most also keep std::stoi in range below: it sees 999 at worst.
  if (part.empty() || part.size() > 3) return false;
  for (char c : part)
    if (!IsDigit(c)) return false;
  if (part.size() > 1 && part[0] == '0') return false;
  return std::stoi(std::string(part)) <= 255;
}

bool IsIpv4(std::string_view text) {
  int parts = 0;
  for (;;) {
    const auto dot = text.find('.');
    // A trailing dot is refused: "1.2.3." leaves an empty last part.
    if (!IsIpv4Part(text.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Groups of one to four hex digits, separated by ':'; an IPv4 quad may stand for the last two.
// Returns the number of 16-bit groups, or -1.
int Ipv6Groups(std::string_view text, bool ipv4Allowed) {
  if (text.empty()) return 0;
  int groups = 0;
  for (;;) {
    const auto colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && ipv4Allowed && group.find('.') != group.npos)
      return IsIpv4(group) ? groups + 2 : -1;
    if (group.empty() || group.size() > 4) return -1;
    for (char c : group)
      if (!IsHexDigit(c)) return -1;
    ++groups;
    if (colon == std::string_view::npos) return groups;
    text.remove_prefix(colon + 1);
  }
}

bool IsIpv6(std::string_view text) {
  const auto gap = text.find("::");
  if (gap == std::string_view::npos) return Ipv6Groups(text, true) == 8;
  // Starting at gap + 1 also catches overlapping pairs, so ":::" fails.
  if (text.find("::", gap + 1) != std::string_view::npos) return false;
  const int before = Ipv6Groups(text.substr(0, gap), false);
  const int after = Ipv6Groups(text.substr(gap + 2), true);
  // The gap stands for at least one group, hence 7: "2001:db8::1" has 2 + 1 = 3. An empty side
  // counts 0, so "::" passes.
  return before >= 0 && after >= 0 && before + after <= 7;
}

}  // namespace

std::string ExternalIpServiceUrl(const IniFile& programIni) {
  return text::Trim(programIni.ReadString(kNetworkSection, kExternalIpServiceKey, ""));
}

bool IsIpAddressText(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return IsIpv6(text);
  return IsIpv4(text);
}

std::string ExternalIpText(const platform::HttpResult& reply) {
  if (!reply.completed || reply.status != 200) return kServiceIpNotAvailable;
  const std::string address = text::Trim(reply.body);
  return IsIpAddressText(address) ? address : kServiceIpNotAvailable;
}

platform::HttpRequestOptions ExternalIpLookup::DefaultOptions() {
  platform::HttpRequestOptions options;
  options.connectTimeout = std::chrono::seconds(4);
  options.receiveTimeout = std::chrono::seconds(4);
  options.totalTimeout = std::chrono::seconds(8);
  options.maxRedirects = 3;
  options.maxBodyBytes = 1024;  // an address, not a page
  return options;
}

ExternalIpLookup::ExternalIpLookup(platform::HttpClient& client, const std::string& url,
                                   ResultCallback onResult,
                                   const platform::HttpRequestOptions& options) {
  if (url.empty()) {
    onResult(kServiceIpNotAvailable);
    return;
  }
  worker_ =
      std::jthread([&client, url, onResult = std::move(onResult), options](std::stop_token stop) {
        const platform::HttpResult reply = client.Get(url, options, stop);
        // The destructor joins this thread, so the callback must not wait for the thread
        // destroying the lookup.
        if (!stop.stop_requested()) onResult(ExternalIpText(reply));
      });
}

// The jthread's destructor requests the stop, which cancels the request, and joins.
ExternalIpLookup::~ExternalIpLookup() = default;

}  // namespace corvane::settings
