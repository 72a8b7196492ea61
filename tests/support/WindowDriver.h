#pragma once
// The user's hands, as the window tests play them: read and type a control's text, click, tick,
// pick, find a dialog by its caption, wait for it to come or go, and answer a modal dialog from
// a thread timer while its own loop runs. Also the one place a test takes a picture of a window
// (Shoot), so that a run can keep every window it opened for a person to compare.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Win32Util.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/ScreenShot.h"
#include "support/WaitUntil.h"

namespace corvane::testing {

// ---- Controls ----

inline std::string Text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return platform::win32::WideToUtf8(text);
}
inline std::string Text(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

// Typed all at once: the control tells its parent EN_CHANGE as it does for a user's typing.
inline void SetText(HWND window, const std::string& text) {
  SetWindowTextW(window, platform::win32::Utf8ToWide(text).c_str());
}
inline void SetText(HWND dialog, int id, const std::string& text) {
  SetText(GetDlgItem(dialog, id), text);
}

// What a control tells the window it sits in when a user acts on it (a click: BN_CLICKED),
// handled before this returns.
inline void Notify(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}
inline void Click(HWND control) { Notify(control, BN_CLICKED); }
// The same told to `dialog` by the control of that id, wherever it sits: a page's dialog hears
// of the controls on its sub-pages too.
inline void Click(HWND dialog, int id, WORD notification = BN_CLICKED) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The same click, queued: for a button that opens another modal dialog, so that the caller (a
// step of ModalSteps, say) does not wait inside the new dialog's loop.
inline void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A check box or radio button set without a word to its window, as a window sets its own.
inline void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}
// A check box or radio button set as a click would, with its window told about it.
inline void Tick(HWND box, bool on = true) {
  SetTicked(box, on);
  Click(box);
}
inline void Tick(HWND dialog, int id, bool on = true) {
  SetTicked(GetDlgItem(dialog, id), on);
  Click(dialog, id);
}

// A combo box's entry chosen; Pick tells the window as a user's choice does (CBN_SELCHANGE),
// Select does not.
inline void Select(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, index, 0); }
inline void Pick(HWND combo, int index) {
  Select(combo, index);
  Notify(combo, CBN_SELCHANGE);
}

// A date and time picker set to that moment.
inline void SetMoment(HWND picker, int year, int month, int day, int hour, int minute) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
}
inline void SetMoment(HWND dialog, int id, int year, int month, int day, int hour, int minute) {
  SetMoment(GetDlgItem(dialog, id), year, month, day, hour, minute);
}

// ---- Finding windows ----

enum class Among { ThisThread, ThisProcess, AnyProcess };

// A visible top-level window by what a user sees of it. An empty caption or class matches any.
struct WindowQuery {
  std::wstring caption;
  bool wholeCaption = false;  // otherwise the caption only has to hold it
  std::wstring className = L"#32770";
  Among among = Among::ThisThread;
};

// The first window that matches, in the order the system lists them (for the whole screen, the
// one on top first), or null.
inline HWND FindWindowBy(const WindowQuery& query) {
  struct Search {
    const WindowQuery& query;
    HWND found = nullptr;
  } search{query};
  const WNDENUMPROC test = [](HWND window, LPARAM param) -> BOOL {
    auto* s = reinterpret_cast<Search*>(param);
    const WindowQuery& q = s->query;
    if (!IsWindowVisible(window)) return TRUE;
    if (q.among == Among::ThisProcess) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process != GetCurrentProcessId()) return TRUE;
    }
    wchar_t text[512] = {}, cls[128] = {};
    GetWindowTextW(window, text, 512);
    GetClassNameW(window, cls, 128);
    if (!q.className.empty() && q.className != cls) return TRUE;
    if (!q.caption.empty() &&
        (q.wholeCaption ? q.caption != text
                        : std::wstring(text).find(q.caption) == std::wstring::npos))
      return TRUE;
    s->found = window;
    return FALSE;
  };
  if (query.among == Among::ThisThread)
    EnumThreadWindows(GetCurrentThreadId(), test, reinterpret_cast<LPARAM>(&search));
  else
    EnumWindows(test, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The newest visible dialog of `among` whose caption holds `caption`.
inline HWND FindDialog(const std::wstring& caption, Among among = Among::ThisThread) {
  return FindWindowBy({caption, false, L"#32770", among});
}

// Waits (handling this thread's messages) until such a window is there; null when it did not
// come in time.
inline HWND WaitForWindow(const WindowQuery& query,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindWindowBy(query)) != nullptr; }, timeout);
  return found;
}
inline bool WaitUntilGone(const WindowQuery& query,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return WaitUntil([&] { return FindWindowBy(query) == nullptr; }, timeout);
}

// ---- Pictures ----

// Where Shoot also writes its pictures when CORVANE_SHOT_DIR names a folder: every run at the
// same steps of the same tests gives the same names, so two runs compare picture by picture.
inline std::optional<std::filesystem::path> ShotFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"CORVANE_SHOT_DIR", folder, MAX_PATH) == 0) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return std::filesystem::path(folder);
}

// Keeps `capture` as NAME.bmp beside the test program, and in CORVANE_SHOT_DIR when set.
inline void KeepShot(const Capture& capture, const std::string& name) {
  const std::wstring file = platform::win32::Utf8ToWide(name) + L".bmp";
  capture.SaveBmp(file);
  if (const auto folder = ShotFolder()) {
    std::error_code ignored;
    std::filesystem::copy_file(ScreenShotPath(file), *folder / file,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}

// A picture of `window` as the screen shows it once settled, the caret hidden so that its
// blinking does not tell two runs apart.
inline void Shoot(HWND window, const std::string& name) {
  const bool caretHidden = HideCaret(nullptr) != FALSE;
  Capture::WaitUntilOnScreen(window);
  RECT area{};
  GetWindowRect(window, &area);
  const Capture capture = Capture::OfScreen(area);
  if (caretHidden) ShowCaret(nullptr);
  KeepShot(capture, name);
}

// A picture of a part of the screen as it is now: a menu, which holds the thread while it is
// open, over the window it belongs to.
inline void ShootArea(const RECT& area, const std::string& name) {
  KeepShot(Capture::OfScreen(area), name);
}

// ---- Modal dialogs ----

// Steps run one at a time from a thread timer, which every modal loop of the thread dispatches:
// a test builds them, then opens the modal dialog; they act on it while its loop runs. A step
// returns false until the window it needs is there. Buttons that open another dialog are to be
// Pressed (posted), so that no step waits inside a nested loop. One instance at a time.
class ModalSteps {
 public:
  using Step = std::function<bool()>;
  // After `giveUp` the steps left are dropped and every visible window of the thread is told
  // IDCANCEL: a step that never finds its window closes what is open rather than hang the run.
  explicit ModalSteps(std::vector<Step> steps,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(40),
                      std::chrono::milliseconds giveUp = std::chrono::seconds(30))
      : steps_(steps.begin(), steps.end()), giveUp_(giveUp) {
    current_ = this;
    started_ = std::chrono::steady_clock::now();
    timer_ = SetTimer(nullptr, 0, static_cast<UINT>(interval.count()), Tick);
  }
  ~ModalSteps() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
    boxes_.clear();  // a failed run's leftovers are not the next run's
  }
  ModalSteps(const ModalSteps&) = delete;
  ModalSteps& operator=(const ModalSteps&) = delete;
  // Every step ran, within the time.
  bool Done() const { return steps_.empty() && !timedOut_; }

  // A step on the dialog with that caption (this thread's, unless said otherwise).
  static Step On(const std::wstring& caption, std::function<void(HWND)> act) {
    return On(WindowQuery{caption}, std::move(act));
  }
  static Step On(WindowQuery query, std::function<void(HWND)> act) {
    return [query = std::move(query), act = std::move(act)] {
      HWND window = FindWindowBy(query);
      if (!window) return false;
      act(window);
      return true;
    };
  }
  // Waits until the dialog of that caption has closed.
  static Step Gone(const std::wstring& caption) {
    return [caption] { return FindDialog(caption) == nullptr; };
  }
  // Waits a few ticks, so that a dialog shown a moment ago has painted.
  static Step Settle() {
    return [n = 0]() mutable { return ++n > 3; };
  }

  // The boxes the window shows through SystemDialogs, in their places among the steps: the box
  // of that title, answered with a button (IDYES, IDNO; IDOK for a notice) and its text kept in
  // `said`; the step passes once it has been shown. A box no step expects, or one of another
  // title, fails the test.
  static Step Answer(const std::wstring& title, int button, std::string* said = nullptr) {
    auto box = std::make_shared<ExpectedBox>(ExpectedBox{title, button, said});
    boxes_.push_back(box);
    return [box] { return box->shown; };
  }
  // The fake boxes that answer as Answer steps say.
  static ui::SystemDialogs& Boxes() {
    static FakeSystemDialogs boxes;
    boxes.onShow = [](const ui::Notice& notice) { Shown(notice.title, notice.text); };
    boxes.answer = [](const ui::Question& question) -> std::optional<int> {
      const auto box = Shown(question.title, question.text);
      if (!box) return std::nullopt;
      return box->button == IDYES ? 0 : 1;
    };
    return boxes;
  }

 private:
  struct ExpectedBox {
    std::wstring title;
    int button = IDOK;
    std::string* said = nullptr;
    bool shown = false;
  };
  static std::shared_ptr<ExpectedBox> Shown(const std::wstring& title, const std::string& text) {
    if (boxes_.empty()) {
      ADD_FAILURE() << "a box no step expects: " << text;
      return nullptr;
    }
    auto box = boxes_.front();
    boxes_.pop_front();
    EXPECT_EQ(box->title, title) << text;
    if (box->said) *box->said = text;
    box->shown = true;
    return box;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalSteps* self = current_;
    if (!self || self->busy_) return;
    self->busy_ = true;
    if (std::chrono::steady_clock::now() - self->started_ > self->giveUp_) {
      self->timedOut_ = true;
      self->steps_.clear();
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND window, LPARAM) -> BOOL {
            if (IsWindowVisible(window)) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
          },
          0);
    } else if (!self->steps_.empty() && self->steps_.front()()) {
      self->steps_.pop_front();
    }
    self->busy_ = false;
  }

  static inline ModalSteps* current_ = nullptr;
  static inline std::deque<std::shared_ptr<ExpectedBox>> boxes_;
  std::deque<Step> steps_;
  std::chrono::milliseconds giveUp_;
  UINT_PTR timer_ = 0;
  bool busy_ = false, timedOut_ = false;
  std::chrono::steady_clock::time_point started_;
};

// The steps by their short names, for a test that builds many: `using namespace steps;`.
namespace steps {
inline ModalSteps::Step On(const std::wstring& caption, std::function<void(HWND)> act) {
  return ModalSteps::On(caption, std::move(act));
}
inline ModalSteps::Step Gone(const std::wstring& caption) { return ModalSteps::Gone(caption); }
inline ModalSteps::Step Settle() { return ModalSteps::Settle(); }
inline ModalSteps::Step Answer(const std::wstring& title, int button, std::string* said = nullptr) {
  return ModalSteps::Answer(title, button, said);
}
inline ui::SystemDialogs& Boxes() { return ModalSteps::Boxes(); }
}  // namespace steps

}  // namespace corvane::testing
