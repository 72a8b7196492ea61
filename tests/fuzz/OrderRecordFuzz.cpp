// libFuzzer entry: the input is an order record as `renew` finds it beside a certificate, written
// by us or edited by hand. Reading it gives a record or throws AcmeError; a record it gives is
// written back by OrderRecordJson into text that reads back to the same record, and that text is
// written again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "certificates/acme/AcmeClient.h"
#include "certificates/acme/Renewal.h"

namespace {

using namespace corvane::certificates::acme;

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  OrderRecord record;
  try {
    record = ParseOrderRecord(input);
  } catch (const AcmeError& e) {
    if (std::string_view(e.what()).empty()) Fail("a refusal without a reason", std::string(input));
    return 0;
  }
  // What was accepted holds what the reader promises.
  if (record.names.empty() || record.accountKey.empty() || !IsHttpsUrl(record.directory) ||
      (record.challenge != "http-01" && record.challenge != "dns-01") || record.httpPort < 1 ||
      record.httpPort > 65535)
    Fail("an accepted record breaks its own rules", std::string(input));
  const std::string written = OrderRecordJson(record);
  OrderRecord back;
  try {
    back = ParseOrderRecord(written);
  } catch (const AcmeError& e) {
    Fail("a written record does not read back", written + "\n" + e.what());
  }
  if (!(back == record)) Fail("a written record reads back as another", written);
  if (OrderRecordJson(back) != written) Fail("a record is written two ways", written);
  return 0;
}
