// The PDF viewer's geometry, navigation, render cache and render plan, without a window.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/FakePdfDocument.h"
#include "presentation/PdfRenderCache.h"
#include "presentation/PdfRenderPlan.h"
#include "presentation/PdfViewerModel.h"

namespace corvane::presentation {
namespace {

// Pages of 200 x 300 points at one pixel per point in a 420 x 400 view: easy sums. In
// continuous mode the pages sit at y = 10, 320, 630, ... and x = (420 - 200) / 2.
PdfViewerModel View(PdfDisplayMode mode, int pageCount = 5) {
  PdfViewerModel view;
  view.SetPixelsPerPoint(1.0);
  view.SetViewport(420, 400);
  view.SetPages(std::vector<PdfPageSize>(pageCount, {200, 300}));
  view.SetMode(mode);
  return view;
}

constexpr auto kSingle = PdfDisplayMode::SinglePage;
constexpr auto kDouble = PdfDisplayMode::DoublePage;
constexpr auto kContinuous = PdfDisplayMode::Continuous;

// Continuous pages start at 10 + 310 * page, less the scroll position. At scroll 300 page 0 lies
// at -290 and still shows its last 10 pixels. A single page may grow past its own size: 380 / 300
// gives 253 x 380, centred at (420 - 253) / 2 = 83. A pair has three gaps of 10, so the scale is
// 390 / 400 = 0.975, each page is 195 x 293 and the second starts at 10 + 195 + 10 = 215.
TEST(PdfViewerModel, PagesArePlacedForEachModeAndScrollPosition) {
  struct Case {
    const char* name;
    PdfDisplayMode mode;
    int page;
    int scroll;  // continuous only
    std::vector<PdfPlacement> shown;
  } cases[] = {
      // Fit to the width but never above the page's own size: 200 x 300 at 1 pixel per point.
      {"continuous at the top shows the first page and the top of the second", kContinuous, 0, 0,
       {{0, {110, 10, 200, 300}}, {1, {110, 320, 200, 300}}}},
      {"continuous scrolled keeps pages partly in view", kContinuous, 0, 300,
       {{0, {110, -290, 200, 300}}, {1, {110, 20, 200, 300}}, {2, {110, 330, 200, 300}}}},
      {"continuous at the end", kContinuous, 0, 1150, {{3, {110, -210, 200, 300}}, {4, {110, 100, 200, 300}}}},
      // One page fitted whole: limited by the height, (400 - 20) / 300.
      {"single page fitted and centred", kSingle, 2, 0, {{2, {83, 10, 253, 380}}}},
      // Two pages side by side, limited by the width, (420 - 30) / 400.
      {"double page shows the pair", kDouble, 3, 0, {{2, {10, 53, 195, 293}}, {3, {215, 53, 195, 293}}}},
      {"double page: a last page alone keeps the pair's size and place", kDouble, 4, 0, {{4, {10, 53, 195, 293}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = View(c.mode);
    view.GoTo(c.page);
    // Scrolling has to come after GoTo, because in continuous mode GoTo sets the scroll position
    // itself.
    view.ScrollTo(c.scroll);
    EXPECT_EQ(view.VisiblePages(), c.shown);
  }
}

TEST(PdfViewerModel, ContinuousContentFitsWideViewsOnlyUpToThePageSize) {
  auto view = View(kContinuous, 3);
  EXPECT_EQ(view.ContentHeight(), 940);  // 10 + 3 * (300 + 10)
  // The furthest scroll puts the end of the content at the bottom of the view: 940 - 400 = 540.
  EXPECT_EQ(view.MaxScroll(), 540);
  view.SetViewport(120, 400);  // narrower than a page: fitted to 100 pixels wide
  EXPECT_EQ(view.VisiblePages().front().rect, (PdfRect{10, 10, 100, 150}));
}

TEST(PdfViewerModel, NavigationStepsAndClamps) {
  enum Action { Previous, Next, First, Last, GoToMinus3, GoTo99 };
  // In double mode a step counts from the pair and not from the page: page 3 belongs to the pair 2
  // and 3, so Next lands on 4 and Previous on 0. Targets out of range are clamped, as -3 to 0 and
  // 99 to 4. The flag tells whether the page moved, so a step at either end returns false.
  struct Case {
    PdfDisplayMode mode;
    int from;
    Action action;
    int page;
    bool changed;
    int scroll;
  } cases[] = {
      {kSingle, 0, Previous, 0, false, 0},
      {kSingle, 0, Next, 1, true, 0},
      {kSingle, 4, Next, 4, false, 0},
      {kSingle, 2, First, 0, true, 0},
      {kSingle, 2, Last, 4, true, 0},
      {kSingle, 2, GoToMinus3, 0, true, 0},
      {kSingle, 2, GoTo99, 4, true, 0},
      {kDouble, 0, Next, 2, true, 0},
      {kDouble, 3, Next, 4, true, 0},
      {kDouble, 4, Next, 4, false, 0},
      {kDouble, 3, Previous, 0, true, 0},
      {kDouble, 0, Previous, 0, false, 0},
      // Continuous: a page step scrolls the page's top (less the gap) to the view's top.
      {kContinuous, 0, Next, 1, true, 310},
      {kContinuous, 2, Previous, 1, true, 310},
      {kContinuous, 0, Last, 4, true, 1160},  // clamped to the end: 10 + 5 * 310 - 400
      {kContinuous, 0, Previous, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " from " << c.from << " action " << c.action);
    auto view = View(c.mode);
    view.GoTo(c.from);
    bool changed = false;
    switch (c.action) {
      case Previous: changed = view.Previous(); break;
      case Next: changed = view.Next(); break;
      case First: changed = view.First(); break;
      case Last: changed = view.Last(); break;
      case GoToMinus3: changed = view.GoTo(-3); break;
      case GoTo99: changed = view.GoTo(99); break;
    }
    EXPECT_EQ(view.CurrentPage(), c.page);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(view.ScrollY(), c.scroll);
  }
}

TEST(PdfViewerModel, KeysAndWheelMoveByLinesScreensOrPages) {
  struct Input {
    bool wheel;
    PdfKey key;
    int delta;
  };
  auto key = [](PdfKey k) { return Input{false, k, 0}; };
  // The key in a wheel input is only a filler; the loop below reads delta alone when wheel is set.
  auto wheel = [](int delta) { return Input{true, PdfKey::Home, delta}; };
  // In continuous mode the current page follows from the scroll position plus half the view. After
  // one notch that line is at 120 + 200 = 320, exactly the top of page 1, which already counts as
  // page 1. After one line it is at 240, still page 0. In the paged modes a step needs a full 120
  // of wheel movement, and smaller movements are added up until they reach it.
  struct Case {
    const char* name;
    PdfDisplayMode mode;
    std::vector<Input> inputs;
    int page;
    int scroll;
  } cases[] = {
      // A screen less one line (400 - 40); the current page is the one under the middle line.
      {"continuous page down", kContinuous, {key(PdfKey::PageDown)}, 1, 360},
      {"continuous line down", kContinuous, {key(PdfKey::Down)}, 0, 40},
      {"continuous up at the top stays", kContinuous, {key(PdfKey::Up)}, 0, 0},
      {"continuous end then home", kContinuous, {key(PdfKey::End), key(PdfKey::Home)}, 0, 0},
      {"continuous end", kContinuous, {key(PdfKey::End)}, 4, 1160},
      {"continuous right goes to the next page", kContinuous, {key(PdfKey::Right)}, 1, 310},
      {"continuous wheel notch towards the user scrolls 120", kContinuous, {wheel(-120)}, 1, 120},
      {"continuous wheel past the top is clamped", kContinuous, {wheel(360)}, 0, 0},
      {"single page down", kSingle, {key(PdfKey::PageDown)}, 1, 0},
      {"single arrow down", kSingle, {key(PdfKey::Down)}, 1, 0},
      {"single arrow left at the first page", kSingle, {key(PdfKey::Left)}, 0, 0},
      {"single wheel notch", kSingle, {wheel(-120)}, 1, 0},
      {"single half notches add up", kSingle, {wheel(-60), wheel(-60)}, 1, 0},
      {"single one half notch does nothing", kSingle, {wheel(-60)}, 0, 0},
      {"double page down moves a pair", kDouble, {key(PdfKey::PageDown)}, 2, 0},
      {"double end", kDouble, {key(PdfKey::End)}, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = View(c.mode);
    // The inputs of a case go to one and the same model, since the wheel remainder lives in it
    // between calls.
    for (const auto& input : c.inputs) {
      if (input.wheel) {
        view.Wheel(input.delta);
      } else {
        view.Key(input.key);
      }
    }
    EXPECT_EQ(view.CurrentPage(), c.page);
    EXPECT_EQ(view.ScrollY(), c.scroll);
  }
}

TEST(PdfViewerModel, ModeChangesKeepTheCurrentPageAndANewDocumentStartsAtItsFirst) {
  auto view = View(kContinuous);
  view.GoTo(3);
  view.SetMode(kSingle);
  EXPECT_EQ(view.CurrentPage(), 3);
  ASSERT_EQ(view.VisiblePages().size(), 1u);
  EXPECT_EQ(view.VisiblePages()[0].page, 3);
  view.SetMode(kDouble);
  ASSERT_EQ(view.VisiblePages().size(), 2u);
  // Page 3 stays current, but the pair is drawn from its even left page, so the first placement is
  // page 2.
  EXPECT_EQ(view.VisiblePages()[0].page, 2);
  view.SetMode(kContinuous);
  // Page 3 starts at 10 + 3 * 310 = 940, and less the gap that is 930. Page 2 ends at exactly 930,
  // so it is no longer in view and page 3 comes first.
  EXPECT_EQ(view.ScrollY(), 3 * 310);
  EXPECT_EQ(view.VisiblePages()[0].page, 3);

  // The new document has two pages while page 3 is current. Keeping the old page or scroll
  // position would point past its end, so both are reset; the mode is kept.
  view.SetPages(std::vector<PdfPageSize>(2, {200, 300}));
  EXPECT_EQ(view.CurrentPage(), 0);
  EXPECT_EQ(view.ScrollY(), 0);
  EXPECT_EQ(view.Mode(), kContinuous);
}

// With no pages the last index would be -1, so moves have to leave the page at 0 and return false.
// CurrentPage() is therefore 0 although there is no page 0, and a caller has to check for pages
// before using it as an index.
TEST(PdfViewerModel, AnEmptyDocumentShowsNothingAndIgnoresNavigation) {
  for (auto mode : {kSingle, kDouble, kContinuous}) {
    auto view = View(mode, 0);
    EXPECT_TRUE(view.VisiblePages().empty());
    EXPECT_FALSE(view.Next());
    EXPECT_FALSE(view.Last());
    EXPECT_FALSE(view.Key(PdfKey::PageDown));
    EXPECT_FALSE(view.Wheel(-240));
    EXPECT_EQ(view.CurrentPage(), 0);
  }
}

// One row of four-byte pixels. The cache charges a picture by its pixel bytes, so the sizes in the
// cases add up directly against the budget.
std::shared_ptr<const PdfPicture> Picture(std::size_t bytes) {
  auto picture = std::make_shared<PdfPicture>();
  picture->width = static_cast<int>(bytes / 4);
  picture->height = 1;
  picture->pixels.resize(bytes);
  return picture;
}

TEST(PdfRenderCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  struct Step {
    char op;  // 'P'ut or 'F'ind
    int page;
    std::size_t bytes;
  };
  // With a budget of 1000, three pictures of 400 would make 1200, so the least recently used one
  // goes and 800 stay. The 900 byte picture finds 900 in use and has to push out all three. One of
  // 1001 can never fit, so it has to be turned away before anything is evicted. Putting a key
  // again first gives back its old bytes: 200 remain, not 600.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::set<int> kept;
    std::size_t bytes;
  } cases[] = {
      {"the oldest goes first", {{'P', 0, 400}, {'P', 1, 400}, {'P', 2, 400}}, {1, 2}, 800},
      {"a find makes a page recent", {{'P', 0, 400}, {'P', 1, 400}, {'F', 0, 0}, {'P', 2, 400}}, {0, 2}, 800},
      {"a big page pushes out several", {{'P', 0, 300}, {'P', 1, 300}, {'P', 2, 300}, {'P', 3, 900}}, {3}, 900},
      {"a page larger than the budget is not kept and evicts nothing", {{'P', 0, 400}, {'P', 1, 1001}}, {0}, 400},
      {"a page put again replaces its picture", {{'P', 0, 400}, {'P', 0, 200}}, {0}, 200},
      {"exactly the budget fits", {{'P', 0, 500}, {'P', 1, 500}}, {0, 1}, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfRenderCache cache(1000);
    for (const auto& step : c.steps) {
      if (step.op == 'P') {
        cache.Put({step.page, 100}, Picture(step.bytes));
      } else {
        cache.Find({step.page, 100});
      }
    }
    std::set<int> kept;
    // The loop asks for pages 0 to 3, the highest used in the steps; a case with a higher page
    // needs a higher bound.
    for (int page = 0; page < 4; ++page) {
      if (cache.Contains({page, 100})) kept.insert(page);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(cache.Bytes(), c.bytes);
    EXPECT_LE(cache.Bytes(), cache.Budget());
  }
}

TEST(PdfRenderCache, AStandInIsTheWidestPictureOfThatPageOnly) {
  PdfRenderCache cache(1 << 20);
  cache.Put({1, 120}, Picture(40));
  cache.Put({1, 800}, Picture(80));
  cache.Put({2, 900}, Picture(80));
  EXPECT_EQ(cache.AnyOfPage(1), cache.Find({1, 800}));
  // Pages 0 and 3 lie on either side of the stored ones. A search through ordered keys that takes
  // the nearest entry without comparing its page would return a neighbour's picture here.
  EXPECT_EQ(cache.AnyOfPage(0), nullptr);
  EXPECT_EQ(cache.AnyOfPage(3), nullptr);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Bytes(), 0u);
  EXPECT_EQ(cache.AnyOfPage(1), nullptr);
}

// The window's render loop in miniature: plan, draw each job with the document, keep it.
TEST(PdfRenderPlan, DrawsThePagesInViewFirstAtTheirExactWidthThenThumbnailsThenTheNextPage) {
  const std::vector<PdfPageSize> sizes(6, {612, 792});
  testing::FakePdfDocument document(sizes);
  PdfViewerModel viewer;
  viewer.SetPixelsPerPoint(96.0 / 72.0);
  viewer.SetViewport(838, 576);
  viewer.SetPages(sizes);
  viewer.SetMode(kSingle);
  viewer.GoTo(2);
  PdfViewerModel thumbnails;
  // The high value lifts the cap at the page's own size, so thumbnails fill the strip: 140 - 20 =
  // 120 pixels wide and about 155 high.
  thumbnails.SetPixelsPerPoint(100);
  thumbnails.SetViewport(140, 400);
  thumbnails.SetPages(sizes);
  PdfRenderCache cache(64u << 20);
  std::set<PdfRenderKey> failed;

  const auto jobs = PlanRenders(viewer, thumbnails, sizes, cache, failed, 16u << 20);
  std::vector<int> order;
  // Page 2 comes twice because a key holds page and width: once at the viewer's width and once at
  // the strip's. Thumbnail tops lie near 10, 175 and 340 in a strip 400 high.
  for (const auto& job : jobs) order.push_back(job.key.page);
  // Page 2 in view, the thumbnails of pages 0 and 1 (2 is below the strip's fold), then page 3.
  EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 2, 3}));
  EXPECT_FALSE(ViewerComplete(viewer, cache, failed));
  for (const auto& job : jobs) {
    auto picture = std::make_shared<PdfPicture>(document.Render(job.key.page, job.dpi));
    // The dpi has to reproduce the key's width to the pixel after rounding, or the picture kept
    // under that key would not fit its place.
    EXPECT_EQ(picture->width, job.key.width) << "page " << job.key.page;
    cache.Put(job.key, picture);
  }
  EXPECT_TRUE(ViewerComplete(viewer, cache, failed));
  // An empty plan ends the render loop, so a kept picture must not be planned again.
  EXPECT_TRUE(PlanRenders(viewer, thumbnails, sizes, cache, failed, 16u << 20).empty());

  // A page the engine cannot draw is asked for once, and does not hold the view up.
  viewer.Next();
  // Page 3 was already drawn ahead in the first round, so the first job left is page 4, the new
  // look-ahead.
  const auto next = PlanRenders(viewer, thumbnails, sizes, cache, failed, 16u << 20);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front().key.page, 4);
  failed.insert(next.front().key);
  EXPECT_TRUE(ViewerComplete(viewer, cache, failed));
  // Without the failed set this key would be planned in each round, as it never gets into the
  // cache.
  for (const auto& job : PlanRenders(viewer, thumbnails, sizes, cache, failed, 16u << 20)) EXPECT_NE(job.key.page, 4);
}

// A page far longer than wide (a receipt roll, a scroll of a poster): fitted to the width it
// would be a picture of hundreds of megabytes; it is drawn smaller instead, within the limit.
TEST(PdfRenderPlan, AVeryLongPageIsDrawnWithinThePictureLimit) {
  // At 96 / 72 pixels per point the page would be 800 x 266667 pixels, about 853 million bytes at
  // four bytes each. To stay within 16 MiB both sides shrink by the root of the ratio, about 0.14,
  // to a width near 112.
  const std::vector<PdfPageSize> sizes{{600, 200000}};
  testing::FakePdfDocument document(sizes);
  PdfViewerModel viewer;
  viewer.SetPixelsPerPoint(96.0 / 72.0);
  viewer.SetViewport(838, 576);
  viewer.SetPages(sizes);
  PdfViewerModel thumbnails;  // no strip
  PdfRenderCache cache(64u << 20);
  const auto jobs = PlanRenders(viewer, thumbnails, sizes, cache, {}, 16u << 20);
  ASSERT_EQ(jobs.size(), 1u);
  const auto picture = document.Render(0, jobs[0].dpi);
  // The allowance covers the rounding of the height, where a row is about 448 bytes. One more
  // column would add some 149000 bytes and fail.
  EXPECT_LE(picture.Bytes(), (16u << 20) + 4096u);
  EXPECT_GT(picture.Bytes(), (15u << 20));  // smaller, but not needlessly
  EXPECT_TRUE(cache.Put(jobs[0].key, std::make_shared<PdfPicture>(picture)));
}

}  // namespace
}  // namespace corvane::presentation
