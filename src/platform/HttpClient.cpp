/*
 * Finds reply headers by name without regard to ASCII case, and gives clients that implement only
 * Get a default Send.
 */
#include "platform/HttpClient.h"

namespace corvane::platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string HttpResult::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameName(key, name)) return value;
  return {};
}

std::vector<std::string> HttpResult::Headers(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [key, value] : headers)
    if (SameName(key, name)) found.push_back(value);
  return found;
}

HttpResult HttpClient::Send(const HttpRequest& request, const HttpRequestOptions& options,
                            std::stop_token stop) {
  // Get takes no method, headers or body, so a request carrying them is refused rather than sent
  // without them. The method is compared case-sensitively: "get" is refused too.
  if (request.method == "GET" && request.headers.empty() && request.body.empty())
    return Get(request.url, options, std::move(stop));
  HttpResult result;
  result.error = "This HTTP client sends only plain GET requests.";
  return result;
}

}  // namespace corvane::platform
