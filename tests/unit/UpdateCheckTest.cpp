// The update check's page reading, version compare, addresses and file names, the information
// window's page and where it may go, and the download that is kept only when it is whole and
// matches its checksum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/FakeHttpClient.h"
#include "presentation/InformationNavigation.h"
#include "update/Sha256.h"
#include "update/UpdateCheck.h"
#include "update/UpdateInformation.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using update::IsNewer;
using update::UpdatePage;
using update::VersionFormat;

// Digests are compared as text, so these expectations also fix the form of the result: 64
// lower-case hex digits, and a proper digest for empty input rather than an empty string.
TEST(UpdateCheck, Sha256OfKnownTextsAndInPieces) {
  EXPECT_EQ(update::Sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(update::Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This text is 56 bytes long. SHA-256 appends at least one padding byte and an 8-byte length,
  // which no longer fit into the same 64-byte block, so the digest here depends on a second block
  // made up of padding alone.
  EXPECT_EQ(update::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  std::string long_(1000, 'x');
  // Since 31 is odd, i * 31 cut to one byte runs through all 256 values before it repeats (0, 31,
  // 62, ...). The input therefore holds zero bytes and bytes above 127, which a digest treating
  // its input as C text or as signed characters would get wrong.
  for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<char>(i * 31);
  update::Sha256 pieces;
  // The piece length 37 does not divide the 64-byte block, so pieces end in the middle of a block
  // and others straddle two. 27 pieces make 999 bytes and substr cuts the last one to a single
  // byte. The digest must not depend on where the input was split.
  for (std::size_t at = 0; at < long_.size(); at += 37)
    pieces.Add(std::string_view(long_).substr(at, 37));
  EXPECT_EQ(pieces.HexDigest(), update::Sha256Hex(long_));
}

TEST(UpdateCheck, PageTagsAreReadByTheirExactNames) {
  // The expected page is filled by position: version, download address, client file name,
  // redirection, author, e-mail, product, run parameters, checksum, site. All of them are text, so
  // reordering the fields of UpdatePage still compiles and moves these values into the wrong
  // fields.
  const struct {
    const char* what;
    std::string html;
    UpdatePage page;
  } cases[] = {
      {"all tags",
       "<html><head>\r\n"
       "<META NAME=\"qlProduct\" CONTENT=\"Corvane\">\r\n"
       "<META NAME=\"qlVersion\" content=\"3.2.8\">\r\n"
       "<META NAME=\"qlDownload\" Content=\"files/corvane-setup.exe\">\n"
       "<META NAME=\"qlClientSideName\" CONTENT=\"corvane-setup.exe\">\n"
       "<META NAME=\"qlControl\" CONTENT=\"ABC123\">\n"
       "<META NAME=\"qlAuthor\" CONTENT=\"The authors\">\n"
       "<META NAME=\"qlEmail\" CONTENT=\"team@example.org\">\n"
       "<META NAME=\"qlSiteWeb\" CONTENT=\"https://example.org\">\n"
       "<META NAME=\"qlRunParameters\" CONTENT=\"/quiet\">\n",
       {"3.2.8", "files/corvane-setup.exe", "corvane-setup.exe", "", "The authors",
        "team@example.org", "Corvane", "/quiet", "ABC123", "https://example.org"}},
      {"decoys in the wrong case are other tags; the last line of a tag wins",
       "<meta name=\"qlVersion\" content=\"9.9\">\n"
       "<META NAME=\"qlversion\" CONTENT=\"8.8\">\n"
       "<META NAME=\"qlVersion\" CONTENT=\"1.0\">\n"
       "<META NAME=\"qlVersion\" CONTENT=\"1.1\">",
       {"1.1", "", "", "", "", "", "", "", "", ""}},
      {"a redirection and a line without CONTENT",
       "<META NAME=\"qlRedirection\" CONTENT=\"/v2/page.html\">\n<META NAME=\"qlProduct\">\n",
       {"", "", "", "/v2/page.html", "", "", "", "", "", ""}},
      {"nothing", "<html>no tags</html>", {}},
  };
  // The whole page is compared, so a value that lands in a wrong field fails as surely as one that
  // is missing. A tag that does not occur, or has no CONTENT, leaves its field empty.
  for (const auto& c : cases) EXPECT_EQ(update::ParseUpdatePage(c.html), c.page) << c.what;
}

// The same kind of text is ordered in three ways. Standard compares the dotted parts as numbers,
// so 3.10 is newer than 3.9. String compares characters, so 1.10 is older than 1.9 because '1'
// sorts before '9'. Number reads one decimal, so 1.25 is older than 1.5. Equal versions are not
// newer, and neither is an offer that is empty or, under Number, not a number.
TEST(UpdateCheck, VersionsCompareByParts) {
  const struct {
    const char* installed;
    const char* offered;
    VersionFormat format;
    bool newer;
  } cases[] = {
      {"3.2.7.1", "3.2.8", VersionFormat::Standard, true},
      {"3.2.7", "3.2.7.1", VersionFormat::Standard, false},  // parts past the installed ones
      {"3.10", "3.9", VersionFormat::Standard, false},
      {"3.9", "3.10", VersionFormat::Standard, true},
      {"3.2", "3.02", VersionFormat::Standard, false},  // equal as numbers
      {"3.2", "3.3", VersionFormat::Standard, true},
      {"3.2", "3", VersionFormat::Standard, false},
      {"3", "4.0", VersionFormat::Standard, true},
      {"3.x", "3.1", VersionFormat::Standard, true},  // no number counts 0
      {"3.1", "", VersionFormat::Standard, false},
      {"1.9", "1.10", VersionFormat::String, false},
      {"1.1", "1.2", VersionFormat::String, true},
      {"1.5", "1.25", VersionFormat::Number, false},
      {"1.5", "2", VersionFormat::Number, true},
      {"1.5", "two", VersionFormat::Number, false},
  };
  // The installed version goes first and the offered one second. Swapping them would still
  // compile, as both are text, and would turn the answer round.
  for (const auto& c : cases)
    EXPECT_EQ(IsNewer(c.installed, c.offered, c.format), c.newer)
        << c.installed << " vs " << c.offered;
}

TEST(UpdateCheck, AddressesAndFileNames) {
  // The base has a folder, a page name and a query so that each kind of reference shows what it
  // keeps. Two slashes keep the scheme, one slash keeps scheme and host, and a bare path also
  // keeps the folder /updates/. The page name and ?x=1 are dropped in all of them.
  const std::string base = "https://example.org/updates/page.html?x=1";
  const struct {
    const char* reference;
    // No value means the reference has a scheme that is not for fetching, such as file or
    // javascript. Plain http still resolves here and keeps its capitals; it is refused later, by
    // ReadUpdatePage and DownloadUpdate.
    std::optional<std::string> url;
  } urls[] = {
      {"https://cdn.example.org/a.exe", "https://cdn.example.org/a.exe"},
      {"HTTP://example.net/a.exe", "HTTP://example.net/a.exe"},
      {"//cdn.example.org/a.exe", "https://cdn.example.org/a.exe"},
      {"/files/a.exe", "https://example.org/files/a.exe"},
      {"files/a.exe", "https://example.org/updates/files/a.exe"},
      {"file:///C:/Windows/a.exe", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
  };
  for (const auto& c : urls) EXPECT_EQ(update::ResolveUrl(base, c.reference), c.url) << c.reference;
  // A name must be a plain one, without folder, drive or stream, and end in .exe, .msi or .zip in
  // any case. That ending is not enough by itself: com1.exe has it and is still a device name to
  // Windows. The same goes for LPT followed by a superscript one, written here as its two UTF-8
  // bytes.
  const struct {
    const char* name;
    bool safe;
  } names[] = {
      {"corvane-setup-3.2.8.exe", true},
      {"", false},
      {"..", false},
      {"..\\corvane.exe", false},
      {"../x.exe", false},
      {"C:x.exe", false},
      {"sub\\x.exe", false},
      {"x.exe.", false},
      {"NUL.txt", false},
      {"con", false},
      {"a?b.exe", false},
      {"setup 1.msi", true},
      {"Setup.EXE", true},
      {"corvane.ZIP", true},
      // Loaded by corvane.exe from its own folder at the next start, or changing what it loads.
      {"version.dll", false},
      {"WINHTTP.DLL", false},
      {"corvane.exe.manifest", false},
      {"corvane.exe.local", false},
      {"setup.exe.dll", false},
      {"setup", false},
      // Names that Windows reads as something else than they show.
      {"setup.exe::$DATA", false},
      {"version.dll:setup.exe", false},
      {"setup.exe. .", false},
      {"com1.exe", false},
      {"LPT\xC2\xB9.zip", false},
      {"CONOUT$.msi", false},
  };
  for (const auto& c : names) EXPECT_EQ(update::IsSafeFileName(c.name), c.safe) << c.name;
}

std::string Upper(std::string text) {
  // The step through unsigned char is needed because std::toupper is undefined for negative
  // values, which a plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Page(const std::string& tags) { return "<html><head>\n" + tags + "</head></html>\n"; }
// The content goes in as it is, without escaping, so a quote in it would end the attribute early.
// Each tag ends its own line, which lets callers join several with +.
std::string Tag(const std::string& name, const std::string& content) {
  return "<META NAME=\"" + name + "\" CONTENT=\"" + content + "\">\n";
}

TEST(UpdateCheck, PageRedirectionsAreFollowedAndBounded) {
  FakeHttpClient http;
  http.Answer("https://u/a", FakeHttpClient::Ok(Page(Tag("qlRedirection", "/b"))));
  http.Answer("https://u/b",
              FakeHttpClient::Ok(Page(Tag("qlProduct", "Corvane") + Tag("qlVersion", "2"))));
  http.Answer("https://u/loop1", FakeHttpClient::Ok(Page(Tag("qlRedirection", "loop2"))));
  http.Answer("https://u/loop2", FakeHttpClient::Ok(Page(Tag("qlRedirection", "loop1"))));
  // c0 to c6 each redirect to the next. Going from c0 to c5 uses up the five permitted
  // redirections, so the one to c6 must be refused. c7 has no answer, so a limit that did not hold
  // would show up as a different error, not as an endless run.
  for (int i = 0; i < 7; ++i)
    http.Answer("https://u/c" + std::to_string(i),
                FakeHttpClient::Ok(Page(Tag("qlRedirection", "c" + std::to_string(i + 1)))));
  http.Answer("https://u/missing", FakeHttpClient::Ok("Not Found", 404));
  const struct {
    const char* url;
    bool ok;
    // The loop error names the address that came up a second time: loop1 leads to loop2, which
    // leads back to loop1. A loop is reported as such before the count of redirections runs out.
    const char* error;
  } cases[] = {
      {"https://u/a", true, ""},
      {"https://u/loop1", false, "The update page redirects in a loop (https://u/loop1)."},
      {"https://u/c0", false, "The update page redirects more than 5 times."},
      {"https://u/missing", false, "The update page answered with HTTP status 404."},
      {"https://nowhere/", false, "The server name or address could not be resolved"},
  };
  for (const auto& c : cases) {
    const update::PageRead read = update::ReadUpdatePage(http, c.url);
    EXPECT_EQ(read.ok, c.ok) << c.url;
    EXPECT_EQ(read.error, c.error) << c.url;
  }
  // After a redirection pageUrl is the address that finally answered, not the one asked for.
  // Relative download addresses and links are resolved against it, so keeping the first address
  // would send them to the wrong place.
  const update::PageRead read = update::ReadUpdatePage(http, "https://u/a");
  EXPECT_EQ(read.page.productName, "Corvane");
  EXPECT_EQ(read.pageUrl, "https://u/b");
}

// The information window used to hand the page's address to the browser control, which fetched
// it again itself: checked against the system's roots only (a page behind the CaBundle roots
// could not show) and free to follow plain http. It is given the bytes the check read.
TEST(UpdateCheck, TheInformationWindowShowsTheBytesTheCheckRead) {
  FakeHttpClient http;
  const std::string final = Page(Tag("qlProduct", "Corvane") + Tag("qlVersion", "2")) +
                            "<p>Fixed: <a href=\"notes.html\">notes</a></p>";
  // The redirection carries an ampersand so that the address has a character that must be escaped
  // once it is written into an HTML attribute.
  http.Answer("https://u/a", FakeHttpClient::Ok(Page(Tag("qlRedirection", "/b?x=1&y=2"))));
  http.Answer("https://u/b?x=1&y=2", FakeHttpClient::Ok(final));
  const update::PageRead read = update::ReadUpdatePage(http, "https://u/a");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.body, final);
  // The count is taken after the check has made its requests, so any growth from here on comes
  // from preparing the window's page.
  const std::size_t requests = http.Requests().size();

  const update::InformationPage shown = update::PrepareUpdateInformation(read);
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(http.Requests().size(), requests) << "nothing is asked of the server again";
  EXPECT_EQ(shown.address, "https://u/b?x=1&y=2");
  // Relative links name the https page.
  EXPECT_EQ(shown.bytes, "<base href=\"https://u/b?x=1&amp;y=2\">" + final);

  struct Case {
    const char* name;
    std::string pageUrl, body;
    bool ok;
    // Holds the expected bytes when ok is true and the expected error otherwise. The UTF-8 mark
    // counts only at the very start, so the base element follows it. UTF-16 text would be garbled
    // by single-byte characters put before it, so it gets no base element; its row gives the
    // length 6 because the text contains zero bytes.
    std::string bytesOrError;
  } cases[] = {
      {"plain http", "http://u/b", final, false,
       "The update information is shown only from an https address; \"http://u/b\" is not one, "
       "so it is not shown."},
      {"no address", "", final, false,
       "The update information is shown only from an https address; \"\" is not one, so it is "
       "not shown."},
      {"scheme only", "https://", final, false,
       "The update information is shown only from an https address; \"https://\" is not one, so "
       "it is not shown."},
      {"nothing read", "https://u/b", "", false,
       "The update information could not be read from https://u/b."},
      {"an address that would end its attribute", "https://u/\"><script>x()</script>", "<p>",
       true, "<base href=\"https://u/&quot;&gt;&lt;script&gt;x()&lt;/script&gt;\"><p>"},
      {"UTF-8 mark stays first", "https://u/b", "\xEF\xBB\xBF<p>\xC3\xA9</p>", true,
       "\xEF\xBB\xBF<base href=\"https://u/b\"><p>\xC3\xA9</p>"},
      {"UTF-16 left as read", "https://u/b", std::string("\xFF\xFE<\0p\0", 6), true,
       std::string("\xFF\xFE<\0p\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy keeps ok and all else from the good read, so a refusal can come only from the
    // address or body set here.
    update::PageRead other = read;
    other.pageUrl = c.pageUrl;
    other.body = c.body;
    const update::InformationPage page = update::PrepareUpdateInformation(other);
    EXPECT_EQ(page.ok, c.ok);
    EXPECT_EQ(c.ok ? page.bytes : page.error, c.bytesOrError);
    if (!c.ok) {
      // A refused page carries no bytes, so a caller that overlooks ok still has nothing to show.
      EXPECT_TRUE(page.bytes.empty());
    }
  }
}

// Once the page is written nothing is loaded into the window: a link to plain http (or a file, a
// program's protocol, a form) goes nowhere, a clicked https link opens in the default browser.
TEST(UpdateCheck, TheInformationWindowFollowsNoLinkItself) {
  using presentation::InformationNavigation;
  struct Case {
    const char* url;
    // topLevel is false for a frame, written is true once the page has been put into the window,
    // and posts is true for a form being sent. about:blank is let through just once in this order:
    // at top level and before writing, since the window needs it as the document to write into.
    // After that even about:blank is refused.
    bool topLevel, written, posts;
    InformationNavigation decision;
  } cases[] = {
      {"about:blank", true, false, false, InformationNavigation::Allow},
      {"about:blank", false, false, false, InformationNavigation::Refuse},
      {"https://u/b", true, false, false, InformationNavigation::Refuse},
      {"http://u/b", true, false, false, InformationNavigation::Refuse},
      {"about:blank", true, true, false, InformationNavigation::Refuse},
      {"https://u/notes.html", true, true, false, InformationNavigation::OpenOutside},
      {"HTTPS://u/notes.html", true, true, false, InformationNavigation::OpenOutside},
      {"http://u/notes.html", true, true, false, InformationNavigation::Refuse},
      {"HTTP://evil.example/", true, true, false, InformationNavigation::Refuse},
      {"https://u/form", true, true, true, InformationNavigation::Refuse},
      {"https://u/frame", false, true, false, InformationNavigation::Refuse},
      {"https://", true, true, false, InformationNavigation::Refuse},
      {"https://u/a b", true, true, false, InformationNavigation::Refuse},
      {"file:///C:/Windows/win.ini", true, true, false, InformationNavigation::Refuse},
      {"javascript:alert(1)", true, true, false, InformationNavigation::Refuse},
      {"ms-settings:", true, true, false, InformationNavigation::Refuse},
      {"", true, true, false, InformationNavigation::Refuse},
  };
  for (const Case& c : cases) {
    // Some addresses occur in several rows with different flags, so the trace spells out the flags
    // as well.
    SCOPED_TRACE(std::string(c.url) + (c.topLevel ? "" : " (frame)") +
                 (c.written ? " written" : "") + (c.posts ? " posting" : ""));
    EXPECT_EQ(presentation::JudgeInformationNavigation(c.url, c.topLevel, c.written, c.posts),
              c.decision);
  }
}

// A company's own update server is checked against the roots it was given, for the page, its
// redirections and the file it names alike; and it sees the same agent name on each request.
TEST(UpdateCheck, TheGivenRootsAndAgentHoldForThePageAndItsDownload) {
  const std::string body = "installer";
  FakeHttpClient http;
  http.Answer("https://u/a", FakeHttpClient::Ok(Page(Tag("qlRedirection", "/b"))));
  http.Answer(
      "https://u/b",
      FakeHttpClient::Ok(Page(
          Tag("qlProduct", "Corvane") + Tag("qlVersion", "2") + Tag("qlDownload", "setup.exe") +
          Tag("qlClientSideName", "setup.exe") + Tag("qlControl", update::Sha256Hex(body)))));
  platform::HttpResult file = FakeHttpClient::Ok(body);
  // The length is set by hand because DownloadUpdate refuses a reply that announces no size.
  file.contentLength = body.size();
  http.Answer("https://u/setup.exe", file);
  // The text is not used as a certificate here; it is compared below with what the client recorded
  // for each request.
  const std::string roots = "-----BEGIN CERTIFICATE-----\n...";
  const update::PageRead read =
      update::ReadUpdatePage(http, "https://u/a", {}, roots, update::kStartupCheckAgent);
  ASSERT_TRUE(read.ok) << read.error;
  const fs::path folder = fs::temp_directory_path() / "corvane-update-roots";
  fs::create_directories(folder);
  // DownloadUpdate is handed neither roots nor agent name. It has to take both from the read,
  // which is why PageRead carries them along from the check to the download.
  const update::DownloadOutcome outcome =
      update::DownloadUpdate(http, read, folder.string(), [](const update::DownloadProgress&) {});
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(http.Requests(),
            (std::vector<std::string>{"https://u/a", "https://u/b", "https://u/setup.exe"}));
  EXPECT_EQ(http.RootsTrusted(), std::vector<std::string>(3, roots));
  EXPECT_EQ(http.Agents(), std::vector<std::string>(3, "TVerifyUpdate"));
  // Without an agent argument the read uses the other name. This call adds two more requests to
  // the client's record, so it has to stay below the checks of requests, roots and agents.
  EXPECT_EQ(update::ReadUpdatePage(http, "https://u/a").userAgent, "TNewUpdate");
  fs::remove_all(folder);
}

// A network that can change plain http traffic must not get to choose the file or its checksum:
// no http page, no redirection to one, no http download, whatever the page says.
TEST(UpdateCheck, NothingIsTakenFromPlainHttp) {
  // The page offers a high version and a checksum of the right length, so it would pass as a real
  // offer if its address were not looked at.
  const std::string tags = Tag("qlProduct", "Corvane") + Tag("qlVersion", "9") +
                           Tag("qlClientSideName", "version.exe") +
                           Tag("qlControl", std::string(64, 'a'));
  FakeHttpClient http;
  http.Answer("http://u/page", FakeHttpClient::Ok(Page(tags)));
  http.Answer("https://u/page", FakeHttpClient::Ok(Page(Tag("qlRedirection", "http://u/page"))));
  http.Answer("https://u/relative",
              FakeHttpClient::Ok(Page(Tag("qlRedirection", "HTTP://evil.example/page"))));
  const struct {
    const char* url;
    const char* error;
  } cases[] = {
      {"http://u/page",
       "The update page must be an https address; \"http://u/page\" is not, so the check has "
       "been stopped."},
      {"https://u/page",
       "The update page redirects to an address that is not https (\"http://u/page\"), so the "
       "check has been stopped."},
      {"https://u/relative",
       "The update page redirects to an address that is not https "
       "(\"HTTP://evil.example/page\"), so the check has been stopped."},
  };
  for (const auto& c : cases) {
    const update::PageRead read = update::ReadUpdatePage(http, c.url);
    EXPECT_FALSE(read.ok) << c.url;
    EXPECT_EQ(read.error, c.error) << c.url;
  }
  // An error alone would not show whether the plain http page had been fetched first. The record
  // shows that the address was refused before a request went out. rfind with position 0 matches
  // only at the start of the text.
  for (const std::string& asked : http.Requests())
    EXPECT_EQ(asked.rfind("https://", 0), 0u) << "asked over plain http: " << asked;

  // The process number in the name keeps test runs going on at the same time out of each other's
  // folder, which matters because the folder is expected to be empty below.
  const fs::path folder =
      fs::temp_directory_path() /
      ("corvane-plain-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* pageUrl;
    const char* download;
  } downloads[] = {{"https://u/page", "http://u/setup.exe"},
                   {"https://u/page", "//u:80/setup.exe\n"},
                   {"http://u/page", "https://u/setup.exe"}};
  for (const auto& d : downloads) {
    FakeHttpClient files;
    // The read is built by hand and claims to be ok, which bypasses ReadUpdatePage. DownloadUpdate
    // must therefore check both the page's address and the download's address itself; the last row
    // has an https file named by an http page.
    update::PageRead read;
    read.ok = true;
    read.pageUrl = d.pageUrl;
    read.page.updateUrl = d.download;
    read.page.clientFileName = "setup.exe";
    // 64 hex digits have the form of a SHA-256 checksum, so the refusal cannot come from a missing
    // one.
    read.page.control = std::string(64, 'a');
    const update::DownloadOutcome outcome =
        update::DownloadUpdate(files, read, folder.string(), nullptr);
    // Only the row starting with two slashes takes this branch. It borrows the scheme of its page,
    // so port 80 in the address does not make it plain http.
    if (std::string(d.download).rfind("//", 0) == 0) {
      // Relative to an https page it stays https: asked, and fails on the empty table.
      EXPECT_EQ(files.Requests().size(), 1u);
      continue;
    }
    EXPECT_FALSE(outcome.ok) << d.pageUrl << " " << d.download;
    EXPECT_NE(outcome.error.find("plain http"), std::string::npos) << outcome.error;
    // The client has no answers but would still record a request, so an empty record proves that
    // the refusal came first.
    EXPECT_TRUE(files.Requests().empty()) << d.download;
    EXPECT_TRUE(fs::is_empty(folder));
  }
  fs::remove_all(folder);
}

TEST(UpdateCheck, ADownloadIsKeptOnlyWhenWholeAndMatching) {
  const fs::path folder =
      fs::temp_directory_path() /
      ("corvane-update-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string body(200000, 'u');
  const std::string good = update::Sha256Hex(body);
  // The announced length is given apart from the body so that the two can disagree. The short row
  // sends 200000 bytes and announces 200010, and another sends the same body but announces 1000.
  const auto reply = [](std::string b, std::optional<std::uint64_t> length, int status = 200) {
    platform::HttpResult result = FakeHttpClient::Ok(std::move(b), status);
    result.contentLength = length;
    return result;
  };
  const struct {
    const char* what;
    // The control is compared without regard to case or to blanks around it, as the second row
    // shows. An empty one is refused outright instead of letting the file through unchecked.
    std::string name, control;
    platform::HttpResult answer;
    bool ok;
    std::string error;
  } cases[] = {
      {"good", "setup.exe", good, reply(body, body.size()), true, ""},
      {"checksum in capitals with blanks", "setup.exe", " " + Upper(good) + " ",
       reply(body, body.size()), true, ""},
      {"wrong checksum", "setup.exe", std::string(good.size(), 'a'), reply(body, body.size()),
       false,
       "The downloaded file does not match the SHA-256 checksum of the update page; it has "
       "been removed."},
      {"short", "setup.exe", good, reply(body, body.size() + 10), false,
       "The download is incomplete: 200000 of 200010 bytes arrived."},
      {"no size", "setup.exe", good, reply(body, std::nullopt), false,
       "The download announced no size, so it could not be checked."},
      {"not found", "setup.exe", good, reply("gone", 4, 404), false,
       "The download answered with HTTP status 404."},
      {"escaping name", "..\\setup.exe", good, reply(body, body.size()), false,
       "The update page names no usable file name (\"..\\setup.exe\")."},
      {"announces more than an update may have", "setup.exe", good,
       reply(body, update::kMaxDownloadBytes + 1), false,
       "The update is 1073741825 bytes long, more than the 1073741824 bytes an update may "
       "have."},
      {"sends more than it announced", "setup.exe", good, reply(body, 1000), false,
       "The download sent more than the 1000 bytes it announced."},
      {"a library", "version.dll", good, reply(body, body.size()), false,
       "The update page names no usable file name (\"version.dll\")."},
      {"no checksum", "setup.exe", "", reply(body, body.size()), false,
       "The update page gives no SHA-256 checksum for the file, so a download could not be "
       "verified."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier file of that name stays until a verified one replaces it.
    std::ofstream(folder / "setup.exe", std::ios::binary) << "old";
    FakeHttpClient http;
    // The address ends in setup.bin while the file is kept as setup.exe: the name on disk comes
    // from the page's client file name, not from the address.
    http.Answer("https://u/files/setup.bin", c.answer);
    update::PageRead read;
    read.ok = true;
    read.pageUrl = "https://u/page.html";
    read.page.updateUrl = "files/setup.bin";
    read.page.clientFileName = c.name;
    read.page.control = c.control;
    // Stays 0 when no progress is reported, which the size checks below rely on.
    std::uint64_t lastProgress = 0;
    const update::DownloadOutcome outcome = update::DownloadUpdate(
        http, read, folder.string(),
        [&](const update::DownloadProgress& p) { lastProgress = p.received; });
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.error, c.error);
    std::ifstream in(folder / "setup.exe", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The old content must survive each kind of failure, so a download may not touch the existing
    // file before it has been verified. Comparing inside EXPECT_TRUE makes a failure print the
    // size instead of 200000 characters.
    EXPECT_TRUE(kept == (c.ok ? body : "old")) << kept.size() << " bytes kept";
    if (c.ok) {
      EXPECT_EQ(lastProgress, body.size());
    }
    // Picks out the two replies refused for their size: one announces a byte more than the limit
    // of 1073741824, the other sends more than it announced. Neither may report any bytes as
    // received.
    if (c.error.find("bytes an update may have") != std::string::npos ||
        c.error.find("bytes it announced") != std::string::npos) {
      EXPECT_EQ(lastProgress, 0u) << "bytes were taken from a reply refused for its size";
    }
    // The partial file must be gone in both outcomes, whether it became the finished file or was
    // given up.
    EXPECT_FALSE(fs::exists(folder / "setup.exe.part"));
    // A name that climbed out of the folder would leave its file here, one level up.
    EXPECT_FALSE(fs::exists(folder.parent_path() / "setup.exe"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace corvane::testing
