/*
 * Opens documents and draws their pages on a worker thread. Open and Want leave requests under
 * mutex_ and wake Run, which keeps the document as a local and releases the lock while the engine
 * works. Results wait in an inbox with its own mutex until TakeNotices collects them, each marked
 * with its document's generation.
 */
#include "presentation/PdfRenderThread.win32.h"

#include <exception>
#include <utility>

namespace corvane::presentation {

// The thread starts in the initialiser list and Run uses the other members at once, so thread_
// must be declared after them.
PdfRenderThread::PdfRenderThread(HWND window, UINT message, PdfEngineOpener opener)
    : link_(window), message_(message), opener_(std::move(opener)), thread_([this] { Run(); }) {}

// The link is cut before the join because the worker may still deliver a notice while it finishes.
PdfRenderThread::~PdfRenderThread() {
  link_.Cut();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    abort_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PdfRenderThread::Open(unsigned generation, std::wstring path) {
  {
    std::lock_guard lock(mutex_);
    openPath_ = std::move(path);
    openGeneration_ = generation;
    openPending_ = true;
    jobs_.clear();
    abort_ = true;  // a page of the old document in progress is not wanted any more
  }
  wake_.notify_all();
}

// Replaces the queue instead of adding to it, so wishes for pages no longer in view are dropped.
void PdfRenderThread::Want(unsigned generation, const std::vector<PdfRenderJob>& jobs) {
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    jobGeneration_ = generation;
    for (const auto& job : jobs) {
      if (!(busy_ && job.key == inProgress_)) jobs_.push_back(job);
    }
  }
  wake_.notify_all();
}

std::vector<PdfRenderNotice> PdfRenderThread::TakeNotices() {
  std::lock_guard lock(inboxMutex_);
  return std::exchange(inbox_, {});
}

void PdfRenderThread::Deliver(PdfRenderNotice notice) {
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(notice));
  }
  // One message a notice; the window takes whatever is waiting, so a message that finds the
  // inbox empty (its notice taken with an earlier one) does nothing.
  link_.Post(message_);
}

void PdfRenderThread::Run() {
  std::unique_ptr<PdfDocument> document;
  unsigned documentGeneration = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Jobs wait until their own document is loaded: wishes of generation 5 stay queued while
    // generation 4 is open.
    wake_.wait(lock, [&] {
      return stopping_ || openPending_ ||
             (document && !jobs_.empty() && jobGeneration_ == documentGeneration);
    });
    if (stopping_) break;
    if (openPending_) {
      const std::wstring path = openPath_;
      const unsigned generation = openGeneration_;
      openPending_ = false;
      // Cleared while the lock is held, so an Open arriving after the unlock sets it again and the
      // signal is not lost.
      abort_ = false;
      lock.unlock();
      document.reset();
      PdfOpenedNotice notice;
      notice.generation = generation;
      try {
        auto opened = opener_(path, &abort_);
        document = std::move(opened.document);
        notice.error = std::move(opened.error);
      } catch (const std::exception& error) {
        notice.error = error.what();
      }
      if (document) {
        for (int i = 0; i < document->PageCount(); ++i)
          notice.pages.push_back(document->PageSize(i));
      } else if (notice.error.empty()) {
        notice.error = "The document could not be opened.";
      }
      documentGeneration = generation;
      Deliver(std::move(notice));
      lock.lock();
      continue;
    }
    const PdfRenderJob job = jobs_.front();
    jobs_.pop_front();
    inProgress_ = job.key;
    busy_ = true;
    lock.unlock();
    auto picture = std::make_shared<PdfPicture>();
    try {
      *picture = document->Render(job.key.page, job.dpi);
    } catch (const std::exception&) {
      *picture = PdfPicture{};  // shown as a page that could not be drawn
    }
    lock.lock();
    busy_ = false;
    // A picture overtaken by a new Open is dropped without a notice, and the loop goes on to the
    // pending open.
    if (abort_ || stopping_) continue;
    PdfRenderedNotice notice;
    notice.generation = documentGeneration;
    notice.key = job.key;
    notice.picture = std::move(picture);
    lock.unlock();
    Deliver(std::move(notice));
    lock.lock();
  }
  lock.unlock();
  document.reset();  // Poppler's objects go on the thread that made them
}

}  // namespace corvane::presentation
