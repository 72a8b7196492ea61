/*
 * Keeps the settings of an order as JSON and decides when its certificate should be renewed.
 * OrderRecordJson and ParseOrderRecord are a pair: they must agree on the member names, and the
 * parser checks what it reads before handing it on. DecideRenewal works only on the values passed
 * in, the current time included; WindowPointFor supplies the steady fraction that places a client
 * inside the CA's window. ReasonText and TimeText turn the outcome into words.
 */
#include "certificates/acme/Renewal.h"

#include <ctime>
#include <limits>

#include "certificates/acme/AcmeJson.h"

namespace corvane::certificates::acme {

std::string OrderRecordJson(const OrderRecord& record) {
  std::string names;
  // names is still empty only before the first entry, so the separator goes between entries and
  // not before or after them.
  for (const auto& name : record.names) names += (names.empty() ? "" : ", ") + JsonQuote(name);
  std::string json = "{\n";
  json += "  \"names\": [" + names + "],\n";
  json += "  \"challenge\": " + JsonQuote(record.challenge) + ",\n";
  json += "  \"directory\": " + JsonQuote(record.directory) + ",\n";
  json += "  \"contact\": " + JsonQuote(record.contact) + ",\n";
  json += "  \"httpPort\": " + std::to_string(record.httpPort) + ",\n";
  json += "  \"accountKey\": " + JsonQuote(record.accountKey) + ",\n";
  // The last member has no comma after it; one added below it needs a comma here.
  json += "  \"caBundle\": " + JsonQuote(record.caBundle) + "\n";
  json += "}\n";
  return json;
}

OrderRecord ParseOrderRecord(std::string_view json) {
  const JsonValue value = ParseJson(json);
  if (value.kind != JsonValue::Kind::Object)
    throw AcmeError("The order record is not a JSON object.");
  OrderRecord record;
  if (const auto* names = value.Find("names"))
    for (const auto& name : names->items)
      if (name.kind == JsonValue::Kind::String) record.names.push_back(name.text);
  // Entries that are not strings were skipped above, so a list holding only numbers also ends
  // here.
  if (record.names.empty()) throw AcmeError("The order record names no domain.");
  // Assigned whatever the record holds, so the struct's default "http-01" does not stand in for a
  // bad value.
  record.challenge = value.String("challenge");
  if (record.challenge != "http-01" && record.challenge != "dns-01")
    throw AcmeError("The order record's challenge \"" + record.challenge +
                    "\" is neither http-01 nor dns-01.");
  record.directory = value.String("directory");
  if (!IsHttpsUrl(record.directory))
    throw AcmeError("The order record's directory \"" + record.directory +
                    "\" is not an https:// URL.");
  record.contact = value.String("contact");
  // 80 is used when Int yields no value; a number out of range is refused, not replaced.
  record.httpPort = value.Int("httpPort").value_or(80);
  if (record.httpPort < 1 || record.httpPort > 65535)
    throw AcmeError("The order record's httpPort " + std::to_string(record.httpPort) +
                    " is not from 1 to 65535.");
  record.accountKey = value.String("accountKey");
  if (record.accountKey.empty()) throw AcmeError("The order record names no account key.");
  record.caBundle = value.String("caBundle");
  return record;
}

// The first case that applies wins, so force gives Forced even when the certificate is missing or
// expired. The certificate may be read only after the check for its absence.
RenewalDecision DecideRenewal(const std::optional<CertificateFacts>& certificate,
                              const std::optional<RenewalWindow>& window, Clock::time_point now,
                              bool force, double windowPoint) {
  if (force) return {true, RenewalReason::Forced, now};
  if (!certificate) return {true, RenewalReason::NoCertificate, now};
  if (now >= certificate->notAfter) return {true, RenewalReason::Expired, now};
  // A certificate whose dates are the wrong way round has no lifetime to keep: it is due.
  const auto lifetime = certificate->notAfter - certificate->notBefore;
  // For 90 days of lifetime this is notAfter minus 30 days, so the certificate is due from day 60.
  const Clock::time_point byLifetime =
      lifetime.count() <= 0 ? certificate->notBefore : certificate->notAfter - lifetime / 3;
  Clock::time_point dueFrom = byLifetime;
  if (window) {
    // An end at or before the start counts as a window of no length, which puts the point at its
    // start.
    const auto span =
        window->end > window->start ? window->end - window->start : Clock::duration{0};
    // A window from day 50 to day 54 with windowPoint 0.25 gives day 51.
    const auto point =
        window->start + std::chrono::duration_cast<Clock::duration>(span * windowPoint);
    if (now >= point) return {true, RenewalReason::RenewalInfo, now};
    // The window can only bring the date forward. A point on day 70 leaves a 90-day certificate
    // due on day 60.
    if (point < dueFrom) dueFrom = point;
  }
  if (now >= byLifetime) return {true, RenewalReason::LifetimeLeft, now};
  return {false, RenewalReason::NotDue, dueFrom};
}

double WindowPointFor(std::string_view renewalId) {
  // FNV-1a: any stable spread will do, it guards nothing.
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : renewalId) {
    // Going through unsigned char gives the same hash whether char is signed or not, as the point
    // must not differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // FNV leaves the high bits of near-equal texts (serials in a row) close together; a final
  // mix spreads them over the whole window.
  hash ^= hash >> 33;
  // Unsigned multiplication wraps modulo 2^64, which the mix relies on.
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  // Keeping the top 53 bits lets a double hold the number exactly, so the result stays below 1.
  // Dividing all 64 bits by 2^64 could round up to 1.
  return static_cast<double>(hash >> 11) / static_cast<double>(1ull << 53);
}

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
  // Reached only by a value outside the enumerators.
  return "";
}

std::string TimeText(Clock::time_point time) {
  using namespace std::chrono;
  // floor, unlike a plain cast, rounds down before 1970 too, so the time of day below is never
  // negative. Seconds are dropped: 12:00:59 prints as 12:00.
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
