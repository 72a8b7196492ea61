// libFuzzer entry: the input is an update page as a server would send it. Every address the page
// leads to answers with the same page, so the META reader, the qlRedirection chain and the
// address resolution all run on fuzzed text. Held: no request ever leaves https, the chain ends
// within its hop limit, a resolved address is http(s), and the version compare is a strict
// order (never newer than itself, never newer both ways).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/UpdateCheck.h"

namespace {

using namespace corvane;

[[noreturn]] void Finding(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

class EchoServer : public platform::HttpClient {
 public:
  explicit EchoServer(std::string_view page) : page_(page) {}
  platform::HttpResult Get(const std::string& url, const platform::HttpRequestOptions&,
                           std::stop_token) override {
    std::string_view trimmed = url;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
      trimmed.remove_prefix(1);
    if (!StartsWithNoCase(trimmed, "https://")) Finding("a request left https", url);
    if (++requests_ > 6) Finding("more requests than the hop limit allows", url);
    platform::HttpResult result;
    result.completed = true;
    result.status = 200;
    result.body = std::string(page_);
    return result;
  }

 private:
  std::string_view page_;
  int requests_ = 0;
};

void CheckOrder(std::string_view a, std::string_view b) {
  using update::IsNewer;
  using update::VersionFormat;
  for (const auto format :
       {VersionFormat::Standard, VersionFormat::String, VersionFormat::Number}) {
    if (IsNewer(a, a, format)) Finding("a version is newer than itself", a);
    if (IsNewer(a, b, format) && IsNewer(b, a, format)) Finding("newer both ways", b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  EchoServer server(html);
  const update::PageRead read = update::ReadUpdatePage(server, "https://updates.test/page.html");
  const update::UpdatePage page = update::ParseUpdatePage(html);
  if (read.ok && read.page != page) Finding("a read page differs from the parsed one", html);

  CheckOrder("1.2.3.4", page.productVersion);
  CheckOrder(page.productVersion, page.productName);
  CheckOrder(page.runParameters, page.control);

  for (const std::string* reference : {&page.updateUrl, &page.redirectionUrl, &page.siteWeb}) {
    if (const auto url = update::ResolveUrl("https://updates.test/dir/page.html?q#f", *reference)) {
      if (!StartsWithNoCase(*url, "http://") && !StartsWithNoCase(*url, "https://"))
        Finding("resolved to another scheme", *url);
    }
  }
  if (update::IsSafeFileName(page.clientFileName)) {
    const std::string_view name = page.clientFileName;
    if (name.find_first_of("\\/:") != std::string_view::npos) Finding("a path kept as name", name);
  }
  return 0;
}
