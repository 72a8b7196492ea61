// PDF window benchmark (scripts/bench-gui.sh pdf; never run by ctest): the time from Show to the
// first page painted for a 1-page and a 200-page document, private bytes after the first page
// against after paging through all 200 pages (and after closing), and the UI thread's longest
// stall, seen from another thread, while a large page renders. The documents are written at
// run time into a temporary folder.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "StallProbe.h"
#include "presentation/PdfViewer.win32.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::presentation::PdfViewerWindow;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double PrivateMb() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof(counters));
  // Wine leaves PrivateUsage at 0; its commit charge stands in for it there.
  const auto bytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
  return bytes / (1024.0 * 1024.0);
}

// A PDF of US-letter pages: each a coloured block, a heading and a paragraph in Helvetica;
// `heavyRects` small rectangles more on every page make a page slow to draw.
std::string MakePdf(int pages, int heavyRects) {
  std::vector<std::string> objects;
  auto add = [&](std::string body) {
    objects.push_back(std::move(body));
    return static_cast<int>(objects.size());
  };
  const int catalog = add("");
  const int pagesObject = add("");
  const int font =
      add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    char colour[64];
    std::snprintf(colour, sizeof colour, "%.2f %.2f %.2f rg", (i * 37 % 100) / 100.0,
                  (i * 61 % 100) / 100.0, (i * 83 % 100) / 100.0);
    std::string content = std::string(colour) +
                          " 72 300 468 380 re f\n0 0 0 rg BT /F1 28 Tf 72 710 Td (Page " +
                          std::to_string(i + 1) + ") Tj ET\nBT /F1 11 Tf 72 270 Td 14 TL\n";
    for (int line = 0; line < 14; ++line) {
      content += "(The quick brown fox jumps over the lazy dog, line " + std::to_string(line + 1) +
                 ".) '\n";
    }
    content += "ET\n";
    for (int r = 0; r < heavyRects; ++r) {
      char rect[96];
      std::snprintf(rect, sizeof rect, "%.2f %.2f %.2f rg %d %d 3 3 re f\n", (r % 7) / 7.0,
                    (r % 11) / 11.0, (r % 13) / 13.0, 20 + (r * 7) % 570, 20 + (r * 13) % 750);
      content += rect;
    }
    const int stream = add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                           content + "endstream");
    const int page =
        add("<< /Type /Page /Parent " + std::to_string(pagesObject) +
            " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
            " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >> >>");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[catalog - 1] = "<< /Type /Catalog /Pages " + std::to_string(pagesObject) + " 0 R >>";
  objects[pagesObject - 1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
         std::to_string(catalog) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::wstring Write(const fs::path& folder, const std::wstring& name, const std::string& bytes) {
  std::ofstream(folder / name, std::ios::binary) << bytes;
  return (folder / name).wstring();
}

// Show to the first page drawn and painted.
double TimeToFirstPage(PdfViewerWindow& viewer, const std::wstring& path) {
  const auto start = Clock::now();
  viewer.Show(path, "Benchmark");
  if (!corvane::testing::WaitUntil([&] { return viewer.Settled(); }, std::chrono::seconds(120)))
    return -1;
  UpdateWindow(viewer.ViewerHandle());
  return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder =
      fs::temp_directory_path() / (L"corvane-pdfbench-" + std::to_wstring(GetCurrentProcessId()));
  fs::create_directories(folder);
  const auto one = Write(folder, L"one.pdf", MakePdf(1, 0));
  const auto many = Write(folder, L"two-hundred.pdf", MakePdf(200, 0));
  const auto heavy = Write(folder, L"heavy.pdf", MakePdf(1, 200000));
  std::printf("PDF window benchmark (%d runs; documents of US-letter pages written at run time)\n",
              runs);

  PdfViewerWindow viewer(GetModuleHandleW(nullptr));
  const double baseline = PrivateMb();
  for (const auto& [label, path] : {std::pair{"1-page", one}, std::pair{"200-page", many}}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(TimeToFirstPage(viewer, path));
    std::printf("  first page shown, %-8s  first run %7.1f ms, median %7.1f ms, slowest %7.1f ms\n",
                label, times[0], Median(times), *std::max_element(times.begin(), times.end()));
  }

  // Memory: the 200-page document at its first page, then after every page was shown once.
  TimeToFirstPage(viewer, many);
  const double atFirst = PrivateMb();
  const auto pagingStart = Clock::now();
  HWND next = viewer.ControlHandle(PdfViewerWindow::Control::NextPage);
  for (int page = 1; page < 200; ++page) {
    SendMessageW(next, BM_CLICK, 0, 0);
    corvane::testing::WaitUntil([&] { return viewer.Settled(); }, std::chrono::seconds(120));
  }
  const double pagingMs = Ms(Clock::now() - pagingStart);
  const double atLast = PrivateMb();
  std::printf(
      "  private bytes: %.1f MB before any document, %.1f MB at page 1 of 200, %.1f MB after "
      "paging "
      "through all 200 (%.0f ms, %.1f ms a page); render cache %.1f of %.0f MB\n",
      baseline, atFirst, atLast, pagingMs, pagingMs / 199, viewer.CacheBytes() / 1048576.0,
      viewer.CacheBudget() / 1048576.0);
  SendMessageW(viewer.Handle(), WM_CLOSE, 0, 0);
  corvane::testing::WaitUntil([] { return false; }, std::chrono::seconds(1));
  std::printf("  private bytes after closing the window: %.1f MB\n", PrivateMb());

  // The UI thread's longest stall while a slow page renders.
  StallProbe probe(viewer.Handle());
  const double heavyMs = TimeToFirstPage(viewer, heavy);
  probe.Stop();
  std::printf(
      "  large page (200,000 filled shapes) shown after %.0f ms; UI thread's longest stall "
      "meanwhile "
      "%.1f ms over %d probes\n",
      heavyMs, probe.LongestMs(), probe.Probes());

  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
