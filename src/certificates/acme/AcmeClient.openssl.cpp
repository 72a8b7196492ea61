/*
 * Speaks the ACME protocol to a certificate server over the injected HttpClient and does the key,
 * signature and CSR work with OpenSSL. The public methods are thin steps over Impl, whose Post
 * signs a request and sends it through Exchange, the one place that calls the HTTP client. The
 * steps share the account key, the account URL, the directory's addresses and the latest replay
 * nonce. A key must be set first, then Register or FindAccount run, before orders can be made,
 * read or finalised. NewOrder, Submit and Finalize then carry an order from its names to the PEM
 * chain, with Wait polling the server in between.
 */
#include "certificates/acme/AcmeClient.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <map>
#include <thread>

#include "certificates/acme/AcmeJson.h"
#include "certificates/acme/AcmeProtocol.h"
#include "platform/OpenSslOwned.h"

namespace corvane::certificates::acme {
namespace {

using platform::Owned;

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Bio = Owned<BIO, BIO_free_all>;

// OpenSSL's first queued reason, for the end of our texts.
std::string OpenSslReason() {
  // The earliest queued error is nearest to the cause. Clearing the rest keeps a later failure
  // from reporting a reason left over from this one.
  const unsigned long first = ERR_get_error();
  ERR_clear_error();
  if (first == 0) return "unknown reason";
  const char* text = ERR_reason_error_string(first);
  return text != nullptr ? text : "error " + std::to_string(ERR_GET_REASON(first));
}

// OpenSSL calls this only for an encrypted PEM. Returning -1 makes the read fail, so an empty
// password ends in an error instead of OpenSSL's default prompt on the terminal. The password is
// copied without a terminator, as the returned length delimits it, and one longer than the buffer
// is refused rather than cut.
int PasswordCallback(char* buffer, int size, int, void* context) {
  const auto& password = *static_cast<const std::string*>(context);
  if (password.empty() || password.size() > static_cast<std::size_t>(size)) return -1;
  std::copy(password.begin(), password.end(), buffer);
  return static_cast<int>(password.size());
}

// A key in clear opens whatever the password, since the callback is then not asked. `what` names
// the key in the messages, so the account key and the domain key can share this code.
Key ReadPrivateKey(const std::string& pem, const std::string& password, std::string_view what) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, &PasswordCallback,
                                  const_cast<std::string*>(&password)));
  if (!key) {
    ERR_clear_error();
    throw AcmeError("Cannot open the " + std::string(what) +
                    (password.empty() ? " (is it protected by a password?)."
                                      : " (wrong password, or not a PEM private key)."));
  }
  if (!EVP_PKEY_is_a(key.get(), "RSA"))
    throw AcmeError("The " + std::string(what) + " is not an RSA key.");
  return key;
}

// Gives the number as unsigned big-endian bytes without leading zeros, the form a JWK needs before
// base64url: an exponent of 65537 becomes the three bytes 01 00 01. OpenSSL allocates the BIGNUM
// because the pointer starts null, so it is freed here.
std::string BigNumber(const EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (!EVP_PKEY_get_bn_param(key, name, &number))
    throw AcmeError("Cannot read the RSA key: " + OpenSslReason());
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return bytes;
}

// Returns the 32 raw bytes, not hex; callers encode them with Base64Url.
std::string Sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr))
    throw AcmeError("SHA-256 failed: " + OpenSslReason());
  return std::string(reinterpret_cast<char*>(digest), length);
}

// The first EVP_DigestSign, with a null buffer, only asks for the largest signature size; the
// second signs, and the string is then cut to the length really written.
std::string SignRs256(EVP_PKEY* key, std::string_view data) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw AcmeError("Cannot sign the request: " + OpenSslReason());
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw AcmeError("Cannot sign the request: " + OpenSslReason());
  signature.resize(length);
  return signature;
}

// The CSR for the names, DER: the first name as the common name (when it fits), all as SANs.
std::string MakeCsr(EVP_PKEY* key, const std::vector<std::string>& names) {
  // Version 0 is how PKCS#10 encodes its version 1.
  Owned<X509_REQ, X509_REQ_free> request(X509_REQ_new());
  if (!request || !X509_REQ_set_version(request.get(), 0))
    throw AcmeError("Cannot make the certificate request: " + OpenSslReason());
  // X.509 limits a common name to 64 characters. A longer first name leaves the subject empty and
  // appears among the SANs only.
  if (names.front().size() <= 64) {
    X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(names.front().c_str()), -1,
                               -1, 0);
  }
  // Builds OpenSSL's configuration text: a.example and b.example become
  // "DNS:a.example,DNS:b.example". A comma inside a name would start another entry, so callers
  // must pass checked DNS names.
  std::string sans;
  for (const auto& name : names) sans += (sans.empty() ? "DNS:" : ",DNS:") + name;
  Owned<STACK_OF(X509_EXTENSION),
        [](STACK_OF(X509_EXTENSION) * s) { sk_X509_EXTENSION_pop_free(s, X509_EXTENSION_free); }>
      extensions(sk_X509_EXTENSION_new_null());
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, sans.c_str());
  // The order matters: the signature covers the extensions and the public key, so signing comes
  // last. A successful push hands `san` to the stack, whose deleter frees it. X509_REQ_sign
  // returns the signature's size, hence the test for <= 0 instead of != 1.
  if (san == nullptr || !extensions || !sk_X509_EXTENSION_push(extensions.get(), san) ||
      !X509_REQ_add_extensions(request.get(), extensions.get()) ||
      X509_REQ_set_pubkey(request.get(), key) != 1 ||
      X509_REQ_sign(request.get(), key, EVP_sha256()) <= 0)
    throw AcmeError("Cannot make the certificate request: " + OpenSslReason());
  // The call with a null pointer only measures. The second call writes and moves `out` past the
  // end, which is why a separate pointer is passed instead of the string's own.
  const int length = i2d_X509_REQ(request.get(), nullptr);
  std::string der(static_cast<std::size_t>(std::max(length, 0)), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509_REQ(request.get(), &out);
  return der;
}

// Reads the first certificate and ignores what follows, so a chain stored leaf first yields its
// leaf.
std::string FirstCertificateDer(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Owned<X509, X509_free> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!certificate) {
    ERR_clear_error();
    throw AcmeError("No certificate to revoke: the text holds no PEM certificate.");
  }
  const int length = i2d_X509(certificate.get(), nullptr);
  std::string der(static_cast<std::size_t>(std::max(length, 0)), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(certificate.get(), &out);
  return der;
}

// Ready counts as settled, because the next move is then the client's (the CSR). Unknown does too,
// so an unfamiliar status ends the polling instead of using up the limit.
bool Settled(OrderStatus status) {
  return status != OrderStatus::Pending && status != OrderStatus::Processing;
}

}  // namespace

// The state and the request machinery behind one client. Nothing here is locked, so calls must not
// overlap.
struct AcmeClient::Impl {
  platform::HttpClient& http;
  AcmeOptions options;
  Key accountKey;
  std::string jwk;  // canonical (members in lexical order), as the thumbprint hashes it
  // The account's URL, which identifies the signer in requests after registration. Empty until
  // Register or FindAccount, and again after a change of key.
  std::string kid;
  // The nonce for the next signed request, empty when there is none. Exchange fills it and Post
  // takes it out, so each one is spent at most once.
  std::string nonce;
  // The addresses from the server's directory. revokeCert and renewalInfo may stay empty; the
  // calls that need them check for that.
  struct {
    bool read = false;
    std::string newNonce, newAccount, newOrder, revokeCert, renewalInfo;
  } directory;

  Impl(platform::HttpClient& client, AcmeOptions acmeOptions)
      : http(client), options(std::move(acmeOptions)) {}

  platform::HttpRequestOptions RequestOptions() const {
    platform::HttpRequestOptions request;
    request.caBundlePem = options.caBundlePem;
    // A signed request names its own URL under the signature, so following a redirect would
    // deliver it to an address it was not signed for.
    request.maxRedirects = 0;
    return request;
  }

  void Log(const std::string& line) const {
    if (options.log) options.log(line);
  }

  // Throws only when cancelled or when no complete answer came; a reply with an HTTP error status
  // is returned for the caller to judge. The second look at the stop token makes a send that was
  // cut short read as cancelled, not as an unreachable server.
  platform::HttpResult Exchange(const platform::HttpRequest& request) {
    if (options.stop.stop_requested()) throw AcmeError("Cancelled.");
    platform::HttpResult result = http.Send(request, RequestOptions(), options.stop);
    if (!result.completed) {
      if (options.stop.stop_requested()) throw AcmeError("Cancelled.");
      throw AcmeError("Cannot reach the ACME server (" + request.url + "): " + result.error);
    }
    // Taken from error replies as well, which is what the badNonce retry in Post lives on. A reply
    // without the header leaves the kept nonce alone.
    if (auto fresh = result.Header("Replay-Nonce"); !fresh.empty()) nonce = std::move(fresh);
    return result;
  }

  // Fetches the directory once per client. `read` is set only after the required addresses have
  // been found, so a failed attempt is repeated by the next call.
  void ReadDirectory() {
    if (directory.read) return;
    platform::HttpRequest request;
    request.url = options.directoryUrl;
    const auto reply = Exchange(request);
    if (reply.status != 200)
      throw AcmeError("The ACME directory " + options.directoryUrl + " answered " +
                      std::to_string(reply.status) + ".");
    const JsonValue json = ParseJson(reply.body);
    directory.newNonce = json.String("newNonce");
    directory.newAccount = json.String("newAccount");
    directory.newOrder = json.String("newOrder");
    directory.revokeCert = json.String("revokeCert");
    directory.renewalInfo = json.String("renewalInfo");
    if (directory.newNonce.empty() || directory.newAccount.empty() || directory.newOrder.empty())
      throw AcmeError("The ACME directory " + options.directoryUrl +
                      " lacks newNonce, newAccount or newOrder.");
    directory.read = true;
  }

  void FreshNonce() {
    platform::HttpRequest request;
    request.method = "HEAD";
    request.url = directory.newNonce;
    // Cleared first, so that the check after the exchange proves this very reply brought a nonce.
    nonce.clear();
    Exchange(request);
    if (nonce.empty()) throw AcmeError("The ACME server gave no Replay-Nonce.");
  }

  void RequireKey() const {
    if (!accountKey) throw AcmeError("No account key: set one first.");
  }

  // A signed POST (payload nullopt: POST-as-GET). A badNonce is retried with the nonce its
  // reply carries, up to three times; any other problem becomes an AcmeError with its detail.
  platform::HttpResult Post(const std::string& url, const std::optional<std::string>& payload,
                            bool withJwk = false, const platform::HttpHeaders& extraHeaders = {}) {
    // A missing key is reported before any network traffic.
    RequireKey();
    ReadDirectory();
    // Only the newAccount requests carry the whole public key (`withJwk`), as the account URL is
    // not known yet; the others must name the account by that URL.
    if (!withJwk && kid.empty()) throw AcmeError("No account: register first.");
    // Counts the retries, not the sends: badNonce replies with `retries` at 0, 1 and 2 lead to
    // another pass, and a fourth one is thrown, so a request goes out at most four times.
    for (int retries = 0;; ++retries) {
      // Also covers a retry whose refusal carried no new nonce, since the old one was already
      // taken out.
      if (nonce.empty()) FreshNonce();
      std::string header = "{\"alg\":\"RS256\",";
      header += withJwk ? "\"jwk\":" + jwk : "\"kid\":" + JsonQuote(kid);
      // The exchange empties the stored nonce before the request leaves, so it is not used again
      // even when sending throws.
      header +=
          ",\"nonce\":" + JsonQuote(std::exchange(nonce, {})) + ",\"url\":" + JsonQuote(url) + "}";
      platform::HttpRequest request;
      request.method = "POST";
      request.url = url;
      request.headers = extraHeaders;
      request.headers.emplace_back("Content-Type", "application/jose+json");
      // Signed anew in each pass, because the nonce lies under the signature. No payload becomes
      // an empty string, which marks POST-as-GET and differs from the empty object "{}" that
      // Submit sends.
      request.body = SignedBody(accountKey.get(), header, payload ? *payload : std::string());
      auto reply = Exchange(request);
      if (reply.status < 400) return reply;
      const Problem problem = ReadProblem(reply);
      if (problem.type == "urn:ietf:params:acme:error:badNonce" && retries < 3) {
        Log("The server refused the nonce; trying again with its fresh one.");
        continue;  // the reply's Replay-Nonce is already kept
      }
      throw AcmeError(problem.Text(), problem.type);
    }
  }

  // A JWS in flattened JSON form. The signature covers the two encoded parts joined by a dot,
  // exactly as they appear in the body. Base64url holds no quote or backslash, so the parts need
  // no JSON escaping.
  static std::string SignedBody(EVP_PKEY* key, const std::string& header,
                                const std::string& payload) {
    const std::string protectedPart = Base64Url(header);
    const std::string payloadPart = Base64Url(payload);
    const std::string signature = SignRs256(key, protectedPart + "." + payloadPart);
    return "{\"protected\":\"" + protectedPart + "\",\"payload\":\"" + payloadPart +
           "\",\"signature\":\"" + Base64Url(signature) + "\"}";
  }

  Authorization ReadAuthorization(const std::string& url) {
    const JsonValue json = ParseJson(Post(url, std::nullopt).body);
    Authorization authorization;
    authorization.url = url;
    authorization.status = json.String("status");
    if (const auto* identifier = json.Find("identifier"))
      authorization.identifier = identifier->String("value");
    // The server reports a wildcard by its base name plus a flag: example.org with wildcard true
    // becomes "*.example.org", matching the name as ordered.
    if (const auto* wildcard = json.Find("wildcard"); wildcard != nullptr && wildcard->boolean) {
      authorization.wildcard = true;
      authorization.identifier = "*." + authorization.identifier;
    }
    if (const auto* challenges = json.Find("challenges")) {
      for (const auto& item : challenges->items) {
        Challenge challenge;
        challenge.type = item.String("type");
        challenge.url = item.String("url");
        challenge.status = item.String("status");
        challenge.token = item.String("token");
        // The key authorization ties the server's token to the account key through its thumbprint.
        // A challenge without a token keeps both derived fields empty.
        if (!challenge.token.empty()) {
          challenge.keyAuthorization = challenge.token + "." + thumbprint;
          challenge.dnsValue = Base64Url(Sha256(challenge.keyAuthorization));
        }
        if (const auto* error = item.Find("error"))
          challenge.problem = ProblemFromJson(*error).Text();
        authorization.challenges.push_back(std::move(challenge));
      }
    }
    return authorization;
  }

  // The body does not hold the order's own URL, so the caller passes it. Each authorization is
  // fetched with a signed request of its own: an order with three names costs up to three more
  // round trips.
  Order ReadOrder(const std::string& url, const std::string& body) {
    const JsonValue json = ParseJson(body);
    Order order;
    order.url = url;
    order.status = OrderStatusFromText(json.String("status"));
    if (const auto* identifiers = json.Find("identifiers"))
      for (const auto& item : identifiers->items) order.identifiers.push_back(item.String("value"));
    // Servers may list the names in their own order; ours keeps the main domain first, and
    // the CSR's common name with it.
    if (const auto asked = orderedNames.find(url); asked != orderedNames.end()) {
      // Sorted copies tell whether both lists hold the same names. Asked for example.org,
      // a.example.org and answered a.example.org, example.org, the order gets the asked sequence
      // back; if the names differ, the server's list stands.
      auto mine = asked->second, theirs = order.identifiers;
      std::sort(mine.begin(), mine.end());
      std::sort(theirs.begin(), theirs.end());
      if (mine == theirs) order.identifiers = asked->second;
    }
    order.finalizeUrl = json.String("finalize");
    order.certificateUrl = json.String("certificate");
    if (const auto* error = json.Find("error")) order.problem = ProblemFromJson(*error).Text();
    if (const auto* authorizations = json.Find("authorizations"))
      for (const auto& item : authorizations->items)
        order.authorizations.push_back(ReadAuthorization(item.text));
    // An invalid order often says no more than that; the failed challenge says why.
    if (order.problem.empty())
      for (const auto& authorization : order.authorizations)
        for (const auto& challenge : authorization.challenges)
          if (!challenge.problem.empty() && order.problem.empty())
            order.problem = authorization.identifier + ": " + challenge.problem;
    return order;
  }

  Order Refresh(const std::string& orderUrl) {
    if (orderUrl.empty()) throw AcmeError("No OrderURL, call RegisterDomain first");
    return ReadOrder(orderUrl, Post(orderUrl, std::nullopt).body);
  }

  // Polls until the order has left pending and processing, backing off from a quarter second to
  // five, or fails at the limit.
  Order Wait(const std::string& orderUrl, const std::chrono::steady_clock::time_point deadline) {
    // The pauses run 250, 500, 1000, 2000 and 4000 ms, then stay at 5000 ms.
    auto delay = std::chrono::milliseconds(250);
    for (;;) {
      Order order = Refresh(orderUrl);
      if (Settled(order.status)) return order;
      // Gives up as soon as the next poll would fall after the deadline, so the error can come up
      // to one pause early. The order has been read at least once by then, even with a limit of
      // zero.
      if (std::chrono::steady_clock::now() + delay > deadline)
        throw AcmeError(
            "The order was still " +
            std::string(order.status == OrderStatus::Pending ? "pending" : "processing") +
            " after " + std::to_string(options.pollLimit.count()) + " s.");
      Sleep(delay);
      delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(5));
    }
  }

  // Sleeps in slices of at most 50 ms so that a stop request is noticed quickly. The extra
  // millisecond makes up for the cast rounding down: with 0.4 ms left it gives 0, and the loop
  // would spin without pausing.
  void Sleep(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
      if (options.stop.stop_requested()) throw AcmeError("Cancelled.");
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          std::chrono::milliseconds(50), std::chrono::duration_cast<std::chrono::milliseconds>(
                                             until - std::chrono::steady_clock::now()) +
                                             std::chrono::milliseconds(1)));
    }
  }

  // Base64url of the SHA-256 of `jwk`; set together with it and the key.
  std::string thumbprint;
  std::map<std::string, std::vector<std::string>> orderedNames;  // order URL -> names as asked
};

// Nothing is sent here; the directory is read on first need. The HttpClient is kept by reference
// and must outlive this object.
AcmeClient::AcmeClient(platform::HttpClient& http, AcmeOptions options)
    : impl_(std::make_unique<Impl>(http, std::move(options))) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
AcmeClient::~AcmeClient() = default;

// A key that cannot be opened or is not RSA throws before anything is replaced, so the former key
// stays in use. The account URL belongs to the old key and is cleared, so Register or FindAccount
// must run again.
void AcmeClient::SetAccountKey(const std::string& pem, const std::string& password) {
  Key key = ReadPrivateKey(pem, password, "account key");
  const std::string n = Base64Url(BigNumber(key.get(), OSSL_PKEY_PARAM_RSA_N));
  const std::string e = Base64Url(BigNumber(key.get(), OSSL_PKEY_PARAM_RSA_E));
  impl_->jwk = JwkJson(e, n);
  impl_->thumbprint = Base64Url(Sha256(impl_->jwk));
  impl_->accountKey = std::move(key);
  impl_->kid.clear();
}

std::string AcmeClient::Thumbprint() const {
  impl_->RequireKey();
  return impl_->thumbprint;
}

// For a key the server already knows, newAccount answers with the existing account, so repeating
// this call is harmless. It declares agreement to the server's terms of service.
std::string AcmeClient::Register(const std::string& contactEmail) {
  impl_->RequireKey();
  impl_->ReadDirectory();
  std::string payload = "{\"termsOfServiceAgreed\":true";
  if (!contactEmail.empty())
    payload += ",\"contact\":[" + JsonQuote("mailto:" + contactEmail) + "]";
  payload += "}";
  const auto reply = impl_->Post(impl_->directory.newAccount, payload, true);
  impl_->kid = reply.Header("Location");
  if (impl_->kid.empty()) throw AcmeError("The ACME server gave the account no URL.");
  impl_->Log("Account " + impl_->kid);
  return impl_->kid;
}

std::string AcmeClient::AccountUrl() const { return impl_->kid; }

std::string AcmeClient::FindAccount() {
  impl_->RequireKey();
  impl_->ReadDirectory();
  // With onlyReturnExisting a server that has no account for the key answers with a problem, which
  // Post throws.
  const auto reply =
      impl_->Post(impl_->directory.newAccount, "{\"onlyReturnExisting\":true}", true);
  impl_->kid = reply.Header("Location");
  if (impl_->kid.empty()) throw AcmeError("The ACME server gave the account no URL.");
  return impl_->kid;
}

Order AcmeClient::NewOrder(const std::vector<std::string>& names, const std::string& replaces) {
  const std::vector<std::string> identifiers = OrderNames(names);
  std::string payload = "{\"identifiers\":[";
  for (std::size_t i = 0; i < identifiers.size(); ++i)
    payload += (i ? "," : "") + std::string("{\"type\":\"dns\",\"value\":") +
               JsonQuote(identifiers[i]) + "}";
  payload += "]";
  // Both texts are still without their closing brace, so "replaces" can be added to one while the
  // other stays ready for the second attempt.
  const std::string identifiersOnly = payload;
  impl_->ReadDirectory();
  // A server that knows nothing of renewal information may refuse a field it does not know.
  if (!replaces.empty() && !impl_->directory.renewalInfo.empty())
    payload += ",\"replaces\":" + JsonQuote(replaces);
  platform::HttpResult reply;
  try {
    reply = impl_->Post(impl_->directory.newOrder, payload + "}");
  } catch (const AcmeError& e) {
    // Without this, one renewal that stopped after its order was made would block every later
    // one: the server keeps refusing a second successor for the same certificate.
    if (e.ProblemType() != "urn:ietf:params:acme:error:alreadyReplaced") throw;
    impl_->Log(
        "The server has a successor for that certificate already; ordering without naming it.");
    reply = impl_->Post(impl_->directory.newOrder, identifiersOnly + "}");
  }
  const std::string url = reply.Header("Location");
  if (url.empty()) throw AcmeError("The ACME server gave the order no URL.");
  impl_->Log("Order " + url);
  // Must come before ReadOrder, which looks the names up by this URL to restore their order.
  impl_->orderedNames[url] = identifiers;
  return impl_->ReadOrder(url, reply.body);
}

Order AcmeClient::Refresh(const std::string& orderUrl) { return impl_->Refresh(orderUrl); }

// The first call may fetch the directory, so it can block and throw.
bool AcmeClient::OffersRenewalInfo() {
  impl_->ReadDirectory();
  return !impl_->directory.renewalInfo.empty();
}

std::optional<RenewalWindow> AcmeClient::RenewalInfo(const std::string& renewalId) {
  if (!OffersRenewalInfo()) return std::nullopt;
  if (renewalId.empty())
    throw AcmeError("The certificate has no authority key identifier to ask about.");
  // An unauthenticated GET: the identifier is base64url, so it cannot leave the path.
  platform::HttpRequest request;
  std::string url = impl_->directory.renewalInfo;
  // Some directories end this address with a slash and some do not; the identifier must follow
  // exactly one.
  if (!url.ends_with('/')) url += '/';
  request.url = url + renewalId;
  const auto reply = impl_->Exchange(request);
  if (reply.status != 200)
    throw AcmeError("The renewal information " + request.url + " answered " +
                    std::to_string(reply.status) + ".");
  const JsonValue json = ParseJson(reply.body);
  const JsonValue* window = json.Find("suggestedWindow");
  const auto start = window ? ParseRfc3339(window->String("start")) : std::nullopt;
  const auto end = window ? ParseRfc3339(window->String("end")) : std::nullopt;
  // A window that ends when it starts passes; one that ends earlier, or lacks a readable time, is
  // refused.
  if (!start || !end || *end < *start)
    throw AcmeError("The renewal information for " + renewalId +
                    " holds no valid suggestedWindow.");
  return RenewalWindow{*start, *end};
}

void AcmeClient::Submit(const Challenge& challenge) {
  if (challenge.url.empty()) throw AcmeError("The challenge has no URL.");
  // The empty object is what asks for validation; an empty payload would merely read the
  // challenge.
  impl_->Post(challenge.url, std::string("{}"));
}

Order AcmeClient::WaitUntilSettled(const std::string& orderUrl) {
  return impl_->Wait(orderUrl, std::chrono::steady_clock::now() + impl_->options.pollLimit);
}

std::string AcmeClient::Finalize(const std::string& orderUrl, const std::string& domainKeyPem,
                                 const std::string& domainKeyPassword) {
  // One deadline spans both waits below, so the time spent on validation shortens what is left for
  // issuing.
  const auto deadline = std::chrono::steady_clock::now() + impl_->options.pollLimit;
  // An order whose challenges nobody submitted will not move: say so now rather than after the
  // whole wait.
  Order order = impl_->Refresh(orderUrl);
  if (order.status == OrderStatus::Pending) {
    bool moving = false;
    // An authorization that is still pending counts as moving once one of its challenges has left
    // "pending". With a single name and its challenge at "processing" the wait goes on; with every
    // challenge still at "pending" it throws.
    for (const auto& authorization : order.authorizations)
      for (const auto& challenge : authorization.challenges)
        moving = moving || (authorization.status == "pending" && challenge.status != "pending");
    if (!moving) throw AcmeError(OrderStatusMessage(order.status, order.url));
  }
  order = impl_->Wait(orderUrl, deadline);
  // An order that is already valid skips this block, so its certificate can be downloaded again
  // without opening the domain key.
  if (order.status == OrderStatus::Ready) {
    Key key = ReadPrivateKey(domainKeyPem, domainKeyPassword, "domain key");
    if (order.identifiers.empty()) throw AcmeError("The order names no identifiers.");
    // An order this client did not make in this run brings its names from the server, and they
    // are read as OpenSSL's configuration text below ("DNS:a,DNS:b"): only DNS names may pass,
    // or a comma would add names of any kind to the request, some that crash OpenSSL.
    const std::vector<std::string> names = OrderNames(order.identifiers);
    const std::string payload = "{\"csr\":\"" + Base64Url(MakeCsr(key.get(), names)) + "\"}";
    // Posting the CSR usually leaves the order processing; its certificate address appears once it
    // is valid, hence the second wait.
    impl_->Post(order.finalizeUrl, payload);
    order = impl_->Wait(orderUrl, deadline);
  }
  // Reached with any settled status. The order's own problem is appended, so the user sees why the
  // server refused.
  if (order.status != OrderStatus::Valid || order.certificateUrl.empty()) {
    std::string text = OrderStatusMessage(order.status, order.url);
    if (!order.problem.empty()) text += ": " + order.problem;
    throw AcmeError(text);
  }
  const auto reply = impl_->Post(order.certificateUrl, std::nullopt, false,
                                 {{"Accept", "application/pem-certificate-chain"}});
  if (reply.body.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw AcmeError("The ACME server's certificate download holds no PEM certificate.");
  return reply.body;
}

void AcmeClient::Revoke(const std::string& certificatePem, int reason) {
  // Parsed first, so text without a certificate fails before any request is made.
  const std::string der = FirstCertificateDer(certificatePem);
  impl_->RequireKey();
  impl_->ReadDirectory();
  if (impl_->directory.revokeCert.empty()) throw AcmeError("The ACME server offers no revocation.");
  // Looks the account up instead of registering, so that revoking does not create an account as a
  // side effect.
  if (impl_->kid.empty()) FindAccount();
  impl_->Post(impl_->directory.revokeCert, "{\"certificate\":\"" + Base64Url(der) +
                                               "\",\"reason\":" + std::to_string(reason) + "}");
}

std::string GenerateRsaKeyPem(int bits, const std::string& password) {
  Key key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  if (!key) throw AcmeError("Can not generate RSA Key: " + OpenSslReason());
  Bio bio(BIO_new(BIO_s_mem()));
  // A null cipher makes OpenSSL write the PKCS#8 key unencrypted.
  const EVP_CIPHER* cipher = password.empty() ? nullptr : EVP_aes_256_cbc();
  if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), cipher, password.data(),
                                    static_cast<int>(password.size()), nullptr, nullptr) != 1)
    throw AcmeError("Can not generate RSA Key: " + OpenSslReason());
  char* data = nullptr;
  // `data` points into the BIO's own memory, so the text is copied before the BIO is freed on
  // return.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace corvane::certificates::acme
