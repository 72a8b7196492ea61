/*
 * Writes and reads the order record, and decides whether a certificate is due from the facts,
 * window and time it is given. ParseOrderRecord turns the text into a JsonValue tree and checks it
 * member by member, so that a caller gets either a complete record or an AcmeError naming the
 * fault. DecideRenewal takes the clock's reading as an argument, and its windowPoint is meant to
 * come from WindowPointFor. ReasonText and TimeText put the resulting decision into words.
 */
#include "certificates/acme/Renewal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>

#include "certificates/acme/AcmeJson.h"

namespace corvane::certificates::acme {

// Writes all seven members, empty ones too. A member added here must also be added to
// kRecordMembers, or ParseOrderRecord will refuse the record this function has just written.
std::string OrderRecordJson(const OrderRecord& record) {
  std::string names;
  // The separator is chosen before the name is appended, so the first name gets none: a.test and
  // b.test become "a.test", "b.test".
  for (const auto& name : record.names) names += (names.empty() ? "" : ", ") + JsonQuote(name);
  std::string json = "{\n";
  json += "  \"names\": [" + names + "],\n";
  json += "  \"challenge\": " + JsonQuote(record.challenge) + ",\n";
  json += "  \"directory\": " + JsonQuote(record.directory) + ",\n";
  json += "  \"contact\": " + JsonQuote(record.contact) + ",\n";
  // Written without quotes, because ParseOrderRecord accepts httpPort only as a JSON number.
  json += "  \"httpPort\": " + std::to_string(record.httpPort) + ",\n";
  json += "  \"accountKey\": " + JsonQuote(record.accountKey) + ",\n";
  json += "  \"caBundle\": " + JsonQuote(record.caBundle) + "\n";
  json += "}\n";
  return json;
}

namespace {

// What a member holds, for a message that says what was found instead.
std::string Shown(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::Null:
      return "null";
    case JsonValue::Kind::Bool:
      return value.boolean ? "true" : "false";
    case JsonValue::Kind::Number: {
      char text[32];
      // Seventeen significant digits tell any two doubles apart, so a port such as 80.5 is shown
      // as it was read. The longest result, sign and exponent included, has 24 characters and fits
      // the buffer.
      std::snprintf(text, sizeof text, "%.17g", value.number);
      return text;
    }
    case JsonValue::Kind::String:
      return "a string (" + JsonQuote(value.text) + ")";
    case JsonValue::Kind::Array:
      return "a list";
    case JsonValue::Kind::Object:
      return "an object";
  }
  return "";
}

// The members a record has; a misspelt one would otherwise be passed over and its default used.
constexpr std::string_view kRecordMembers[] = {"names",    "challenge",  "directory", "contact",
                                               "httpPort", "accountKey", "caBundle"};

}  // namespace

OrderRecord ParseOrderRecord(std::string_view json, std::string_view file) {
  const std::string subject =
      file.empty() ? "The order record" : "The order record " + std::string(file);
  // Only builds the error; the callers throw it. The subject goes in front and the full stop at
  // the end, so a problem is worded without either.
  const auto refuse = [&](const std::string& problem) -> AcmeError {
    return AcmeError(subject + ": " + problem + ".");
  };
  const JsonValue value = ParseJson(json, subject);
  if (value.kind != JsonValue::Kind::Object) throw AcmeError(subject + " is not a JSON object.");
  // Each member name is compared with the known ones and then with those before it, so a repeated
  // member is refused at its second appearance, whatever its value.
  for (std::size_t i = 0; i < value.names.size(); ++i) {
    const std::string& name = value.names[i];
    if (std::find(std::begin(kRecordMembers), std::end(kRecordMembers), name) ==
        std::end(kRecordMembers))
      throw refuse(JsonQuote(name) +
                   " is not a member of an order record (names, challenge, directory, contact, "
                   "httpPort, accountKey, caBundle)");
    for (std::size_t j = 0; j < i; ++j)
      if (value.names[j] == name) throw refuse(JsonQuote(name) + " is given twice");
  }
  // A member of the wrong kind is refused rather than read as missing: "httpPort": "8080" must
  // not quietly become port 80.
  const auto text = [&](std::string_view member, bool required) -> std::string {
    const JsonValue* found = value.Find(member);
    // A missing optional member reads as an empty string, the same as one written as "".
    if (found == nullptr) {
      if (required) throw refuse("\"" + std::string(member) + "\" is missing");
      return {};
    }
    if (found->kind != JsonValue::Kind::String)
      throw refuse("\"" + std::string(member) + "\" must be a string, not " + Shown(*found));
    return found->text;
  };

  OrderRecord record;
  const JsonValue* names = value.Find("names");
  if (names != nullptr && names->kind != JsonValue::Kind::Array)
    throw refuse("\"names\" must be a list of names, not " + Shown(*names));
  // A missing list and an empty one get the same message; a value that is no list was refused just
  // before, so items is only read from an array.
  if (names == nullptr || names->items.empty()) throw AcmeError(subject + " names no domain.");
  for (const auto& name : names->items) {
    if (name.kind != JsonValue::Kind::String)
      throw refuse("\"names\" holds " + Shown(name) + " where a name belongs");
    record.names.push_back(name.text);
  }
  // The rules acme applies to its DOMAIN and --alt names: a name it would have written as
  // "a.test" is ordered as "a.test" (a trailing dot or capitals would never match the chain).
  try {
    // Runs before the challenge is examined, so that the wildcard check below sees the names in
    // the form in which they will be ordered.
    record.names = OrderNames(record.names);
  } catch (const AcmeError& e) {
    throw refuse(e.what());
  }

  record.challenge = text("challenge", true);
  if (record.challenge != "http-01" && record.challenge != "dns-01")
    throw refuse("its challenge " + JsonQuote(record.challenge) + " is neither http-01 nor dns-01");
  if (record.challenge == "http-01")
    for (const auto& name : record.names)
      if (name.starts_with("*."))
        throw refuse("its challenge http-01 cannot prove the wildcard " + name +
                     " (acme orders it with --dns-manual)");
  record.directory = text("directory", true);
  if (!IsHttpsUrl(record.directory))
    throw refuse("its directory " + JsonQuote(record.directory) + " is not an https:// URL");
  record.contact = text("contact", false);
  // Without the member the record keeps its default, port 80.
  if (const JsonValue* port = value.Find("httpPort")) {
    if (port->kind != JsonValue::Kind::Number)
      throw refuse("its httpPort must be a number, not " + Shown(*port));
    // Written so that a NaN fails too; the cast is only made within int's range.
    if (!(port->number >= 1 && port->number <= 65535))
      throw refuse("its httpPort " + Shown(*port) + " is not from 1 to 65535");
    // The cast drops the fraction, so 8080.5 becomes 8080, differs from the number read and is
    // refused, while 8080.0 passes.
    if (port->number != static_cast<double>(static_cast<int>(port->number)))
      throw refuse("its httpPort " + Shown(*port) + " is not a whole number");
    record.httpPort = static_cast<int>(port->number);
  }
  // Read as optional so that a missing path and an empty one both end in the message below.
  record.accountKey = text("accountKey", false);
  if (record.accountKey.empty()) throw AcmeError(subject + " names no account key.");
  record.caBundle = text("caBundle", false);
  return record;
}

// The rules run in order and the first that applies gives the reason. Take a certificate valid
// from day 0 to day 90: by its lifetime it is due from day 60. With a window from day 50 to day 54
// and a windowPoint of 0.25, the point is day 51: on day 50 the answer is NotDue with dueFrom day
// 51, on day 51 it is RenewalInfo.
RenewalDecision DecideRenewal(const std::optional<CertificateFacts>& certificate,
                              const std::optional<RenewalWindow>& window, Clock::time_point now,
                              bool force, double windowPoint) {
  if (force) return {true, RenewalReason::Forced, now};
  // Everything below reads the certificate, so this must come first. It also means that a decision
  // not to renew implies there is a certificate, which RenewOne relies on.
  if (!certificate) return {true, RenewalReason::NoCertificate, now};
  if (now >= certificate->notAfter) return {true, RenewalReason::Expired, now};
  // A certificate whose dates are the wrong way round has no lifetime to keep: it is due.
  const auto lifetime = certificate->notAfter - certificate->notBefore;
  const Clock::time_point byLifetime =
      lifetime.count() <= 0 ? certificate->notBefore : certificate->notAfter - lifetime / 3;
  Clock::time_point dueFrom = byLifetime;
  if (window) {
    // A window that ends at or before its start counts as the single moment of its start, whatever
    // the windowPoint.
    const auto span =
        window->end > window->start ? window->end - window->start : Clock::duration{0};
    const auto point =
        window->start + std::chrono::duration_cast<Clock::duration>(span * windowPoint);
    if (now >= point) return {true, RenewalReason::RenewalInfo, now};
    // The window can only bring the date forward: a point later than the lifetime rule's date
    // leaves that date in force.
    if (point < dueFrom) dueFrom = point;
  }
  if (now >= byLifetime) return {true, RenewalReason::LifetimeLeft, now};
  return {false, RenewalReason::NotDue, dueFrom};
}

double WindowPointFor(std::string_view renewalId) {
  // FNV-1a: any stable spread will do, it guards nothing.
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : renewalId) {
    // Through unsigned char, since a negative char would be sign-extended and change the upper
    // bits, giving other results where char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // FNV leaves the high bits of near-equal texts (serials in a row) close together; a final
  // mix spreads them over the whole window.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  // The top 53 bits fit a double exactly, and the largest of them, 2^53 - 1, still gives a result
  // below 1. A hash of 2^63 gives 2^52 / 2^53 = 0.5.
  return static_cast<double>(hash >> 11) / static_cast<double>(1ull << 53);
}

// Lower case and without a full stop, because RenewOne sets the words inside a line of its own:
// "a.test: renewing: it has expired."
std::string ReasonText(RenewalReason reason) {
  switch (reason) {
    case RenewalReason::NotDue:
      return "not due";
    case RenewalReason::Forced:
      return "renewal forced";
    case RenewalReason::NoCertificate:
      return "its certificate is missing";
    case RenewalReason::Expired:
      return "it has expired";
    case RenewalReason::LifetimeLeft:
      return "a third or less of its lifetime is left";
    case RenewalReason::RenewalInfo:
      return "the CA's renewal window has begun";
  }
  return "";
}

std::string TimeText(Clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past, also for times before 1970, so the rest of the day is never
  // negative. Seconds are dropped: 12:00:59 reads 12:00.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<minutes>(time - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
  return text;
}

}  // namespace corvane::certificates::acme
