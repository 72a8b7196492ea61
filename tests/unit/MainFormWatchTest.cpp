// The main form's service watch over the fakes: what a stop seen by a status pass shows, which
// stops count as asked, restarts on their timer and what a reload does to them.
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "MainFormFixture.h"
#include "fakes/FakeActionSeams.h"
#include "presentation/AppearanceStore.h"
#include "script/ScriptText.h"

namespace corvane::testing {
namespace {

namespace ss = platform::service_state;
using namespace std::chrono_literals;

// The interval is what allows passes at all. No real timer runs in these tests, so its length does
// not matter: they call the pass themselves.
constexpr std::string_view kWatchConfig =
    "[Config]\nID=test\nTrayIconAllRunning=0\nTrayIconSomeRunning=1\nTrayIconNoneRunning=2\n"
    "ServiceCheckInterval=60\n";

class MainFormWatchTest : public MainFormFixture {
 protected:
  // The form's idea of the time. It moves only when a test adds to it, so back-off times can be
  // checked exactly and without waiting.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

  static void WriteFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  TMainForm& Load(const std::string& rest) {
    WriteFile(IniPath(), std::string(kWatchConfig) + rest);
    NewForm();
    // Set before Create, which makes the first pass, so that the form takes its times from the
    // test's clock from the start.
    form->Clock = [this] { return now; };
    form->Create();
    return *form;
  }
  // The service stops by itself with the system's reason.
  void Crash(const std::string& name, std::uint32_t code, std::uint32_t own = 0) {
    // Changes the fake service without telling the form, which notices at the next Pass or
    // ServiceStateChanged. The service must have been added before.
    auto* s = services.Find(name);
    s->state = ss::kStopped;
    s->win32ExitCode = code;
    s->serviceSpecificExitCode = own;
  }
  void Pass() { form->CheckServicesTimerTimer(); }
  // Time passes; a tick of the restart timer too, while it is on (an early one must do nothing).
  void Wait(std::chrono::steady_clock::duration d) {
    // The time moves first, so the tick sees the new time. When no restart is planned the timer is
    // off and nothing but the clock changes.
    now += d;
    if (host.restartTimerEnabled) form->RestartTimerTimer();
  }
};

TEST_F(MainFormWatchTest, AnUnaskedStopIsToldOnceWithItsReasonAndTheLogTail) {
  services.Add("db", "Database").state = ss::kRunning;
  // Beside the program, where a relative Log points.
  const std::string log =
      script::ResolveScriptPath(script::FolderOfPath(environment.executablePath), "db.log");
  // The notice quotes the last three lines that are not blank: "starting", "ready" and "out of
  // memory". The empty line and the one of spaces do not count, so "old" is the fourth from the
  // end and stays out.
  WriteFile(log, "old\nstarting\n\nready\nout of memory\r\n  \n");
  Load("[Services]\nName: db; Log: db.log\n");
  // The pass made while loading found the service running, which is the state the later stop is
  // measured against.
  ASSERT_TRUE(host.serviceNotices.empty());
  // With exit code 1066 the notice gives the service's own code, here 42.
  Crash("db", 1066, 42);
  Pass();
  Pass();  // the same stop again: no second notice
  ASSERT_EQ(host.serviceNotices.size(), 1u);
  const auto& notice = host.serviceNotices[0];
  EXPECT_EQ(notice.title, "Database stopped");
  EXPECT_NE(notice.text.find("own error code 42"), std::string::npos) << notice.text;
  for (const char* line : {"starting", "ready", "out of memory"})
    EXPECT_NE(notice.text.find(line), std::string::npos) << line << " in " << notice.text;
  EXPECT_EQ(notice.text.find("old"), std::string::npos) << notice.text;
  EXPECT_EQ(notice.logPath, log);
  EXPECT_EQ(host.trayImageIndexes.back(), 2);
}

TEST_F(MainFormWatchTest, StopsOfOurOwnActionsAreNotTold) {
  // A menu item that stops the service and one that restarts it: neither stop is news.
  for (const char* action : {"STOP", "RESTART"}) {
    SCOPED_TRACE(action);
    // The host is shared by both rounds, so notices of the first must not count in the second.
    host.serviceNotices.clear();
    services.Add("db", "Database").state = ss::kRunning;
    Load(std::string("[Services]\nName: db; Restart: yes\n[Menu.Right]\n"
                     "Type: ITEM; Caption: Go; Action: SERVICE; Service: db; ServiceAction: ") +
         action + "\n");
    form->SelectMenuItem(*form->Model().rightMenu.Items().at(0));
    Pass();
    // After RESTART the pass above saw the service running again. The stop that follows must still
    // count as part of our action: no notice, and no planned restart in spite of "Restart: yes".
    services.Find("db")->state = ss::kStopped;  // a restart's start that the service did not take
    Pass();
    EXPECT_TRUE(host.serviceNotices.empty());
    EXPECT_FALSE(host.restartTimerEnabled);
  }
}

TEST_F(MainFormWatchTest, AStopOfAnotherServiceDuringOurActionIsStillTold) {
  services.Add("db", "Database").state = ss::kRunning;
  services.Add("web", "Web").state = ss::kRunning;
  Load(
      "[Services]\nName: db\nName: web\n[Menu.Right]\n"
      "Type: ITEM; Caption: Go; Action: SERVICE; Service: web; ServiceAction: STOP\n");
  form->SelectMenuItem(*form->Model().rightMenu.Items().at(0));
  // Both stops fall between the same two passes. What was asked for is remembered per service, so
  // the stop of web does not cover the one of db.
  Crash("db", 1067);
  Pass();
  ASSERT_EQ(host.serviceNotices.size(), 1u);
  EXPECT_EQ(host.serviceNotices[0].title, "Database stopped");
  EXPECT_EQ(host.serviceNotices[0].logPath, "");
}

TEST_F(MainFormWatchTest, RestartByRuleAfterItsBackOff) {
  services.Add("db", "Database").state = ss::kRunning;
  Load("[Services]\nName: db; Restart: yes\n");
  Crash("db", 1067);
  Pass();
  ASSERT_EQ(host.serviceNotices.size(), 1u);
  ASSERT_TRUE(host.restartTimerEnabled);
  EXPECT_EQ(host.restartDelayMs, 5000u);
  // A tick after 4 of the 5 seconds must leave the service alone; the one second more below
  // completes the delay.
  Wait(4s);
  EXPECT_EQ(services.Find("db")->state, ss::kStopped);  // not before its time
  Wait(1s);
  EXPECT_EQ(services.Find("db")->state, ss::kRunning);
  EXPECT_FALSE(host.restartTimerEnabled);
  // The success is told by the pass that finds the service running again, not by the restart
  // itself.
  Pass();
  ASSERT_EQ(host.serviceNotices.size(), 2u);
  EXPECT_EQ(host.serviceNotices[1].title, "Database restarted");
  // It dies again: the next try waits longer.
  Crash("db", 1067);
  Pass();
  // The first delay was 5 seconds, the second is 30: a successful restart does not put the
  // back-off to its beginning at once.
  EXPECT_EQ(host.restartDelayMs, 30000u);
}

TEST_F(MainFormWatchTest, ARefusedRestartSaysWhy) {
  auto& db = services.Add("db", "Database");
  db.state = ss::kRunning;
  // Passes can still read the state, so the stop is noticed and a restart planned; the refusal
  // comes when the start is tried.
  db.grantedAccess = TCvService::kMonitorAccess;  // may watch, not start
  Load("[Services]\nName: db; Restart: yes\n");
  Crash("db", 1067);
  Pass();
  Wait(5s);
  ASSERT_EQ(host.serviceNotices.size(), 2u);
  EXPECT_EQ(host.serviceNotices[1].title, "Database could not be restarted");
  EXPECT_NE(host.serviceNotices[1].text.find("no rights"), std::string::npos)
      << host.serviceNotices[1].text;
  // A refused start is not planned again. Its notice came from the restart tick, without another
  // pass.
  EXPECT_FALSE(host.restartTimerEnabled);
}

TEST_F(MainFormWatchTest, AReloadDropsAPlannedRestartAndTheSubscriptions) {
  services.Add("db", "Database").state = ss::kRunning;
  Load("[Services]\nName: db; Restart: yes\n");
  // Each entry is one call with the full list of names. A load first drops the old subscriptions
  // with an empty list, then subscribes to the listed services.
  EXPECT_EQ(host.watchedServices, (std::vector<std::vector<std::string>>{{}, {"db"}}));
  Crash("db", 1067);
  Pass();
  ASSERT_TRUE(host.restartTimerEnabled);
  form->ReadConfig();
  EXPECT_FALSE(host.restartTimerEnabled);
  EXPECT_EQ(host.watchedServices.size(), 4u);
  EXPECT_TRUE(host.watchedServices[2].empty());
  // Ten seconds is well past the 5-second delay, so it is the dropped plan and not the clock that
  // keeps the service stopped.
  now += 10s;
  form->RestartTimerTimer();  // a tick already on its way does nothing
  EXPECT_EQ(services.Find("db")->state, ss::kStopped);
  // The reload's own pass finds the service already stopped, and that is not reported as a new
  // stop.
  EXPECT_EQ(host.serviceNotices.size(), 1u);
  // Destroyed here instead of in TearDown so that the call made on the way out can be checked.
  form.reset();
  EXPECT_TRUE(host.watchedServices.back().empty());  // none left at exit
}

TEST_F(MainFormWatchTest, WithoutPassesThereIsNoSubscription) {
  services.Add("db", "Database").state = ss::kRunning;
  WriteFile(IniPath(), std::string(kMainFormConfig) + "[Services]\nName: db\n");
  NewForm().Create();
  // The host may be called, but with empty lists.
  for (const auto& names : host.watchedServices) EXPECT_TRUE(names.empty());
  Crash("db", 1067);
  // Even a notification that arrives regardless must not start a pass when no interval is set.
  form->ServiceStateChanged();
  EXPECT_TRUE(host.serviceNotices.empty());
  EXPECT_TRUE(host.trayImageIndexes.empty());
}

TEST_F(MainFormWatchTest, ANotificationRunsAPassAtOnce) {
  services.Add("db", "Database").state = ss::kRunning;
  Load("[Services]\nName: db\n");
  Crash("db", 1067);
  // No Pass is called here: the notification alone has to bring both the new icon and the notice.
  form->ServiceStateChanged();
  EXPECT_EQ(host.trayImageIndexes.back(), 2);
  EXPECT_EQ(host.serviceNotices.size(), 1u);
}

TEST_F(MainFormWatchTest, TheSettingTurnsNoticesOff) {
  services.Add("db", "Database").state = ss::kRunning;
  Load("[Services]\nName: db\n");
  presentation::SetNotifyServiceStop(registry, form->AppearanceKey(), false);
  // The line above changes the registry; closing the dialog is what makes the running form take
  // the setting over.
  form->SettingsDialogClosed();
  Crash("db", 1067);
  Pass();
  EXPECT_TRUE(host.serviceNotices.empty());
}

TEST_F(MainFormWatchTest, AClickOnTheNoticeOpensTheLogOrTheServicesConsole) {
  // Not handed to the form: shell calls are recorded in it for as long as it exists, so it has to
  // be created before the clicks.
  FakeActionSeams actionSeams;
  Load("[Services]\n");
  form->ServiceNoticeClicked("C:\\Stack\\db.log");
  // An empty path is what the notice of a service without a Log carries; the click then opens the
  // services console.
  form->ServiceNoticeClicked("");
  ASSERT_EQ(actionSeams.shell.calls.size(), 2u);
  EXPECT_EQ(actionSeams.shell.calls[0].file, "C:\\Stack\\db.log");
  EXPECT_EQ(actionSeams.shell.calls[0].parameters, "");
  EXPECT_EQ(actionSeams.shell.calls[1].file, folders.system + "\\services.msc");
  EXPECT_EQ(actionSeams.shell.calls[1].parameters, "/s");
  actionSeams.shell.result = 2;  // the file is gone
  form->ServiceNoticeClicked("C:\\Stack\\db.log");
  ASSERT_EQ(host.errorBoxes.size(), 1u);
  EXPECT_NE(host.errorBoxes[0].find("db.log"), std::string::npos) << host.errorBoxes[0];
}

TEST(NotifyServiceStopSetting, OnUnlessStoredOff) {
  FakeRegistry registry;
  const std::string key = "Software\\corvane64\\Custom";
  // Nothing is stored yet, so this is the default: notices are on.
  EXPECT_TRUE(presentation::GetNotifyServiceStop(registry, key));
  presentation::SetNotifyServiceStop(registry, key, false);
  EXPECT_FALSE(presentation::GetNotifyServiceStop(registry, key));
  presentation::SetNotifyServiceStop(registry, key, true);
  EXPECT_TRUE(presentation::GetNotifyServiceStop(registry, key));
  registry.CreateKey(platform::RegistryHive::CurrentUser, key)
      ->WriteString("NotifyServiceStop", "0");  // another type: the default
  EXPECT_TRUE(presentation::GetNotifyServiceStop(registry, key));
}

}  // namespace
}  // namespace corvane::testing
