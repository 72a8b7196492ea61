// libFuzzer entry: the input is what a client sent to the http-01 responder. The responder reads
// until ParseRequestHead says the head is no longer incomplete, so the verdict on any prefix that
// is already decided must stand for everything the client sends after it; otherwise a request
// would be answered differently depending on how the network cut it into pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "certificates/acme/ChallengeResponder.h"

namespace {

using corvane::certificates::acme::kMaxRequestHead;
using corvane::certificates::acme::ParseRequestHead;
using corvane::certificates::acme::RequestHead;

[[noreturn]] void Finding(const char* what, std::size_t at) {
  std::fprintf(stderr, "%s (prefix of %zu bytes)\n", what, at);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  const RequestHead whole = ParseRequestHead(received);
  if (whole.state == RequestHead::State::Incomplete && size >= kMaxRequestHead)
    Finding("a head at the cap is still incomplete", size);
  if (whole.state == RequestHead::State::Complete) {
    if (whole.method.empty() || whole.path.empty()) Finding("a complete head lacks a part", size);
    for (const std::string_view part :
         {std::string_view(whole.method), std::string_view(whole.path)})
      if (part.find_first_of(" \r\n") != std::string_view::npos)
        Finding("a method or path holds a separator", size);
  }
  // The earliest decided prefix: from there on the verdict may not change. Only a line end or
  // the cap can decide a head, so only the prefixes that end there are looked at.
  for (std::size_t at = 0; at <= size; ++at) {
    if (at != kMaxRequestHead && at != size && (at == 0 || received[at - 1] != '\n')) continue;
    const RequestHead head = ParseRequestHead(received.substr(0, at));
    if (head.state == RequestHead::State::Incomplete) continue;
    if (head.state != whole.state || head.method != whole.method || head.path != whole.path)
      Finding("more bytes changed a decided head", at);
    break;
  }
  return 0;
}
