// The one window and dialog procedure: what a handler throws never unwinds into the system's
// code. A class that says how it reports errors gets them; any other gets the program's error
// box; either way the window goes on answering.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/WaitUntil.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::ui {
namespace {

using testing::WaitUntil;

constexpr UINT kThrow = WM_APP + 1;
constexpr UINT kAnswer = WM_APP + 2;

struct Reporting {
  std::string reported;
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kThrow) throw std::runtime_error("the handler failed");
    if (message == kAnswer) return 42;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void OnHandlerError(const std::exception& error) { reported = error.what(); }
};

struct Silent {
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kThrow) throw std::runtime_error("nobody catches this");
    if (message == kAnswer) return 42;
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

template <class T>
HWND MakeWindow(const wchar_t* className, T& object) {
  WNDCLASSW type{};
  type.lpfnWndProc = &WindowProcedure<&T::OnMessage>;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = className;
  RegisterClassW(&type);
  return CreateWindowExW(0, className, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleW(nullptr), &object);
}

TEST(WindowProcedure, AnErrorGoesToTheObjectsReportAndTheWindowGoesOn) {
  Reporting object;
  HWND window = MakeWindow(L"CorvaneTestReporting", object);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, kThrow, 0, 0), 0);
  EXPECT_EQ(object.reported, "the handler failed");
  EXPECT_EQ(SendMessageW(window, kAnswer, 0, 0), 42);
  DestroyWindow(window);
}

TEST(WindowProcedure, AnErrorWithoutAReportShowsTheErrorBox) {
  Silent object;
  HWND window = MakeWindow(L"CorvaneTestSilent", object);
  ASSERT_NE(window, nullptr);
  // The box is modal on this thread; another thread reads it and closes it.
  std::atomic<bool> seen{false};
  std::wstring text;
  std::thread closer([&] {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindWindowW(L"#32770", L"Corvane")) != nullptr; },
                   std::chrono::seconds(10), std::chrono::milliseconds(25)))
      return;
    wchar_t buffer[512] = {};
    GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // the box's text
    text = buffer;
    seen = true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(SendMessageW(window, kThrow, 0, 0), 0);
  closer.join();
  EXPECT_TRUE(seen) << "no error box";
  EXPECT_NE(text.find(L"nobody catches this"), std::wstring::npos);
  EXPECT_EQ(SendMessageW(window, kAnswer, 0, 0), 42);
  DestroyWindow(window);
}

}  // namespace
}  // namespace corvane::ui
