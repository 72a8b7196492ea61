// The network seams for real: the adapters Wine reports from the host, and WinHTTP against a
// small server on 127.0.0.1 that this program runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/HttpClient.h"
#include "platform/NetworkInfo.h"
#include "platform/win32/NetHandles.win32.h"
#include "settings/ExternalIpLookup.h"
#include "support/LocalHttpServer.h"
#include "support/WaitUntil.h"

namespace corvane::platform {
namespace {

using testing::WaitUntil;

using corvane::testing::LocalHttpServer;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Runs the adapter list and the HTTP client that the system factories create. The HTTP tests start
// a LocalHttpServer whose handler, usually Site, turns a target into a reply or into silence; the
// client calls it under the limits from Quick, and the tests compare the result or the request
// heads the server recorded. The address lookup tests use the same client and server, with
// Delivery carrying the text from the callback to the waiting test. Server and client are declared
// before whatever uses them, so they are destroyed after it.
TEST(NetworkInfoSeam, ListsTheLoopbackAdapterWithPlausibleFields) {
  const auto info = CreateSystemNetworkInfo();
  const NetworkSnapshot snapshot = info->Adapters();
  ASSERT_FALSE(snapshot.adapters.empty());

  const auto loopback =
      std::find_if(snapshot.adapters.begin(), snapshot.adapters.end(), [](const auto& a) {
        // The adapter is found by its address, since names and order differ between hosts.
        return std::any_of(a.ipv4.begin(), a.ipv4.end(),
                           [](const auto& u) { return u.address == "127.0.0.1"; });
      });
  // Must stop the test here, because the lines below dereference the iterator.
  ASSERT_NE(loopback, snapshot.adapters.end());
  EXPECT_EQ(loopback->type, 24u);  // software loopback
  EXPECT_FALSE(loopback->alias.empty() && loopback->description.empty());
  EXPECT_EQ(loopback->ipv4.front().prefixLength, 8);
  EXPECT_GT(loopback->mtu, 0u);
  EXPECT_NE(loopback->luid, 0u);
  EXPECT_EQ(loopback->operStatus, OperStatus::Up);
  EXPECT_TRUE(info->Traffic(loopback->luid).has_value());
  // A LUID that no adapter is expected to have must give no value, not zero counts.
  EXPECT_FALSE(info->Traffic(0xFFFF'0000'0000'0000ull).has_value());
  for (const auto& a : snapshot.adapters)
    EXPECT_TRUE(a.physicalAddress.empty() || a.physicalAddress.size() == 6) << a.alias;
}

TEST(NetworkInfoSeam, SubscribesAndCancels) {
  const auto info = CreateSystemNetworkInfo();
  auto subscription = info->WatchChanges([] {});
  EXPECT_NE(subscription, nullptr);
  subscription.reset();  // must return: no callback is running
}

// Short limits for a server on the same machine; tests override single fields. The cap of 3
// redirects is what separates "/hop/3" from "/hop/4" in the cases below.
HttpRequestOptions Quick() {
  HttpRequestOptions options;
  options.connectTimeout = milliseconds(2000);
  options.receiveTimeout = milliseconds(2000);
  options.totalTimeout = milliseconds(5000);
  options.maxRedirects = 3;
  return options;
}

// "/hop/N" redirects to "/hop/N-1" until "/hop/0", which answers.
std::optional<std::string> Site(const std::string& target) {
  if (target == "/ip") return LocalHttpServer::Reply(200, "203.0.113.9\r\n");
  if (target == "/missing") return LocalHttpServer::Reply(404, "no such page");
  if (target == "/big") return LocalHttpServer::Reply(200, std::string(100'000, 'x'));
  // No reply: the time-out, stop and destruction tests need a request that hangs.
  if (target == "/silent") return std::nullopt;
  if (target.rfind("/hop/", 0) == 0) {
    // For "/hop/2", substr(5) gives "2" and the reply points to "/hop/1", then "/hop/0", which
    // answers "arrived" after two redirects.
    const int left = std::stoi(target.substr(5));
    if (left == 0) return LocalHttpServer::Reply(200, "arrived");
    return LocalHttpServer::Reply(302, "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
  }
  // The target is put in the body so that a failed comparison shows what was asked for.
  return LocalHttpServer::Reply(500, "unexpected " + target);
}

TEST(HttpClientSeam, GetsStatusAndBodyAndFollowsRedirectsUpToTheCap) {
  struct Case {
    const char* target;
    bool completed;
    int status;
    std::string body;
    std::uint32_t errorCode;
  };
  // Completed means that a whole reply came, whatever its status, so the 404 counts. "/hop/3" uses
  // exactly the three redirects allowed and "/hop/4" needs a fourth. "/big" sends 100,000 bytes
  // against a limit of 50,000 and must leave an empty body, not a partial one.
  const Case cases[] = {
      {"/ip", true, 200, "203.0.113.9\r\n", 0},
      {"/missing", true, 404, "no such page", 0},
      {"/hop/3", true, 200, "arrived", 0},
      {"/hop/4", false, 0, "", ERROR_WINHTTP_REDIRECT_FAILED},
      {"/big", false, 0, "", ERROR_FILE_TOO_LARGE},  // over maxBodyBytes below
  };
  LocalHttpServer server(Site);
  const auto client = CreateSystemHttpClient();
  auto options = Quick();
  options.maxBodyBytes = 50'000;
  for (const Case& c : cases) {
    const HttpResult result = client->Get(server.Url(c.target), options);
    EXPECT_EQ(result.completed, c.completed) << c.target << ": " << result.error;
    EXPECT_EQ(result.status, c.status) << c.target;
    EXPECT_EQ(result.body, c.body) << c.target;
    EXPECT_EQ(result.errorCode, c.errorCode) << c.target;
    // Error text must be there exactly when the request did not complete.
    EXPECT_EQ(result.completed, result.error.empty()) << c.target;
  }
  EXPECT_THAT(server.RequestHeads().front(), ::testing::HasSubstr("User-Agent: Corvane\r\n"));
}

TEST(HttpClientSeam, SendsMethodHeadersAndBodyAndReturnsTheReplysHeaders) {
  LocalHttpServer server([](const std::string& target) -> std::optional<std::string> {
    if (target == "/moved") return LocalHttpServer::Reply(302, "", "Location: /ip\r\n");
    return LocalHttpServer::Reply(201, "made", "Replay-Nonce: n-1\r\nLink: <a>;rel=up\r\nLink: <b>;rel=up\r\n");
  });
  const auto client = CreateSystemHttpClient();
  HttpRequest request;
  request.method = "POST";
  request.url = server.Url("/new");
  request.headers = {{"Content-Type", "application/jose+json"}};
  request.body = "{\"a\":1}";
  const HttpResult made = client->Send(request, Quick());
  ASSERT_TRUE(made.completed) << made.error;
  EXPECT_EQ(made.status, 201);
  EXPECT_EQ(made.body, "made");
  // Looked up in lower case although the server sent "Replay-Nonce": header names ignore case.
  EXPECT_EQ(made.Header("replay-nonce"), "n-1");
  // A repeated header keeps its values apart and in the order received.
  EXPECT_EQ(made.Headers("Link"), (std::vector<std::string>{"<a>;rel=up", "<b>;rel=up"}));
  const std::string head = server.RequestHeads().at(0);
  EXPECT_THAT(head, ::testing::StartsWith("POST /new HTTP/1.1\r\n"));
  EXPECT_THAT(head, ::testing::HasSubstr("Content-Type: application/jose+json\r\n"));
  // The body {"a":1} is 7 bytes long.
  EXPECT_THAT(head, ::testing::HasSubstr("Content-Length: 7\r\n"));
  // Only GET follows a redirect; a POST gets the 3xx itself.
  request.url = server.Url("/moved");
  const HttpResult moved = client->Send(request, Quick());
  EXPECT_EQ(moved.status, 302);
  // One head for "/new" and one for "/moved"; following the redirect would have added a third for
  // "/ip".
  EXPECT_EQ(server.RequestHeads().size(), 2u);
}

TEST(HttpClientSeam, ASilentServerTimesOutWithinTheSetTimes) {
  struct Case {
    const char* label;
    milliseconds receive, total;
  };
  // Each case makes one limit short and sets the other to 20 seconds, so only the short one can
  // end the request within the 4 seconds checked below.
  const Case cases[] = {
      {"receive time-out", milliseconds(500), milliseconds(20'000)},
      {"total time-out", milliseconds(20'000), milliseconds(700)},
  };
  LocalHttpServer server(Site);
  const auto client = CreateSystemHttpClient();
  for (const Case& c : cases) {
    auto options = Quick();
    options.receiveTimeout = c.receive;
    options.totalTimeout = c.total;
    const auto start = Clock::now();
    const HttpResult result = client->Get(server.Url("/silent"), options);
    EXPECT_FALSE(result.completed) << c.label;
    EXPECT_EQ(result.errorCode, ERROR_WINHTTP_TIMEOUT) << c.label << ": " << result.error;
    EXPECT_FALSE(result.error.empty()) << c.label;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << c.label;
  }
}

TEST(HttpClientSeam, AStopEndsAHangingRequestPromptly) {
  LocalHttpServer server(Site);
  const auto client = CreateSystemHttpClient();
  std::stop_source stop;
  HttpResult result;
  std::thread worker(
      [&] { result = client->Get(server.Url("/silent"), Quick(), stop.get_token()); });
  // Waits until the server has the request, so the stop meets one in flight and not one yet to
  // start.
  WaitUntil([&] { return !server.RequestHeads().empty(); }, std::chrono::seconds(5));
  const auto start = Clock::now();
  stop.request_stop();
  // The worker writes result, so it may be read only after the join.
  worker.join();
  // Quick's receive time-out would end the request after about 2 seconds anyway; the 1 second
  // bound shows that the stop did it.
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
  EXPECT_EQ(result.errorCode, ERROR_WINHTTP_OPERATION_CANCELLED) << result.error;
}

// Hands one text from the lookup's callback to the test, under a mutex because the callback may
// run on another thread. The callback captures this, so a Delivery must outlive the lookup that
// holds it.
class Delivery {
 public:
  settings::ExternalIpLookup::ResultCallback Callback() {
    return [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      text_ = text;
      arrived_.notify_all();
    };
  }
  std::optional<std::string> Wait() {
    std::unique_lock lock(mutex_);
    // The condition tests the stored text, so a result that arrived before the wait began is not
    // missed. After 10 seconds without one, Wait returns nullopt, which equals no expected text.
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return text_.has_value(); });
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<std::string> text_;
};

TEST(ExternalIpLookupWin, ShowsTheServedAddressOrNone) {
  LocalHttpServer server(Site);
  const auto client = CreateSystemHttpClient();
  // The body of "/ip" ends in a line break that the expected text lacks, so the lookup must trim
  // it.
  const std::pair<const char*, const char*> cases[] = {
      {"/ip", "203.0.113.9"},
      {"/hop/2", settings::kServiceIpNotAvailable},  // "arrived" is no address
      {"/missing", settings::kServiceIpNotAvailable},
  };
  for (const auto& [target, expected] : cases) {
    Delivery delivery;
    // Declared after delivery, so it is destroyed first and its callback never outlives the
    // target.
    settings::ExternalIpLookup lookup(*client, server.Url(target), delivery.Callback());
    EXPECT_EQ(delivery.Wait(), expected) << target;
  }
}

TEST(ExternalIpLookupWin, GoingAwayWhileTheServiceHangsDoesNotWait) {
  LocalHttpServer server(Site);
  const auto client = CreateSystemHttpClient();
  Delivery delivery;
  auto lookup = std::make_unique<settings::ExternalIpLookup>(*client, server.Url("/silent"),
                                                             delivery.Callback());
  WaitUntil([&] { return !server.RequestHeads().empty(); }, std::chrono::seconds(5));
  // Without a request under way, a quick destruction would prove nothing.
  ASSERT_FALSE(server.RequestHeads().empty());
  const auto start = Clock::now();
  lookup.reset();
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

}  // namespace
}  // namespace corvane::platform
