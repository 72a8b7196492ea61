#pragma once
// The PDF window's render thread: the one thread that touches the document. It opens it, draws
// the pages asked for, and keeps each result in an inbox for the window, which it tells with a
// plain message through a WindowLink: posted while the window is there, to nobody once the
// thread's owner has let it go. New wishes replace the old queue, so pages scrolled past are
// skipped.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "presentation/PdfDocument.h"
#include "presentation/PdfRenderCache.h"
#include "presentation/PdfRenderPlan.h"
#include "ui/WindowJob.win32.h"

namespace corvane::presentation {

// Opens a document; `stop` is set when the opening is no longer wanted.
using PdfEngineOpener =
    std::function<PdfOpenResult(const std::wstring& path, const std::atomic<bool>* stop)>;

// A document opened (or not: then `error` says why, and there are no pages).
struct PdfOpenedNotice {
  unsigned generation = 0;
  std::vector<PdfPageSize> pages;
  std::string error;
};

// A page drawn; empty pixels: the engine could not draw it.
struct PdfRenderedNotice {
  unsigned generation = 0;
  PdfRenderKey key;
  std::shared_ptr<const PdfPicture> picture;
};

using PdfRenderNotice = std::variant<PdfOpenedNotice, PdfRenderedNotice>;

class PdfRenderThread {
 public:
  // `message` is posted to `window` whenever a notice is waiting; the window then takes them.
  PdfRenderThread(HWND window, UINT message, PdfEngineOpener opener);
  // Cuts the link first (nothing is posted from here on), then stops and joins the thread: the
  // document goes on the thread that made it.
  ~PdfRenderThread();
  PdfRenderThread(const PdfRenderThread&) = delete;
  PdfRenderThread& operator=(const PdfRenderThread&) = delete;

  // Opens `path` as document `generation`; the old one's queue and any page in progress are
  // given up.
  void Open(unsigned generation, std::wstring path);
  // The pages to draw next for document `generation`, in order; replaces the last wishes.
  void Want(unsigned generation, const std::vector<PdfRenderJob>& jobs);
  // On the window's thread: the notices waiting, oldest first (none twice).
  std::vector<PdfRenderNotice> TakeNotices();

 private:
  void Run();
  void Deliver(PdfRenderNotice notice);

  ui::WindowLink link_;
  UINT message_;
  PdfEngineOpener opener_;

  std::mutex inboxMutex_;
  std::vector<PdfRenderNotice> inbox_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool openPending_ = false;
  std::wstring openPath_;
  unsigned openGeneration_ = 0;
  std::deque<PdfRenderJob> jobs_;
  unsigned jobGeneration_ = 0;
  bool busy_ = false;
  PdfRenderKey inProgress_;
  std::atomic<bool> abort_ = false;
  std::thread thread_;  // last: starts when everything it uses is there
};

}  // namespace corvane::presentation
