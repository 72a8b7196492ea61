#pragma once
// The HTML window's logic, free of any window system and browser engine: what its flags make of
// the window, where it goes on the screen, which links of its page talk to the program, and when
// they are honoured. The Win32 window (HtmlWindow.win32.*) hosts the browser and forwards the
// browser's events here; tests drive the same object with navigations of their own.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class THtmlActionList;
class TCvMultiAction;

namespace html {

// The window as designed: its client size with both bands, and the bands' heights.
inline constexpr int kDesignClientWidth = 492;
inline constexpr int kDesignClientHeight = 266;
inline constexpr int kHeaderBandHeight = 36;
inline constexpr int kCloseBandHeight = 31;

// What the flags (THtmlWindowFlag) make of the window.
struct HtmlWindowStyle {
  bool maximized = false;
  bool resizable = true;
  bool scrollbars = true;
  bool contextMenu = false;  // right clicks reach the page
  bool closeBand = true;
  bool header = true;
  bool alwaysOnTop = false;
  bool operator==(const HtmlWindowStyle&) const = default;
};
HtmlWindowStyle StyleFromFlags(std::uint32_t flags);

struct ScreenSize {
  int width = 0, height = 0;
};

// The window's outer top-left corner on the screen and its client size.
struct HtmlWindowPlacement {
  int left = 0, top = 0, clientWidth = 0, clientHeight = 0;
  bool operator==(const HtmlWindowPlacement&) const = default;
};
// Width and height are the page area's (0: the designed size); the visible bands are added to the
// height. A negative left or top counts from the right or bottom edge of the screen.
HtmlWindowPlacement PlaceHtmlWindow(const HtmlWindowStyle& style, int left, int top, int width,
                                    int height, ScreenSize screen);

// A link of the page that talks to the program.
enum class PageLinkKind { Ordinary, Action, Close };
struct PageLink {
  PageLinkKind kind = PageLinkKind::Ordinary;
  std::string name;  // the action list's name for Action
  bool operator==(const PageLink&) const = default;
};
// "action:NAME" and "close:", letters in any case, blanks and control characters around ignored.
PageLink ClassifyPageLink(std::string_view url);

// "Unknown action "NAME". You should declare …"
std::string UnknownActionMessage(std::string_view name);

// The browser as the window logic sees it.
class HtmlBrowser {
 public:
  virtual ~HtmlBrowser() = default;
  virtual void Navigate(const std::string& url) = 0;
  // The shown document's body gets hidden overflow in both directions.
  virtual void HideScrollbars() = 0;
};

// The window around the browser.
class HtmlWindowPort {
 public:
  virtual ~HtmlWindowPort() = default;
  // Runs `work` after the event being handled has returned (a message to the window); dropped
  // when the window goes first.
  virtual void Post(std::function<void()> work) = 0;
  virtual void Close() = 0;
  virtual void SetTitle(const std::string& title) = 0;
};

// How the page's links reach the program's action lists. `run` runs a list the way every
// action of the current load runs (it may throw); `report` shows an error and never throws.
struct HtmlActionCalls {
  std::function<void(TCvMultiAction&)> run;
  std::function<void(const std::exception&)> report;
};

// What an HTML window action asks for, its texts expanded.
struct HtmlWindowRequest {
  std::string src, header;
  std::uint32_t flags = 0;
  int left = 0, top = 0, width = 0, height = 0;
  const THtmlActionList* actions = nullptr;  // not owned
  // Expires with the load the list belongs to: a reload frees it while the window stays open.
  std::weak_ptr<const char> actionsAlive;
};

// Opens HTML windows: one at a time, a new one replaces the last.
class HtmlWindowOpener {
 public:
  virtual ~HtmlWindowOpener() = default;
  virtual void Open(const HtmlWindowRequest& request) = 0;
};

// The logic of one window. It has its request, and with it the action list and the flags,
// from the start, before its browser loads anything.
class HtmlWindowController {
 public:
  HtmlWindowController(HtmlWindowRequest request, HtmlWindowPort& port, HtmlActionCalls calls);

  const HtmlWindowRequest& Request() const { return request_; }
  const HtmlWindowStyle& Style() const { return style_; }

  // Loads the page.
  void Start(HtmlBrowser& browser);
  // A navigation about to happen in the top-level frame or in a frame of the page. Returns
  // true when it is to be cancelled: every "action:" and "close:" link is, and it is honoured
  // (posted, never run inside the browser's event) only when it comes from the window's own
  // page in the top-level frame, or is that page's address itself.
  bool BeforeNavigate(std::string_view url, bool topLevel);
  // The page asks for a window of its own (a link with a target, a script). The window opens none:
  // a link of ours is honoured as a navigation of the top frame only when `context`, the address
  // of the document that asked, is the window's own page and the top frame shows it (a frame or
  // an embedded advert names its own address; an unknown context is refused). Any other address
  // the user asked for goes to the default browser, after the event. The request is always to be
  // cancelled.
  void NewWindow(std::string_view url, std::string_view context, bool userInitiated);
  // A navigation has been committed: the frame shows `url` now.
  void NavigateComplete(std::string_view url, bool topLevel);
  void DocumentComplete(HtmlBrowser& browser, bool topLevel);
  void TitleChange(std::string_view title);
  bool ContextMenuAllowed() const { return style_.contextMenu; }
  // Whether the top-level frame shows the window's own page (or nothing yet).
  bool ShowingOwnPage() const;
  // Whether a document at `context` is the window's own page in the top-level frame: the only
  // one whose requests for new windows may use a link of ours.
  bool IsOwnTopLevelDocument(std::string_view context) const;

  // The fallback without a browser engine: the page in the user's default browser. A failure is
  // reported, not thrown.
  void OpenInDefaultBrowser();

 private:
  void RunNamedList(const std::string& name);

  HtmlWindowRequest request_;
  HtmlWindowStyle style_;
  HtmlWindowPort& port_;
  HtmlActionCalls calls_;
  std::optional<std::string> ownPage_;  // the first document the top-level frame committed
  std::string current_;                 // the one it shows now
};

}  // namespace html
}  // namespace corvane
