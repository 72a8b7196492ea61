// libFuzzer entry: the input is a reply body from the external-address service the user named.
// The about page shows either kServiceIpNotAvailable or an address, never other text from the
// service; an address is the whole reply without its surrounding blanks. IsIpAddressText agrees
// with the C library's inet_pton on every text (both take IPv4 only as four decimal parts without
// leading zeros, IPv6 with an IPv4 tail, no zone, no prefix).
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ExternalIpLookup.h"

namespace {

using namespace corvane;

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

bool LibraryTakes(const std::string& text) {
  unsigned char address[16];
  return inet_pton(AF_INET, text.c_str(), address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);

  // inet_pton reads a C string: text with a NUL would be judged by its first part only.
  if (body.find('\0') == std::string::npos && settings::IsIpAddressText(body) != LibraryTakes(body))
    Fail(settings::IsIpAddressText(body) ? "taken, though inet_pton refuses it"
                                         : "refused, though inet_pton takes it",
         body);

  platform::HttpResult reply;
  reply.completed = true;
  reply.status = 200;
  reply.body = body;
  const std::string shown = settings::ExternalIpText(reply);
  if (shown != settings::kServiceIpNotAvailable) {
    if (!settings::IsIpAddressText(shown) || shown.size() > 45 ||
        body.find(shown) == std::string::npos)
      Fail("shown text that is no address of the reply", shown);
    for (const unsigned char c : shown)
      if (c <= ' ' || c >= 0x7f) Fail("an address with a blank or a control", shown);
  }
  // Only a complete 200 reply is read at all.
  for (const int status : {0, 204, 301, 404, 500}) {
    reply.status = status;
    if (settings::ExternalIpText(reply) != settings::kServiceIpNotAvailable)
      Fail("an address from a reply that is no success", body);
  }
  reply.status = 200;
  reply.completed = false;
  if (settings::ExternalIpText(reply) != settings::kServiceIpNotAvailable)
    Fail("an address from a request that failed", body);
  return 0;
}
