// libFuzzer entry: the input is what an ACME server answers, reply after reply. Replies are
// separated by a line "=====" and each is written as it comes over the wire: a status line (the
// number), header lines, a blank line and the body. The client is driven through an account, an
// order with its authorizations and challenges, renewal information, a refresh and a finalisation
// (no waiting: the poll limit is zero), and a reply it has not got fails the request. Held:
// - every failure is an AcmeError, and every call ends (the replies run out);
// - each signed request is valid JSON whose protected header names the request's URL and the
//   nonce of the server's latest reply, and no nonce is signed twice;
// - a challenge's key authorization is its token and the account's thumbprint, a wildcard
//   authorization names "*.", an order has a URL and one this client made keeps its names in
//   the order they were asked;
// - a renewal window ends no earlier than it starts; a chain handed back holds a PEM certificate;
// - a date-time ParseRfc3339 takes in its plain UTC form reads back as the same text, or is held
//   at the clock's edge on its own side of today.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/AcmeProtocol.h"

namespace {

using namespace corvane;
using namespace corvane::certificates::acme;

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

bool IsUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

std::string Base64UrlDecode(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '-') value = 62;
    if (c == '_') value = 63;
    if (value < 0) Fail("a signed request that is not base64url:", std::string(text));
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The server: its replies in the order it gives them, and what the client's requests must hold.
class ScriptedServer : public platform::HttpClient {
 public:
  explicit ScriptedServer(std::string_view input) {
    constexpr std::string_view kSeparator = "\n=====\n";
    while (replies_.size() < 64) {
      const std::size_t end = input.find(kSeparator);
      replies_.push_back(Reply(input.substr(0, end)));
      if (end == std::string_view::npos) break;
      input.remove_prefix(end + kSeparator.size());
    }
  }

  platform::HttpResult Get(const std::string& url, const platform::HttpRequestOptions& options,
                           std::stop_token stop) override {
    platform::HttpRequest request;
    request.url = url;
    return Send(request, options, stop);
  }

  platform::HttpResult Send(const platform::HttpRequest& request,
                            const platform::HttpRequestOptions& options, std::stop_token) override {
    if (options.maxRedirects != 0) Fail("an ACME request that follows redirects");
    if (++sent_ > 256) Fail("more requests than any exchange needs");
    if (request.method == "POST")
      CheckSigned(request);
    else if (request.method != "GET" && request.method != "HEAD")
      Fail("an unexpected method", request.method);
    if (next_ >= replies_.size()) {
      platform::HttpResult none;
      none.error = "the server said no more";
      return none;
    }
    platform::HttpResult reply = replies_[next_++];
    if (std::string fresh = reply.Header("Replay-Nonce"); !fresh.empty()) nonce_ = fresh;
    return reply;
  }

 private:
  static platform::HttpResult Reply(std::string_view text) {
    platform::HttpResult reply;
    reply.completed = true;
    reply.status = 200;
    std::size_t lineEnd = text.find('\n');
    const std::string_view status = text.substr(0, lineEnd);
    if (!status.empty() && status.size() <= 3 &&
        status.find_first_not_of("0123456789") == std::string_view::npos)
      reply.status = std::stoi(std::string(status));
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    while (!text.empty()) {
      lineEnd = text.find('\n');
      const std::string_view line = text.substr(0, lineEnd);
      text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      const std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      reply.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(value.substr(value.starts_with(' ') ? 1 : 0)));
    }
    reply.body = std::string(text);
    return reply;
  }

  void CheckSigned(const platform::HttpRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("protected") ||
        !body["protected"].is_string())
      Fail("a signed request that is no JWS", request.body);
    const auto header = nlohmann::json::parse(Base64UrlDecode(body["protected"].get<std::string>()),
                                              nullptr, false);
    if (header.is_discarded() || !header.is_object() || !header["nonce"].is_string() ||
        !header["url"].is_string())
      Fail("a protected header that is no JSON object with a nonce and a URL", request.body);
    if (IsUtf8(request.url) && header["url"].get<std::string>() != request.url)
      Fail("a request signed for another URL", request.url);
    if (!nonce_) Fail("a request signed with a nonce the server never gave or gave only once");
    if (IsUtf8(*nonce_) && header["nonce"].get<std::string>() != *nonce_)
      Fail("a request signed with another nonce than the server's latest", *nonce_);
    nonce_.reset();
  }

  std::vector<platform::HttpResult> replies_;
  std::size_t next_ = 0;
  int sent_ = 0;
  std::optional<std::string> nonce_;
};

const std::string& AccountKey() {
  static const std::string pem = GenerateRsaKeyPem(1024, "");
  return pem;
}

// The plain UTC form "YYYY-MM-DDTHH:MM:SSZ" of a time, as RFC 3339 writes it.
std::string UtcText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(time - day)};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

void CheckRfc3339(std::string_view text) {
  const auto time = ParseRfc3339(text);
  if (!time || text.size() != 20 || text[10] != 'T' || text[19] != 'Z' ||
      text.substr(17, 2) == "60")
    return;
  // Beyond the clock's reach a time is held at its edge, on its own side of today.
  using std::chrono::sys_seconds;
  const auto latest = ClockTime(sys_seconds::max()), earliest = ClockTime(sys_seconds::min());
  const bool future = text.substr(0, 4) >= "2027";
  if (*time == (future ? latest : earliest)) return;
  if (UtcText(*time) != text)
    Fail("a date-time reads as another:", std::string(text) + " -> " + UtcText(*time));
}

// `asked`: the names this client ordered under the order's URL; empty when it made no order there.
void CheckOrder(const Order& order, const std::vector<std::string>& asked,
                const std::string& thumbprint) {
  auto sortedAsked = asked, sortedGot = order.identifiers;
  std::sort(sortedAsked.begin(), sortedAsked.end());
  std::sort(sortedGot.begin(), sortedGot.end());
  if (!asked.empty() && sortedAsked == sortedGot && order.identifiers != asked)
    Fail("an order that does not keep the names as asked");
  for (const auto& authorization : order.authorizations) {
    if (authorization.wildcard && !authorization.identifier.starts_with("*."))
      Fail("a wildcard authorization without its \"*.\"", authorization.identifier);
    for (const auto& challenge : authorization.challenges)
      if (!challenge.token.empty() &&
          challenge.keyAuthorization != challenge.token + "." + thumbprint)
        Fail("a key authorization that is not the token and the thumbprint");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0, lines = 0; at < input.size() && lines < 16; ++lines) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    CheckRfc3339(input.substr(at, end - at));
    at = end + 1;
  }

  ScriptedServer server(input);
  AcmeOptions options;
  options.directoryUrl = "https://acme.test/directory";
  options.pollLimit = std::chrono::seconds(0);
  AcmeClient client(server, options);
  client.SetAccountKey(AccountKey(), "");
  const std::string thumbprint = client.Thumbprint();
  const std::vector<std::string> asked = {"a.test", "www.a.test", "*.b.test"};
  const auto attempt = [](auto&& call) {
    try {
      call();
    } catch (const AcmeError& e) {
      if (std::string_view(e.what()).empty()) Fail("an ACME failure without a text");
    }
  };
  attempt([&] { (void)client.Register("admin@a.test"); });
  // The client knows the names of an order once the server has given it a URL, even when reading
  // the order itself fails afterwards.
  std::string orderUrl = "https://acme.test/order/1";
  std::vector<std::string> orderedThere;
  attempt([&] {
    const Order order = client.NewOrder(asked, "aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE");
    orderUrl = order.url;
    orderedThere = asked;
    CheckOrder(order, asked, thumbprint);
    if (order.url.empty()) Fail("an order without a URL");
  });
  attempt([&] {
    const auto window = client.RenewalInfo("aYhba4dGQEHhs3uEe6CuLN4ByNQ.AIdlQyE");
    if (window && window->end < window->start) Fail("a renewal window that ends before it starts");
  });
  attempt([&] { CheckOrder(client.Refresh(orderUrl), orderedThere, thumbprint); });
  attempt([&] {
    const std::string chain = client.Finalize(orderUrl, AccountKey(), "");
    if (chain.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      Fail("a chain without a certificate");
  });
  return 0;
}
