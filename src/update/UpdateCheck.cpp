/*
 * Reads an update page, judges whether its version is newer, and fetches the file it names.
 * ReadUpdatePage hands each body to ParseUpdatePage until a page has no redirection; the PageRead
 * it returns carries the address, roots and user agent on to DownloadUpdate. That one checks the
 * page's data before it asks for anything, hashes and writes the pieces as they come, and gives
 * the file its final name only after the last check. Nothing is kept between calls.
 */
#include "update/UpdateCheck.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "core/AsciiText.h"
#include "core/FileNames.h"
#include "core/TextFile.h"
#include "update/Sha256.h"

namespace corvane::update {

namespace {

// Returns the text from start up to the next quote, or at most limit characters. A start past the
// end gives an empty string because substr would throw there, as when a line breaks off right
// after META NAME.
std::string Field(std::string_view line, std::size_t start, std::size_t limit) {
  if (start > line.size()) return {};
  const std::string_view rest = line.substr(start, limit);
  const std::size_t quote = rest.find('"');
  return std::string(quote == std::string_view::npos ? rest : rest.substr(0, quote));
}

std::string* Slot(UpdatePage& page, std::string_view tag) {
  if (tag == "qlAuthor") return &page.author;
  if (tag == "qlControl") return &page.control;
  if (tag == "qlEmail") return &page.email;
  if (tag == "qlSiteWeb") return &page.siteWeb;
  if (tag == "qlClientSideName") return &page.clientFileName;
  if (tag == "qlDownload") return &page.updateUrl;
  if (tag == "qlProduct") return &page.productName;
  if (tag == "qlRedirection") return &page.redirectionUrl;
  if (tag == "qlRunParameters") return &page.runParameters;
  if (tag == "qlVersion") return &page.productVersion;
  return nullptr;
}

// A version part as a number; text that is not one counts 0.
long long PartNumber(std::string_view part) {
  const std::string text(part);
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The entire part must be a number: "12" gives 12, but "12b", a lone sign and a value too large
  // for long long give 0. The first character is tested because strtoll would skip leading blanks.
  if (errno != 0 || *end != '\0' ||
      !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
    return 0;
  return value;
}

std::optional<double> WholeNumber(std::string_view text) {
  const std::string copy(text);
  if (copy.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         text::UpperCase(text.substr(0, prefix.size())) == text::UpperCase(prefix);
}

std::string LowerHex(std::string_view text) {
  std::string out;
  for (char c : text::TrimView(text))
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsHttps(std::string_view url) { return StartsWithNoCase(text::TrimView(url), "https://"); }

bool IsSha256Text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Works line by line, so a tag and its content must stand on the same line, and only the first
// META NAME of a line is read. Fields without a tag stay empty.
UpdatePage ParseUpdatePage(std::string_view html) {
  UpdatePage page;
  std::size_t start = 0;
  while (start <= html.size()) {
    std::size_t end = html.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = html.size();
    const std::string_view line = html.substr(start, end - start);
    start = end + 1;
    if (end < html.size() && html[end] == '\r' && end + 1 < html.size() && html[end + 1] == '\n')
      ++start;
    const std::size_t meta = line.find("META NAME");
    if (meta == std::string_view::npos) continue;
    const std::size_t content = text::UpperCase(line).find("CONTENT=");
    if (content == std::string::npos) continue;
    // The offsets step over META NAME with its equals sign and quote (9 + 2) and over CONTENT=
    // with its quote (8 + 1). In META NAME="qlVersion" CONTENT="2.1" the tag is read from 11 and
    // the value from 22 + 9 = 31. Unknown tags give null and are skipped.
    if (std::string* slot = Slot(page, Field(line, meta + 11, std::string_view::npos)))
      *slot = Field(line, content + 9, 255);
    if (end == html.size()) break;
  }
  return page;
}

bool IsNewer(std::string_view installed, std::string_view offered, VersionFormat format) {
  switch (format) {
    case VersionFormat::String:
      // Compared by characters, not by value: "9" counts as newer than "10".
      return offered > installed;
    case VersionFormat::Number: {
      const auto a = WholeNumber(installed), b = WholeNumber(offered);
      return a && b && *a < *b;
    }
    case VersionFormat::Standard:
      break;
  }
  // Compares one dotted part per turn, and the first difference decides: for installed 1.9 and
  // offered 1.10, 1 equals 1, then 9 is below 10, so the offer is newer.
  for (;;) {
    const std::size_t dotI = installed.find('.'), dotW = offered.find('.');
    const long long i = PartNumber(installed.substr(0, dotI));
    const long long w = PartNumber(offered.substr(0, dotW));
    if (i < w) return true;
    if (i > w) return false;
    // The installed version's last part is reached without a difference, so further offered parts
    // do not count: 1.2.5 is not newer than 1.2.
    if (dotI == std::string_view::npos) return false;
    installed.remove_prefix(dotI + 1);
    // An offered version that runs out first goes on as empty parts, which count 0: offered 1.2
    // against installed 1.2.1 ends with 0 below 1.
    offered = dotW == std::string_view::npos ? std::string_view() : offered.substr(dotW + 1);
  }
}

// An empty reference yields the base's folder rather than nothing, which is why DownloadUpdate
// tests for an empty updateUrl itself.
std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference) {
  const std::string ref(text::TrimView(reference));
  if (StartsWithNoCase(ref, "http://") || StartsWithNoCase(ref, "https://")) return ref;
  const std::size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  const std::string scheme = base.substr(0, schemeEnd);
  if (!StartsWithNoCase(scheme, "http")) return std::nullopt;
  // Any other scheme ("file:", "javascript:" …) is refused; a colon before the first slash marks
  // one.
  const std::size_t colon = ref.find(':'), slash = ref.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
    return std::nullopt;
  // Must come before the test for one leading slash, which such a reference would also meet.
  if (ref.rfind("//", 0) == 0) return scheme + ":" + ref;
  const std::size_t pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  if (!ref.empty() && ref[0] == '/') return origin + ref;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  // The query goes first, since a slash in it would mislead the search for the last folder:
  // "/dir/page.htm?q=a/b" with "f.exe" becomes "/dir/f.exe".
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + ref;
}

bool IsSafeFileName(std::string_view name) {
  if (!files::IsSafeFileName(name)) return false;
  // Only what a person runs or opens on purpose: a DLL, a manifest or a ".local" folder beside
  // corvane.exe would be loaded by the program itself at its next start.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = text::LowerCase(name.substr(dot));
  return extension == ".exe" || extension == ".msi" || extension == ".zip";
}

// Returns ok only from a page without a redirection. After a failure page, pageUrl and body may
// still hold an earlier hop's page, so callers must go by ok.
PageRead ReadUpdatePage(platform::HttpClient& http, const std::string& url, std::stop_token stop,
                        const std::string& trustedRoots, std::string_view userAgent) {
  constexpr int kMaxHops = 5;
  PageRead read;
  read.trustedRoots = trustedRoots;
  read.userAgent = userAgent;
  std::set<std::string> seen;
  std::string current = url;
  // Hop 0 is the first address, so five redirections allow six requests; a redirection on the
  // sixth page ends in the error below the loop.
  for (int hop = 0; hop <= kMaxHops; ++hop) {
    // The page names the file and vouches for its checksum: a page that could be changed on the
    // way would make the check worthless, so every hop must be https. The client itself never
    // follows an https address to http.
    if (!IsHttps(current)) {
      read.error = hop == 0 ? "The update page must be an https address; \"" + current +
                                  "\" is not, so the check has been stopped."
                            : "The update page redirects to an address that is not https (\"" +
                                  current + "\"), so the check has been stopped.";
      return read;
    }
    if (!seen.insert(current).second) {
      read.error = "The update page redirects in a loop (" + current + ").";
      return read;
    }
    // In the background, so a slow server may take its time; a dead one still ends the request.
    platform::HttpRequestOptions options;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    options.totalTimeout = std::chrono::seconds(60);
    options.caBundlePem = trustedRoots;
    options.userAgent = read.userAgent;
    const platform::HttpResult reply = http.Get(current, options, stop);
    if (!reply.completed) {
      read.error = reply.error.empty() ? "The update page could not be read." : reply.error;
      return read;
    }
    if (reply.status < 200 || reply.status > 299) {
      read.error =
          "The update page answered with HTTP status " + std::to_string(reply.status) + ".";
      return read;
    }
    read.page = ParseUpdatePage(reply.body);
    read.pageUrl = current;
    read.body = reply.body;
    if (read.page.redirectionUrl.empty()) {
      read.ok = true;
      return read;
    }
    // An http address gets through here and is refused by the https test at the start of the next
    // turn.
    const auto next = ResolveUrl(current, read.page.redirectionUrl);
    if (!next) {
      read.error = "The update page redirects to an address that is not http or https.";
      return read;
    }
    current = *next;
  }
  read.error = "The update page redirects more than " + std::to_string(kMaxHops) + " times.";
  return read;
}

std::string DownloadPath(const std::string& folder, const std::string& fileName) {
  std::filesystem::path path = PathFromUtf8(folder) / PathFromUtf8(fileName);
  const std::u8string text = path.make_preferred().u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Works in three stages: checks on the page's data that need no request, the transfer through
// bodySink, and checks on what arrived. Failures after the request go through fail, which deletes
// the .part file; ok is set only at the very end.
DownloadOutcome DownloadUpdate(platform::HttpClient& http, const PageRead& read,
                               const std::string& folder,
                               const std::function<void(const DownloadProgress&)>& progress,
                               std::stop_token stop) {
  DownloadOutcome outcome;
  const UpdatePage& page = read.page;
  if (!IsSafeFileName(page.clientFileName)) {
    outcome.error = "The update page names no usable file name (\"" + page.clientFileName + "\").";
    return outcome;
  }
  outcome.file = DownloadPath(folder, page.clientFileName);
  const auto url = ResolveUrl(read.pageUrl, page.updateUrl);
  if (page.updateUrl.empty() || !url) {
    outcome.error = "The update page names no http or https download address.";
    return outcome;
  }
  // ResolveUrl also accepts http, so both addresses are tested: the page's, because it supplies
  // the checksum, and the file's.
  if (!IsHttps(read.pageUrl) || !IsHttps(*url)) {
    outcome.error = "The update is offered over plain http (\"" +
                    (IsHttps(read.pageUrl) ? *url : read.pageUrl) +
                    "\"); only an https download can be verified, so nothing was downloaded.";
    return outcome;
  }
  const std::string expected = LowerHex(page.control);
  if (!IsSha256Text(expected)) {
    outcome.error =
        "The update page gives no SHA-256 checksum for the file, so a download could not be "
        "verified.";
    return outcome;
  }
  const std::filesystem::path target = PathFromUtf8(outcome.file);
  std::filesystem::path partial = target;
  // Lies in the same folder as the target, so the final step is a plain rename and an existing
  // file of that name stays untouched until then.
  partial += ".part";
  // Made at the first byte worth keeping, so a reply refused by its size leaves nothing.
  std::ofstream out;
  // The sink can only answer true or false, so its reason is kept here and goes before the
  // client's own error afterwards.
  std::string refused;
  Sha256 hash;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
  platform::HttpRequestOptions options;
  // A large file on a slow line may take long; a stalled one still ends on the receive time-out.
  options.totalTimeout = std::chrono::hours(2);
  options.caBundlePem = read.trustedRoots;
  options.userAgent = read.userAgent;
  // Captures the locals by reference, so they must live until Get returns. The total includes the
  // piece being handed over, since it becomes received once that piece is written.
  options.bodySink = [&](std::string_view piece, std::uint64_t total,
                         std::optional<std::uint64_t> length) {
    announced = length;
    if (length && *length > kMaxDownloadBytes) {
      refused = "The update is " + std::to_string(*length) + " bytes long, more than the " +
                std::to_string(kMaxDownloadBytes) + " bytes an update may have.";
      return false;
    }
    // Without an announced length the limit is 2^30 = 1,073,741,824 bytes; with one, a single byte
    // beyond it is refused.
    if (total > length.value_or(kMaxDownloadBytes)) {
      refused = length ? "The download sent more than the " + std::to_string(*length) +
                             " bytes it announced."
                       : "The download is longer than the " + std::to_string(kMaxDownloadBytes) +
                             " bytes an update may have.";
      return false;
    }
    if (!out.is_open()) {
      out.open(partial, std::ios::binary | std::ios::trunc);
      if (!out) {
        refused = "Cannot create the file \"" + outcome.file + ".part\".";
        return false;
      }
    }
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    hash.Add(piece);
    received = total;
    if (progress) progress({received, length});
    return static_cast<bool>(out);
  };
  const platform::HttpResult reply = http.Get(*url, options, stop);
  // Noted before close, after which is_open is false. Closing writes out the last buffered bytes;
  // if that fails, out.fail() below reports it.
  const bool written = out.is_open();
  if (written) out.close();
  const auto fail = [&](std::string why) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    outcome.error = std::move(why);
    return outcome;
  };
  if (!refused.empty()) return fail(refused);
  if (!reply.completed) return fail(reply.error.empty() ? "The download failed." : reply.error);
  if (reply.status < 200 || reply.status > 299)
    return fail("The download answered with HTTP status " + std::to_string(reply.status) + ".");
  if (written && out.fail()) return fail("Could not write \"" + outcome.file + ".part\".");
  // The sink sets no length when it never ran, as with an empty body, so the reply's own length is
  // the fallback.
  if (!announced) announced = reply.contentLength;
  if (!announced) return fail("The download announced no size, so it could not be checked.");
  if (*announced > kMaxDownloadBytes)
    return fail("The update is " + std::to_string(*announced) + " bytes long, more than the " +
                std::to_string(kMaxDownloadBytes) + " bytes an update may have.");
  if (!written && *announced == 0) {
    // Nothing arrived, so nothing was written: an empty file still has to be checked and kept.
    std::ofstream empty(partial, std::ios::binary | std::ios::trunc);
    if (!empty) return fail("Cannot create the file \"" + outcome.file + ".part\".");
  }
  if (received != *announced)
    return fail("The download is incomplete: " + std::to_string(received) + " of " +
                std::to_string(*announced) + " bytes arrived.");
  // Called once only, as it spends the hash. For an empty file this is the digest of no bytes.
  if (hash.HexDigest() != expected)
    return fail(
        "The downloaded file does not match the SHA-256 checksum of the update page; "
        "it has been removed.");
  // Replaces an older file of that name. The error_code form does not throw, so fail can still
  // remove the .part file.
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  if (error) return fail("Could not save \"" + outcome.file + "\": " + error.message());
  outcome.ok = true;
  return outcome;
}

}  // namespace corvane::update
