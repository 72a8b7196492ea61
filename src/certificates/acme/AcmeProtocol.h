#pragma once
// The ACME client's pieces that need no cryptography: base64url, the JWK text, problem
// documents, the order's names.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/AcmeJson.h"
#include "platform/HttpClient.h"

namespace corvane::certificates::acme {

std::string Base64Url(std::string_view bytes);  // no padding

// The RSA public key as a JWK with its members in lexical order and no white space: the text
// that RFC 7638 hashes for the thumbprint. e and n are base64url already.
std::string JwkJson(std::string_view e, std::string_view n);

// An RFC 7807 problem document as the server sent it.
struct Problem {
  std::string type;  // "urn:ietf:params:acme:error:badNonce", …
  std::string detail;
  int status = 0;
  std::vector<std::string> subproblems;  // "identifier: detail"
  std::string Text() const;              // the detail for people, with the sub-problems
};
Problem ProblemFromJson(const JsonValue& json);
// A reply of 400 or more as a problem; a body that is no problem document still gives a text.
Problem ReadProblem(const platform::HttpResult& reply);

// A time as the clock holds it. The clock's nanoseconds reach only from 1677 to 2262, yet
// certificates and servers write years up to 9999 (9999-12-31 is how a certificate says it never
// expires): a time beyond is taken as the nearest one the clock holds, with room left for the
// differences renewal takes between two of them, so that no conversion overflows and a far
// future never reads as the past.
std::chrono::system_clock::time_point ClockTime(std::chrono::sys_seconds time);

// An RFC 3339 date-time ("2027-01-05T12:00:00Z", fractions and offsets allowed) as a time
// point; nothing for any other text.
std::optional<std::chrono::system_clock::time_point> ParseRfc3339(std::string_view text);

}  // namespace corvane::certificates::acme
