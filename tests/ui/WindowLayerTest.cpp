// The window layer on the real window system: who owns a window and when its object hears of
// its end, what a failed creation tells its caller, and which window the one pre-translate
// step of the message loops hands a message to.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/MessageLoop.win32.h"
#include "ui/Window.win32.h"

namespace corvane::testing {
namespace {

const ui::WindowClass kProbeClass{L"CorvaneWindowLayerProbe"};

class Probe : public ui::Window {
 public:
  explicit Probe(std::vector<std::string>& heard, bool refuse = false, bool fail = false)
      : heard_(heard), refuse_(refuse), fail_(fail) {}
  ~Probe() override { Destroy(); }
  void Make(HWND parent = nullptr) {
    ui::WindowArgs args;
    args.title = L"probe";
    args.style = parent ? WS_CHILD : WS_OVERLAPPED;
    args.parent = parent;
    Create(kProbeClass, args);
  }

 protected:
  bool OnCreate(const CREATESTRUCTW&) override {
    if (fail_) throw std::runtime_error("no room for the probe");
    heard_.push_back("create");
    return !refuse_;
  }
  void OnDestroy() override { heard_.push_back("destroy"); }
  void OnDestroyed() override { heard_.push_back(Handle() ? "destroyed, still held" : "destroyed"); }

 private:
  std::vector<std::string>& heard_;
  bool refuse_;
  bool fail_;
};

// The cases a window's object meets: its owner lets it go, the system takes the window (a
// parent that goes takes its children), and a creation that fails or throws.
TEST(WindowLayer, TheObjectHearsOfItsWindowsEndAndFailuresReachTheCreator) {
  {
    std::vector<std::string> heard;
    { Probe probe(heard); probe.Make(); ASSERT_TRUE(IsWindow(probe.Handle())); }
    EXPECT_EQ(heard, (std::vector<std::string>{"create", "destroy", "destroyed"}));
  }
  {
    std::vector<std::string> heard, childHeard;
    Probe parent(heard);
    parent.Make();
    Probe child(childHeard);
    child.Make(parent.Handle());
    const HWND childWindow = child.Handle();
    parent.Destroy();
    EXPECT_FALSE(IsWindow(childWindow));
    EXPECT_EQ(child.Handle(), nullptr) << "a child the system destroyed is not destroyed again";
    EXPECT_EQ(childHeard, (std::vector<std::string>{"create", "destroy", "destroyed"}));
  }
  {
    std::vector<std::string> heard;
    Probe refused(heard, /*refuse=*/true);
    EXPECT_THROW(refused.Make(), std::exception);
    EXPECT_EQ(refused.Handle(), nullptr);
  }
  {
    std::vector<std::string> heard;
    Probe failing(heard, false, /*fail=*/true);
    try {
      failing.Make();
      ADD_FAILURE() << "a creation whose handler threw succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no room for the probe");
    }
    EXPECT_EQ(failing.Handle(), nullptr);
  }
}

// A message goes to the newest listed window it belongs to (itself or a child); a filter that
// is gone, or whose window is gone, takes nothing; a listing for no window sees every message.
TEST(WindowLayer, ThePreTranslateStepHandsAMessageToTheWindowItBelongsTo) {
  std::vector<std::string> heard;
  Probe outer(heard), inner(heard), other(heard);
  outer.Make();
  inner.Make(outer.Handle());
  other.Make();
  std::vector<std::string> taken;
  auto listed = [&](const char* name, bool take) {
    return [&taken, name, take](MSG&) {
      taken.push_back(name);
      return take;
    };
  };
  auto outerEntry = ui::MessageLoop::AddFilter(outer.Handle(), listed("outer", true));
  auto everything = platform::win32::AddMessageFilter(nullptr, listed("all", false));
  MSG forInner{};
  forInner.hwnd = inner.Handle();
  forInner.message = WM_KEYDOWN;
  EXPECT_TRUE(ui::MessageLoop::PreTranslate(forInner));
  MSG forOther{};
  forOther.hwnd = other.Handle();
  forOther.message = WM_KEYDOWN;
  EXPECT_FALSE(ui::MessageLoop::PreTranslate(forOther));
  EXPECT_EQ(taken, (std::vector<std::string>{"all", "outer", "all"}));
  taken.clear();
  outerEntry = {};
  everything = {};
  EXPECT_FALSE(ui::MessageLoop::PreTranslate(forInner));
  EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace corvane::testing
