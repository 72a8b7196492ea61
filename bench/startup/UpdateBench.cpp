// Update benchmark (scripts/bench-gui.sh update; never run by ctest): the UI thread's longest
// stall while the start-up update check waits for a page that answers after 10 s, and while the
// Update page downloads a 50 MB file; then the download's throughput against a plain WinHTTP
// loop on the same local server (ratio of medians).
// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "support/FakeSystemDialogs.h"
#include "support/InProcessProgram.h"
#include "platform/HttpClient.h"
#include "settings/SettingsWindow.win32.h"
#include "settings/UpdatePage.win32.h"
#include "shell/MainWindow.win32.h"
#include "support/LocalHttpServer.h"
#include "support/ServedAsHttps.h"
#include "update/Sha256.h"
#include "update/UpdateCheck.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
namespace fs = std::filesystem;

// Runs the message loop until `done` or the deadline; returns the longest time the thread was
// away from its queue (a message being handled), in milliseconds.
double LongestStall(const std::function<bool()>& done, std::chrono::seconds deadline) {
  // Only the longest single message counts, not the sum: handlers of 3, 40 and 12 ms give 40.
  double longest = 0;
  const auto end = Clock::now() + deadline;
  while (!done() && Clock::now() < end) {
    // The 10 ms timeout lets done() be asked again even when no message arrives, as its answer may
    // change without one.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not wake
    // for messages an earlier peek has already seen. The deadline is therefore checked only
    // between batches.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The clock starts after the message was fetched, so idle waiting is never taken for a
      // stall.
      const auto start = Clock::now();
      TranslateMessage(&message);
      DispatchMessageW(&message);
      longest = std::max(longest,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  return longest;
}

// Writes the per-user update settings, creating the key if needed. With notify false CheckUpdate
// is left as it is, not cleared: after main's two calls it still reads True from the first.
void SetUpdateValues(const std::wstring& url, bool notify) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\corvane64\\Update", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  // A REG_SZ size is in bytes and includes the terminating null, hence size + 1 characters; "True"
  // below takes 5 * 2 = 10 bytes.
  RegSetValueExW(key, L"PageUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                 static_cast<DWORD>((url.size() + 1) * sizeof(wchar_t)));
  if (notify)
    RegSetValueExW(key, L"CheckUpdate", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"True"),
                   5 * sizeof(wchar_t));
  RegCloseKey(key);
}

// The same file with nothing but WinHTTP: the floor for any download through it.
double PlainWinHttpMs(const std::string& host, INTERNET_PORT port, const std::wstring& path) {
  // Opening the session, connecting and closing the handles all fall within the measured time.
  const auto start = Clock::now();
  // No proxy and no asynchronous flag: the request goes straight to the local server and each call
  // blocks until it is done.
  HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection =
      WinHttpConnect(session, std::wstring(host.begin(), host.end()).c_str(), port, 0);
  HINTERNET request =
      WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr, 0);
  WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0);
  WinHttpReceiveResponse(request, nullptr);
  // With 64 KiB a read, the 50 MB file takes at least 800 reads.
  std::vector<char> buffer(64 * 1024);
  std::size_t total = 0;
  for (;;) {
    DWORD got = 0;
    // A failed read and the end of the body (success with 0 bytes) both end the loop.
    if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) ||
        got == 0)
      break;
    total += got;
  }
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  // The total serves only to report an empty transfer; the time is returned either way.
  if (total == 0) std::fprintf(stderr, "plain loop read nothing\n");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Widens byte by byte, which is right for ASCII only; the addresses passed here are ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path folder = fs::temp_directory_path() / "corvane-updatebench";
  fs::create_directories(folder);
  std::string file(50 * 1024 * 1024, '\0');
  // Fills the file with a repeatable pattern: the multiplier is 0x9E3779B1 and the cast keeps bits
  // 24 to 31 of the product, so byte 1 is 0x9E and byte 2 is 0x3C.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 2654435761u >> 24);
  // Taken from the very bytes that /file.bin serves and put into the page as qlControl, so the two
  // must change together.
  const std::string checksum = update::Sha256Hex(file);
  const std::string page =
      "<META NAME=\"qlProduct\" CONTENT=\"Corvane\">\n<META NAME=\"qlVersion\" CONTENT=\"99.0\">\n"
      "<META NAME=\"qlDownload\" CONTENT=\"/file.bin\">\n<META NAME=\"qlClientSideName\" "
      "CONTENT=\"corvane-bench.exe\">\n<META NAME=\"qlControl\" CONTENT=\"" +
      checksum + "\">\n";
  // Built once, outside the handler, so that no download pays for composing a 50 MB reply. The
  // handler refers to it and to the page, so both must outlive the server.
  const std::string fileReply = testing::LocalHttpServer::Reply(200, file);
  testing::LocalHttpServer server([&](const std::string& target) -> std::optional<std::string> {
    if (target == "/slow") {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      return testing::LocalHttpServer::Reply(200, page);
    }
    if (target == "/page") return testing::LocalHttpServer::Reply(200, page);
    if (target == "/file.bin") return fileReply;
    return testing::LocalHttpServer::Reply(404, "");
  });

  std::ofstream(folder / "script.ini", std::ios::binary)
      << "[Config]\nID=CorvaneUpdateBench\nTrayIconAllRunning=0\nTrayIconSomeRunning=0\n"
         "TrayIconNoneRunning=0\n[Menu.Right]\nType: item; Caption: Options; Action: options\n";
  std::error_code ignored;
  // The folder name is the same in each run, so an ini file from an earlier run could still be
  // there.
  fs::remove(folder / "corvane.ini", ignored);
  // The update check takes https only: the local server stands in for an https host.
  const std::string httpsOrigin = "https://updates.test";
  // Must be set before form.Create(), which starts the check that uses these values.
  SetUpdateValues(Wide(httpsOrigin + "/slow"), true);
  testing::TestEnvironment environment({"-scriptfile=" + (folder / "script.ini").string()},
                                       (folder / "corvane.exe").string());
  testing::SystemSeams system(environment);
  shell::MainWindow window(GetModuleHandleW(nullptr));
  // Set by the information box hook and polled by LongestStall as the sign that the check has
  // finished.
  bool boxShown = false;
  window.OnInformationBox = [&](const std::string&) { boxShown = true; };
  window.OnErrorBox = [](const std::string& text) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  };
  // Each call makes a new client that maps the https origin to the local server; the throughput
  // part below calls it as well.
  window.OnUpdateHttpClient = [&] {
    return std::make_unique<testing::ServedAsHttps>(httpsOrigin, server.Url(""));
  };
  TMainForm form(window, system.seams);
  window.SetForm(&form);
  // The printed box time runs from here and includes form.Create(), while the stall is measured
  // only in the loop after it. If no box appears, the loop gives up after 30 s and the line is
  // printed all the same.
  const auto started = Clock::now();
  form.Create();  // the first load of the cycle starts the check
  const double checkStall = LongestStall([&] { return boxShown; }, std::chrono::seconds(30));
  std::printf(
      "start-up check, page answering after 10 s: box after %.1f s, longest UI stall %.1f ms\n",
      std::chrono::duration<double>(Clock::now() - started).count(), checkStall);

  // The Update page's download of 50 MB.
  SetUpdateValues(Wide(httpsOrigin + "/page"), false);
  // Stands in for the user: each question gets answer 0 and the folder prompt gets the scratch
  // folder, so the download runs unattended. The notices are collected because the last one is
  // printed as the outcome.
  corvane::testing::FakeSystemDialogs dialogs;
  dialogs.answer = [](const corvane::ui::Question&) { return std::optional<int>(0); };
  dialogs.answerFolder = [&](const std::string&) -> std::optional<std::string> {
    return folder.string();
  };
  std::vector<std::string> messages;
  dialogs.onShow = [&](const corvane::ui::Notice& notice) { messages.push_back(notice.text); };
  window.SettingsDialogs = &dialogs;
  form.SelectMenuItem(*form.Model().rightMenu.Items().at(0));
  settings::SettingsWindow* settingsWindow = window.Settings();
  if (!settingsWindow) return 1;
  HWND updatePage = settingsWindow->Page(settings::PageId::Update);
  const auto downloadStart = Clock::now();
  // The same message a real click sends to the button's parent: id and BN_CLICKED in wParam, the
  // button's handle in lParam.
  SendMessageW(updatePage, WM_COMMAND, MAKEWPARAM(settings::UpdatePage::kVerify, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(updatePage, settings::UpdatePage::kVerify)));
  // Busy() turning false ends the wait, whether the download succeeded or not; the last message
  // tells which.
  const double downloadStall =
      LongestStall([&] { return !settingsWindow->Update()->Busy(); }, std::chrono::seconds(300));
  std::printf("Update page, 50 MB download: %.1f s, longest UI stall %.1f ms, last message: %s\n",
              std::chrono::duration<double>(Clock::now() - downloadStart).count(), downloadStall,
              messages.empty() ? "(none)" : messages.back().c_str());

  // Throughput: the verified download against a plain WinHTTP loop.
  const std::string base = server.Url("");
  const std::string host = "127.0.0.1";
  // The port is what follows the last colon: an address ending in ":8080" gives 8080.
  const auto port = static_cast<INTERNET_PORT>(std::stoi(base.substr(base.rfind(':') + 1)));
  std::vector<double> ours, plain;
  auto http = window.OnUpdateHttpClient();
  // The page is read once, before the clock starts, so the runs time the download alone.
  update::PageRead read = update::ReadUpdatePage(*http, httpsOrigin + "/page");
  // Both downloads alternate within each run, so a change in the machine's load affects both
  // medians alike.
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto outcome = update::DownloadUpdate(*http, read, folder.string(), {});
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!outcome.ok) std::fprintf(stderr, "download failed: %s\n", outcome.error.c_str());
    plain.push_back(PlainWinHttpMs(host, port, L"/file.bin"));
  }
  // The file is 50 * 1.048576 = 52.4288 million bytes. Dividing by milliseconds needs a factor of
  // 1000, hence 50000: a median of 500 ms gives 104.9 MB/s.
  std::printf(
      "50 MB, median of %d: verified download %.0f ms (%.1f MB/s), plain WinHTTP loop "
      "%.0f ms (%.1f MB/s), ratio %.2f\n",
      runs, Median(ours), 50000.0 / Median(ours) * 1.048576, Median(plain),
      50000.0 / Median(plain) * 1.048576, Median(ours) / Median(plain));
  window.SetForm(nullptr);
  // Removes the whole Update key, not just the two values written above.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\corvane64\\Update");
  fs::remove_all(folder, ignored);
  return 0;
}
