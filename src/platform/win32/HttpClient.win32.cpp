#include "platform/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/KeptError.h"
#include "platform/OpenSslOwned.h"
#include "platform/win32/CryptHandles.win32.h"
#include "platform/win32/NetHandles.win32.h"
// clang-format off
#include <shlwapi.h>  // UrlCombineW
#include <wincrypt.h>
// clang-format on
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace corvane::platform {
namespace {

using namespace win32;
using Clock = std::chrono::steady_clock;

// WinHTTP runs each request asynchronously and reports to OnStatus on a thread of its own; Get
// waits for each step, for a cancel and for its deadline at once. A request given up on stays in
// WinHTTP's hands until it says the handle is closing, so what its callback and its pending read
// touch lives here, owned by Get and by the request handle together.
struct Exchange {
  unique_handle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  DWORD error = 0;  // of the step that failed
  DWORD bytes = 0;  // available, or read
  std::vector<char> buffer = std::vector<char>(64 * 1024);
  std::string body;      // what is sent: WinHTTP reads it until the send completes
  std::string caBundle;  // extra roots: the chain is checked before the request goes out
  // The server's chain failed that check and the callback closed the handle: set on WinHTTP's
  // thread, read on the caller's.
  std::atomic<bool> rejected{false};
  // What the callback threw (on WinHTTP's thread), thrown again by the caller's wait.
  KeptError kept;
};
using ExchangeHolder = std::shared_ptr<Exchange>;

using Certificate = Owned<X509, X509_free>;
void FreeCertificates(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
using Certificates = Owned<STACK_OF(X509), FreeCertificates>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using StoreContext = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;
using Bio = Owned<BIO, BIO_free>;

// Whether the chain the server showed ends at a root the system trusts, for this host name.
bool SystemTrusts(PCCERT_CONTEXT certificate, const std::wstring& host) {
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  unique_cert_chain chain;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &parameters,
                               0, nullptr, chain.put()))
    return false;
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  https.pwszServerName = const_cast<wchar_t*>(host.c_str());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  const bool trusted =
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) &&
      status.dwError == 0;
  return trusted;
}

Certificate ToX509(PCCERT_CONTEXT certificate) {
  const unsigned char* der = certificate->pbCertEncoded;
  return Certificate(d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded)));
}

// Whether the chain ends at one of the bundle's roots. WinHTTP has already checked the name and
// the dates; it was told only to let an unknown root through to here.
bool BundleTrusts(PCCERT_CONTEXT certificate, const std::string& bundlePem) {
  const Store store(X509_STORE_new());
  const Certificates untrusted(sk_X509_new_null());
  const StoreContext context(X509_STORE_CTX_new());
  const Certificate leaf = ToX509(certificate);
  bool trusted = false;
  if (store && untrusted && context && leaf) {
    int roots = 0;
    if (const Bio bio{BIO_new_mem_buf(bundlePem.data(), static_cast<int>(bundlePem.size()))}) {
      while (const Certificate root{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)})
        roots += X509_STORE_add_cert(store.get(), root.get()) == 1;  // the store takes its own
    }
    // The intermediates the server sent come with its certificate's store.
    for (PCCERT_CONTEXT other = nullptr;
         (other = CertEnumCertificatesInStore(certificate->hCertStore, other)) != nullptr;) {
      Certificate intermediate = ToX509(other);
      if (intermediate && sk_X509_push(untrusted.get(), intermediate.get()) > 0)
        intermediate.release();  // the stack holds it now
    }
    trusted = roots > 0 &&
              X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) == 1 &&
              X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) == 1 &&
              X509_verify_cert(context.get()) == 1;
  }
  ERR_clear_error();
  return trusted;
}

std::wstring HostOf(HINTERNET request) {
  wchar_t url[2048];
  DWORD size = sizeof url;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url, &size)) return {};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = DWORD(-1);
  if (!WinHttpCrackUrl(url, 0, 0, &parts)) return {};
  return std::wstring(parts.lpszHostName, parts.dwHostNameLength);
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* info,
                       DWORD length) {
  auto* holder = reinterpret_cast<ExchangeHolder*>(context);
  if (holder == nullptr) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    const std::unique_ptr<ExchangeHolder> share(holder);  // the handle's, handed over by Open
    return;
  }
  Exchange& x = **holder;
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
    // The connection is up and nothing is sent yet: the one moment to refuse a server whose
    // root only the bundle may vouch for.
    if (x.caBundle.empty() || x.rejected) return;
    // A check that throws (no memory for the chain) refuses the server: the request never goes
    // out, and the caller's wait throws what the check threw.
    const bool trusted = x.kept.Run(
        [&] {
          unique_cert_context certificate;
          DWORD size = sizeof(PCCERT_CONTEXT);
          const bool known = WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT,
                                                certificate.put(), &size) &&
                             certificate;
          return known && (SystemTrusts(certificate.get(), HostOf(handle)) ||
                           BundleTrusts(certificate.get(), x.caBundle));
        },
        false);
    if (!trusted) {
      x.rejected = true;
      x.error = ERROR_WINHTTP_SECURE_INVALID_CA;
      WinHttpCloseHandle(handle);
      SetEvent(x.done.get());
    }
    return;
  }
  if (x.rejected) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      x.bytes = *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      x.bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      x.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      if (x.error == ERROR_SUCCESS) x.error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    default:
      return;
  }
  SetEvent(x.done.get());
}

std::string ErrorText(DWORD code) {
  if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return SystemErrorText(code);
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  unique_hlocal owner(buffer);
  if (length == 0 || buffer == nullptr) return "WinHTTP error " + std::to_string(code) + ".";
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  return WideToUtf8(text);
}

HttpResult Failure(DWORD code, std::string error = {}) {
  HttpResult result;
  result.errorCode = code;
  result.error = error.empty() ? ErrorText(code) : std::move(error);
  return result;
}

DWORD Milliseconds(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0, 0x7FFFFFFF));
}

struct Url {
  bool secure = false;
  std::wstring host, pathAndQuery;
  INTERNET_PORT port = 0;
};

std::optional<Url> CrackUrl(const std::wstring& text) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(text.c_str(), 0, 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::nullopt;
  Url url;
  url.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  url.port = parts.nPort;
  url.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  url.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (url.pathAndQuery.empty()) url.pathAndQuery = L"/";
  return url;
}

class Request {
 public:
  Request(std::stop_token stop, Clock::time_point deadline)
      : stop_(std::move(stop)), deadline_(deadline) {}

  // Opens the request on `connection`; the handle then shares the exchange.
  DWORD Open(HINTERNET connection, const Url& url, const std::wstring& method,
             const std::string& caBundle) {
    exchange_->caBundle = url.secure ? caBundle : std::string();
    request_.reset(WinHttpOpenRequest(connection, method.c_str(), url.pathAndQuery.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      url.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) return GetLastError();
    // Redirects are followed by Get, which counts them and refuses https to http.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never))
      return GetLastError();
    if (!exchange_->caBundle.empty()) {
      // Only an unknown root is let through, to the check before sending; names, dates and
      // revocation stay WinHTTP's.
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags))
        return GetLastError();
    }
    // The handle's share of the exchange: freed here until the callback is in place, then by
    // the callback when the handle says it is closing.
    auto holder = std::make_unique<ExchangeHolder>(exchange_);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder.get());
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
      return GetLastError();
    if (WinHttpSetStatusCallback(request_.get(), &OnStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_HANDLES |
                                     WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      const DWORD error = GetLastError();
      request_.reset();  // without a callback, no closing notice comes: the holder stays ours
      return error;
    }
    holder.release();  // OnStatus frees it at WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING
    context_ = context;
    return ERROR_SUCCESS;
  }

  DWORD SendAndReceiveHeaders(const HttpHeaders& headers, const std::string& body) {
    std::wstring lines;
    for (const auto& [name, value] : headers)
      lines += Utf8ToWide(name) + L": " + Utf8ToWide(value) + L"\r\n";
    exchange_->body = body;
    const auto size = static_cast<DWORD>(exchange_->body.size());
    if (!WinHttpSendRequest(
            request_.get(), lines.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : lines.c_str(),
            lines.empty() ? 0 : static_cast<DWORD>(-1L),
            size == 0 ? WINHTTP_NO_REQUEST_DATA : exchange_->body.data(), size, size, context_))
      return Closed(GetLastError());
    if (const DWORD error = Await()) return Closed(error);
    if (!WinHttpReceiveResponse(request_.get(), nullptr)) return Closed(GetLastError());
    return Closed(Await());
  }

  HttpHeaders Headers() const {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                        WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                             WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
      return {};
    text.resize(size / sizeof(wchar_t));
    HttpHeaders headers;
    const std::string raw = WideToUtf8(text);
    std::size_t start = raw.find("\r\n");  // past the status line
    while (start != std::string::npos && start + 2 < raw.size()) {
      start += 2;
      const std::size_t end = raw.find("\r\n", start);
      const std::string line =
          raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end;
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::size_t value = colon + 1;
      while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
      headers.emplace_back(line.substr(0, colon), line.substr(value));
    }
    return headers;
  }

  int Status() const {
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return static_cast<int>(status);
  }

  std::wstring Location() const {
    DWORD size = 0;
    WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                             text.data(), &size, WINHTTP_NO_HEADER_INDEX))
      return {};
    text.resize(size / sizeof(wchar_t));
    return text;
  }

  std::optional<std::uint64_t> ContentLength() {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                             WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
      return std::nullopt;
    wchar_t* end = nullptr;
    const unsigned long long value = wcstoull(text, &end, 10);
    if (end == text || *end != L'\0') return std::nullopt;
    return value;
  }

  // The body, up to `maxBytes`, or piece by piece into the sink (no cap then); a longer one fails.
  DWORD ReadBody(std::string& body, std::size_t maxBytes, const HttpRequestOptions& options) {
    Exchange& x = *exchange_;
    const std::optional<std::uint64_t> total = options.bodySink ? ContentLength() : std::nullopt;
    std::uint64_t received = 0;
    // Straight reads into the fixed buffer: one round trip a piece, and pieces as large as the
    // buffer, where asking first how much is there took two trips for a few kilobytes each.
    for (;;) {
      if (!WinHttpReadData(request_.get(), x.buffer.data(), static_cast<DWORD>(x.buffer.size()),
                           nullptr))
        return GetLastError();
      if (const DWORD error = Await()) return error;
      if (x.bytes == 0) return ERROR_SUCCESS;
      if (options.bodySink) {
        received += x.bytes;
        if (!options.bodySink(std::string_view(x.buffer.data(), x.bytes), received, total))
          return ERROR_WINHTTP_OPERATION_CANCELLED;
        continue;
      }
      if (body.size() + x.bytes > maxBytes) return ERROR_FILE_TOO_LARGE;
      body.append(x.buffer.data(), x.bytes);
    }
  }

 private:
  // Waits for the step just started; its error, or the cancel's or the deadline's.
  DWORD Await() {
    // The stop is looked at between short waits rather than through a stop callback: under
    // MinGW and Wine, a stop callback's destructor could hang when another thread had run it,
    // and the thread that closes a window waits for this one.
    for (;;) {
      if (stop_.stop_requested()) return ERROR_WINHTTP_OPERATION_CANCELLED;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return ERROR_WINHTTP_TIMEOUT;
      const DWORD slice = std::min<DWORD>(Milliseconds(left) + 1, 50);
      switch (WaitForSingleObject(exchange_->done.get(), slice)) {
        case WAIT_OBJECT_0: {
          if (exchange_->kept.Kept()) {
            // The callback refused the server when its check threw, and closed the handle.
            if (exchange_->rejected) request_.release();
            exchange_->kept.Rethrow();
          }
          // Wine passes the socket's own time-out through; callers see one code for a time-out.
          const DWORD error = std::exchange(exchange_->error, 0);
          return error == WSAETIMEDOUT ? ERROR_WINHTTP_TIMEOUT : error;
        }
        case WAIT_TIMEOUT:
          continue;
        default:
          return GetLastError();
      }
    }
  }

  // The check before sending closed the handle itself; ours must not close it again.
  DWORD Closed(DWORD error) {
    if (exchange_->rejected) {
      request_.release();
      return ERROR_WINHTTP_SECURE_INVALID_CA;
    }
    return error;
  }

  std::stop_token stop_;
  Clock::time_point deadline_;
  ExchangeHolder exchange_ = std::make_shared<Exchange>();
  DWORD_PTR context_ = 0;
  unique_hinternet request_;  // closed first: WinHTTP then lets go of the exchange in its time
};

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class WinHttpClient : public HttpClient {
 public:
  HttpResult Get(const std::string& url, const HttpRequestOptions& options,
                 std::stop_token stop) override {
    HttpRequest request;
    request.url = url;
    return Send(request, options, std::move(stop));
  }

  HttpResult Send(const HttpRequest& sent, const HttpRequestOptions& options,
                  std::stop_token stop) override {
    const std::string& url = sent.url;
    const bool follows = sent.method == "GET";
    const auto deadline = Clock::now() + options.totalTimeout;
    if (stop.stop_requested()) return Failure(ERROR_WINHTTP_OPERATION_CANCELLED);

    const std::wstring agent =
        Utf8ToWide(options.userAgent.empty() ? "Corvane" : options.userAgent);
    unique_hinternet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                         WINHTTP_FLAG_ASYNC));
    if (!session && GetLastError() == ERROR_INVALID_PARAMETER)  // before Windows 8.1
      session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                WINHTTP_FLAG_ASYNC));
    if (!session) return Failure(GetLastError());
    const int connect = static_cast<int>(Milliseconds(options.connectTimeout));
    const int receive = static_cast<int>(Milliseconds(options.receiveTimeout));
    if (!WinHttpSetTimeouts(session.get(), connect, connect, receive, receive))
      return Failure(GetLastError());
    // The wait for the reply's head has a time-out of its own, longer than any receive's.
    DWORD headWait = Milliseconds(options.receiveTimeout);
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headWait,
                          sizeof headWait))
      return Failure(GetLastError());

    std::wstring current = Utf8ToWide(url);
    for (int redirects = 0;; ++redirects) {
      const auto parts = CrackUrl(current);
      if (!parts) return Failure(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Not an http or https URL.");
      unique_hinternet connection(
          WinHttpConnect(session.get(), parts->host.c_str(), parts->port, 0));
      if (!connection) return Failure(GetLastError());
      Request request(stop, deadline);
      if (const DWORD error =
              request.Open(connection.get(), *parts, Utf8ToWide(sent.method), options.caBundlePem))
        return Failure(error);
      if (const DWORD error = request.SendAndReceiveHeaders(sent.headers, sent.body)) {
        if (error == ERROR_WINHTTP_SECURE_INVALID_CA && !options.caBundlePem.empty())
          return Failure(error,
                         "The server's certificate is not from a trusted root (neither the "
                         "system's nor the given bundle's).");
        return Failure(error);
      }

      const int status = request.Status();
      const std::wstring location =
          follows && IsRedirect(status) ? request.Location() : std::wstring();
      if (!location.empty()) {
        if (redirects >= std::max(0, options.maxRedirects))
          return Failure(ERROR_WINHTTP_REDIRECT_FAILED,
                         "More than " + std::to_string(options.maxRedirects) + " redirects.");
        const auto next = Resolve(current, location);
        if (!next) return Failure(ERROR_WINHTTP_REDIRECT_FAILED, "A redirect to a bad URL.");
        const auto nextParts = CrackUrl(*next);
        if (parts->secure && nextParts && !nextParts->secure)
          return Failure(ERROR_WINHTTP_REDIRECT_FAILED, "A redirect from https to http.");
        current = *next;
        continue;
      }
      HttpResult result;
      result.contentLength = request.ContentLength();
      result.headers = request.Headers();
      if (const DWORD error = request.ReadBody(result.body, options.maxBodyBytes, options)) {
        if (error == ERROR_FILE_TOO_LARGE)
          return Failure(error, "The reply is longer than " + std::to_string(options.maxBodyBytes) +
                                    " bytes.");
        return Failure(error);
      }
      result.completed = true;
      result.status = status;
      return result;
    }
  }

 private:
  static std::optional<std::wstring> Resolve(const std::wstring& base,
                                             const std::wstring& relative) {
    std::wstring combined(base.size() + relative.size() + 16, L'\0');
    DWORD length = static_cast<DWORD>(combined.size());
    HRESULT result = UrlCombineW(base.c_str(), relative.c_str(), combined.data(), &length, 0);
    if (result == E_POINTER) {  // escaping made it longer; `length` says how long
      combined.resize(length + 1);
      length = static_cast<DWORD>(combined.size());
      result = UrlCombineW(base.c_str(), relative.c_str(), combined.data(), &length, 0);
    }
    if (FAILED(result)) return std::nullopt;
    combined.resize(length);
    return combined;
  }
};

}  // namespace

std::unique_ptr<HttpClient> CreateSystemHttpClient() { return std::make_unique<WinHttpClient>(); }

}  // namespace corvane::platform
