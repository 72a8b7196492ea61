// libFuzzer entry: the input is a reply body from an ACME server. Whatever it holds, the JSON
// reader either gives a value or throws AcmeError, and so does reading it as a problem document;
// ReadProblem, which takes any reply, never throws. Held too: every string the reader gives back
// is quoted by JsonQuote into text that reads back to the same string. The same bytes as an order
// record (a file anyone with the folder may edit): read or refused with AcmeError, and a record
// that is read is written back as one that reads back the same (its names already as acme takes
// them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/AcmeJson.h"
#include "certificates/acme/AcmeProtocol.h"
#include "certificates/acme/Renewal.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  try {
    Walk(ParseJson(body));
  } catch (const AcmeError&) {
  }
  std::optional<OrderRecord> record;
  try {
    record = ParseOrderRecord(body, "fuzz.order.json");
  } catch (const AcmeError&) {
  }
  if (record) {
    try {
      if (ParseOrderRecord(OrderRecordJson(*record)) != *record) {
        std::fputs("an order record is written back as another\n", stderr);
        std::abort();
      }
    } catch (const AcmeError& e) {
      std::fprintf(stderr, "an order record written back is refused: %s\n", e.what());
      std::abort();
    }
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
