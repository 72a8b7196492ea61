#pragma once
// The about page's external IP address: asked of a web service in the background, so the dialog
// opens at once and shows the address when it arrives.
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "core/IniFile.h"
#include "platform/HttpClient.h"

namespace corvane::settings {

inline constexpr const char* kServiceIpNotAvailable = "Service IP not available";

// The service's URL comes from the program INI file, [Network] ExternalIpService=. It is empty
// unless the user sets it: the program sends nobody's address to a host its users did not choose.
inline constexpr const char* kNetworkSection = "Network";
inline constexpr const char* kExternalIpServiceKey = "ExternalIpService";
std::string ExternalIpServiceUrl(const IniFile& programIni);

// True for a whole IPv4 dotted quad ("203.0.113.7") or IPv6 text ("2001:db8::1",
// "::ffff:192.0.2.1"); no zone, no prefix, no blanks.
bool IsIpAddressText(std::string_view text);

// The address a service's reply gives, or kServiceIpNotAvailable.
std::string ExternalIpText(const platform::HttpResult& reply);

class ExternalIpLookup {
 public:
  // Called once with the text to show: the address or kServiceIpNotAvailable. It runs on the
  // lookup's own thread, so a window posts itself the text; with an empty URL it runs at once on
  // the constructing thread, and no request is made.
  using ResultCallback = std::function<void(const std::string& text)>;

  // Short waits: a slow service must not keep the page waiting long for a line of text.
  static platform::HttpRequestOptions DefaultOptions();

  // `client` must outlive the lookup.
  ExternalIpLookup(platform::HttpClient& client, const std::string& url, ResultCallback onResult,
                   const platform::HttpRequestOptions& options = DefaultOptions());
  // Cancels a request still running and waits for its thread, which the cancel ends promptly; the
  // callback is not called after that.
  ~ExternalIpLookup();

  ExternalIpLookup(const ExternalIpLookup&) = delete;
  ExternalIpLookup& operator=(const ExternalIpLookup&) = delete;

 private:
  std::jthread worker_;
};

}  // namespace corvane::settings
