#pragma once
// An HTTP client that answers from a table, or hangs until the request is cancelled. Requests
// come on the caller's worker threads, so everything here is guarded.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace corvane::testing {

class FakeHttpClient : public platform::HttpClient {
 public:
  // The answer for a URL; a URL not in the table fails as a host that cannot be found would.
  void Answer(const std::string& url, platform::HttpResult result);
  // Requests for this URL block until they are cancelled.
  void Hang(const std::string& url);

  // A server in code for Send: asked first for every request; nothing means "use the table".
  using Handler = std::function<std::optional<platform::HttpResult>(const platform::HttpRequest&)>;
  void Handle(Handler handler);

  platform::HttpResult Get(const std::string& url, const platform::HttpRequestOptions& options,
                           std::stop_token stop) override;
  platform::HttpResult Send(const platform::HttpRequest& request,
                            const platform::HttpRequestOptions& options,
                            std::stop_token stop) override;
  // Every request that came through Send, in order.
  std::vector<platform::HttpRequest> Sent() const;

  std::vector<std::string> Requests() const;
  // The extra roots each Get trusted (HttpRequestOptions::caBundlePem), in request order.
  std::vector<std::string> RootsTrusted() const;
  // The User-Agent each Get sent (HttpRequestOptions::userAgent), in request order.
  std::vector<std::string> Agents() const;
  // Waits (up to a deadline) until a request for `url` is blocked in Get.
  bool WaitUntilHanging(const std::string& url);

  static platform::HttpResult Ok(std::string body, int status = 200);
  static platform::HttpResult Failed(std::uint32_t code, std::string error);

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, platform::HttpResult> answers_;
  std::map<std::string, bool> hanging_;  // url -> a request is blocked now
  std::vector<std::string> requests_;
  std::vector<std::string> roots_;
  std::vector<std::string> agents_;
  std::vector<platform::HttpRequest> sent_;
  Handler handler_;
};

}  // namespace corvane::testing
