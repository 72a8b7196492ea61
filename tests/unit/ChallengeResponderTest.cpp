// The http-01 responder over real loopback sockets, asked through the host's HTTP client, and
// raw clients that behave as an attacker on the open port would: trickling a head byte by byte,
// sending a head too long to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "platform/HttpClient.h"

namespace corvane::certificates::acme {
namespace {

// A socket bound to a loopback port: listening (to hold the port) or not.
struct PortHolder {
  // Opened before the constructor body runs and owned by this object until its destructor closes
  // it.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  // With `wanted` 0 the system picks a free port and getsockname reads it back. `port` stays 0
  // when bind or listen fails, so a test has to check it before relying on the port being held.
  explicit PortHolder(std::uint16_t wanted = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(wanted);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 1) == 0) {
      socklen_t length = sizeof address;
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      port = ntohs(address.sin_port);
    }
  }
  ~PortHolder() { close(fd); }
};

// The kernel completes a handshake for a listening socket before the server accepts it, so this
// tells whether the port is open, not whether anybody serves it.
bool SomethingListensOn(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// All three limits get the same value, so `within` bounds the whole request. A test that needs
// proof of a quick answer passes a short one.
platform::HttpResult Fetch(std::uint16_t port, const std::string& path,
                           std::chrono::milliseconds within = std::chrono::seconds(10)) {
  platform::HttpRequestOptions options;
  options.connectTimeout = options.receiveTimeout = options.totalTimeout = within;
  return platform::CreateSystemHttpClient()->Get("http://127.0.0.1:" + std::to_string(port) + path,
                                                 options);
}

// The caller owns the returned socket and must close it. On failure the socket is already closed
// and the result is -1.
int ConnectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `head` on a fresh connection and reads until the responder hangs up or `within` ends.
// What arrived, and whether the responder hung up.
struct RawReply {
  std::string text;
  bool closed = false;
};
RawReply SendRaw(std::uint16_t port, const std::string& head,
                 std::chrono::milliseconds within = std::chrono::seconds(10)) {
  RawReply reply;
  const int fd = ConnectTo(port);
  // An unconnected reply keeps `closed` false, so a test that expects a hang-up fails here instead
  // of passing by accident.
  if (fd < 0) return reply;
  // send may take only part of the text, so each round goes on from what was accepted.
  // MSG_NOSIGNAL turns a connection closed by the other side into an error result; without it
  // SIGPIPE could end the whole test program.
  for (std::size_t sent = 0; sent < head.size();) {
    const auto n = send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // refused before it was all sent
    sent += static_cast<std::size_t>(n);
  }
  // One deadline covers all the reads: each poll gets just the time that is left, so a reply
  // arriving in small pieces cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!reply.closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watch{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left decides whether
    // to stop.
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[1024];
    const auto n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative result an error such as a reset, which TCP may send
    // when a socket is closed with unread input. Both count as a hang-up.
    if (n <= 0)
      reply.closed = true;
    else
      reply.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

// A client that sends a request head one byte every 90 ms and never ends it: each byte comes
// well inside any "silent for too long" limit. It notes when the responder hangs up on it.
class Trickler {
 public:
  // The thread starts in the body, not in the initialiser list: `thread_` is declared before the
  // mutex and the condition variable, and Run must not use them before they are built.
  explicit Trickler(std::uint16_t port) : fd_(ConnectTo(port)) {
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  // The order matters: ask Run to stop, join it, then close the socket. Closing first would leave
  // Run polling a descriptor number the system may have given to something else. Run reads the
  // flag once a round and polls for at most 90 ms, so the join is short.
  ~Trickler() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  // Whether it has sent `bytes` before `within` ended (so the responder has it in hand).
  bool WaitUntilSent(int bytes, std::chrono::milliseconds within) {
    // A hang-up also ends the wait, so a dead connection does not use up the full time. The second
    // look at `sent_`, still under the lock, then tells success from an early hang-up.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [&] { return sent_ >= bytes || cutOff_; }) &&
           sent_ >= bytes;
  }
  bool WaitUntilCutOff(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    // The condition is tested before any waiting, so a hang-up that came before this call counts
    // too.
    return changed_.wait_for(lock, within, [&] { return cutOff_; });
  }

 private:
  void Run() {
    const std::string head =
        "GET /.well-known/acme-challenge/tok-A HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    // The loop has no end of its own. Once `head` is used up it goes on sending 'a', so the X-Slow
    // value grows and the blank line that would complete the request never comes.
    for (std::size_t i = 0;; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      pollfd watch{fd_, POLLIN, 0};
      bool gone = false;
      // This poll both paces the bytes and watches for the hang-up: a closed connection becomes
      // readable at once, so it is noticed without waiting for a send to fail.
      if (poll(&watch, 1, 90) > 0) {
        char buffer[256];
        gone = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
        if (!gone) continue;  // a reply instead of a hang-up: keep listening for the end
      } else {
        const char next = i < head.size() ? head[i] : 'a';
        gone = send(fd_, &next, 1, MSG_NOSIGNAL) != 1;
      }
      {
        std::lock_guard lock(mutex_);
        if (gone)
          cutOff_ = true;
        else
          ++sent_;
      }
      // Notified after the lock is released, so a woken waiter can take the mutex straight away.
      changed_.notify_all();
      if (gone) return;
    }
  }

  int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // `sent_`, `cutOff_` and `stop_` are shared by Run and the test's thread and are touched only
  // under `mutex_`. `fd_` needs no lock because it is set before the thread starts and stays the
  // same until after the join.
  int sent_ = 0;
  bool cutOff_ = false;
  bool stop_ = false;
};

// The rows fix what the parser tolerates: bare line feeds, a request line without a version, and
// bytes after the first blank line, which are ignored. A missing method or path is malformed; in
// "GET  HTTP/1.1" the two spaces enclose an empty path.
TEST(ChallengeResponder, RequestHeads) {
  using State = RequestHead::State;
  const std::string tail = "\r\n\r\n";
  const auto headOf = [&](const std::string& start, std::size_t size) {
    // `size` must be at least the start plus the four bytes of `tail`, or the unsigned subtraction
    // wraps. "GET /fits HTTP/1.1\r\nX: " has 23 characters, so its padding is `size` - 27.
    return start + std::string(size - start.size() - tail.size(), 'a') + tail;
  };
  // Holds no blank line at all. At the full cap that is TooLarge, while one byte fewer is still
  // Incomplete.
  const std::string filler(kMaxRequestHead, 'a');
  // A head whose blank line ends exactly at the cap, and one a byte longer.
  const std::string atCap = headOf("GET /fits HTTP/1.1\r\nX: ", kMaxRequestHead);
  const std::string pastCap = headOf("GET /long HTTP/1.1\r\nX: ", kMaxRequestHead + 1);
  struct Case {
    std::string received;
    State state;
    std::string method, path;
  };
  const Case cases[] = {
      {"", State::Incomplete, "", ""},
      {"GET /x HTTP/1.1\r\nHost: a\r\n", State::Incomplete, "", ""},
      {"GET /x HTTP/1.1\r\nHost: a\r\n\r\n", State::Complete, "GET", "/x"},
      {"HEAD /y HTTP/1.0\n\n", State::Complete, "HEAD", "/y"},
      {"GET /z\r\n\r\nGET /other HTTP/1.1\r\n\r\n", State::Complete, "GET", "/z"},
      {"GARBAGE\r\n\r\n", State::Malformed, "", ""},
      {" /x HTTP/1.1\r\n\r\n", State::Malformed, "", ""},
      {"GET  HTTP/1.1\r\n\r\n", State::Malformed, "", ""},
      {"\r\n\r\n", State::Malformed, "", ""},
      {atCap, State::Complete, "GET", "/fits"},
      {pastCap, State::TooLarge, "", ""},
      {filler, State::TooLarge, "", ""},
      {filler.substr(0, kMaxRequestHead - 1), State::Incomplete, "", ""},
  };
  for (const auto& c : cases) {
    const RequestHead head = ParseRequestHead(c.received);
    const std::string shown =
        c.received.substr(0, 40) + "... (" + std::to_string(c.received.size()) + " bytes)";
    EXPECT_EQ(head.state, c.state) << shown;
    EXPECT_EQ(head.method, c.method) << shown;
    EXPECT_EQ(head.path, c.path) << shown;
  }
}

TEST(ChallengeResponder, ATricklingClientNeitherBlocksOthersNorHoldsItsConnection) {
  ChallengeResponder responder(0);
  responder.Publish("tok-A", "tok-A.thumb", "a.example");
  Trickler trickler(responder.Port());
  ASSERT_TRUE(trickler.Connected());
  // Makes sure the slow request is under way before the second one starts; otherwise that one
  // might be served with nothing in its way.
  ASSERT_TRUE(trickler.WaitUntilSent(2, std::chrono::seconds(5)));

  // The authority's request meanwhile is answered before the trickler's time is up.
  const auto reply =
      Fetch(responder.Port(), "/.well-known/acme-challenge/tok-A", std::chrono::seconds(1));
  ASSERT_TRUE(reply.completed) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "tok-A.thumb");

  // The trickler would take minutes to end its head; the responder hangs up long before.
  EXPECT_TRUE(trickler.WaitUntilCutOff(std::chrono::seconds(6)));
}

TEST(ChallengeResponder, ConnectionsBeyondThePoolWaitForAFreeServer) {
  ChallengeResponder responder(0);
  responder.Publish("tok-A", "tok-A.thumb", "a.example");
  std::vector<std::unique_ptr<Trickler>> tricklers;
  // These clients fill the pool, which makes the Fetch below the one connection too many.
  for (int i = 0; i < kMaxConnections; ++i) {
    tricklers.push_back(std::make_unique<Trickler>(responder.Port()));
    ASSERT_TRUE(tricklers.back()->Connected());
  }
  for (auto& trickler : tricklers) ASSERT_TRUE(trickler->WaitUntilSent(2, std::chrono::seconds(5)));
  // Keeps the default ten seconds because the answer may have to wait until a trickler has been
  // cut off.
  const auto reply = Fetch(responder.Port(), "/.well-known/acme-challenge/tok-A");
  ASSERT_TRUE(reply.completed) << reply.error;
  EXPECT_EQ(reply.status, 200);
  for (auto& trickler : tricklers) EXPECT_TRUE(trickler->WaitUntilCutOff(std::chrono::seconds(6)));
}

TEST(ChallengeResponder, AHeadLongerThanTheCapIsRefused) {
  ChallengeResponder responder(0);
  responder.Publish("tok-A", "tok-A.thumb", "a.example");
  const std::string line = "GET /.well-known/acme-challenge/tok-A HTTP/1.1\r\nX-Pad: ";
  const auto headOf = [&](std::size_t size) {
    // The 4 is the length of the closing "\r\n\r\n", so the whole head is exactly `size` bytes
    // long.
    return line + std::string(size - line.size() - 4, 'a') + "\r\n\r\n";
  };
  const struct {
    std::size_t size;
    bool answered;
  } cases[] = {{kMaxRequestHead, true}, {kMaxRequestHead + 1, false}, {12 * 1024, false}};
  for (const auto& c : cases) {
    const RawReply reply = SendRaw(responder.Port(), headOf(c.size));
    // Holds for the answered head as well: the responder closes the connection after its reply.
    EXPECT_TRUE(reply.closed) << c.size;
    // A refused head may bring some other reply or none; the test only rules out a 200.
    EXPECT_EQ(reply.text.starts_with("HTTP/1.1 200 OK"), c.answered)
        << c.size << ": " << reply.text;
  }
}

TEST(ChallengeResponder, GoesPromptlyWithConnectionsStillOpen) {
  std::uint16_t port = 0;
  // Declared outside the inner block so that the clients outlive the responder. Its destructor
  // then runs with three unfinished requests open.
  std::vector<std::unique_ptr<Trickler>> tricklers;
  {
    ChallengeResponder responder(0);
    port = responder.Port();
    for (int i = 0; i < 3; ++i) tricklers.push_back(std::make_unique<Trickler>(port));
    for (auto& trickler : tricklers)
      ASSERT_TRUE(trickler->WaitUntilSent(1, std::chrono::seconds(5)));
  }
  EXPECT_FALSE(SomethingListensOn(port));
  for (auto& trickler : tricklers) EXPECT_TRUE(trickler->WaitUntilCutOff(std::chrono::seconds(5)));
}

TEST(ChallengeResponder, AnswersPublishedTokensOnlyAndLogsEachRequest) {
  // The log callback captures the mutex and the list by reference, so both are declared before the
  // responder and outlive it. The lock is there because requests may be logged on another thread.
  std::mutex mutex;
  std::vector<std::string> lines;
  std::uint16_t port = 0;
  {
    ChallengeResponder responder(0, [&](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    port = responder.Port();
    ASSERT_NE(port, 0);
    responder.Publish("tok-A", "tok-A.thumb", "a.example");
    responder.Publish("tok-B", "old", "b.example");
    responder.Publish("tok-B", "tok-B.thumb", "b.example");  // replaces

    struct Case {
      std::string path;
      int status;
      std::string body;
    };
    // An unknown token, an empty token and an unrelated path are expected to look alike from
    // outside: 404 with an empty body.
    const Case cases[] = {
        {"/.well-known/acme-challenge/tok-A", 200, "tok-A.thumb"},
        {"/.well-known/acme-challenge/tok-B", 200, "tok-B.thumb"},
        {"/.well-known/acme-challenge/unknown", 404, ""},
        {"/.well-known/acme-challenge/", 404, ""},
        {"/", 404, ""},
    };
    for (const auto& c : cases) {
      const auto reply = Fetch(port, c.path);
      ASSERT_TRUE(reply.completed) << c.path << ": " << reply.error;
      EXPECT_EQ(reply.status, c.status) << c.path;
      EXPECT_EQ(reply.body, c.body) << c.path;
      if (c.status == 200) {
        EXPECT_EQ(reply.Header("Content-Type"), "application/octet-stream");
      }
    }
    // Withdraws the tokens while the server keeps running, so the path that gave 200 above now
    // gives 404.
    responder.Clear();
    EXPECT_EQ(Fetch(port, "/.well-known/acme-challenge/tok-A").status, 404);
  }
  EXPECT_FALSE(SomethingListensOn(port));  // gone with the object
  std::lock_guard lock(mutex);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/.well-known/acme-challenge/tok-A");
  EXPECT_EQ(lines[1], "Challenge for a.example : tok-A.thumb");
}

TEST(ChallengeResponder, ATakenPortFailsWithTheSystemsReason) {
  PortHolder holder;
  // Port 0 would mean that the holder failed. The responder would then take a free port, and the
  // test would fail for the wrong reason.
  ASSERT_NE(holder.port, 0);
  try {
    ChallengeResponder responder(holder.port);
    FAIL() << "listened on a taken port";
  } catch (const AcmeError& e) {
    EXPECT_EQ(std::string(e.what()), "The challenge server cannot listen on port " +
                                         std::to_string(holder.port) + ": Address already in use");
  }
}

}  // namespace
}  // namespace corvane::certificates::acme
