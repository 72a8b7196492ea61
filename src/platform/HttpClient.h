#pragma once
// HTTP(S) GET for the few things the program asks the web: the external IP address and updates.
// A request blocks its thread; callers run it off the user-interface thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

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
};

struct HttpResult {
  // A response arrived: its status (any, 404 included) and body. Otherwise `error` says why not.
  bool completed = false;
  int status = 0;
  std::string body;
  std::optional<std::uint64_t> contentLength;  // as the reply announced it
  std::uint32_t errorCode = 0;                 // the system's code on Windows, when there was one
  std::string error;                           // for people: the system's text or ours
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GETs an http:// or https:// URL, following redirects (never from https to http) up to the
  // cap. A stop requested on `stop` ends the request promptly with an error; so do the
  // time-outs. Does not throw for network failures; they are in the result.
  virtual HttpResult Get(const std::string& url, const HttpRequestOptions& options,
                         std::stop_token stop = {}) = 0;
};

// Win32: WinHTTP, user agent "Corvane", the system's proxy settings. No host implementation.
std::unique_ptr<HttpClient> CreateSystemHttpClient();

}  // namespace corvane::platform
