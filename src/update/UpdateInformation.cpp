/*
 * Turns a page that was already read into the document the information window shows, without a
 * request of its own. PrepareUpdateInformation first refuses an address that is not plain https,
 * then a failed or empty read; UTF-16 text passes unchanged, and other text gets a base tag in
 * front.
 */
#include "update/UpdateInformation.h"

namespace corvane::update {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// An https address with something after the scheme and nothing a URL may not hold.
bool IsPlainHttpsAddress(std::string_view url) {
  if (!StartsWithNoCase(url, "https://") || url.size() == 8) return false;
  for (char c : url) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Keeps the address inside the quoted href: a bare quote in it would end the attribute early.
std::string AttributeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

InformationPage PrepareUpdateInformation(const PageRead& read) {
  InformationPage page;
  page.address = read.pageUrl;
  if (!IsPlainHttpsAddress(read.pageUrl)) {
    page.error = "The update information is shown only from an https address; \"" + read.pageUrl +
                 "\" is not one, so it is not shown.";
    return page;
  }
  if (!read.ok || read.body.empty()) {
    page.error = "The update information could not be read from " + read.pageUrl + ".";
    return page;
  }
  std::string_view body = read.body;
  // UTF-16 text cannot take an ASCII tag in front; its relative links then stay unresolved,
  // which the window refuses anyway.
  if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) {
    page.bytes = read.body;
    page.ok = true;
    return page;
  }
  std::string bom;
  // A UTF-8 byte order mark counts only as the very first bytes, so it is taken off and put back
  // before the base tag.
  if (body.starts_with("\xEF\xBB\xBF")) {
    bom = body.substr(0, 3);
    body.remove_prefix(3);
  }
  page.bytes = bom + "<base href=\"" + AttributeText(read.pageUrl) + "\">" + std::string(body);
  page.ok = true;
  return page;
}

}  // namespace corvane::update
