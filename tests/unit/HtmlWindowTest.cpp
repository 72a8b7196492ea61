// The HTML window's logic without a window or a browser engine: the links its page may use,
// what its flags and numbers make of the window, and the browser's navigations as a test plays
// them, including pages that are not the window's own.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "actions/Actions.h"
#include "actions/HtmlWindow.h"
#include "core/Abort.h"
#include "core/Exceptions.h"
#include "fakes/FakeActionSeams.h"

namespace corvane::testing {
namespace {

using html::PageLink;
using html::PageLinkKind;

// Plays both the window and the browser by hand around the controller, after checking the plain
// functions for links, placement and style. Open starts a controller, which sends the fake browser
// to the first page; the tests then raise the browser's events themselves, and RunPosted later
// runs what the controller queued. Links take effect only in that second step, not inside the
// event. The port, the browser and the result lists belong to the fixture, so loops reset the ones
// they check.
TEST(PageLinks, ActionAndCloseInAnyCaseWithBlanksAround) {
  struct Case {
    const char* url;
    // An empty PageLink means an ordinary URL. The prefix has to come first after any blanks, and
    // "close:" takes nothing behind it, which makes "close:now" ordinary.
    PageLink link;
  } cases[] = {
      {"action:StartAll", {PageLinkKind::Action, "StartAll"}},
      {"ACTION:  start all \t", {PageLinkKind::Action, "start all"}},
      {" \r\n\taction:x", {PageLinkKind::Action, "x"}},
      {"action:", {PageLinkKind::Action, ""}},  // an unknown (empty) name, reported
      {"action:a:action:b", {PageLinkKind::Action, "a:action:b"}},  // the first prefix counts
      {"close:", {PageLinkKind::Close, ""}},
      {"  CLOSE:\n", {PageLinkKind::Close, ""}},
      {"close:now", {}},
      {"http://localhost/action:x", {}},
      {"file:///C:/close:", {}},
      {"javascript:void(0)", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(html::ClassifyPageLink(c.url), c.link) << c.url;
}

TEST(HtmlWindowPlacement, PageAreaSizePlusVisibleBandsAndEdgesCountedBackwards) {
  // Negative positions count from the far edges to the window's own left and top: 1280 - 500 = 780
  // and 1024 - 300 = 724.
  const html::ScreenSize screen{1280, 1024};
  struct Case {
    const char* what;
    std::uint32_t flags;
    int left, top, width, height;
    // A given height is that of the page area, and the visible bands are added: 400 + 36 for the
    // header + 31 for the close band = 467. The designed height of 266 is that of the whole
    // window. Zero or negative sizes keep the design.
    html::HtmlWindowPlacement placed;
  } cases[] = {
      {"designed size, top-left corner", 0, 0, 0, 0, 0, {0, 0, 492, 266}},
      {"height 400 with both bands", 0, 10, 20, 0, 400, {10, 20, 492, 467}},
      {"no header", hwfNoHeader, 0, 0, 300, 400, {0, 0, 300, 431}},
      {"no close band", hwfNoCloseButton, 0, 0, 0, 400, {0, 0, 492, 436}},
      {"no bands: height is the client",
       hwfNoHeader | hwfNoCloseButton,
       0,
       0,
       640,
       400,
       {0, 0, 640, 400}},
      {"from the right and bottom edges", 0, -500, -300, 0, 0, {780, 724, 492, 266}},
      {"negative sizes keep the design", 0, 5, 5, -10, -1, {5, 5, 492, 266}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(html::PlaceHtmlWindow(html::StyleFromFlags(c.flags), c.left, c.top, c.width, c.height,
                                    screen),
              c.placed)
        << c.what;
}

TEST(HtmlWindowStyle, EachFlagChangesItsOwnPart) {
  html::HtmlWindowStyle plain;
  EXPECT_EQ(html::StyleFromFlags(0), plain);
  // Filled by position, so a change in the order of the style's members changes what this row
  // says.
  html::HtmlWindowStyle all{true, false, false, true, false, false, true};
  EXPECT_EQ(html::StyleFromFlags(0x7F), all);
}

// The window's side: posted work waits in a queue until the test lets the "message loop" run.
struct FakePort : html::HtmlWindowPort {
  std::deque<std::function<void()>> posted;
  std::vector<std::string> titles;
  int closes = 0;
  void Post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  void Close() override { ++closes; }
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  // Runs until the queue is empty, including work that is queued while it runs.
  void RunPosted() {
    while (!posted.empty()) {
      // Taken out of the queue before it runs, so work that throws is not left there to run a
      // second time.
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }
};

struct FakeBrowser : html::HtmlBrowser {
  std::vector<std::string> navigations;
  int scrollbarsHidden = 0;
  // Only records the URL. No event follows by itself; the test raises each one.
  void Navigate(const std::string& url) override { navigations.push_back(url); }
  void HideScrollbars() override { ++scrollbarsHidden; }
};

class HtmlWindowControllerTest : public ::testing::Test {
 protected:
  HtmlWindowControllerTest() {
    // The names have to be there before AddList, which looks for its slot by name.
    actions.AssignNames({"StartAll", "Fails", "Cancels"});
    AddList("StartAll", [this] { ran.push_back("StartAll"); });
    AddList("Fails", [] { throw Exception("service did not start"); });
    AddList("Cancels", [] { throw EAbort(); });
  }

  // Puts a list with a single built-in action into the slot of that name; the action's own work is
  // replaced by the body. A name that was not assigned leaves the slots as they are.
  void AddList(const std::string& name, std::function<void()> body) {
    auto list = std::make_unique<TCvMultiAction>();
    auto builtIn = std::make_unique<TCvBuiltInAction>(TBuiltInAction::biaNone);
    // The body is captured by copy, because the parameter is gone by the time the action runs.
    builtIn->OnExecute = [body](TCvBuiltInAction&) { body(); };
    list->Add(std::move(builtIn));
    // Names must be unique: the loop does not stop at a match, and a second one would receive the
    // pointer already moved from.
    for (int i = 0; i < actions.Count(); ++i)
      if (actions.Name(i) == name) actions.SetAction(i, std::move(list));
  }

  // Replaces the controller of an earlier call, so a reference returned before is no longer valid.
  // The recorded navigations, closes and reports stay until the test clears them.
  html::HtmlWindowController& Open(const std::string& src, std::uint32_t flags = 0) {
    html::HtmlWindowRequest request;
    request.src = src;
    request.flags = flags;
    request.actions = &actions;
    // The request only watches this token and does not keep it alive, so resetting the fixture's
    // pointer is enough to play a reload.
    request.actionsAlive = alive;
    html::HtmlActionCalls calls;
    // Exceptions from the list are not caught here. They reach the controller, which decides what
    // goes to report.
    calls.run = [](TCvMultiAction& list) { list.ExecuteAction(); };
    calls.report = [this](const std::exception& e) { reported.push_back(e.what()); };
    controller.emplace(request, port, calls);
    controller->Start(browser);
    return *controller;
  }

  FakeActionSeams seams;  // the built-in actions' list looks at the pump
  THtmlActionList actions;
  // Only its lifetime matters, not the character it holds.
  std::shared_ptr<const char> alive = std::make_shared<const char>('\0');
  FakePort port;
  FakeBrowser browser;
  // Declared after the port, the browser and the lists, so that it is destroyed before them.
  std::optional<html::HtmlWindowController> controller;
  std::vector<std::string> ran, reported;
};

TEST_F(HtmlWindowControllerTest, ThePageTheWindowOpensWithMayItselfBeAnActionLink) {
  auto& window = Open("ACTION: startall ");
  // The URL goes to the browser untouched, blanks and capitals included; it is taken apart only
  // when the browser's event brings it back.
  ASSERT_EQ(browser.navigations, std::vector<std::string>{"ACTION: startall "});
  // True cancels the navigation. No page has been committed yet, so the opening address is
  // honoured without the check on the current page that later links must pass.
  EXPECT_TRUE(window.BeforeNavigate(browser.navigations[0], true));
  EXPECT_TRUE(ran.empty()) << "ran inside the browser's event";
  port.RunPosted();
  EXPECT_EQ(ran, std::vector<std::string>{"StartAll"});
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(port.closes, 0);
}

TEST_F(HtmlWindowControllerTest, CloseLinkClosesOnlyAfterTheEventReturned) {
  auto& window = Open("file:///C:/stack/status.html");
  // Makes the own page the current one; without it the close link would not be honoured.
  window.NavigateComplete("file:///C:/stack/status.html", true);
  EXPECT_TRUE(window.BeforeNavigate("close:", true));
  EXPECT_EQ(port.closes, 0);
  port.RunPosted();
  EXPECT_EQ(port.closes, 1);
}

TEST_F(HtmlWindowControllerTest, LinksAreHonouredOnlyFromTheWindowsOwnPageInTheTopFrame) {
  const std::string own = "file:///C:/stack/status.html";
  struct Case {
    const char* what;
    // These are played in order. A top-level entry changes the current page, and a frame's entry
    // does not. An anchor on the own address is still the own page.
    std::vector<std::pair<std::string, bool>> committed;  // url, top-level
    bool topLevel;
    bool honoured;
  } cases[] = {
      {"own page", {{own, true}}, true, true},
      {"own page at an anchor", {{own, true}, {own + "#services", true}}, true, true},
      {"a frame of the own page", {{own, true}, {"http://ads.example/frame", false}}, false, false},
      {"a page linked from the own page",
       {{own, true}, {"http://evil.example/", true}},
       true,
       false},
      {"back on the own page",
       {{own, true}, {"http://evil.example/", true}, {own, true}},
       true,
       true},
  };
  for (const auto& c : cases) {
    for (const char* link : {"action:StartAll", "close:"}) {
      ran.clear();
      // A fresh port drops the closes and any queued work of the round before.
      port = FakePort{};
      auto& window = Open(own);
      for (const auto& [url, top] : c.committed) window.NavigateComplete(url, top);
      // A link that is not honoured is cancelled all the same, so the browser never tries to open
      // "action:" or "close:" as an address.
      EXPECT_TRUE(window.BeforeNavigate(link, c.topLevel)) << c.what << ": not cancelled";
      port.RunPosted();
      // An action link shows in ran and a close link in closes, so one test serves both.
      const bool happened = !ran.empty() || port.closes > 0;
      EXPECT_EQ(happened, c.honoured) << c.what << ", " << link;
    }
  }
}

TEST_F(HtmlWindowControllerTest, OrdinaryNavigationsGoAhead) {
  auto& window = Open("http://localhost/");
  // False lets the browser carry on, both for the top page and for a frame.
  EXPECT_FALSE(window.BeforeNavigate("http://localhost/", true));
  EXPECT_FALSE(window.BeforeNavigate("http://localhost/frame.html", false));
  EXPECT_TRUE(port.posted.empty());
}

TEST_F(HtmlWindowControllerTest, FailuresOfListsAreReportedAndNeverThrown) {
  struct Case {
    const char* link;
    const char* report;  // nullptr: nothing reported
  } cases[] = {
      {"action:Nope",
       "Unknown action \"Nope\". You should declare actions using the [Config]: HtmlActions "
       "directive before using them."},
      {"action:fails", "Could not perform built-in action:\r\nservice did not start"},
      {"action:Cancels", nullptr},  // a cancel is silent
  };
  for (const auto& c : cases) {
    reported.clear();
    // The link is also the page the window opens with, so it is honoured without loading a page
    // first.
    auto& window = Open(c.link);
    EXPECT_TRUE(window.BeforeNavigate(c.link, true));
    // Posted work is run by the message loop, so an exception that left it would escape there. The
    // controller has to turn it into a report or, for a cancel, into nothing.
    EXPECT_NO_THROW(port.RunPosted()) << c.link;
    if (c.report)
      EXPECT_EQ(reported, std::vector<std::string>{c.report}) << c.link;
    else
      EXPECT_TRUE(reported.empty()) << c.link;
  }
}

TEST_F(HtmlWindowControllerTest, ListsOfAReloadedConfigurationAreNotTouched) {
  auto& window = Open("action:StartAll");
  window.BeforeNavigate("action:StartAll", true);
  alive.reset();  // the load that owned the list is gone; the list object would be freed
  // The token was still alive when the work was queued, so it has to be checked again when the
  // work runs. The user is told about the reload instead of seeing nothing happen.
  port.RunPosted();
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("reload"), std::string::npos) << reported[0];
}

TEST_F(HtmlWindowControllerTest, ScrollBarsHiddenAfterEachTopLevelLoadWhenAsked) {
  for (const bool hide : {false, true}) {
    // The fake is shared by both rounds, so its count has to start again from zero.
    browser = FakeBrowser{};
    auto& window = Open("http://localhost/", hide ? std::uint32_t{hwfNoScrollbars} : 0u);
    // A frame's load does not count. Of the three calls only the two top-level ones hide the bars,
    // hence 2, and each new load needs it again.
    window.DocumentComplete(browser, false);
    window.DocumentComplete(browser, true);
    window.DocumentComplete(browser, true);
    EXPECT_EQ(browser.scrollbarsHidden, hide ? 2 : 0);
  }
}

TEST_F(HtmlWindowControllerTest, TitleOfThePageBecomesTheCaptionUnlessEmpty) {
  auto& window = Open("http://localhost/");
  window.TitleChange("Stack status");
  // A title of blanks counts as empty and leaves the caption as it was.
  window.TitleChange("  ");
  EXPECT_EQ(port.titles, std::vector<std::string>{"Stack status"});
}

TEST_F(HtmlWindowControllerTest, FallbackOpensThePageInTheDefaultBrowser) {
  auto& window = Open("C:\\stack\\status.html");
  window.OpenInDefaultBrowser();
  ASSERT_EQ(seams.shell.calls.size(), 1u);
  EXPECT_EQ(seams.shell.calls[0].file, "C:\\stack\\status.html");
  EXPECT_EQ(seams.shell.calls[0].verb, "");
  EXPECT_TRUE(reported.empty());

  seams.shell.result = 2;
  // When the shell fails, the user gets a report that names the page, and the caller gets no
  // exception.
  EXPECT_NO_THROW(window.OpenInDefaultBrowser());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("C:\\stack\\status.html"), std::string::npos) << reported[0];
}

TEST_F(HtmlWindowControllerTest, NewWindowsOpenInTheDefaultBrowserOrActAsLinks) {
  const std::string own = "file:///C:/stack/status.html";
  auto& window = Open(own);
  // Needed for the action link below, which is honoured only while the own page is on top.
  window.NavigateComplete(own, true);
  // An ordinary address goes to the default browser only if the user asked for it.
  window.NewWindow("http://localhost/docs", own, true);
  window.NewWindow("http://ads.example/", own, false);  // a script's own pop-up: nothing
  window.NewWindow("action:StartAll", own, true);
  EXPECT_TRUE(seams.shell.calls.empty()) << "opened inside the browser's event";
  EXPECT_TRUE(ran.empty());
  port.RunPosted();
  ASSERT_EQ(seams.shell.calls.size(), 1u);
  EXPECT_EQ(seams.shell.calls[0].file, "http://localhost/docs");
  EXPECT_EQ(ran, std::vector<std::string>{"StartAll"});
}

// An advert or widget framed by the own page runs window.open('action:StopAll'): the request
// names the framed document, and only the own page in the top frame may use our links.
TEST_F(HtmlWindowControllerTest, NewWindowLinksAreHonouredOnlyWhenTheOwnTopLevelPageAsks) {
  const std::string own = "file:///C:/stack/status.html";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> committed;  // url, top-level
    // The address of the document that asked for the new window, which may be a frame's.
    std::string context;
    bool userInitiated;
    bool honoured;
  } cases[] = {
      {"a link of the own page with a target", {{own, true}}, own, true, true},
      {"the own page's script", {{own, true}}, own, false, true},
      {"the own page at an anchor", {{own, true}, {own + "#db", true}}, own + "#db", true, true},
      {"an advert framed by the own page",
       {{own, true}, {"http://ads.example/frame", false}},
       "http://ads.example/frame",
       false,
       false},
      {"a frame the user clicked in",
       {{own, true}, {"http://widget.example/", false}},
       "http://widget.example/",
       true,
       false},
      {"a frame written by a script", {{own, true}}, "about:blank", true, false},
      {"no context given", {{own, true}}, "", true, false},
      {"the own page's address, while the top frame shows another",
       {{own, true}, {"http://evil.example/", true}},
       own,
       true,
       false},
      {"before the own page has loaded", {}, own, true, false},
  };
  for (const auto& c : cases) {
    for (const char* link : {"action:StartAll", "close:"}) {
      ran.clear();
      port = FakePort{};
      auto& window = Open(own);
      for (const auto& [url, top] : c.committed) window.NavigateComplete(url, top);
      window.NewWindow(link, c.context, c.userInitiated);
      port.RunPosted();
      const bool happened = !ran.empty() || port.closes > 0;
      EXPECT_EQ(happened, c.honoured) << c.what << ", " << link;
      // Refused links must not fall through to the shell as if they were ordinary addresses.
      EXPECT_TRUE(seams.shell.calls.empty()) << c.what << ": a link of ours went to the browser";
    }
  }
}

struct RecordingOpener : html::HtmlWindowOpener {
  std::vector<html::HtmlWindowRequest> requests;
  // Keeps copies, so the test can read a request after ExecuteAction has returned.
  void Open(const html::HtmlWindowRequest& request) override { requests.push_back(request); }
};

TEST(HtmlWindowAction, HandsTheOpenerExpandedTextsFlagsSizesAndItsList) {
  TCvHtmlWindowAction action;
  EXPECT_THROW(action.ExecuteAction(), Exception) << "no opener installed: not available";

  // Declared before the scoped seams that point to it, so it outlives them.
  RecordingOpener opener;
  ActionSeams seams;
  seams.htmlWindows = &opener;
  ScopedActionSeams installed(seams);
  VariableList variables;
  auto dir = std::make_unique<TVariable>();
  dir->Name = "Dir";
  dir->SetValue("C:\\stack");
  variables.push_back(std::move(dir));
  THtmlActionList list;
  action.Variables = &variables;
  action.HtmlActions = &list;
  action.Src = "%Dir%\\status.html";
  action.Header = "Status of %Dir%";
  action.HtmlWindowFlags = hwfNoHeader | hwfAlwaysOnTop;
  action.Left = -500;
  action.Top = 20;
  action.Width = 640;
  action.Height = 400;
  action.ExecuteAction();
  ASSERT_EQ(opener.requests.size(), 1u);
  const auto& r = opener.requests[0];
  EXPECT_EQ(r.src, "C:\\stack\\status.html");
  EXPECT_EQ(r.header, "Status of C:\\stack");
  EXPECT_EQ(r.flags, static_cast<std::uint32_t>(hwfNoHeader | hwfAlwaysOnTop));
  // The position is handed over as it was set: -500 stays negative here, and turning it into a
  // place on the screen is left to the placement step.
  EXPECT_EQ((std::array{r.left, r.top, r.width, r.height}), (std::array{-500, 20, 640, 400}));
  // The very list of the action, not a copy, which is why the token that tells whether it still
  // exists has to travel with it.
  EXPECT_EQ(r.actions, &list);
  EXPECT_FALSE(r.actionsAlive.expired());
}

}  // namespace
}  // namespace corvane::testing
