#pragma once
// The http-01 responder: a small HTTP server that answers GET /.well-known/acme-challenge/<token>
// with the key authorisation of a token of the running order (application/octet-stream, no line
// end) and 404 for anything else. It listens only while the object lives: made when an order
// starts, destroyed when the order is done or its window closes. Requests are answered on the
// responder's own threads; Publish and Clear may be called from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::certificates::acme {

// What a connection may cost the responder. The port is open to the world while an order runs,
// so one slow or hostile client must not keep the authority's own requests from an answer.
inline constexpr std::size_t kMaxRequestHead = 8 * 1024;  // request line and headers, end included
inline constexpr std::chrono::milliseconds kConnectionTime{2000};  // from accept to the whole head
inline constexpr int kMaxConnections = 8;  // served at once; more wait in the listen queue

// What the bytes a client has sent so far say about its request head.
struct RequestHead {
  enum class State {
    Incomplete,  // no blank line yet: wait for more
    Complete,    // method and path are set
    Malformed,   // a request line without a method and a path
    TooLarge,    // no blank line within kMaxRequestHead bytes
  };
  State state = State::Incomplete;
  std::string method;
  std::string path;
};
// Reads the head at the start of `received` (anything after its blank line is ignored).
RequestHead ParseRequestHead(std::string_view received);

class ChallengeResponder {
 public:
  // Listens on every local IPv4 address at `port` (80 for real orders). Throws AcmeError with
  // the system's reason when it cannot (the port is taken, no right to bind it). `log` gets one
  // line per request (the path) and one per answered challenge, on the responder's threads (one
  // call at a time).
  explicit ChallengeResponder(std::uint16_t port,
                              std::function<void(const std::string& line)> log = {});
  ~ChallengeResponder();  // stops listening, drops open connections and waits for its threads
  ChallengeResponder(const ChallengeResponder&) = delete;
  ChallengeResponder& operator=(const ChallengeResponder&) = delete;

  // Serves `keyAuthorization` for `token` from now on (replacing an earlier one for the token);
  // the log names `domain` when the challenge is fetched.
  void Publish(const std::string& token, const std::string& keyAuthorization,
               const std::string& domain);
  void Clear();
  std::uint16_t Port() const;  // the bound port (useful when 0 was asked for)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::certificates::acme
