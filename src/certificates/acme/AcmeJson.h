#pragma once
// The little JSON the ACME exchange needs, over nlohmann-json: a reader for the server's objects
// (directory, order, authorization, problem) and quoting for the ones we write.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::certificates::acme {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                // a string's value
  std::vector<JsonValue> items;    // an array's values, or an object's member values
  std::vector<std::string> names;  // an object's member names, one for each of `items`

  // The member of that name, or nullptr (also for a value that is no object).
  const JsonValue* Find(std::string_view name) const;
  // The member's string value; empty when missing or not a string.
  std::string String(std::string_view name) const;
  // The member's number as an int; nothing when missing or not a number. Throws AcmeError for
  // a number that has no int value: the server's text decides it, so no cast may be undefined.
  std::optional<int> Int(std::string_view name) const;
};

// Throws AcmeError for text that is not one JSON value, holds a number beyond a double's range, a
// string that is not UTF-8 or values nested more than 64 deep. `what` names the text in that
// message ("… is not valid JSON"): the server's reply unless the caller read it from elsewhere.
JsonValue ParseJson(std::string_view text, std::string_view what = "The server's reply");

// The text as a JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuote(std::string_view text);

}  // namespace corvane::certificates::acme
