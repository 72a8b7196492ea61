#include "certificates/acme/ChallengeResponder.h"

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "certificates/acme/AcmeClient.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvane::certificates::acme {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int LastSocketError() { return WSAGetLastError(); }
void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int LastSocketError() { return errno; }
void CloseSocket(Socket s) { close(s); }
#endif

std::string SystemReason(int code) {
  std::string text = std::system_category().message(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

// Waits up to `milliseconds` for the socket to become readable.
bool Readable(Socket s, int milliseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(static_cast<int>(s + 1), &set, nullptr, nullptr, &wait) > 0;
}

void SendAll(Socket s, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

constexpr std::string_view kPrefix = "/.well-known/acme-challenge/";

}  // namespace

struct ChallengeResponder::Impl {
  Socket listener = kNoSocket;
  std::uint16_t port = 0;
  std::function<void(const std::string&)> log;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::map<std::string, std::string> answers;  // token -> key authorisation
  std::thread thread;
#ifdef _WIN32
  bool wsaStarted = false;
#endif

  void Run() {
    while (!stopping) {
      // A short wait keeps the end prompt without a second wake-up channel per platform.
      if (!Readable(listener, 100)) continue;
      const Socket client = accept(listener, nullptr, nullptr);
      if (client == kNoSocket) continue;
      Serve(client);
      CloseSocket(client);
    }
  }

  void Serve(Socket client) {
    std::string head;
    char buffer[2048];
    // The head, up to 16 KB and 5 s; the stop ends the wait as well.
    for (int waited = 0;
         head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos;) {
      if (stopping || head.size() > 16 * 1024 || waited >= 5000) return;
      if (!Readable(client, 100)) {
        waited += 100;
        continue;
      }
      const auto n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string line = head.substr(0, head.find_first_of("\r\n"));
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos) return;
    const std::string method = line.substr(0, firstSpace);
    std::string path = line.substr(firstSpace + 1, secondSpace == std::string::npos
                                                       ? std::string::npos
                                                       : secondSpace - firstSpace - 1);
    if (log) log(path);
    std::string body;
    bool found = false;
    if ((method == "GET" || method == "HEAD") && path.starts_with(kPrefix)) {
      const std::string token = path.substr(kPrefix.size());
      std::lock_guard lock(mutex);
      if (const auto answer = answers.find(token); answer != answers.end()) {
        found = true;
        body = answer->second;
      }
    }
    std::string reply;
    if (found) {
      reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
      if (log) log("Challenge answered: " + body);
    } else {
      reply = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
      body.clear();
    }
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (method != "HEAD") reply += body;
    SendAll(client, reply);
  }
};

ChallengeResponder::ChallengeResponder(std::uint16_t port,
                                       std::function<void(const std::string& line)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->log = std::move(log);
  const auto fail = [&](const std::string& what, int code) {
    const std::string text = "The challenge server cannot " + what + " on port " +
                             std::to_string(port) + ": " + SystemReason(code);
    if (impl_->listener != kNoSocket) CloseSocket(impl_->listener);
#ifdef _WIN32
    if (impl_->wsaStarted) WSACleanup();
#endif
    throw AcmeError(text);
  };
#ifdef _WIN32
  WSADATA data;
  if (const int code = WSAStartup(MAKEWORD(2, 2), &data)) fail("start", code);
  impl_->wsaStarted = true;
#endif
  impl_->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (impl_->listener == kNoSocket) fail("open a socket", LastSocketError());
  int yes = 1;
#ifdef _WIN32
  // Another program on the port must make us fail, not share it.
  setsockopt(impl_->listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
#else
  // Only connections still closing from an earlier run may share it; a listener may not.
  setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("listen", LastSocketError());
  if (listen(impl_->listener, 16) != 0) fail("listen", LastSocketError());
  socklen_t length = sizeof address;
  getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length);
  impl_->port = ntohs(address.sin_port);
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

ChallengeResponder::~ChallengeResponder() {
  impl_->stopping = true;
  impl_->thread.join();
  CloseSocket(impl_->listener);
#ifdef _WIN32
  WSACleanup();
#endif
}

void ChallengeResponder::Publish(const std::string& token, const std::string& keyAuthorization) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[token] = keyAuthorization;
}

void ChallengeResponder::Clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.clear();
}

std::uint16_t ChallengeResponder::Port() const { return impl_->port; }

}  // namespace corvane::certificates::acme
