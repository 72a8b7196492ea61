// The host's HTTP client: libcurl (Debian's OpenSSL flavour), for corvane-cert on Linux and the
// tests against a local ACME server.
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <mutex>

namespace corvane::platform {
namespace {

// The state of one Send call. It lives on Send's stack, and libcurl hands its address back to the
// three callbacks as their context, so it must outlast curl_easy_perform.
struct Transfer {
  const HttpRequestOptions* options = nullptr;
  std::stop_token stop;
  HttpResult result;
  std::uint64_t received = 0;
  // Stopping from OnBody looks like a plain write error to libcurl. These two flags let Send tell
  // the reasons apart afterwards.
  bool tooLarge = false;
  bool sinkStopped = false;
};

// libcurl goes on only if the returned count equals the bytes it delivered. Returning 0 for a
// non-empty chunk ends the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  // With a sink the chunk goes straight to it and result.body stays empty, so maxBodyBytes does
  // not apply here. The sink sees the running total with this chunk already counted.
  if (t.options->bodySink) {
    t.received += bytes;
    if (!t.options->bodySink(std::string_view(data, bytes), t.received, t.result.contentLength)) {
      t.sinkStopped = true;
      return 0;
    }
    return bytes;
  }
  // Checked before appending, so the body never grows past the limit. With a limit of 10 and 8
  // bytes held, a chunk of 2 is taken and a chunk of 3 ends the transfer.
  if (t.result.body.size() + bytes > t.options->maxBodyBytes) {
    t.tooLarge = true;
    return 0;
  }
  t.result.body.append(data, bytes);
  return bytes;
}

// Called with one header line at a time, not null-terminated, hence the string_view with an
// explicit length. Each path returns the full size, because a smaller number would end the
// transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each reply of a redirect chain starts with its status line; only the last one's headers count.
  if (line.starts_with("HTTP/")) {
    t.result.headers.clear();
    t.result.contentLength.reset();
    return size * count;
  }
  const auto colon = line.find(':');
  // The blank line that closes the headers has no colon and is passed over here.
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  t.result.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  // The length test makes this a match of the whole name, so a longer name that only begins with
  // "content-length" does not count. The comparison ignores letter case.
  if (t.result.headers.back().first.size() == 14 &&
      curl_strnequal(line.data(), "content-length", 14)) {
    // std::stoull throws on text that is no number or is too large. The exception must not leave
    // through libcurl's C code; contentLength then simply stays unset.
    try {
      t.result.contentLength = std::stoull(std::string(value));
    } catch (...) {
    }
  }
  return size * count;
}

// A non-zero answer makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK, which Send reports
// as canceled.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->stop.stop_requested() ? 1 : 0;
}

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient() {
    static std::once_flag once;
    // libcurl's global set-up must be done before the first handle and once for the process,
    // however many clients are created and on whichever threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResult Get(const std::string& url, const HttpRequestOptions& options,
                 std::stop_token stop) override {
    HttpRequest request;
    request.url = url;
    return Send(request, options, std::move(stop));
  }

  HttpResult Send(const HttpRequest& request, const HttpRequestOptions& options,
                  std::stop_token stop) override {
    Transfer t;
    t.options = &options;
    t.stop = std::move(stop);
    // A stop requested before the call is answered without touching the network.
    if (t.stop.stop_requested()) return Failed("The operation has been canceled.");
    if (!request.url.starts_with("http://") && !request.url.starts_with("https://"))
      return Failed("Not an http or https URL.");
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return Failed("libcurl could not start a request.");
    curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so the temporary string may go at once. The list itself
    // must stay until the transfer is over.
    for (const auto& [name, value] : request.headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for small bodies.
    headers = curl_slist_append(headers, "Expect:");
    // Zeroed so that an empty text can later be recognised as "libcurl gave no details". It must
    // live until the handle is cleaned up.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    const std::string agent = options.userAgent.empty() ? "Corvane" : options.userAgent;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which does not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The narrow rule comes first; the GET branch widens it for a URL that starts as http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (request.method == "GET") {
      // With 0 or less, redirects are not followed and the 3xx reply itself is the result. The
      // lower bound of 0 matters because libcurl reads -1 as "no limit".
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(std::max(0, options.maxRedirects)));
      // http may only be redirected to http(s) while it is http; https only to https.
      if (request.url.starts_with("http://"))
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    } else if (request.method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // libcurl keeps only the pointer, so request.body must stay unchanged until the transfer
      // ends. The explicit size lets a body contain zero bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.method == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
      // This replaces only the method word. For a PUT with a body, POSTFIELDS makes libcurl send
      // the data and this line makes the request say PUT.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (!request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
      }
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options.totalTimeout.count()));
    // A stalled transfer: less than a byte a second for the receive time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts in whole seconds here: 2500 ms becomes 2, and 400 ms becomes 0 and is raised
    // to 1, since 0 would turn the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, long(options.receiveTimeout.count() / 1000)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob bundle{};
    if (!options.caBundlePem.empty()) {
      // The extra roots join the system's: the blob replaces the CA file, the system's folder
      // stays as the CA path.
      bundle.data = const_cast<char*>(options.caBundlePem.data());
      bundle.len = options.caBundlePem.size();
      // libcurl takes its own copy, so neither the blob struct nor the PEM text has to outlive
      // this call.
      bundle.flags = CURL_BLOB_COPY;
      curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &bundle);
      curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default. Without this line OnProgress would never run and a stop
    // request would go unnoticed during the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Must come before the cleanup, which destroys the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The flags are looked at before the general texts, as a write error alone would hide the
    // reason. A fresh result is returned, so headers and body received so far are dropped. An HTTP
    // status such as 404 does not come here: it is a completed transfer.
    if (code != CURLE_OK) {
      HttpResult failed;
      failed.errorCode = static_cast<std::uint32_t>(code);
      if (t.tooLarge)
        failed.error =
            "The reply is longer than " + std::to_string(options.maxBodyBytes) + " bytes.";
      else if (code == CURLE_ABORTED_BY_CALLBACK || t.sinkStopped)
        failed.error = "The operation has been canceled.";
      else if (code == CURLE_TOO_MANY_REDIRECTS)
        failed.error = "More than " + std::to_string(options.maxRedirects) + " redirects.";
      else
        failed.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
      return failed;
    }
    t.result.completed = true;
    t.result.status = static_cast<int>(status);
    // The move is needed because a member of a local is otherwise copied, body and all.
    return std::move(t.result);
  }

 private:
  static HttpResult Failed(std::string text) {
    HttpResult result;
    result.error = std::move(text);
    return result;
  }
};

}  // namespace

std::unique_ptr<HttpClient> CreateSystemHttpClient() { return std::make_unique<CurlHttpClient>(); }

}  // namespace corvane::platform
