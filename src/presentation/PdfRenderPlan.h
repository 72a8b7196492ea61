#pragma once
// What the render thread should draw next, in order: the pages in view, their thumbnails, then
// the pages that the next step forward would show. Pages kept in the cache or known to fail
// are left out; each job's DPI makes the picture exactly as wide as its place, unless that
// picture would outgrow `maxPictureBytes` (a very long page): then it is drawn smaller, to be
// stretched, rather than held in memory at full size or never kept and asked for again.
#include <set>
#include <vector>

#include "presentation/PdfRenderCache.h"
#include "presentation/PdfViewerModel.h"

namespace corvane::presentation {

struct PdfRenderJob {
  PdfRenderKey key;
  double dpi = 0;
  bool operator==(const PdfRenderJob& other) const { return key == other.key; }
};

std::vector<PdfRenderJob> PlanRenders(const PdfViewerModel& viewer, const PdfViewerModel& thumbnails,
                                      const std::vector<PdfPageSize>& pages, const PdfRenderCache& cache,
                                      const std::set<PdfRenderKey>& failed, std::size_t maxPictureBytes);

// Whether every page in the viewer is drawn (or known not to draw).
bool ViewerComplete(const PdfViewerModel& viewer, const PdfRenderCache& cache, const std::set<PdfRenderKey>& failed);

}  // namespace corvane::presentation
