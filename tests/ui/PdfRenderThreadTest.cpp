// The PDF window's render thread against a window of the test's own: what it opens and draws
// reaches the window as notices, in order, for as long as the thread's owner keeps it; once the
// owner lets go, a document that finishes opening meanwhile is told to nobody.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "fakes/FakePdfDocument.h"
#include "platform/win32/GdiHandles.win32.h"
#include "presentation/PdfRenderThread.win32.h"
#include "support/WaitUntil.h"

namespace corvane::testing {
namespace {

using namespace presentation;
namespace w = platform::win32;

constexpr UINT kNotices = WM_APP + 7;

// A window that only receives; the test counts the thread's messages to it as they arrive.
struct Receiver {
  Receiver()
      : window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr)) {}
  // Serves the thread's messages until `done`; the thread's own are counted, not dispatched.
  bool Until(const std::function<bool()>& done) {
    return WaitUntil(done, std::chrono::seconds(20), std::chrono::milliseconds(10),
                     [this](MSG& message) {
                       if (message.hwnd != window.get() || message.message != kNotices)
                         return false;
                       ++posted;
                       return true;
                     });
  }
  bool Queued() {
    MSG message;
    return PeekMessageW(&message, window.get(), kNotices, kNotices, PM_REMOVE) != FALSE;
  }
  w::unique_hwnd window;
  int posted = 0;
};

TEST(PdfRenderThread, NoticesReachTheWindowInOrderAndNobodyOnceTheOwnerHasLetGo) {
  Receiver receiver;
  ASSERT_TRUE(receiver.window);
  const std::vector<PdfPageSize> sizes{{300, 400}, {200, 100}, {612, 792}};
  auto thread = std::make_unique<PdfRenderThread>(
      receiver.window.get(), kNotices, [&](const std::wstring&, const std::atomic<bool>*) {
        return PdfOpenResult{std::make_unique<FakePdfDocument>(sizes), {}};
      });

  std::vector<PdfRenderNotice> notices;
  auto collect = [&](std::size_t count) {
    return receiver.Until([&] {
      for (auto& notice : thread->TakeNotices()) notices.push_back(std::move(notice));
      return notices.size() >= count;
    });
  };
  thread->Open(7, L"C:\\three.pdf");
  ASSERT_TRUE(collect(1));
  const auto* opened = std::get_if<PdfOpenedNotice>(&notices[0]);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->generation, 7u);
  EXPECT_TRUE(opened->error.empty());
  ASSERT_EQ(opened->pages.size(), 3u);
  EXPECT_EQ(opened->pages[1].width, 200);

  thread->Want(7, {{{2, 51}, 6.0}, {{0, 25}, 6.0}});
  ASSERT_TRUE(collect(3));
  EXPECT_GE(receiver.posted, 1);
  int order[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    const auto* rendered = std::get_if<PdfRenderedNotice>(&notices[1 + i]);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->generation, 7u);
    ASSERT_TRUE(rendered->picture);
    EXPECT_FALSE(rendered->picture->pixels.empty());
    order[i] = rendered->key.page;
  }
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 0);
  // Every message that came had its notices taken; none is left over for a later message.
  EXPECT_TRUE(thread->TakeNotices().empty());

  // A document still opening when the owner lets go: the opening is told to stop, finishes, and
  // its notice goes to nobody.
  std::atomic<bool> entered = false;
  auto held = std::make_unique<PdfRenderThread>(
      receiver.window.get(), kNotices, [&](const std::wstring&, const std::atomic<bool>* stop) {
        entered = true;
        while (!stop->load()) std::this_thread::yield();
        return PdfOpenResult{std::make_unique<FakePdfDocument>(sizes), {}};
      });
  held->Open(1, L"C:\\held.pdf");
  ASSERT_TRUE(receiver.Until([&] { return entered.load(); }));
  while (receiver.Queued()) {
  }
  held.reset();  // joins
  EXPECT_FALSE(receiver.Queued());
}

}  // namespace
}  // namespace corvane::testing
