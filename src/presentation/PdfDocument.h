#pragma once
// The PDF engine as the viewer sees it: an opened document's pages and their pictures. The
// Windows build puts Poppler behind it; the unit tests put a fake that draws plain colours.
// A document object is used from one thread only (the viewer's render thread).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::presentation {

// A page's size in PDF points (1/72 inch) as it is shown, its rotation applied.
struct PdfPageSize {
  double width = 0;
  double height = 0;
  bool operator==(const PdfPageSize&) const = default;
};

// A rendered page: 32-bit pixels, blue-green-red-unused, rows top-down without padding.
struct PdfPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::size_t Bytes() const { return pixels.size(); }
};

class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  virtual int PageCount() const = 0;
  virtual PdfPageSize PageSize(int page) const = 0;  // page counts from 0
  // The page at `dpi` dots per inch; an empty picture when the engine could not draw it.
  virtual PdfPicture Render(int page, double dpi) = 0;
};

// What opening a file gives: the document, or the engine's own words on why not.
struct PdfOpenResult {
  std::unique_ptr<PdfDocument> document;
  std::string error;  // UTF-8; set exactly when document is null
};

}  // namespace corvane::presentation
