#pragma once
// Where the update's information window may go. It shows the bytes the update check read over
// verified https, written into an empty document, and loads nothing else into itself.
#include <string_view>

namespace corvane::presentation {

// The empty document the window starts from before the page's bytes are written into it.
inline constexpr std::string_view kInformationBlankAddress = "about:blank";

enum class InformationNavigation {
  Allow,        // the window's own empty document, before the bytes are written
  OpenOutside,  // an https link the user clicked: the default browser opens it, not the window
  Refuse,       // anything else: not followed and not opened
};
// A navigation the browser control is about to make. `written`: the page's bytes are in place;
// `postsData`: it would send a form. Nothing is ever loaded into the window once the bytes are
// written, so no link leads it to http, a file or another program's protocol. With scripts and
// refreshes off, what is left of a top-level navigation then is a clicked link (or a request for
// a new window): an https one goes to the user's own browser, anything else nowhere.
InformationNavigation JudgeInformationNavigation(std::string_view url, bool topLevel, bool written,
                                                 bool postsData);

// An https address with something after the scheme and no blank or control character.
bool IsPlainHttpsAddress(std::string_view url);

}  // namespace corvane::presentation
