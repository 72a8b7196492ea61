// The external IP address: asked in the background, accepted only as an address, and never asked
// when no service is set.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "fakes/FakeHttpClient.h"
#include "settings/ExternalIpLookup.h"

namespace corvane::testing {
namespace {

using settings::ExternalIpLookup;
using settings::kServiceIpNotAvailable;

// Drives the lookup with a scripted HTTP client and watches what its callback delivers.
// Constructing the lookup starts the work, and Delivery gathers the results under a mutex, because
// they may come from another thread. The callback keeps a pointer to its Delivery, so each test
// declares the Delivery before the lookup and it is destroyed after it. The last two tests need no
// thread: they check address texts and the setting that names the service.
constexpr const char* kUrl = "http://ip.example.test/";

// What the lookup's callback delivered, from whatever thread it ran on.
class Delivery {
 public:
  ExternalIpLookup::ResultCallback Callback() {
    return [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      texts_.push_back(text);
      arrived_.notify_all();
    };
  }
  // Gives the first text without removing it, or nullopt after ten seconds, so a callback that
  // never comes fails the comparison instead of hanging the run.
  std::optional<std::string> Wait() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a result that arrived before this call is not
    // missed.
    if (!arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return !texts_.empty(); }))
      return std::nullopt;
    return texts_.front();
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return texts_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
};

TEST(ExternalIpLookup, ShowsOnlyAReplyThatIsAnAddress) {
  struct Case {
    const char* label;
    platform::HttpResult reply;
    std::string expected;
  };
  // The whole trimmed body has to be an address: one inside HTML does not count, and neither does
  // a good address sent with status 503.
  const Case cases[] = {
      {"plain IPv4", FakeHttpClient::Ok("203.0.113.7"), "203.0.113.7"},
      {"trimmed", FakeHttpClient::Ok(" 203.0.113.7\r\n"), "203.0.113.7"},
      {"IPv6", FakeHttpClient::Ok("2001:db8::42\n"), "2001:db8::42"},
      {"HTML page", FakeHttpClient::Ok("<html>203.0.113.7</html>"), kServiceIpNotAvailable},
      {"empty body", FakeHttpClient::Ok(""), kServiceIpNotAvailable},
      {"error status", FakeHttpClient::Ok("203.0.113.7", 503), kServiceIpNotAvailable},
      {"network error", FakeHttpClient::Failed(12029, "cannot connect"), kServiceIpNotAvailable},
  };
  for (const Case& c : cases) {
    FakeHttpClient client;
    client.Answer(kUrl, c.reply);
    Delivery delivery;
    ExternalIpLookup lookup(client, kUrl, delivery.Callback());
    EXPECT_EQ(delivery.Wait(), c.expected) << c.label;
  }
}

TEST(ExternalIpLookup, NoServiceSetAsksNobody) {
  FakeHttpClient client;
  Delivery delivery;
  { ExternalIpLookup lookup(client, "", delivery.Callback()); }
  // The lookup is already destroyed here, so this answer must come even when the destructor
  // follows at once.
  EXPECT_EQ(delivery.Wait(), kServiceIpNotAvailable);
  EXPECT_TRUE(client.Requests().empty());
}

TEST(ExternalIpLookup, DestroyedWhileTheServiceHangsCancelsPromptlyAndStaysSilent) {
  FakeHttpClient client;
  client.Hang(kUrl);
  Delivery delivery;
  auto lookup = std::make_unique<ExternalIpLookup>(client, kUrl, delivery.Callback());
  // Without this wait the destructor might run before the request had begun, and no cancelling
  // would be tested.
  ASSERT_TRUE(client.WaitUntilHanging(kUrl));

  const auto start = std::chrono::steady_clock::now();
  lookup.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Read after the destructor has finished: a cancelled lookup reports nothing, not even that the
  // address is unavailable.
  EXPECT_EQ(delivery.Count(), 0u);
}

TEST(ExternalIpLookup, AddressTexts) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Four decimal parts without leading zeros, or eight hex groups where one "::" may fill a gap.
  // "1:2:3:4:5:6:7::8" already has eight groups, leaving nothing for the "::" to fill. A dotted
  // IPv4 part may only come last, and a zone such as "%12" is refused.
  const Case cases[] = {
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"256.1.1.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"01.2.3.4", false},
      {"1.2.3.", false},
      {"1.2.3.-4", false},
      {"::", true},
      {"::1", true},
      {"fe80::", true},
      {"2001:DB8:0:0:8:800:200C:417A", true},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1:2:3:4:5:6:7", false},
      {"1::2::3", false},
      {":1:2:3:4:5:6:7", false},
      {"12345::", false},
      {"::ffff:192.0.2.1", true},
      {"::ffff:192.0.2", false},
      {"1.2.3.4::", false},
      {"fe80::1%12", false},
      {"g::1", false},
      {"1:2:3:4:5:6:7::8", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::IsIpAddressText(c.text), c.valid) << c.text;
}

TEST(ExternalIpLookup, TheServiceIsASettingThatDefaultsToNone) {
  EXPECT_EQ(settings::ExternalIpServiceUrl(IniFile::FromLines({"[Options]", "x=1"})), "");
  // Blanks around the value are dropped, so they do not become part of the URL.
  EXPECT_EQ(settings::ExternalIpServiceUrl(
                IniFile::FromLines({"[Network]", "ExternalIpService= https://ip.example.org/ "})),
            "https://ip.example.org/");
}

}  // namespace
}  // namespace corvane::testing
