#include "actions/HtmlWindow.h"

#include <utility>

#include "actions/Actions.h"
#include "actions/Process.h"
#include "core/Abort.h"
#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "platform/SystemMessages.h"

namespace corvane::html {

namespace {

constexpr std::string_view kActionPrefix = "action:";
constexpr std::string_view kCloseLink = "close:";

bool StartsText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text::SameText(text.substr(0, prefix.size()), prefix);
}

// Two addresses of the same document: a jump to an anchor of the page is still the page.
bool SameDocument(std::string_view a, std::string_view b) {
  const auto withoutFragment = [](std::string_view url) { return url.substr(0, url.find('#')); };
  return text::SameText(withoutFragment(a), withoutFragment(b));
}

// Runs the named list of `actions`; nothing leaves it, whatever the list does. It touches no
// window: the list may close or replace the window that asked.
void RunListGuarded(const THtmlActionList* actions, const std::weak_ptr<const char>& alive,
                    const HtmlActionCalls& calls, const std::string& name) {
  try {
    if (!actions || alive.expired())
      throw Exception(
          "The actions of this window went with a configuration reload; open the "
          "window again to use them");
    TCvMultiAction* list = actions->Find(name);
    if (!list) throw Exception(UnknownActionMessage(name));
    calls.run(*list);
  } catch (const EAbort&) {
    // A cancelled prompt: the user knows.
  } catch (const std::exception& e) {
    if (calls.report) calls.report(e);
  } catch (...) {
    if (calls.report) calls.report(Exception("The action failed with an unknown error"));
  }
}

// The address in the user's default browser; a failure is reported, never thrown.
void OpenInBrowserGuarded(const std::string& address, const HtmlActionCalls& calls) {
  try {
    const ProcessOutcome outcome = ShellOpen(address, "", "", "", show_cmd::kNormal);
    if (outcome.success) return;
    throw Exception("Could not open \"" + address + "\" in the default browser: " +
                    TidySystemText(platform::SystemErrorMessage(outcome.code)));
  } catch (const std::exception& e) {
    if (calls.report) calls.report(e);
  }
}

}  // namespace

HtmlWindowStyle StyleFromFlags(std::uint32_t flags) {
  HtmlWindowStyle style;
  style.maximized = flags & hwfMaximized;
  style.resizable = !(flags & hwfNoResize);
  style.scrollbars = !(flags & hwfNoScrollbars);
  style.contextMenu = flags & hwfEnableContextMenu;
  style.closeBand = !(flags & hwfNoCloseButton);
  style.header = !(flags & hwfNoHeader);
  style.alwaysOnTop = flags & hwfAlwaysOnTop;
  return style;
}

HtmlWindowPlacement PlaceHtmlWindow(const HtmlWindowStyle& style, int left, int top, int width,
                                    int height, ScreenSize screen) {
  HtmlWindowPlacement placement{0, 0, kDesignClientWidth, kDesignClientHeight};
  if (width > 0) placement.clientWidth = width;
  if (height > 0) {
    placement.clientHeight = height;
    if (style.closeBand) placement.clientHeight += kCloseBandHeight;
    if (style.header) placement.clientHeight += kHeaderBandHeight;
  }
  placement.left = left >= 0 ? left : screen.width + left;
  placement.top = top >= 0 ? top : screen.height + top;
  return placement;
}

PageLink ClassifyPageLink(std::string_view url) {
  const std::string_view trimmed = text::TrimView(url);
  if (StartsText(trimmed, kActionPrefix))
    return {PageLinkKind::Action, text::Trim(trimmed.substr(kActionPrefix.size()))};
  if (text::SameText(trimmed, kCloseLink)) return {PageLinkKind::Close, {}};
  return {};
}

std::string UnknownActionMessage(std::string_view name) {
  return "Unknown action \"" + std::string(name) +
         "\". You should declare actions using the [Config]: HtmlActions directive before using "
         "them.";
}

HtmlWindowController::HtmlWindowController(HtmlWindowRequest request, HtmlWindowPort& port,
                                           HtmlActionCalls calls)
    : request_(std::move(request)),
      style_(StyleFromFlags(request_.flags)),
      port_(port),
      calls_(std::move(calls)) {}

void HtmlWindowController::Start(HtmlBrowser& browser) { browser.Navigate(request_.src); }

bool HtmlWindowController::ShowingOwnPage() const {
  return !ownPage_ || SameDocument(current_, *ownPage_);
}

bool HtmlWindowController::BeforeNavigate(std::string_view url, bool topLevel) {
  const PageLink link = ClassifyPageLink(url);
  if (link.kind == PageLinkKind::Ordinary) return false;
  // A page the user followed a link to, or a frame of the page, may come from anywhere; only
  // the page the script names may start or stop services.
  if (!topLevel || !ShowingOwnPage()) return true;
  if (link.kind == PageLinkKind::Close) {
    // The browser is inside its event: the window goes once it has returned.
    HtmlWindowPort& port = port_;
    port_.Post([&port] { port.Close(); });
    return true;
  }
  // A list may wait and pump messages, show boxes, close or replace this window: it runs after
  // the browser's event, from the window's queue, and holds nothing of the window.
  port_.Post([actions = request_.actions, alive = request_.actionsAlive, calls = calls_,
              name = link.name] { RunListGuarded(actions, alive, calls, name); });
  return true;
}

void HtmlWindowController::NavigateComplete(std::string_view url, bool topLevel) {
  if (!topLevel) return;
  if (!ownPage_) ownPage_ = std::string(url);
  current_ = std::string(url);
}

void HtmlWindowController::DocumentComplete(HtmlBrowser& browser, bool topLevel) {
  if (topLevel && !style_.scrollbars) browser.HideScrollbars();
}

void HtmlWindowController::TitleChange(std::string_view title) {
  if (!text::TrimView(title).empty()) port_.SetTitle(std::string(title));
}

bool HtmlWindowController::IsOwnTopLevelDocument(std::string_view context) const {
  // A request for a window names the document that made it, not its frame: a frame showing
  // another document (an advert, a widget, about:blank written by a script) names that one.
  return ownPage_ && ShowingOwnPage() && !text::TrimView(context).empty() &&
         SameDocument(text::TrimView(context), current_);
}

void HtmlWindowController::NewWindow(std::string_view url, std::string_view context,
                                     bool userInitiated) {
  if (ClassifyPageLink(url).kind != PageLinkKind::Ordinary) {
    // Refused (and cancelled) as a frame's navigation would be, unless the own page asked.
    BeforeNavigate(url, IsOwnTopLevelDocument(context));
    return;
  }
  if (!userInitiated || text::TrimView(url).empty()) return;
  port_.Post(
      [address = std::string(url), calls = calls_] { OpenInBrowserGuarded(address, calls); });
}

void HtmlWindowController::OpenInDefaultBrowser() {
  // The box of a failure may outlast the window (and this object): the call gets copies.
  const std::string address = request_.src;
  const HtmlActionCalls calls = calls_;
  OpenInBrowserGuarded(address, calls);
}

}  // namespace corvane::html
