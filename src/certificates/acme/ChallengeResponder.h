#pragma once
// The http-01 responder: a small HTTP server that answers GET /.well-known/acme-challenge/<token>
// with the key authorisation of a token of the running order (application/octet-stream, no line
// end) and 404 for anything else. It listens only while the object lives: made when an order
// starts, destroyed when the order is done or its window closes. Requests are answered on the
// responder's own thread; Publish and Clear may be called from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace corvane::certificates::acme {

class ChallengeResponder {
 public:
  // Listens on every local IPv4 address at `port` (80 for real orders). Throws AcmeError with
  // the system's reason when it cannot (the port is taken, no right to bind it). `log` gets one
  // line per request (the path) and one per answered challenge, on the responder's thread.
  explicit ChallengeResponder(std::uint16_t port,
                              std::function<void(const std::string& line)> log = {});
  ~ChallengeResponder();  // stops listening and waits for its thread
  ChallengeResponder(const ChallengeResponder&) = delete;
  ChallengeResponder& operator=(const ChallengeResponder&) = delete;

  // Serves `keyAuthorization` for `token` from now on (replacing an earlier one for the token).
  void Publish(const std::string& token, const std::string& keyAuthorization);
  void Clear();
  std::uint16_t Port() const;  // the bound port (useful when 0 was asked for)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::certificates::acme
