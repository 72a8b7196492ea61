/*
 * Adapts Poppler to PdfDocument. OpenPdfWithPoppler prepares the library once, opens the file and
 * hands out a document only if Poppler accepts it and it has at least one page; otherwise the
 * result carries an error text. During an open, Poppler's error callback stores its message per
 * thread, and that text is preferred to the one chosen from the error code. The document then
 * draws each page into a Splash bitmap and repacks it as the 32-bit pixels the viewer paints. The
 * stop flag is only borrowed, so it must outlive the document.
 */
#include "presentation/PdfEngine.win32.h"

#include <windows.h>

// clang-format off
#include <ErrorCodes.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>
// clang-format on

#include <mutex>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::presentation {
namespace {

namespace w = platform::win32;

// Poppler reports through one process-wide callback; each render thread keeps the last message
// of its own work, which becomes the text of an open that fails.
thread_local std::string lastEngineMessage;

void KeepEngineMessage(ErrorCategory, Goffset, const char* message) {
  if (message) lastEngineMessage = message;
}

// Several render threads may open files at once, so call_once lets one of them set up the
// process-wide parameters while the others wait.
void InitPoppler() {
  static std::once_flag once;
  std::call_once(once, [] {
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    setErrorCallback(KeepEngineMessage);
  });
}

std::string CodeText(int code) {
  switch (code) {
    case errOpenFile: return "Couldn't open the file.";
    case errBadCatalog: return "Couldn't read the page catalog.";
    case errDamaged: return "The PDF file was damaged and couldn't be repaired.";
    case errEncrypted: return "The document is protected by a password.";
    case errPermission: return "The document does not permit this.";
    default: return "The document could not be read (error " + std::to_string(code) + ").";
  }
}

// Poppler's messages are bytes in no stated encoding (a file name inside may be Latin-1); keep
// what is valid UTF-8 and replace the rest, so the window shows text rather than garbage.
std::string AsUtf8(const std::string& bytes) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  // The strict conversion answers 0 for invalid UTF-8, but also for an empty string, which is
  // therefore tested separately.
  if (n > 0 || bytes.empty()) return bytes;
  // One wide character per byte is room enough; the resize below trims it to what was converted.
  std::wstring wide(bytes.size(), L'\0');
  const int m = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(std::max(0, m));
  return w::WideToUtf8(wide);
}

// Poppler calls this while it draws. Relaxed order is enough because the flag publishes no other
// data; without a flag a render runs to its end.
bool ShouldStop(void* data) {
  const auto* stop = static_cast<const std::atomic<bool>*>(data);
  return stop && stop->load(std::memory_order_relaxed);
}

class PopplerDocument final : public PdfDocument {
 public:
  PopplerDocument(std::unique_ptr<PDFDoc> document, const std::atomic<bool>* stop)
      : document_(std::move(document)), stop_(stop) {
    // White paper, three bytes per pixel, and rows padded to a multiple of 4 bytes, which is why
    // Render steps by the bitmap's row size.
    SplashColor paper{255, 255, 255};
    output_ = std::make_unique<SplashOutputDev>(splashModeRGB8, 4, false, paper);
    output_->startDoc(document_.get());
  }

  int PageCount() const override { return document_->getNumPages(); }

  // Poppler counts pages from 1. A quarter turn swaps the sides: 595 x 842 with rotation 90 is
  // reported as 842 x 595, while rotation 180 leaves it alone.
  PdfPageSize PageSize(int page) const override {
    const int number = page + 1;
    PdfPageSize size{document_->getPageCropWidth(number), document_->getPageCropHeight(number)};
    if (document_->getPageRotate(number) % 180 != 0) std::swap(size.width, size.height);
    return size;
  }

  PdfPicture Render(int page, double dpi) override {
    PdfPicture picture;
    if (page < 0 || page >= PageCount()) return picture;
    // Draws the crop box, not the media box, so that the picture has the proportions PageSize
    // reports.
    document_->displayPage(output_.get(), page + 1, dpi, dpi, 0, false, true, false, ShouldStop,
                           const_cast<std::atomic<bool>*>(stop_));
    SplashBitmap* bitmap = output_->getBitmap();
    // A stopped render leaves a partly drawn bitmap; the picture goes back empty instead.
    if (!bitmap || ShouldStop(const_cast<std::atomic<bool>*>(stop_))) return picture;
    picture.width = bitmap->getWidth();
    picture.height = bitmap->getHeight();
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    const unsigned char* source = bitmap->getDataPtr();
    const int rowSize = bitmap->getRowSize();
    std::uint8_t* target = picture.pixels.data();
    for (int y = 0; y < picture.height; ++y) {
      // Rows are found by the row size, not by width: 5 pixels fill 15 bytes of a 16-byte row.
      const unsigned char* row = source + static_cast<std::ptrdiff_t>(y) * rowSize;
      for (int x = 0; x < picture.width; ++x, target += 4) {
        // Splash stores red first and the picture wants blue first, so the outer two channels
        // change places.
        target[0] = row[3 * x + 2];
        target[1] = row[3 * x + 1];
        target[2] = row[3 * x];
        target[3] = 0;
      }
    }
    // The page's bitmap is held until the next page otherwise; give it back now.
    output_->startPage(0, nullptr, nullptr);
    return picture;
  }

 private:
  // Declared before output_ and so destroyed after it, because startDoc gave output_ a plain
  // pointer to this document.
  std::unique_ptr<PDFDoc> document_;
  const std::atomic<bool>* stop_;
  std::unique_ptr<SplashOutputDev> output_;
};

}  // namespace

PdfOpenResult OpenPdfWithPoppler(const std::wstring& path, const std::atomic<bool>* stop) {
  InitPoppler();
  // A message left by earlier work on this thread would otherwise be reported as the reason for
  // this failure.
  lastEngineMessage.clear();
  std::wstring name = path;
  auto document = std::make_unique<PDFDoc>(name.data(), static_cast<int>(name.size()));
  PdfOpenResult result;
  if (!document->isOk()) {
    result.error = lastEngineMessage.empty() ? CodeText(document->getErrorCode()) : AsUtf8(lastEngineMessage);
    return result;
  }
  if (document->getNumPages() <= 0) {
    result.error = "The document has no pages.";
    return result;
  }
  result.document = std::make_unique<PopplerDocument>(std::move(document), stop);
  return result;
}

}  // namespace corvane::presentation
