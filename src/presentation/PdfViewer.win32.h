#pragma once
// The PDF window of "PDF" message items: a left column with the page buttons, the display-mode
// radio group and page thumbnails, and the viewer with its header. Pages are drawn by a render
// thread of the window's own (PdfRenderThread; the document lives there only) and kept in a
// cache bounded in bytes; the viewer and the thumbnail strip are PdfPageViews. Created once and
// reused: closing hides it. Its dialog keys (Tab, arrows, Esc) come through the message loop's
// pre-translate step, so the loop that serves its thread must run that step.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <memory>
#include <string>

#include "presentation/PdfDocument.h"
#include "presentation/PdfViewerModel.h"

namespace corvane::presentation {

// Opens a document on the render thread; the Poppler engine unless a test gives another.
using PdfOpener = std::function<PdfOpenResult(const std::wstring& path)>;

class PdfViewerWindow {
 public:
  explicit PdfViewerWindow(HINSTANCE instance);
  PdfViewerWindow(HINSTANCE instance, PdfOpener opener);
  ~PdfViewerWindow();
  PdfViewerWindow(const PdfViewerWindow&) = delete;
  PdfViewerWindow& operator=(const PdfViewerWindow&) = delete;

  HWND Handle() const;
  // Header text := title, first page, the document loaded from the path (the window shows the
  // engine's own error text when it cannot be opened), window shown without waiting. Display
  // mode and position are kept until the next document.
  void Show(const std::wstring& path, const std::string& title);

  // For tests and benchmarks.
  enum class Control { PreviousPage, NextPage, FirstPage, LastPage, SinglePage, DoublePage, Continuous };
  HWND ControlHandle(Control control) const;
  HWND ViewerHandle() const;      // the page area (takes the keys and the wheel)
  HWND ThumbnailsHandle() const;
  int PageCount() const;          // 0 until the document is open
  int CurrentPage() const;        // from 0
  PdfDisplayMode Mode() const;
  std::wstring HeaderText() const;
  std::wstring StatusText() const;  // what the page area says instead of pages, or empty
  bool Settled() const;             // open and every page in view drawn
  std::size_t CacheBytes() const;
  std::size_t CacheBudget() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::presentation
