// Certificate page benchmark (scripts/bench-gui.sh cert; never run by ctest): "Create CA Cert"
// with a 4096-bit key, clicked on the settings window's page, and the UI thread's longest stall
// while the key is made, as another thread sees it (the round trip of a sent message every
// 10 ms). Then the same for a server certificate signed by that CA.
// clang-format off
#include <windows.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "StallProbe.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/SettingsWindow.win32.h"
#include "support/FakeSystemDialogs.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;
namespace fs = std::filesystem;
using settings::SelfCertPage;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
  double totalMs = 0, longestStallMs = 0;
  int probes = 0;
};

// One click on a create button, timed to the outcome message, with the stall probe running.
Run TimeCreate(settings::SettingsWindow& window, int button, std::vector<std::string>& messages) {
  SelfCertPage& page = *window.SelfCert();
  StallProbe probe(window.Handle());
  const std::size_t before = messages.size();
  const auto start = Clock::now();
  HWND control = page.Control(button);
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
  corvane::testing::WaitUntil([&] { return messages.size() > before; }, std::chrono::minutes(5));
  Run run{Ms(Clock::now() - start), 0, 0};
  probe.Stop();
  run.longestStallMs = probe.LongestMs();
  run.probes = probe.Probes();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path folder = fs::temp_directory_path() / "corvane-certpagebench";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string root = "Software\\corvane-certpagebench64";
  auto registry = platform::CreateSystemRegistry();
  std::vector<std::string> messages;
  corvane::testing::FakeSystemDialogs dialogs;
  dialogs.onShow = [&](const corvane::ui::Notice& notice) { messages.push_back(notice.text); };
  settings::SettingsWindowArgs hooks;
  hooks.dialogs = &dialogs;
  hooks.registry = registry.get();
  hooks.appearanceKey = root + "\\Custom";
  hooks.selfCertKey = root + "\\SelfCert";
  hooks.settingsKey = root;
  hooks.programPath = platform::win32::WideToUtf8((folder / L"corvane.exe").wstring());
  settings::SettingsWindow window(GetModuleHandleW(nullptr), nullptr, std::move(hooks));
  window.ShowPage(settings::PageId::SelfSigned);
  SelfCertPage& page = *window.SelfCert();
  const auto set = [&](int id, const wchar_t* text) { SetWindowTextW(page.Control(id), text); };
  for (int i = 0; i < 4; ++i)
    SendMessageW(page.Control(SelfCertPage::kKeyTypeFirst + i), BM_SETCHECK,
                 i == 3 ? BST_CHECKED : BST_UNCHECKED, 0);

  std::vector<double> caMs, caStall, serverMs, serverStall;
  std::printf("Certificate page, RSA 4096 bits, %d runs\n", runs);
  for (int i = 0; i < runs; ++i) {
    const std::wstring name = L"Bench CA " + std::to_wstring(i);
    set(SelfCertPage::kCommonName, name.c_str());
    set(SelfCertPage::kKeyPassword, L"bench password");
    const Run ca = TimeCreate(window, SelfCertPage::kCreateCa, messages);
    std::printf("  CA: %.0f ms, longest UI stall %.1f ms over %d probes (%s)\n", ca.totalMs,
                ca.longestStallMs, ca.probes, messages.back().c_str());
    caMs.push_back(ca.totalMs);
    caStall.push_back(ca.longestStallMs);

    const fs::path pfx = folder / "bin" / "certificats" /
                         (L"Bench_CA_" + std::to_wstring(i) + L".pfx");
    set(SelfCertPage::kCaCertFile, pfx.wstring().c_str());
    set(SelfCertPage::kCaPassword, L"bench password");
    set(SelfCertPage::kCommonName, (L"site" + std::to_wstring(i) + L".test").c_str());
    const Run server = TimeCreate(window, SelfCertPage::kCreateServer, messages);
    std::printf("  server: %.0f ms, longest UI stall %.1f ms over %d probes (%s)\n",
                server.totalMs, server.longestStallMs, server.probes, messages.back().c_str());
    serverMs.push_back(server.totalMs);
    serverStall.push_back(server.longestStallMs);
  }
  std::printf("median: CA %.0f ms (longest stall %.1f ms), server %.0f ms (longest stall %.1f ms)\n",
              Median(caMs), Median(caStall), Median(serverMs), Median(serverStall));
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  registry->DeleteKey(platform::RegistryHive::CurrentUser, root);
  fs::remove_all(folder, ignored);
  return 0;
}
