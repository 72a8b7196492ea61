#pragma once
// The two scrolled areas of the PDF window that show pages: the viewer (the keys, the wheel and
// the scroll bar move through the document) and the thumbnail strip (a click goes to a page).
// Both draw from the frame's models and picture cache, which they reach through PdfPageHost.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>

#include "presentation/PdfRenderCache.h"
#include "presentation/PdfViewerModel.h"
#include "ui/Window.win32.h"

namespace corvane::presentation {

// What the page areas need of the window they sit in.
class PdfPageHost {
 public:
  virtual ~PdfPageHost() = default;
  virtual PdfViewerModel& PageModel() = 0;
  virtual PdfViewerModel& ThumbnailModel() = 0;
  virtual PdfRenderCache& Pictures() = 0;  // finding a picture marks it as used
  // What the viewer says instead of pages (opening, an error), or empty.
  virtual const std::wstring& Status() const = 0;
  virtual HFONT TextFont() const = 0;
  virtual int Scale(int pixels) const = 0;
  // After anything that moved the pages: scroll bars, repaint, new render wishes.
  virtual void Changed() = 0;
  // New render wishes for what is in view now.
  virtual void RequestPages() = 0;
};

// What both areas share: a back buffer for painting, the scroll bar of a model.
class PdfPageArea : public ui::Window {
 public:
  // The scroll bar of the area for `view`: none outside the continuous mode.
  void UpdateScrollBar(const PdfViewerModel& view);
  void Repaint();

 protected:
  explicit PdfPageArea(PdfPageHost& host) : host_(host) {}
  static ui::WindowArgs ChildArgs(HWND parent, int id, DWORD style);

  void OnPaint(ui::PaintDc& dc) override { Paint(dc.get()); }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the whole area into `target`.
  virtual void PaintContent(HDC dc, const RECT& client) = 0;
  // A scroll bar's request applied to `view`; true when it moved.
  bool Scroll(PdfViewerModel& view, WPARAM request);

  PdfPageHost& host_;

 private:
  void Paint(HDC target);
};

class PdfPagesView final : public PdfPageArea {
 public:
  PdfPagesView(PdfPageHost& host, HWND parent, int id, DWORD style);

 private:
  void OnSize(UINT kind, int width, int height) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintContent(HDC dc, const RECT& client) override;
};

class PdfThumbnailsView final : public PdfPageArea {
 public:
  PdfThumbnailsView(PdfPageHost& host, HWND parent, int id, DWORD style);

 private:
  void OnSize(UINT kind, int width, int height) override;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PaintContent(HDC dc, const RECT& client) override;
  void Moved();
};

}  // namespace corvane::presentation
