#include "certificates/acme/AcmeProtocol.h"

#include <algorithm>

#include "certificates/acme/AcmeClient.h"

namespace corvane::certificates::acme {

std::string Base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                       unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       unsigned(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    const unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16 |
                       unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string JwkJson(std::string_view e, std::string_view n) {
  return "{\"e\":\"" + std::string(e) + "\",\"kty\":\"RSA\",\"n\":\"" + std::string(n) + "\"}";
}

std::string Problem::Text() const {
  std::string text =
      detail.empty() ? (type.empty() ? "The ACME server refused the request" : type) : detail;
  for (const auto& sub : subproblems) text += "; " + sub;
  if (!type.empty() && !detail.empty()) {
    constexpr std::string_view prefix = "urn:ietf:params:acme:error:";
    text += " (" + (type.starts_with(prefix) ? type.substr(prefix.size()) : type) + ")";
  }
  return text;
}

Problem ProblemFromJson(const JsonValue& json) {
  Problem problem;
  problem.type = json.String("type");
  problem.detail = json.String("detail");
  if (const auto status = json.Int("status")) problem.status = *status;
  if (const auto* subs = json.Find("subproblems")) {
    for (const auto& sub : subs->items) {
      std::string name;
      if (const auto* identifier = sub.Find("identifier")) name = identifier->String("value");
      problem.subproblems.push_back((name.empty() ? "" : name + ": ") + sub.String("detail"));
    }
  }
  return problem;
}

Problem ReadProblem(const platform::HttpResult& reply) {
  try {
    Problem problem = ProblemFromJson(ParseJson(reply.body));
    if (problem.status == 0) problem.status = reply.status;
    if (!problem.type.empty() || !problem.detail.empty()) return problem;
  } catch (const AcmeError&) {
  }
  Problem problem;
  problem.status = reply.status;
  problem.detail = "The ACME server answered HTTP " + std::to_string(reply.status);
  return problem;
}

std::vector<std::string> OrderNames(const std::vector<std::string>& names) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    const auto notSpace = [](unsigned char c) {
      return c != ' ' && c != '\t' && c != '\r' && c != '\n';
    };
    name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
    name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    if (name.ends_with('.')) name.pop_back();
    if (name.empty()) {
      if (i == 0) throw AcmeError("DomainName is not defined");
      continue;
    }
    const std::string_view labels =
        name.starts_with("*.") ? std::string_view(name).substr(2) : name;
    // One trailing dot is the root's and goes; a second ("a.test..") would leave an empty label.
    bool good = !labels.empty() && labels.size() <= 253 && labels.front() != '.' &&
                labels.back() != '.' && labels.find("..") == std::string_view::npos;
    for (const char c : labels)
      good = good &&
             ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_');
    if (!good) throw AcmeError("Not a DNS name: \"" + names[i] + "\"");
    if (std::find(result.begin(), result.end(), name) == result.end())
      result.push_back(std::move(name));
  }
  if (result.empty()) throw AcmeError("DomainName is not defined");
  return result;
}

bool IsHttpsUrl(std::string_view url) { return url.starts_with("https://"); }

OrderStatus OrderStatusFromText(std::string_view status) {
  if (status == "pending") return OrderStatus::Pending;
  if (status == "processing") return OrderStatus::Processing;
  if (status == "ready") return OrderStatus::Ready;
  if (status == "valid") return OrderStatus::Valid;
  if (status == "invalid") return OrderStatus::Invalid;
  if (status == "expired") return OrderStatus::Expired;
  if (status == "revoked") return OrderStatus::Revoked;
  return OrderStatus::Unknown;
}

std::string OrderStatusMessage(OrderStatus status, const std::string& orderUrl) {
  switch (status) {
    case OrderStatus::None:
      return "Request done";
    case OrderStatus::Pending:
    case OrderStatus::Processing:
      return "Call FinalizeDomain when the Challenges are processed";
    case OrderStatus::Ready:
      return "Call FinalizeDomain to finalize the Order";
    case OrderStatus::Valid:
      return "Call FinalizeDomain to get the Certificat";
    case OrderStatus::Invalid:
      return "The challenge failed, call FinalizeDomain to get the error or RegisterDomain to "
             "start "
             "a new Challenge";
    case OrderStatus::Expired:
      return "The certificat has expired, you should call RegisterDomain to renew it";
    case OrderStatus::Revoked:
      return "The certificat is revoked";
    case OrderStatus::Unknown:
      break;
  }
  return "Unknow error, check OrderURL (" + orderUrl + ")";
}

std::string DnsRecordName(std::string_view identifier) {
  if (identifier.starts_with("*.")) identifier.remove_prefix(2);
  while (identifier.ends_with('.')) identifier.remove_suffix(1);
  return "_acme-challenge." + std::string(identifier);
}

namespace {
// Digits at text[at, at + count) as a number; nothing when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}
}  // namespace

std::chrono::system_clock::time_point ClockTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  constexpr seconds kReach = duration_cast<seconds>(system_clock::duration::max() / 2);
  const seconds since = std::clamp(time.time_since_epoch(), -kReach, kReach);
  return system_clock::time_point(duration_cast<system_clock::duration>(since));
}

std::optional<std::chrono::system_clock::time_point> ParseRfc3339(std::string_view text) {
  using namespace std::chrono;
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2),
             hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;  // fractions are dropped: seconds are enough here
  }
  if (at >= text.size()) return std::nullopt;
  seconds offset{0};
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const auto hours = Digits(text, at + 1, 2), minutes = Digits(text, at + 4, 2);
    if (!hours || !minutes || text.size() < at + 6 || text[at + 3] != ':' || *hours > 23 ||
        *minutes > 59)
      return std::nullopt;
    offset = std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  return ClockTime(sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                   std::chrono::seconds(std::min(*second, 59)) - offset);
}

}  // namespace corvane::certificates::acme
