#pragma once
// HTTP(S) for the few things the program asks the web: GET for the external IP address and
// updates, any method with headers and a body for the ACME client. A request blocks its thread;
// callers run it off the user-interface thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform {

struct HttpRequestOptions {
  std::chrono::milliseconds connectTimeout{10'000};  // name resolution and connection each
  std::chrono::milliseconds receiveTimeout{10'000};  // each wait for data, sending included
  std::chrono::milliseconds totalTimeout{30'000};    // the whole request, redirects included
  int maxRedirects = 5;                // more in one chain fail the request; 0 follows none
  std::size_t maxBodyBytes = 1 << 20;  // a longer body fails the request
  // When set, the body of the final reply goes here piece by piece instead of into the result
  // (no size cap then): the piece, the bytes received so far and the announced Content-Length
  // (nothing when the reply has none). Returning false ends the request as cancelled.
  std::function<bool(std::string_view piece, std::uint64_t received,
                     std::optional<std::uint64_t> total)>
      bodySink;
  // Roots trusted besides the system's, as PEM certificates (a private CA, a test server). The
  // server's chain must still verify, to one of these or to a system root; there is no way to
  // switch verification off.
  std::string caBundlePem;
  // The User-Agent sent; empty sends "Corvane". Update servers count requests by it.
  std::string userAgent;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A request for Send. Only GET follows redirects; any other method gets the 3xx reply itself.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent as given (Content-Type included)
  std::string body;
};

struct HttpResult {
  // A response arrived: its status (any, 404 included) and body. Otherwise `error` says why not.
  bool completed = false;
  int status = 0;
  std::string body;
  std::optional<std::uint64_t> contentLength;  // as the reply announced it
  std::uint32_t errorCode = 0;                 // the system's code on Windows, when there was one
  std::string error;                           // for people: the system's text or ours
  HttpHeaders headers;                         // of the final reply, names as the server spelt them

  // The first header of that name (case-insensitive), or empty.
  std::string Header(std::string_view name) const;
  // All headers of that name, in order (Link may come several times).
  std::vector<std::string> Headers(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GETs an http:// or https:// URL, following redirects (never from https to http) up to the
  // cap. A stop requested on `stop` ends the request promptly with an error; so do the
  // time-outs. Does not throw for network failures; they are in the result.
  virtual HttpResult Get(const std::string& url, const HttpRequestOptions& options,
                         std::stop_token stop = {}) = 0;
  // Any method, with headers and a body; the reply's headers come back in the result. The
  // default serves a plain GET through Get and refuses the rest (a client that cannot send).
  virtual HttpResult Send(const HttpRequest& request, const HttpRequestOptions& options,
                          std::stop_token stop = {});
};

// Win32: WinHTTP, the options' user agent, the system's proxy settings. Host: libcurl with the
// system's CA store (for corvane-cert and the tests).
std::unique_ptr<HttpClient> CreateSystemHttpClient();

}  // namespace corvane::platform
