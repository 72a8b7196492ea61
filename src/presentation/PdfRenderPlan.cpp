/*
 * Turns the pages in view into an ordered list of render jobs, and tells whether the viewer still
 * waits for one. Both build the key from a page and its pixel width on screen, the same key the
 * painting code looks up.
 */
#include "presentation/PdfRenderPlan.h"

#include <algorithm>
#include <cmath>

namespace corvane::presentation {
namespace {

void Add(std::vector<PdfRenderJob>& jobs, const PdfPlacement& placement, const std::vector<PdfPageSize>& pages,
         const PdfRenderCache& cache, const std::set<PdfRenderKey>& failed, std::size_t maxBytes) {
  const PdfRenderKey key{placement.page, placement.rect.width};
  if (placement.page < 0 || placement.page >= static_cast<int>(pages.size())) return;
  if (cache.Contains(key) || failed.count(key)) return;
  const double width = pages[placement.page].width;
  if (width <= 0) return;
  // A 600-point page in a place 800 pixels wide needs 800 * 72 / 600 = 96 DPI.
  PdfRenderJob job{key, placement.rect.width * 72.0 / width};
  const double bytes = 4.0 * placement.rect.width * placement.rect.height;
  // Bytes grow with the square of the DPI, hence the root: four times over the limit halves the
  // DPI. The key keeps the wanted width, so the smaller picture is still found under it.
  if (bytes > static_cast<double>(maxBytes)) job.dpi *= std::sqrt(static_cast<double>(maxBytes) / bytes);
  if (std::find(jobs.begin(), jobs.end(), job) == jobs.end()) jobs.push_back(job);
}

}  // namespace

std::vector<PdfRenderJob> PlanRenders(const PdfViewerModel& viewer, const PdfViewerModel& thumbnails,
                                      const std::vector<PdfPageSize>& pages, const PdfRenderCache& cache,
                                      const std::set<PdfRenderKey>& failed, std::size_t maxPictureBytes) {
  std::vector<PdfRenderJob> jobs;
  const auto visible = viewer.VisiblePages();
  for (const auto& placement : visible) Add(jobs, placement, pages, cache, failed, maxPictureBytes);
  for (const auto& placement : thumbnails.VisiblePages()) Add(jobs, placement, pages, cache, failed, maxPictureBytes);
  // The step forward is tried on a copy, so the real view stays where it is.
  PdfViewerModel ahead = viewer;
  if (ahead.Next()) {
    for (const auto& placement : ahead.VisiblePages()) Add(jobs, placement, pages, cache, failed, maxPictureBytes);
  }
  return jobs;
}

bool ViewerComplete(const PdfViewerModel& viewer, const PdfRenderCache& cache, const std::set<PdfRenderKey>& failed) {
  const auto visible = viewer.VisiblePages();
  return std::all_of(visible.begin(), visible.end(), [&](const PdfPlacement& placement) {
    const PdfRenderKey key{placement.page, placement.rect.width};
    return cache.Contains(key) || failed.count(key) != 0;
  });
}

}  // namespace corvane::presentation
