// corvane-statusbench: what one status pass of the tray icon costs against the bare status
// queries it is made of, over the same real services in the same run.
//
//   corvane-statusbench [SERVICES=8] [PASSES=500] [ROUNDS=5]
//
// Registers SERVICES test services (half of them running), then in each round times PASSES
// timer passes (RunStatusPass over open TCvService objects: one status query per service, the
// image and hint choice, the hint's variable expansion) and PASSES loops of one
// QueryServiceStatusEx per service on raw handles. Prints the medians per pass and the ratio.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "actions/Service.h"
#include "platform/ServiceControlManager.h"
#include "shell/StatusMonitor.h"
#include "support/ServiceFixture.h"

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

template <typename Body>
double MicrosecondsPerPass(int passes, Body body) {
  const auto start = Clock::now();
  for (int i = 0; i < passes; ++i) body();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / passes;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  auto manager = platform::CreateSystemServiceControlManager();
  std::vector<std::unique_ptr<testing::TestService>> fixtures;
  ServiceList services;
  std::vector<SC_HANDLE> raw;
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  for (int i = 0; i < count; ++i) {
    fixtures.push_back(std::make_unique<testing::TestService>());
    auto service = std::make_unique<TCvService>(manager.get());
    service->ServiceName = fixtures.back()->Name();
    service->Open();
    if (i % 2 == 0) {
      service->Start();
      testing::WaitUntil(
          [&] { return service->CurrentState() == platform::service_state::kRunning; });
    }
    services.push_back(std::move(service));
    const std::wstring name(fixtures.back()->Name().begin(), fixtures.back()->Name().end());
    raw.push_back(OpenServiceW(scm, name.c_str(), SERVICE_QUERY_STATUS));
  }

  ReaderOutputs outputs;
  outputs.TrayIconAllRunning = 0;
  outputs.TrayIconSomeRunning = 1;
  outputs.TrayIconNoneRunning = 2;
  VariableList variables;
  ServiceStatusTables tables;
  std::string hint;

  std::vector<double> pass, bare;
  for (int round = 0; round < rounds; ++round) {
    pass.push_back(MicrosecondsPerPass(passes, [&] {
      hint = RunStatusPass(StatusPassKind::Timer, services, outputs, variables, tables).Hint;
    }));
    bare.push_back(MicrosecondsPerPass(passes, [&] {
      for (SC_HANDLE handle : raw) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        QueryServiceStatusEx(handle, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                             sizeof status, &needed);
      }
    }));
  }
  for (SC_HANDLE handle : raw) CloseServiceHandle(handle);
  CloseServiceHandle(scm);

  std::printf("services: %d (%d running), passes per round: %d, rounds: %d\n", count,
              (count + 1) / 2, passes, rounds);
  std::printf("last hint: %s\n", hint.c_str());
  std::printf("status pass (median): %.1f us per pass, %.2f us per service\n", Median(pass),
              Median(pass) / count);
  std::printf("bare QueryServiceStatusEx loop (median): %.1f us per pass, %.2f us per service\n",
              Median(bare), Median(bare) / count);
  std::printf("status pass / bare queries: %.2f\n", Median(pass) / Median(bare));
  return 0;
}
