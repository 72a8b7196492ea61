// The window tests' driver on the real window system: what each of its hands tells the window
// (and what it must not: a box set silently is not a click), which dialogs it finds from which
// thread, and a modal dialog answered from inside its own loop, or closed when no step finds it.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

std::vector<std::string> heard;  // what the probe's window was told, "ID CODE"

LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND)
    heard.push_back(std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
  return DefWindowProcW(window, message, wParam, lParam);
}

struct ProbeWindow {
  ProbeWindow() {
    WNDCLASSW probe{};
    probe.lpfnWndProc = ProbeProcedure;
    probe.hInstance = GetModuleHandleW(nullptr);
    probe.lpszClassName = L"CorvaneDriverProbe";
    RegisterClassW(&probe);
    window = CreateWindowExW(0, probe.lpszClassName, L"driver probe", WS_OVERLAPPED, 0, 0, 300, 200,
                             nullptr, nullptr, probe.hInstance, nullptr);
    box = Child(L"BUTTON", BS_AUTOCHECKBOX, 10);
    combo = Child(L"COMBOBOX", CBS_DROPDOWNLIST, 11);
    edit = Child(L"EDIT", ES_AUTOHSCROLL, 12);
    for (const wchar_t* entry : {L"one", L"two", L"three"})
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  ~ProbeWindow() { DestroyWindow(window); }
  HWND Child(const wchar_t* cls, DWORD style, int id) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  }
  HWND window, box, combo, edit;
};

TEST(WindowDriver, EachHandTellsTheWindowWhatAUsersActionWouldAndNoMore) {
  ProbeWindow probe;
  const std::string click = " " + std::to_string(BN_CLICKED);
  const std::string selection = " " + std::to_string(CBN_SELCHANGE);
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> told;
    std::function<bool()> holds;
  } cases[] = {
      {"Tick", [&] { Tick(probe.box); }, {"10" + click}, [&] { return Ticked(probe.box); }},
      {"Tick off by the dialog and id",
       [&] { Tick(probe.window, 10, false); },
       {"10" + click},
       [&] { return !Ticked(probe.box); }},
      {"SetTicked", [&] { SetTicked(probe.box, true); }, {}, [&] { return Ticked(probe.box); }},
      {"Click", [&] { Click(probe.box); }, {"10" + click}, [] { return true; }},
      {"Click by an id no control of the window has",
       [&] { Click(probe.window, 99); },
       {"99" + click},
       [] { return true; }},
      {"Pick",
       [&] { Pick(probe.combo, 2); },
       {"11" + selection},
       [&] { return SendMessageW(probe.combo, CB_GETCURSEL, 0, 0) == 2; }},
      {"Select",
       [&] { Select(probe.combo, 1); },
       {},
       [&] { return SendMessageW(probe.combo, CB_GETCURSEL, 0, 0) == 1; }},
      {"SetText",
       [&] { SetText(probe.window, 12, "caf\xc3\xa9 & co"); },
       {"12 " + std::to_string(EN_UPDATE), "12 " + std::to_string(EN_CHANGE)},
       [&] { return Text(probe.edit) == "caf\xc3\xa9 & co"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    c.act();
    EXPECT_EQ(heard, c.told);
    EXPECT_TRUE(c.holds());
  }
  // A queued click arrives once the thread's messages are handled.
  heard.clear();
  Press(probe.window, 10);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(WaitUntil([] { return !heard.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(heard, std::vector<std::string>{"10" + click});
}

// A dialog without controls, made from a template in memory.
HWND MakeDialog(const std::wstring& caption) {
  struct {
    DLGTEMPLATE dialog;
    WORD menu, cls, title;
  } form{{WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 10, 10, 160, 60}, 0, 0, 0};
  HWND dialog = CreateDialogIndirectParamW(
      GetModuleHandleW(nullptr), &form.dialog, nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
  SetWindowTextW(dialog, caption.c_str());
  return dialog;
}

TEST(WindowDriver, DialogsAreFoundOnThisThreadInThisProcessOrAnywhere) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE close = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND theirs = nullptr;
  std::thread other([&] {
    theirs = MakeDialog(L"Driver probe on another thread");
    SetEvent(ready);
    // Its window answers the finder's questions (a caption is asked by a message) until told.
    while (MsgWaitForMultipleObjects(1, &close, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    DestroyWindow(theirs);
  });
  WaitForSingleObject(ready, INFINITE);
  HWND ours = MakeDialog(L"Driver probe on this thread");

  const std::wstring otherCaption = L"Driver probe on another thread";
  const struct {
    const char* what;
    WindowQuery query;
    HWND found;
  } cases[] = {
      {"this thread's, by a part of its caption", {L"this thread"}, ours},
      {"another thread's is not this thread's", {L"another thread"}, nullptr},
      {"this process's", {L"another thread", false, L"#32770", Among::ThisProcess}, theirs},
      {"any process's", {otherCaption, true, L"#32770", Among::AnyProcess}, theirs},
      {"the whole caption wanted, a part given", {L"Driver probe", true}, nullptr},
      {"another class wanted", {otherCaption, true, L"Edit", Among::ThisProcess}, nullptr},
      {"any class", {otherCaption, true, L"", Among::ThisProcess}, theirs},
  };
  for (const auto& c : cases) EXPECT_EQ(FindWindowBy(c.query), c.found) << c.what;
  EXPECT_EQ(FindDialog(L"another thread", Among::ThisProcess), theirs);
  EXPECT_EQ(WaitForWindow({L"this thread"}, std::chrono::seconds(1)), ours);

  ShowWindow(ours, SW_HIDE);
  EXPECT_EQ(FindDialog(L"this thread"), nullptr) << "a hidden dialog is no user's to see";
  DestroyWindow(ours);
  SetEvent(close);
  EXPECT_TRUE(WaitUntilGone({L"another thread", false, L"#32770", Among::ThisProcess}));
  other.join();
  CloseHandle(ready);
  CloseHandle(close);
}

TEST(WindowDriver, StepsAnswerAModalBoxFromItsLoopOrCloseItWhenNoneFindsIt) {
  {
    bool seen = false;
    ModalSteps steps({ModalSteps::Settle(), ModalSteps::On(L"Driver probe box", [&](HWND box) {
                        seen = true;
                        Press(box, IDOK);
                      })});
    EXPECT_EQ(MessageBoxW(nullptr, L"Answered by a step", L"Driver probe box", MB_OKCANCEL), IDOK);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(steps.Done());
  }
  {
    const auto started = std::chrono::steady_clock::now();
    ModalSteps steps({ModalSteps::On(L"A caption nobody shows", [](HWND) {})},
                     std::chrono::milliseconds(40), std::chrono::seconds(1));
    EXPECT_EQ(
        MessageBoxW(nullptr, L"Closed when the steps give up", L"Driver probe box", MB_OKCANCEL),
        IDCANCEL);
    EXPECT_FALSE(steps.Done());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace corvane::testing
