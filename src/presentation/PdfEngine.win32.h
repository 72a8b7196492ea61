#pragma once
// Poppler behind the PdfDocument seam. Poppler's objects are not thread-safe: a document is
// opened, drawn and destroyed on one thread (the viewer's render thread).
#include <atomic>
#include <string>

#include "presentation/PdfDocument.h"

namespace corvane::presentation {

// Opens the file with Poppler. On failure the result carries Poppler's own message (its error
// output is otherwise kept quiet). A set `stop` makes a render in progress end early.
PdfOpenResult OpenPdfWithPoppler(const std::wstring& path, const std::atomic<bool>* stop = nullptr);

}  // namespace corvane::presentation
