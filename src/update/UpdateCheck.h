#pragma once
// The update page and the download of an update: the page's META tags, the version compare,
// redirections (bounded), and a download that is kept only when its size and SHA-256 checksum
// are those the page announces.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace corvane::update {

struct UpdatePage {
  std::string productVersion, updateUrl, clientFileName, redirectionUrl, author, email, productName,
      runParameters, control, siteWeb;
  bool operator==(const UpdatePage&) const = default;
};

// Reads the tags of lines holding `META NAME="<tag>" … CONTENT="<value>"` (the tag names and
// "META NAME" with their letter case, CONTENT in any case); the last line of a tag wins.
UpdatePage ParseUpdatePage(std::string_view html);

enum class VersionFormat { Standard, String, Number };
// Whether the page's version is newer than the installed one. Standard: dotted parts compared as
// numbers (a part that is no number counts 0) up to the installed version's last part.
bool IsNewer(std::string_view installed, std::string_view offered,
             VersionFormat format = VersionFormat::Standard);

// `reference` against the page's address: absolute http(s) addresses as they are, "//host…",
// "/path" and relative paths against `base`. Any other scheme is refused (nothing).
std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference);

// A name an update may be saved under: a safe file name (core/FileNames) ending in .exe, .msi or
// .zip, in any letter case. Anything else could be loaded by a program from its folder.
bool IsSafeFileName(std::string_view name);

struct PageRead {
  bool ok = false;
  UpdatePage page;
  std::string pageUrl;  // the address the page came from (after qlRedirection hops)
  std::string body;     // that page's bytes as read: the information window shows these
  std::string error;
  std::string trustedRoots;  // the extra roots the page was read with; the download uses them too
  std::string userAgent;     // the name the page was asked with; the download uses it too
};
// GETs the page and follows its qlRedirection tag up to five times (a loop is an error). A reply
// other than 2xx is a failure, and so is an address, first or redirected, that is not https: the
// page names the file and its checksum, so it must not be open to change on the way.
// `trustedRoots` (PEM) are trusted besides the system's roots: a company's own update server.
// The User-Agent names the two checks are known by, as update servers count them: the full check
// of the settings dialog (its download too) and the quiet one at start-up.
inline constexpr std::string_view kFullCheckAgent = "TNewUpdate";
inline constexpr std::string_view kStartupCheckAgent = "TVerifyUpdate";
PageRead ReadUpdatePage(platform::HttpClient& http, const std::string& url,
                        std::stop_token stop = {}, const std::string& trustedRoots = {},
                        std::string_view userAgent = kFullCheckAgent);

struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};

struct DownloadOutcome {
  bool ok = false;
  std::string file;   // the full path the update was saved to (also when it failed)
  std::string error;  // for people
};
// The most an update may weigh; a reply that announces more is refused before a byte is saved.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{1} << 30;

// Downloads the page's file into `folder` (replacing a file of that name only once the new one
// is complete and verified). The page must have come over https, name an https download, a safe
// file name and a SHA-256 checksum; a reply of more than kMaxDownloadBytes, or longer than it
// announced, is cut off; a short, failed or mismatching download leaves no file behind.
DownloadOutcome DownloadUpdate(platform::HttpClient& http, const PageRead& page,
                               const std::string& folder,
                               const std::function<void(const DownloadProgress&)>& progress,
                               std::stop_token stop = {});

// The full path a download of the page would write (the folder and the page's file name).
std::string DownloadPath(const std::string& folder, const std::string& fileName);

}  // namespace corvane::update
