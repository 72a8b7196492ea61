// A configuration reload asked for from inside a wait (the wait pumps messages, a menu click on
// "ReadConfig" arrives). The program holds such a reload back until no wait runs; and should a
// reload free everything anyway, the waiting actions must not touch what was freed. The
// sanitizers of the host build are what proves the second half.
#include <gtest/gtest.h>

#include <fstream>

#include "actions/Actions.h"
#include "actions/Service.h"
#include "fakes/FakeActionSeams.h"
#include "fakes/FakeServiceControlManager.h"
#include "unit/MainFormFixture.h"

namespace corvane::testing {
namespace {

namespace ss = platform::service_state;

// What one configuration load owns: a service and an action list using it.
struct Load {
  explicit Load(FakeServiceControlManager& scm, std::vector<std::string>& ran) {
    service = std::make_unique<TCvService>(&scm);
    service->ServiceName = "web";
    service->Open();
    auto restart = std::make_unique<TCvServiceAction>();
    restart->Service = service.get();
    restart->Action = TServiceAction::saRestart;
    auto run = std::make_unique<TCvRunAction>();
    run->FileName = "C:\\Zeffo\\tool.exe";
    run->Flags = afWaitUntilTerminated;
    auto last = std::make_unique<TCvBuiltInAction>(TBuiltInAction::biaNone);
    last->OnExecute = [&ran](TCvBuiltInAction&) { ran.push_back("last"); };
    list.Add(std::move(restart));
    list.Add(std::move(run));
    list.Add(std::move(last));
  }
  std::unique_ptr<TCvService> service;
  TCvMultiAction list;
};

// The main form holds a reload asked for inside a wait until the outermost action has returned.
class ReloadDuringWaitTest : public MainFormFixture {};

TEST_F(ReloadDuringWaitTest, IsHeldBackUntilTheWaitsEnd) {
  FakeActionSeams fakes;
  auto& web = services.Add("web", "Web");
  web.state = ss::kRunning;
  web.pendingQueries = 3;
  std::ofstream(IniPath(), std::ios::binary)
      << kMainFormConfig
      << "[Services]\nName: web\n[LeftClickAction]\n"
         "Action: SERVICE; Service: web; ServiceAction: RESTART\n"
         "Action: RUN; FileName: C:\\Zeffo\\tool.exe; Flags: waituntilterminated\n"
         "Action: None\n";
  NewForm();
  std::vector<std::string> ran;
  form->OnBuiltInAction = [&](TCvBuiltInAction& action) {
    ran.emplace_back(BuiltInActionName(action.BuiltInAction));
    form->BuiltInActionExecute(action);
  };
  form->Create();
  const int loads = host.attachCalls;
  fakes.pump.processEndsAfterWaits = 1000;  // the process wait ends below, by its pump count
  fakes.pump.onPump = [&] {
    if (fakes.pump.pumps == 1) form->ReadConfig();
    EXPECT_EQ(host.attachCalls, loads);  // nothing freed while a wait runs
    if (fakes.pump.pumps == 6) fakes.pump.processEndsAfterWaits = 0;
  };
  form->TrayIconMouseDown(TrayMouseButton::Left);
  EXPECT_EQ(ran, (std::vector<std::string>{"None"}));
  EXPECT_EQ(web.state, ss::kStartPending);  // the restart went through to its start
  EXPECT_EQ(host.attachCalls, loads + 1);
  EXPECT_FALSE(form->ReloadPending());
  EXPECT_TRUE(host.errorBoxes.empty()) << host.errorBoxes.front();
}

TEST(ReloadDuringWait, ThatFreesEverythingLeavesTheWaitingActionsUntouched) {
  struct Case {
    const char* name;
    int freeAtPump;  // the first pumps happen in the restart's stop wait, later ones in the run's
  } cases[] = {{"during the service wait", 1}, {"during the process wait", 5}};
  for (const auto& c : cases) {
    FakeActionSeams fakes;
    FakeServiceControlManager scm;
    auto& web = scm.Add("web", "Web");
    web.state = ss::kRunning;
    web.pendingQueries = 3;
    std::vector<std::string> ran;
    auto load = std::make_unique<Load>(scm, ran);
    fakes.pump.processEndsAfterWaits = 1000;
    fakes.pump.onPump = [&] {
      if (fakes.pump.pumps == c.freeAtPump) load.reset();  // a reload that ignores the waits
      if (fakes.pump.pumps == 8) fakes.pump.processEndsAfterWaits = 0;
    };
    TCvMultiAction& list = load->list;
    EXPECT_NO_THROW(list.ExecuteAction()) << c.name;
    EXPECT_TRUE(ran.empty()) << c.name;  // the rest of a freed list never runs
    EXPECT_EQ(ActionWaitsInProgress(), 0);
    if (c.freeAtPump == 1) {
      EXPECT_EQ(web.state, ss::kStopPending) << "no start for a freed service";
    }
  }
}

}  // namespace
}  // namespace corvane::testing
