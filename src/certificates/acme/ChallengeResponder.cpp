/*
 * Runs a minimal HTTP listener that hands out published key authorisations by token. The
 * constructor binds the port and starts the threads; a connection then goes from Accept through
 * the waiting queue to ServeConnections and Serve, which reads the head with ParseRequestHead,
 * looks up the token and replies. Publish and Clear change the token map from outside, under the
 * same mutex that guards the queue and the busy count. The threads must be joined before the
 * listener is closed, because the acceptor keeps using that socket.
 */
#include "certificates/acme/ChallengeResponder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// The reason ends up inside a longer message, so the full stop and line end that Windows puts
// after its texts are cut off.
std::string SystemReason(int code) {
  std::string text = std::system_category().message(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text;
}

// Waits up to `wait` for the socket to become readable.
bool Readable(Socket s, std::chrono::milliseconds wait) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  const auto ms = static_cast<long>(wait.count());
  // timeval takes seconds and microseconds apart: 1500 ms becomes 1 and 500000, a 100 ms slice
  // becomes 0 and 100000.
  timeval time{ms / 1000, (ms % 1000) * 1000};
  // A timeout (0) and an error (-1) both come out as false, so callers loop and look at their stop
  // flag or deadline again. A peer that has closed counts as readable; recv then returns 0.
  return select(static_cast<int>(s + 1), &set, nullptr, nullptr, &time) > 0;
}

// send may take only part of the data, so the loop goes on from what was taken. On an error it
// gives up silently; the connection is closed afterwards either way.
void SendAll(Socket s, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

constexpr std::string_view kPrefix = "/.well-known/acme-challenge/";
// Each wait is this short so that a stop is noticed without a second wake-up channel per platform.
constexpr std::chrono::milliseconds kSlice{100};

}  // namespace

// Keeps nothing between calls, so Serve can pass the whole text again after each read. "GET /x
// HTTP/1.1" gives the method GET and the path /x; the version and the headers are not looked at.
RequestHead ParseRequestHead(std::string_view received) {
  RequestHead head;
  const std::string_view window = received.substr(0, kMaxRequestHead);
  // CRLF and bare LF line ends both count. The search stays within the window, so a blank line
  // past the cap does not complete the head even if it has arrived.
  const auto crlf = window.find("\r\n\r\n");
  const auto lf = window.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) {
    head.state = received.size() >= kMaxRequestHead ? RequestHead::State::TooLarge
                                                    : RequestHead::State::Incomplete;
    return head;
  }
  const std::string_view line = window.substr(0, window.find_first_of("\r\n"));
  const auto firstSpace = line.find(' ');
  // A space at position 0 would mean an empty method, and an empty first line has no space at all.
  if (firstSpace == std::string_view::npos || firstSpace == 0) {
    head.state = RequestHead::State::Malformed;
    return head;
  }
  const auto pathStart = firstSpace + 1;
  const auto secondSpace = line.find(' ', pathStart);
  // Without a second space the path runs to the end of the line, so "GET /x" with no version
  // passes too. Two spaces after the method leave an empty path, refused below.
  const std::string_view path =
      line.substr(pathStart, secondSpace == std::string_view::npos ? std::string_view::npos
                                                                   : secondSpace - pathStart);
  if (path.empty()) {
    head.state = RequestHead::State::Malformed;
    return head;
  }
  head.state = RequestHead::State::Complete;
  head.method = std::string(line.substr(0, firstSpace));
  head.path = std::string(path);
  return head;
}

// One thread accepts; a fixed pool serves. The acceptor takes a connection only when a server
// thread is free, so the others wait in the system's listen queue, and each connection is
// dropped when its head is not in within kConnectionTime: a full pool frees up within that time
// whatever the clients do.
struct ChallengeResponder::Impl {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed at accept, so time spent in the waiting queue counts against it.
  struct Accepted {
    Socket socket = kNoSocket;
    Clock::time_point deadline;
  };

  Socket listener = kNoSocket;
  std::uint16_t port = 0;
  std::function<void(const std::string&)> log;
  std::mutex logMutex;
  // Atomic because Accept and Serve also read it without holding the mutex.
  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards answers, waiting and busy
  // Signals a queued connection, a freed server thread and a stop. The acceptor and the servers
  // wait on it for different conditions, so it takes notify_all: notify_one could wake the wrong
  // kind.
  std::condition_variable changed;
  struct Answer {
    std::string keyAuthorization, domain;
  };
  std::map<std::string, Answer> answers;  // by token
  std::deque<Accepted> waiting;           // accepted, not yet taken by a server thread
  int busy = 0;                           // connections being served
  std::thread acceptor;
  std::vector<std::thread> servers;
#ifdef _WIN32
  bool wsaStarted = false;
#endif

  void Log(const std::string& line) {
    if (!log) return;
    std::lock_guard lock(logMutex);
    log(line);
  }

  void Accept() {
    while (!stopping) {
      {
        std::unique_lock lock(mutex);
        // With 6 busy and 2 waiting nothing more is accepted. The result still holds after the
        // lock is released: only this thread adds to waiting, and a server moves an entry to busy
        // under one lock, which leaves the sum unchanged.
        changed.wait_for(lock, kSlice, [this] {
          return stopping || busy + static_cast<int>(waiting.size()) < kMaxConnections;
        });
        if (stopping) return;
        if (busy + static_cast<int>(waiting.size()) >= kMaxConnections) continue;
      }
      if (!Readable(listener, kSlice)) continue;
      const Socket client = accept(listener, nullptr, nullptr);
      if (client == kNoSocket) continue;
      {
        std::lock_guard lock(mutex);
        waiting.push_back({client, Clock::now() + kConnectionTime});
      }
      changed.notify_all();
    }
  }

  void ServeConnections() {
    for (;;) {
      Accepted next;
      {
        std::unique_lock lock(mutex);
        // This wait has no timeout, so it depends on the notifications from Accept and Stop. On a
        // stop, connections still queued are left for Stop to close.
        changed.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        next = waiting.front();
        waiting.pop_front();
        ++busy;
      }
      Serve(next.socket, next.deadline);
      CloseSocket(next.socket);
      {
        std::lock_guard lock(mutex);
        --busy;
      }
      changed.notify_all();
    }
  }

  void Serve(Socket client, Clock::time_point deadline) {
    std::string received;
    char buffer[2048];
    RequestHead head;
    while ((head = ParseRequestHead(received)).state == RequestHead::State::Incomplete) {
      if (stopping) return;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      // The shorter of the two limits keeps both checks above current: with 40 ms left it waits 40
      // ms, with 900 ms left only one slice.
      if (!Readable(client, std::min(left, kSlice))) continue;
      // Never more than the cap: a head that does not end within it is refused anyway.
      const std::size_t room = std::min(sizeof buffer, kMaxRequestHead - received.size());
      // room is at least 1 here, because Incomplete means fewer than kMaxRequestHead bytes are
      // held; with 8000 of 8192 held, at most 192 are read.
      const auto n = recv(client, buffer, static_cast<int>(room), 0);
      if (n <= 0) return;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.state == RequestHead::State::TooLarge) {
      SendAll(client,
              "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
      return;
    }
    // What remains here is Malformed, which gets no reply, just the close in ServeConnections.
    if (head.state != RequestHead::State::Complete) return;
    Log(head.path);
    std::string body, domain;
    bool found = false;
    if ((head.method == "GET" || head.method == "HEAD") && head.path.starts_with(kPrefix)) {
      const std::string token = head.path.substr(kPrefix.size());
      // The answer is copied out under the lock, which is released before logging and sending, so
      // a slow client does not hold up Publish or the other servers.
      std::lock_guard lock(mutex);
      if (const auto answer = answers.find(token); answer != answers.end()) {
        found = true;
        body = answer->second.keyAuthorization;
        domain = answer->second.domain;
      }
    }
    std::string reply;
    if (found) {
      reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
      Log("Challenge for " + domain + " : " + body);
    } else {
      reply = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
      body.clear();
    }
    // For HEAD the length is still that of the body a GET would get, though the body is not sent.
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (head.method != "HEAD") reply += body;
    SendAll(client, reply);
  }

  void Stop() {
    {
      // Setting the flag under the mutex closes a gap: otherwise a server that has just found it
      // false, but is not yet asleep, would miss the notification and sleep on, and join would
      // hang.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (acceptor.joinable()) acceptor.join();
    for (std::thread& server : servers)
      if (server.joinable()) server.join();
    // All threads have ended by now, so the queue can be read without the lock.
    for (const Accepted& left : waiting) CloseSocket(left.socket);
    waiting.clear();
  }
};

ChallengeResponder::ChallengeResponder(std::uint16_t port,
                                       std::function<void(const std::string& line)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->log = std::move(log);
  // Always throws, so nothing after a call to it runs. The destructor does not run for a
  // half-built object, so the socket and Winsock are released here.
  const auto failWith = [&](const std::string& what, const std::string& reason) {
    const std::string text =
        "The challenge server cannot " + what + " on port " + std::to_string(port) + ": " + reason;
    if (impl_->listener != kNoSocket) CloseSocket(impl_->listener);
#ifdef _WIN32
    if (impl_->wsaStarted) WSACleanup();
#endif
    throw AcmeError(text);
  };
  const auto fail = [&](const std::string& what, int code) { failWith(what, SystemReason(code)); };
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
  // With port 0 the system picks a free port, so the real number is read back from the socket.
  socklen_t length = sizeof address;
  getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length);
  impl_->port = ntohs(address.sin_port);
  try {
    // The threads hold a plain pointer to Impl, which stays valid because Stop joins them before
    // impl_ goes away.
    for (int i = 0; i < kMaxConnections; ++i)
      impl_->servers.emplace_back([impl = impl_.get()] { impl->ServeConnections(); });
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->Accept(); });
  } catch (const std::system_error& e) {
    // Some threads may already run; they must be joined before failWith closes the listener and
    // the exception destroys Impl.
    impl_->Stop();
    failWith("start its threads", e.what());
  }
}

ChallengeResponder::~ChallengeResponder() {
  impl_->Stop();
  CloseSocket(impl_->listener);
#ifdef _WIN32
  WSACleanup();
#endif
}

void ChallengeResponder::Publish(const std::string& token, const std::string& keyAuthorization,
                                 const std::string& domain) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[token] = {keyAuthorization, domain};
}

void ChallengeResponder::Clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->answers.clear();
}

// Needs no lock: the port is set before the threads start and not changed afterwards.
std::uint16_t ChallengeResponder::Port() const { return impl_->port; }

}  // namespace corvane::certificates::acme
