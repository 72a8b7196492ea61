// The HTML window's own message handling, in this process: what a page link asks for runs from
// the window's queue after the event that asked, so a list may replace the very window that runs
// it, "close:" closes, an unknown name reaches the error report, and Escape closes from the
// message loop. Without an HTML engine the window takes its page address as the first
// navigation, which is how these tests speak for the page.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/Actions.h"
#include "actions/HtmlWindow.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/HtmlWindow.win32.h"
#include "support/WaitUntil.h"
#include "support/WindowDriver.h"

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
                              [this](MSG& message) { return windows.PreTranslate(message); });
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
  EXPECT_TRUE(windows.PreTranslate(escape));
  EXPECT_TRUE(WaitUntil([&] { return windows.Current() == nullptr; }));
  EXPECT_FALSE(IsWindow(open));
}

}  // namespace
}  // namespace corvane::testing
