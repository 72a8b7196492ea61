/*
 * Serves replies set by the test and logs what was asked, with one mutex over all the tables. Send
 * records the request, tries the handler, and passes a GET it left unanswered on to Get. Get looks
 * in the hanging table before the answers, so a URL in both blocks. A blocked Get tells
 * WaitUntilHanging about itself through the flag in hanging_ and the condition variable.
 */
#include "fakes/FakeHttpClient.h"

#include <chrono>

namespace corvane::testing {

void FakeHttpClient::Answer(const std::string& url, platform::HttpResult result) {
  std::lock_guard lock(mutex_);
  answers_[url] = std::move(result);
}

void FakeHttpClient::Hang(const std::string& url) {
  std::lock_guard lock(mutex_);
  // The entry's presence makes Get block; its value stays false until a request is actually
  // waiting.
  hanging_[url] = false;
}

platform::HttpResult FakeHttpClient::Get(const std::string& url,
                                         const platform::HttpRequestOptions& options,
                                         std::stop_token stop) {
  std::unique_lock lock(mutex_);
  requests_.push_back(url);
  roots_.push_back(options.caBundlePem);
  agents_.push_back(options.userAgent);
  if (const auto hang = hanging_.find(url); hang != hanging_.end()) {
    hang->second = true;
    changed_.notify_all();
    // The predicate is never true, so only a stop request ends this wait. The mutex is released
    // meanwhile, which lets other calls proceed.
    changed_.wait(lock, stop, [] { return false; });
    hang->second = false;
    return Failed(12017, "The operation has been canceled");
  }
  if (const auto answer = answers_.find(url); answer != answers_.end()) {
    platform::HttpResult result = answer->second;
    if (!options.bodySink || !result.completed) return result;
    // The body as a real reply comes: in pieces, to the sink, the result's body left empty.
    const std::string body = std::move(result.body);
    result.body.clear();
    // The sink runs unlocked, so it may call back into this client without deadlock.
    lock.unlock();
    constexpr std::size_t kPiece = 64 * 1024;
    // A body of 150,000 bytes goes out as 65,536, 65,536 and 18,928, with running totals of
    // 65,536, 131,072 and 150,000. An empty body never reaches the sink.
    for (std::size_t at = 0; at < body.size(); at += kPiece) {
      const std::string_view piece = std::string_view(body).substr(at, kPiece);
      if (stop.stop_requested() ||
          !options.bodySink(piece, at + piece.size(), result.contentLength))
        return Failed(12017, "The operation has been canceled");
    }
    return result;
  }
  return Failed(12007, "The server name or address could not be resolved");
}

void FakeHttpClient::Handle(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

platform::HttpResult FakeHttpClient::Send(const platform::HttpRequest& request,
                                          const platform::HttpRequestOptions& options,
                                          std::stop_token stop) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    sent_.push_back(request);
    // Copied so that the handler runs outside the lock and can itself use this client.
    handler = handler_;
  }
  if (handler)
    if (auto answer = handler(request)) return *answer;
  if (request.method == "GET") return Get(request.url, options, std::move(stop));
  return Failed(12007, "The server name or address could not be resolved");
}

std::vector<platform::HttpRequest> FakeHttpClient::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<std::string> FakeHttpClient::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeHttpClient::RootsTrusted() const {
  std::lock_guard lock(mutex_);
  return roots_;
}

std::vector<std::string> FakeHttpClient::Agents() const {
  std::lock_guard lock(mutex_);
  return agents_;
}

bool FakeHttpClient::WaitUntilHanging(const std::string& url) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return hanging_[url]; });
}

platform::HttpResult FakeHttpClient::Ok(std::string body, int status) {
  platform::HttpResult result;
  result.completed = true;
  result.status = status;
  result.body = std::move(body);
  return result;
}

platform::HttpResult FakeHttpClient::Failed(std::uint32_t code, std::string error) {
  platform::HttpResult result;
  result.errorCode = code;
  result.error = std::move(error);
  return result;
}

}  // namespace corvane::testing
