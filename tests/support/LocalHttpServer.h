#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 and a port of the system's choice, for the tests of the
// HTTP client: each connection gets one reply from the handler, or none at all (it then stays
// open and silent until the server goes).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

class LocalHttpServer {
 public:
  // Given the request target ("/path?query"), returns the whole raw reply, or nullopt to hang.
  using Handler = std::function<std::optional<std::string>(const std::string& target)>;

  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();  // closes every connection, hanging ones too, and joins the threads
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  std::string Url(const std::string& target) const;  // "http://127.0.0.1:PORT" + target
  // Every request head received so far, in arrival order.
  std::vector<std::string> RequestHeads() const;
  // Connections accepted so far, whether or not they sent a request (a TLS hello is none).
  std::size_t Connections() const;

  static std::string Reply(int status, const std::string& body,
                           const std::string& extraHeaders = {});

 private:
  void Accept();
  void Serve(std::uintptr_t client);

  Handler handler_;
  std::uintptr_t listener_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::vector<std::uintptr_t> clients_;
  std::vector<std::string> heads_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace corvane::testing
