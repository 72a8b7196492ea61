// The http-01 responder over real loopback sockets, asked through the host's HTTP client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/ChallengeResponder.h"
#include "platform/HttpClient.h"

namespace corvane::certificates::acme {
namespace {

// A socket bound to a loopback port: listening (to hold the port) or not.
struct PortHolder {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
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

platform::HttpResult Fetch(std::uint16_t port, const std::string& path) {
  return platform::CreateSystemHttpClient()->Get("http://127.0.0.1:" + std::to_string(port) + path,
                                                 platform::HttpRequestOptions{});
}

TEST(ChallengeResponder, AnswersPublishedTokensOnlyAndLogsEachRequest) {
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
    responder.Publish("tok-A", "tok-A.thumb");
    responder.Publish("tok-B", "old");
    responder.Publish("tok-B", "tok-B.thumb");  // replaces

    struct Case {
      std::string path;
      int status;
      std::string body;
    };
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
    responder.Clear();
    EXPECT_EQ(Fetch(port, "/.well-known/acme-challenge/tok-A").status, 404);
  }
  EXPECT_FALSE(SomethingListensOn(port));  // gone with the object
  std::lock_guard lock(mutex);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "/.well-known/acme-challenge/tok-A");
  EXPECT_EQ(lines[1], "Challenge answered: tok-A.thumb");
}

TEST(ChallengeResponder, ATakenPortFailsWithTheSystemsReason) {
  PortHolder holder;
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
