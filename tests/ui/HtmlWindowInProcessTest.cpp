// The HTML window's own message handling, in this process: what a page link asks for runs from
// the window's queue after the event that asked, so a list may replace the very window that runs
// it, "close:" closes, an unknown name reaches the error report, and Escape closes from the
// message loop. Without an HTML engine the window takes its page address as the first
// navigation, which is how these tests speak for the page. The browser site is played the way
// the control calls it (no engine needed): what our handlers throw there stays on our side.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <exdispid.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/Actions.h"
#include "actions/HtmlWindow.h"
#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/BrowserSite.win32.h"
#include "presentation/HtmlWindow.win32.h"
#include "presentation/UpdateInformationWindow.win32.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"
#include "ui/MessageLoop.win32.h"

namespace corvane::testing {
namespace {

namespace p = presentation;

class HtmlWindowInProcess : public ::testing::Test {
 protected:
  HtmlWindowInProcess() {
    list.AssignNames({"Again"});
    auto again = std::make_unique<TCvMultiAction>();
    auto open = std::make_unique<TCvHtmlWindowAction>();
    open->Src = "C:\\replaced.html";
    open->Header = "Replaced";
    open->HtmlActions = &list;
    again->Add(std::move(open));
    list.SetAction(0, std::move(again));
  }

  html::HtmlWindowRequest Request(const std::string& src) {
    html::HtmlWindowRequest request;
    request.src = src;
    request.header = "First";
    request.actions = &list;
    request.actionsAlive = alive;
    return request;
  }

  // The program's message loop (the windows see their keys first), until `done` or a time limit.
  bool WaitUntil(const std::function<bool()>& done) {
    return testing::WaitUntil(done, std::chrono::seconds(10), std::chrono::milliseconds(20),
                              [](MSG& message) { return ui::MessageLoop::PreTranslate(message); });
  }

  std::string HeaderOf(HWND window) { return Text(window, p::kHtmlHeaderId); }

  THtmlActionList list;
  std::shared_ptr<const char> alive = std::make_shared<const char>('\0');
  std::vector<std::string> reported;
  p::HtmlWindows windows{
      GetModuleHandleW(nullptr), nullptr,
      html::HtmlActionCalls{[](TCvMultiAction& l) { l.ExecuteAction(); },
                            [this](const std::exception& e) { reported.push_back(e.what()); }}};
  ScopedActionSeams seams{[this] {
    ActionSeams s;
    s.htmlWindows = &windows;
    return s;
  }()};
};

TEST_F(HtmlWindowInProcess, AListOfThePageMayReplaceTheWindowThatRunsIt) {
  windows.Open(Request("action:again"));
  const HWND first = windows.Current();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return windows.Current() && windows.Current() != first; }));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(HeaderOf(windows.Current()), " Replaced");
  Shoot(windows.Current(), "html-window");
  EXPECT_TRUE(reported.empty()) << reported[0];
}

TEST_F(HtmlWindowInProcess, CloseLinkAndEscapeCloseUnknownNamesAreReported) {
  windows.Open(Request("close:"));
  ASSERT_NE(windows.Current(), nullptr) << "closed inside the navigation";
  EXPECT_TRUE(WaitUntil([&] { return windows.Current() == nullptr; }));

  windows.Open(Request("action:Missing"));
  ASSERT_TRUE(WaitUntil([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<std::string>{html::UnknownActionMessage("Missing")});
  const HWND open = windows.Current();
  ASSERT_NE(open, nullptr) << "the window stays after a failed list";

  MSG escape{GetDlgItem(open, p::kHtmlOpenInBrowserId), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_TRUE(ui::MessageLoop::PreTranslate(escape));
  EXPECT_TRUE(WaitUntil([&] { return windows.Current() == nullptr; }));
  EXPECT_FALSE(IsWindow(open));
}

// An event as the control raises it: the arguments in the order the event declares them.
HRESULT Raise(p::BrowserSite& site, DISPID id, std::vector<VARIANTARG> declared) {
  std::reverse(declared.begin(), declared.end());  // rgvarg holds them last first
  DISPPARAMS params{declared.data(), nullptr, static_cast<UINT>(declared.size()), 0};
  return site.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                     nullptr);
}
VARIANTARG Empty() {
  VARIANTARG v;
  VariantInit(&v);
  return v;
}
VARIANTARG Text(const platform::win32::unique_bstr& text) {
  VARIANTARG v = Empty();
  v.vt = VT_BSTR;
  v.bstrVal = text.get();
  return v;
}
VARIANTARG Flag(VARIANT_BOOL* flag) {
  VARIANTARG v = Empty();
  v.vt = VT_BOOL | VT_BYREF;
  v.pboolVal = flag;
  return v;
}

// A window that hears of the site's kept errors, and a site over it.
struct SiteFixture {
  explicit SiteFixture(p::BrowserEvents events)
      : window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr)),
        site(new p::BrowserSite(window.get(), RECT{}, std::move(events))) {}
  ~SiteFixture() { site->Detach(); }
  bool ErrorPosted() {
    MSG message;
    return PeekMessageW(&message, window.get(), p::kBrowserErrorMessage, p::kBrowserErrorMessage,
                        PM_REMOVE) != FALSE;
  }
  platform::win32::unique_hwnd window;
  platform::win32::com_ptr<p::BrowserSite> site;
};

TEST(HtmlBrowserSite, WhatAHandlerThrowsIsKeptForUsAndTheControlGetsTheSafeAnswer) {
  const auto fail = []() -> bool { throw std::runtime_error("the handler failed"); };
  p::BrowserEvents events;
  events.beforeNavigate = [fail](const std::string&, bool, bool) { return fail(); };
  events.newWindow = [fail](const std::string&, const std::string&, bool) { fail(); };
  events.documentComplete = [fail](bool) { fail(); };
  events.titleChange = [fail](const std::string&) { fail(); };
  events.contextMenuAllowed = fail;
  events.scrollbars = fail;
  const platform::win32::unique_bstr away(L"http://elsewhere.example/");
  struct Case {
    const char* what;
    std::function<bool(p::BrowserSite&)> safe;
  } cases[] = {
      {"a navigation whose judge failed does not happen",
       [&](p::BrowserSite& site) {
         VARIANT_BOOL cancel = VARIANT_FALSE;
         return Raise(site, DISPID_BEFORENAVIGATE2,
                      {Empty(), Text(away), Empty(), Empty(), Empty(), Empty(), Flag(&cancel)}) ==
                    S_OK &&
                cancel == VARIANT_TRUE;
       }},
      {"a window the page asked for is refused",
       [&](p::BrowserSite& site) {
         VARIANT_BOOL cancel = VARIANT_FALSE;
         return Raise(site, DISPID_NEWWINDOW3,
                      {Empty(), Flag(&cancel), Empty(), Empty(), Text(away)}) == S_OK &&
                cancel == VARIANT_TRUE;
       }},
      {"a finished document",
       [&](p::BrowserSite& site) {
         return Raise(site, DISPID_DOCUMENTCOMPLETE, {Empty(), Text(away)}) == S_OK;
       }},
      {"a new title",
       [&](p::BrowserSite& site) { return Raise(site, DISPID_TITLECHANGE, {Text(away)}) == S_OK; }},
      {"no context menu of the browser's",
       [](p::BrowserSite& site) {
         return site.ShowContextMenu(0, nullptr, nullptr, nullptr) == S_OK;
       }},
      {"the host's settings without the page's wishes",
       [](p::BrowserSite& site) {
         DOCHOSTUIINFO info{};
         info.cbSize = sizeof info;
         return site.GetHostInfo(&info) == S_OK && info.dwFlags == DOCHOSTUIFLAG_NO3DBORDER;
       }},
  };
  for (const auto& c : cases) {
    SiteFixture fixture(events);
    EXPECT_TRUE(c.safe(*fixture.site.get())) << c.what;
    EXPECT_TRUE(fixture.ErrorPosted()) << c.what;
    try {
      fixture.site->RethrowKept();
      ADD_FAILURE() << c.what << ": nothing kept";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "the handler failed") << c.what;
    }
    EXPECT_NO_THROW(fixture.site->RethrowKept()) << c.what << ": thrown once";
  }
}

TEST(HtmlBrowserSite, AJudgeThatAllowsLetsTheNavigationGoAndKeepsNothing) {
  p::BrowserEvents events;
  events.beforeNavigate = [](const std::string& url, bool, bool) { return url != "about:blank"; };
  SiteFixture fixture(std::move(events));
  const platform::win32::unique_bstr blank(L"about:blank");
  VARIANT_BOOL cancel = VARIANT_FALSE;  // as the control hands it over
  EXPECT_EQ(Raise(*fixture.site.get(), DISPID_BEFORENAVIGATE2,
                  {Empty(), Text(blank), Empty(), Empty(), Empty(), Empty(), Flag(&cancel)}),
            S_OK);
  EXPECT_EQ(cancel, VARIANT_FALSE);
  EXPECT_FALSE(fixture.ErrorPosted());
  EXPECT_NO_THROW(fixture.site->RethrowKept());
}

// The update's information window runs modally: its keys come through the modal loop (Escape
// cancels, Enter on OK goes on), its owner is disabled meanwhile and enabled again after.
struct ModalVisit {
  WPARAM key = 0;
  HWND owner = nullptr;
  bool seen = false;
  bool ownerDisabled = false;
};
ModalVisit* modalVisit = nullptr;

void CALLBACK PressKey(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND window = FindWindowW(p::kUpdateInfoWindowClass, nullptr);
  if (!window || !IsWindowVisible(window) || !modalVisit) return;
  KillTimer(nullptr, timer);
  modalVisit->seen = true;
  modalVisit->ownerDisabled = !IsWindowEnabled(modalVisit->owner);
  PostMessageW(GetDlgItem(window, IDOK), WM_KEYDOWN, modalVisit->key, 0);
}

TEST(HtmlUpdateInformation, KeysReachTheModalWindowAndItsOwnerIsDisabledMeanwhile) {
  const platform::win32::unique_hwnd owner(CreateWindowExW(
      0, L"STATIC", L"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(owner);
  const struct {
    WPARAM key;
    bool goesOn;
  } cases[] = {{VK_ESCAPE, false}, {VK_RETURN, true}};
  for (const auto& c : cases) {
    ModalVisit visit{c.key, owner.get()};
    modalVisit = &visit;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressKey);
    EXPECT_EQ(p::ShowUpdateInformation(owner.get(), "https://updates.example/notes.html",
                                       "<p>notes</p>", "An update"),
              c.goesOn)
        << c.key;
    KillTimer(nullptr, timer);
    modalVisit = nullptr;
    EXPECT_TRUE(visit.seen) << c.key;
    EXPECT_TRUE(visit.ownerDisabled) << c.key;
    EXPECT_TRUE(IsWindowEnabled(owner.get())) << c.key;
    EXPECT_EQ(FindWindowW(p::kUpdateInfoWindowClass, nullptr), nullptr) << c.key;
  }
}

}  // namespace
}  // namespace corvane::testing
