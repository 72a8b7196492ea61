// libFuzzer entry: the input is a reply body from an ACME server. Whatever it holds, the JSON
// reader either gives a value or throws AcmeError, and so does reading it as a problem document;
// ReadProblem, which takes any reply, never throws. Held too: every string the reader gives back
// is quoted by JsonQuote into text that reads back to the same string.
//
// The reader stands over nlohmann-json's SAX parser, and its answer is held against the library's
// own DOM parse: it takes exactly the texts the library takes that nest no deeper than its limit,
// and gives the same values (numbers as doubles, members in the order sent; where a name comes
// twice, the library keeps the last and Find the first, so both are compared).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/AcmeJson.h"
#include "certificates/acme/AcmeProtocol.h"

namespace {

using namespace corvane::certificates::acme;

void CheckQuoting(const std::string& text) {
  try {
    const JsonValue back = ParseJson(JsonQuote(text));
    if (back.kind != JsonValue::Kind::String || back.text != text) {
      std::fputs("a quoted string reads back as something else\n", stderr);
      std::abort();
    }
  } catch (const AcmeError& e) {
    std::fprintf(stderr, "a quoted string does not read back: %s\n", e.what());
    std::abort();
  }
}

// Reads every member the client looks for, at every depth, as the client does.
void Walk(const JsonValue& value) {
  if (value.kind == JsonValue::Kind::String) CheckQuoting(value.text);
  for (const auto& name : value.names) CheckQuoting(name);
  for (const char* name : {"status", "type", "detail", "value", "url", "token", "finalize"}) {
    (void)value.String(name);
    try {
      (void)value.Int(name);
    } catch (const AcmeError&) {
    }
  }
  try {
    (void)ProblemFromJson(value).Text();
  } catch (const AcmeError&) {
  }
  for (const auto& item : value.items) Walk(item);
}

// Values from the root to the deepest leaf, the root included; what the reader's limit counts.
std::size_t Levels(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& item : value) deepest = std::max(deepest, Levels(item));
  return 1 + deepest;
}
constexpr std::size_t kMaxLevels = 65;

[[noreturn]] void Disagree(const char* what, const std::string& body) {
  std::fprintf(stderr, "the reader and nlohmann-json disagree: %s\n%s\n", what, body.c_str());
  std::abort();
}

bool Same(const JsonValue& ours, const nlohmann::json& theirs) {
  using Kind = JsonValue::Kind;
  switch (ours.kind) {
    case Kind::Null:
      return theirs.is_null();
    case Kind::Bool:
      return theirs.is_boolean() && theirs.get<bool>() == ours.boolean;
    case Kind::Number:
      return theirs.is_number() && theirs.get<double>() == ours.number;
    case Kind::String:
      return theirs.is_string() && theirs.get_ref<const std::string&>() == ours.text;
    case Kind::Array:
      if (!theirs.is_array() || theirs.size() != ours.items.size()) return false;
      for (std::size_t i = 0; i < ours.items.size(); ++i)
        if (!Same(ours.items[i], theirs[i])) return false;
      return true;
    case Kind::Object: {
      if (!theirs.is_object() || ours.names.size() != ours.items.size()) return false;
      std::size_t distinct = 0;
      for (std::size_t i = 0; i < ours.names.size(); ++i) {
        const auto found = theirs.find(ours.names[i]);
        if (found == theirs.end()) return false;
        // The library keeps the last of a name; Find answers with the first.
        bool last = true;
        for (std::size_t j = i + 1; j < ours.names.size() && last; ++j)
          last = ours.names[j] != ours.names[i];
        if (last && !Same(ours.items[i], *found)) return false;
        if (ours.Find(ours.names[i]) !=
            &ours.items[std::find(ours.names.begin(), ours.names.end(), ours.names[i]) -
                        ours.names.begin()])
          return false;
        distinct += last ? 1 : 0;
      }
      return distinct == theirs.size();
    }
  }
  return false;
}

void Compare(const std::string& body) {
  std::optional<JsonValue> ours;
  try {
    ours = ParseJson(body);
  } catch (const AcmeError&) {
  }
  const nlohmann::json theirs = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  const bool libraryTakes = !theirs.is_discarded();
  if (ours && !libraryTakes) Disagree("taken, though the library refuses it", body);
  if (!ours && libraryTakes && Levels(theirs) <= kMaxLevels)
    Disagree("refused, though the library takes it and it nests within the limit", body);
  if (ours && Levels(theirs) > kMaxLevels) Disagree("taken, though it nests too deep", body);
  if (ours && !Same(*ours, theirs)) Disagree("another value", body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  Compare(body);
  try {
    Walk(ParseJson(body));
  } catch (const AcmeError&) {
  }
  corvane::platform::HttpResult reply;
  reply.completed = true;
  reply.status = 400;
  reply.body = body;
  if (ReadProblem(reply).Text().empty()) {
    std::fputs("a problem without a text\n", stderr);
    std::abort();
  }
  return 0;
}
