// "Let's Encrypt" page benchmark (scripts/bench-gui.sh acme; never run by ctest): an order of two
// names clicked through the page (Register, then Finalize) over a session that answers each
// request after a set latency, and the UI thread's longest stall meanwhile, as another thread
// sees it (the round trip of a sent message every 10 ms). The page's own share of an order is
// what the stall shows; the network's share is the latency, spent on the page's worker.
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
namespace acme = certificates::acme;
using settings::AcmePage;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every request takes `latency`, as a distant server's would.
class SlowSession : public acme::AcmeSession {
 public:
  explicit SlowSession(std::chrono::milliseconds latency) : latency_(latency) {}
  void SetAccountKey(const std::string&, const std::string&) override {}
  std::string Register(const std::string&) override { return Wait("https://ca/acct/1"); }
  acme::Order NewOrder(const std::vector<std::string>& names, const std::string&) override {
    Wait("");
    acme::Order order;
    order.url = "https://ca/order/1";
    order.status = acme::OrderStatus::Pending;
    for (const auto& name : names) {
      acme::Authorization a;
      a.identifier = name;
      a.status = "pending";
      acme::Challenge challenge;
      challenge.type = "http-01";
      challenge.url = "https://ca/c/" + name;
      challenge.status = "pending";
      challenge.token = "tok-" + name;
      challenge.keyAuthorization = challenge.token + ".thumb";
      a.challenges.push_back(challenge);
      Wait("");  // each authorization is a request of its own
      order.authorizations.push_back(a);
    }
    return order;
  }
  // The order with its challenges submitted, still being processed.
  acme::Order WaitUntilSettled(const std::string& url) override { return Refresh(url); }
  acme::Order Refresh(const std::string& url) override {
    Wait("");
    acme::Order order;
    order.url = url;
    order.status = acme::OrderStatus::Pending;
    acme::Authorization a;
    a.status = "pending";
    a.challenges.emplace_back().status = "processing";
    order.authorizations.push_back(a);
    return order;
  }
  void Submit(const acme::Challenge&) override { Wait(""); }
  // Three polls until ready, the CSR, two polls until valid, the download.
  std::string Finalize(const std::string&, const std::string&, const std::string&) override {
    for (int request = 0; request < 7; ++request) Wait("");
    std::string chain;
    for (int i = 0; i < 2; ++i)
      chain += "-----BEGIN CERTIFICATE-----\n" + std::string(1400, 'A') +
               "\n-----END CERTIFICATE-----\n";
    return chain;
  }
  void Revoke(const std::string&, int) override { Wait(""); }

 private:
  std::string Wait(std::string result) {
    std::this_thread::sleep_for(latency_);
    return result;
  }
  std::chrono::milliseconds latency_;
};

class NullResponder : public acme::HttpChallengeServer {
 public:
  void Publish(const std::string&, const std::string&, const std::string&) override {}
};

struct Run {
  double totalMs = 0, longestStallMs = 0;
  int probes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto latency = std::chrono::milliseconds(argc > 2 ? std::max(0, std::atoi(argv[2])) : 100);
  const fs::path folder = fs::temp_directory_path() / "corvane-acmepagebench";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder / "keys");
  {
    std::FILE* key = std::fopen((folder / "keys" / "account.key").string().c_str(), "wb");
    if (key) std::fputs("-----BEGIN PRIVATE KEY-----\nA\n-----END PRIVATE KEY-----\n", key);
    if (key) std::fclose(key);
    key = std::fopen((folder / "keys" / "domain.key").string().c_str(), "wb");
    if (key) std::fputs("-----BEGIN PRIVATE KEY-----\nD\n-----END PRIVATE KEY-----\n", key);
    if (key) std::fclose(key);
  }
  const std::string root = "Software\\corvane-acmepagebench64";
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
  hooks.adjustAcme = [&](settings::AcmePageHooks& acmeHooks) {
    acmeHooks.keyFolder = folder / "keys";
    acmeHooks.backend.openSession = [latency](const std::string&, const std::string&,
                                              std::stop_token) {
      return std::unique_ptr<acme::AcmeSession>(std::make_unique<SlowSession>(latency));
    };
    acmeHooks.backend.openResponder = [](std::uint16_t, std::function<void(const std::string&)>) {
      return std::unique_ptr<acme::HttpChallengeServer>(std::make_unique<NullResponder>());
    };
    acmeHooks.backend.statusMessage = [](acme::OrderStatus status, const std::string&) {
      return "status " + std::to_string(static_cast<int>(status));
    };
  };
  settings::SettingsWindow window(GetModuleHandleW(nullptr), nullptr, std::move(hooks));
  window.ShowPage(settings::PageId::LetsEncrypt);
  AcmePage& page = *window.Acme();
  HWND pageWindow = window.Page(settings::PageId::LetsEncrypt);
  const auto click = [&](int id) {
    SendMessageW(pageWindow, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(page.Control(id)));
  };
  SetWindowTextW(page.Control(AcmePage::kDomain), L"shop.example.org");
  SetWindowTextW(page.Control(AcmePage::kAltNames), L"www.example.org");
  click(AcmePage::kInitAccount);

  std::vector<double> totals, stalls;
  std::printf("Let's Encrypt page, order of two names, %d ms per request, %d runs\n",
              static_cast<int>(latency.count()), runs);
  for (int i = 0; i < runs; ++i) {
    StallProbe probe(window.Handle());
    const auto start = Clock::now();
    click(AcmePage::kRegister);
    corvane::testing::WaitUntil([&] { return !page.Busy(); }, std::chrono::minutes(5));
    click(AcmePage::kFinalize);
    corvane::testing::WaitUntil([&] { return !page.Busy(); }, std::chrono::minutes(5));
    Run run{Ms(Clock::now() - start), 0, 0};
    probe.Stop();
    run.longestStallMs = probe.LongestMs();
    run.probes = probe.Probes();
    std::printf("  order: %.0f ms, longest UI stall %.1f ms over %d probes (%s)\n", run.totalMs,
                run.longestStallMs, run.probes, messages.empty() ? "" : messages.back().c_str());
    totals.push_back(run.totalMs);
    stalls.push_back(run.longestStallMs);
  }
  std::printf("median: order %.0f ms, longest UI stall %.1f ms\n", Median(totals), Median(stalls));
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  registry->DeleteKey(platform::RegistryHive::CurrentUser, root);
  fs::remove_all(folder, ignored);
  return 0;
}
