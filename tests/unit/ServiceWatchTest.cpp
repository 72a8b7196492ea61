// What the watch does when a service changes state: each case plays states, Corvane's own
// actions, a clock and restart results, and compares everything the watch asked for.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/FakeServiceControlManager.h"
#include "platform/ServiceControlManager.h"
#include "shell/ServiceWatch.h"

namespace corvane::testing {
namespace {

namespace st = platform::service_state;
using std::chrono::seconds;

// The steps a case can play. Play reads them in order, and the letters name the fields of Step,
// whose meaning changes with the operation.
enum class Op {
  See,      // a state seen for service a: (state b, Win32ExitCode c, ServiceSpecificExitCode d)
  Wait,     // b seconds pass; restarts that are due then are taken
  Begin,    // Corvane's own action on service a begins
  End,      // and ends
  Started,  // the last restart taken: the system took the start (b = 0) or refused it (error b)
  Reload,   // a configuration load with the same services
};
// One line of a case's script. Fields left out are zero, so a step that names no service means
// service 0, "Web Server".
struct Step {
  Op op;
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
};
// The parameters are not in the order of Step's fields: the state comes first and the service
// last, so most rows can leave the service out. See(st::kStopped, 1067, 0, 1) becomes {See, 1,
// kStopped, 1067, 0}, a stop of service 1 with exit code 1067.
Step See(std::uint32_t state, std::uint32_t win32 = 0, std::uint32_t own = 0, std::uint32_t s = 0) {
  return {Op::See, s, state, win32, own};
}
// The seconds go into b, so a must be filled with a zero that Play does not read.
Step Wait(std::uint32_t secs) { return {Op::Wait, 0, secs}; }
Step Begin(std::uint32_t s = 0) { return {Op::Begin, s}; }
Step End(std::uint32_t s = 0) { return {Op::End, s}; }
// Names no service: Play gives the result to the service whose restart it took last.
Step Started(std::uint32_t error = 0) { return {Op::Started, 0, error}; }
Step Reload() { return {Op::Reload}; }

// One row of the tables below. `restart` is the setting of service 0 alone. The two flags stand
// last with defaults so that most rows can omit them; a row that turns `notify` off must therefore
// spell out `mayStart` too, as in "true, false".
struct Case {
  const char* name;
  bool restart;
  std::vector<Step> steps;
  std::vector<std::string> expected;
  bool mayStart = true;
  bool notify = true;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// With it a failing row is shown by its name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Takes the place of the system's message texts, so the expected lines do not depend on the
// language of the machine. Codes used in the rows but absent here, such as 42 and 9999, test the
// wording for a code without a text.
const std::map<std::uint32_t, std::string> kWords = {
    {5, "Access is denied."},
    {1067, "The process terminated unexpectedly."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {3, "The system cannot find the path specified."}};

// The log: "<title>: <text>[ +log]" for each notice, "start <service> at <s>s" for each restart.
std::vector<std::string> Play(const Case& c) {
  // The clock is a plain local that the watch reads through a lambda capturing it by reference.
  // Time moves only in Wait steps, so ten minutes of back-off take no real time.
  ServiceWatch::Clock::time_point now{};
  const auto start = now;
  ServiceWatch watch({[&] { return now; },
                      [](std::uint32_t code) {
                        // A code without words gives an empty string, which the watch has to turn
                        // into "Error 9999." or leave off after "error code 42.".
                        auto it = kWords.find(code);
                        return it == kWords.end() ? std::string() : it->second;
                      },
                      [&](std::size_t) { return c.mayStart; }});
  // The position in this list is the service number used by the steps and by the "start 0" log
  // lines. The second service never has the restart setting, so a row can show that one service's
  // events leave the other alone.
  const std::vector<WatchedService> services = {{"Web Server", c.restart}, {"Database", false}};
  watch.Load(services);
  watch.SetNotify(c.notify);
  std::vector<std::string> log;
  // An empty optional means the watch had nothing to tell and adds no line. That is how rows with
  // an empty expected list prove silence.
  auto note = [&](const std::optional<WatchNotice>& n) {
    if (n) log.push_back(n->title + ": " + n->text + (n->withLog ? " +log" : ""));
  };
  // No service has this index, so a Started step played before any restart was taken cannot pass
  // for a result of service 0 or 1.
  std::size_t lastTaken = 99;
  for (const Step& s : c.steps) {
    switch (s.op) {
      case Op::See:
        note(watch.Observe(s.a, {s.b, s.c, s.d}));
        break;
      case Op::Wait:
        for (std::uint32_t i = 0; i < s.b; ++i) {  // second by second, as a timer would
          now += seconds(1);
          // Read before the due restarts are taken, so that both answers are about the same
          // pending restarts.
          auto next = watch.NextRestart();
          auto due = watch.TakeDueRestarts();
          // Checks both directions at each second: nothing is handed out before the announced
          // time, and nothing is held back once it has come. After a stop at 0 s with a 5 second
          // delay, both sides are false at 4 s and true at 5 s.
          EXPECT_EQ(!due.empty(), next && *next <= now) << c.name;
          for (std::size_t service : due) {
            // Dividing one duration by another gives a plain count, here the whole seconds since
            // the case began, not since the stop.
            log.push_back("start " + std::to_string(service) + " at " +
                          std::to_string((now - start) / seconds(1)) + "s");
            lastTaken = service;
          }
        }
        break;
      case Op::Begin:
        // Begin and End are separate steps so that a row can place states between them or after
        // them; a service may still be stopping when the action that asked for it has returned.
        watch.BeginAsked(s.a);
        break;
      case Op::End:
        watch.EndAsked(s.a);
        break;
      case Op::Started:
        // Error 0 stands for a start the system accepted. That alone is not yet a success to tell:
        // the "restarted" line is expected when the service is next seen running.
        note(watch.RestartDone(lastTaken, {s.b == 0, s.b}));
        break;
      case Op::Reload:
        // lastTaken is kept on purpose. A Started step after this delivers a result that belongs
        // to the time before the reload, which the watch must ignore.
        watch.Load(services);
        break;
    }
  }
  return log;
}

// Holds no state: Play builds a new watch and clock for each row, so rows cannot influence one
// another.
class ServiceWatchTest : public ::testing::TestWithParam<Case> {};

TEST_P(ServiceWatchTest, DoesWhatTheCaseSays) {
  const Case& c = GetParam();
  EXPECT_EQ(Play(c), c.expected) << c.name;
}

// Must stay equal to the text for 1067 in kWords. It is a std::string so that the expected lines
// can be joined with +.
const std::string kCrash = "The process terminated unexpectedly.";
// Expected as a second line after the reason, both when the rights are missing beforehand and when
// the start itself is refused with error 5.
const std::string kNoRights =
    "Corvane does not start it again: you have no rights to start this service.";

// When a stop is told, and in which words. A service last seen running or paused "stopped", also
// by way of stop pending; one last seen starting "did not start"; one never seen in such a state
// gives no notice. An asked stop silences one stop and expires: a stop 23 seconds after the action
// is still taken as asked, one after 121 seconds is not.
INSTANTIATE_TEST_SUITE_P(Stops, ServiceWatchTest, ::testing::Values(
    Case{"unasked stop", false,
         {See(st::kRunning), See(st::kStopPending), See(st::kStopped, 1067)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"the same stop seen by a notification and a status pass is told once", false,
         {See(st::kRunning), See(st::kStopped, 1067), See(st::kStopped, 1067),
          See(st::kStopped, 1067)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"a service found stopped at the load, or starting up, says nothing", false,
         {See(st::kStopped), See(st::kStopped), See(st::kStopPending), See(st::kStopped)},
         {}},
    Case{"only the service that stopped is named", false,
         {See(st::kRunning, 0, 0, 1), See(st::kRunning), See(st::kStopped, 1067, 0, 1)},
         {"Database stopped: " + kCrash + " +log"}},
    Case{"a stop asked for says nothing", false,
         {See(st::kRunning), Begin(), See(st::kStopPending), See(st::kStopped), End()},
         {}},
    Case{"a stop asked for that ends after its action says nothing", false,
         {See(st::kRunning), Begin(), End(), Wait(3), See(st::kStopPending), Wait(20),
          See(st::kStopped)},
         {}},
    Case{"after an asked restart has settled, a crash is unasked", false,
         {See(st::kRunning), Begin(), See(st::kStopped), See(st::kStartPending), End(),
          See(st::kRunning), See(st::kStopped, 1067)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"the asked stop is used once: the next stop is told", false,
         {See(st::kRunning), Begin(), End(), See(st::kStopped), See(st::kStartPending),
          See(st::kStopped, 1067)},
         {"Web Server did not start: " + kCrash + " +log"}},
    Case{"an asked action on another service leaves this one unasked", false,
         {See(st::kRunning), Begin(1), See(st::kStopped, 1067), End(1)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"a stop long after the asked action is unasked", false,
         {See(st::kRunning), Begin(), End(), Wait(121), See(st::kStopped, 1067)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"a paused service that stops is told", false,
         {See(st::kPaused), See(st::kStopped, 1067)},
         {"Web Server stopped: " + kCrash + " +log"}},
    Case{"notifications off", false,
         {See(st::kRunning), See(st::kStopped, 1067)},
         {}, true, false}));

// Where the reason comes from. Exit code 1066 is Windows' sign that the service set its own code,
// so the third argument of See is reported instead, with words if the system has any for that
// number. Restart is off in these rows, so no line about starting again follows the reason.
INSTANTIATE_TEST_SUITE_P(Reasons, ServiceWatchTest, ::testing::Values(
    Case{"start failure with the system's code", false,
         {See(st::kStopped), See(st::kStartPending), See(st::kStopped, 1053)},
         {"Web Server did not start: The service did not respond to the start or control "
          "request in a timely fashion. +log"}},
    Case{"the service's own code when the system says 1066", false,
         {See(st::kStartPending), See(st::kStopped, 1066, 3)},
         {"Web Server did not start: The service ended with its own error code 3: The system "
          "cannot find the path specified. +log"}},
    Case{"an own code without words", false,
         {See(st::kRunning), See(st::kStopped, 1066, 42)},
         {"Web Server stopped: The service ended with its own error code 42. +log"}},
    Case{"a system code without words, and no code at all", false,
         {See(st::kRunning), See(st::kStopped, 9999), See(st::kRunning), See(st::kStopped, 0)},
         {"Web Server stopped: Error 9999. +log", "Web Server stopped: The service gave no reason. +log"}}));

// The delays run from the latest stop or refused start. In the back-off row the stops come at 0,
// 15, 55 and 185 s and the starts at 5, 45 and 175 s; at the fourth stop all three tries lie
// within ten minutes, so the watch gives up, and Wait(600) shows that no start follows. In the
// next row the second stop comes at 606 s, 601 s after the try at 5 s, so the delay is 5 seconds
// again and the start falls at 611 s. A refused start also moves the delay on: refused at 5 s,
// tried again at 35 s.
INSTANTIATE_TEST_SUITE_P(Restarts, ServiceWatchTest, ::testing::Values(
    Case{"restart after 5 s, named when it runs", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(4), Wait(1), Started(),
          See(st::kStartPending), See(st::kRunning)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s", "Web Server restarted: It is running again."}},
    Case{"back-off 5 s, 30 s, 2 min, then it gives up", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(), See(st::kRunning),
          Wait(10), See(st::kStopped, 1067), Wait(30), Started(), See(st::kRunning),
          Wait(10), See(st::kStopped, 1067), Wait(120), Started(), See(st::kRunning),
          Wait(10), See(st::kStopped, 1067), Wait(600)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s", "Web Server restarted: It is running again.",
          "Web Server stopped: " + kCrash + "\nCorvane starts it again in 30 seconds. +log",
          "start 0 at 45s", "Web Server restarted: It is running again.",
          "Web Server stopped: " + kCrash + "\nCorvane starts it again in 2 minutes. +log",
          "start 0 at 175s", "Web Server restarted: It is running again.",
          "Web Server stopped: " + kCrash +
              "\nCorvane gave up starting it again after 3 tries in 10 minutes. +log"}},
    Case{"tries older than ten minutes no longer count", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(), See(st::kRunning),
          Wait(601), See(st::kStopped, 1067), Wait(5), Started(), See(st::kRunning)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s", "Web Server restarted: It is running again.",
          "Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 611s", "Web Server restarted: It is running again."}},
    Case{"no rights to start: no restart", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(300)},
         {"Web Server stopped: " + kCrash + "\n" + kNoRights + " +log"}, false},
    Case{"the start is refused for want of rights: no more tries", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(5), Wait(300)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s", "Web Server could not be restarted: Access is denied.\n" + kNoRights +
                               " +log"}},
    Case{"a refused start tries again later", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(1053), Wait(30)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s",
          "Web Server could not be restarted: The service did not respond to the start or "
          "control request in a timely fashion.\nCorvane starts it again in 30 seconds. +log",
          "start 0 at 35s"}},
    Case{"the restarted service stops during its start", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(), See(st::kStartPending),
          See(st::kStopped, 1066, 3)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s",
          "Web Server could not be restarted: The service ended with its own error code 3: The "
          "system cannot find the path specified.\nCorvane starts it again in 30 seconds. +log"}},
    Case{"a stop asked for is never restarted", true,
         {See(st::kRunning), Begin(), See(st::kStopped), End(), Wait(300)},
         {}},
    Case{"a reload in the middle drops the pending restart", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(2), Reload(), Wait(300),
          See(st::kStopped)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log"}},
    Case{"a start result that comes after a reload is ignored", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Reload(), Started(1053), Wait(300)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log",
          "start 0 at 5s"}},
    Case{"the user starts it before the restart is due", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(2), Begin(), End(),
          See(st::kStartPending), See(st::kRunning), Wait(300)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log"}},
    Case{"someone else starts it before the restart is due", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(2), See(st::kRunning), Wait(300)},
         {"Web Server stopped: " + kCrash + "\nCorvane starts it again in 5 seconds. +log"}},
    Case{"notifications off: it still restarts, silently", true,
         {See(st::kRunning), See(st::kStopped, 1067), Wait(5), Started(), See(st::kRunning)},
         {"start 0 at 5s"}, true, false}));

// The balloon holds so much text: the reason first, then as many of the newest log lines as fit,
// none cut inside a character (an emoji takes two UTF-16 units).
TEST(NoticeTextTest, FitsTheBalloon) {
  // Three bytes in UTF-8 but one UTF-16 unit, and the limit counts units.
  const std::string e = "\xE2\x80\xA6";          // the ellipsis
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  // Limits are exact. "Reason." and the line break take 8 units, so a limit of 15 leaves 7:
  // "newest" fits, while "newest line here" is cut to 6 units plus the ellipsis. With the emoji
  // the last line needs 4 units and fits at 12; at 11 there is room for 2 before the ellipsis,
  // which would split the emoji, so just "x" stays. "café" is 5 bytes but 4 units and passes
  // uncut.
  struct Case {
    std::string text;
    std::vector<std::string> tail;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"Reason.", {"a", "b", "c"}, 255, "Reason.\na\nb\nc"},
      {"Reason.", {}, 255, "Reason."},
      {"", {"a"}, 255, "a"},
      {"Reason.", {"older line", "newest"}, 15, "Reason.\nnewest"},
      {"Reason.", {"older", "newest line here"}, 15, "Reason.\nnewest" + e},
      {"Reason.", {"x" + smile + "y"}, 11, "Reason.\nx" + e},
      {"Reason.", {"x" + smile + "y"}, 12, "Reason.\nx" + smile + "y"},
      {"A very long reason", {"a"}, 8, "A very " + e},
      {"caf\xC3\xA9", {}, 4, "caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    WatchNotice notice;
    notice.text = c.text;
    EXPECT_EQ(NoticeText(notice, c.tail, c.limit), c.expected) << c.text << " / " << c.limit;
  }
}

// The log path is made when a stop is told: variables as they are then (a prompt gives its
// default rather than asking), relative to the program's folder, none without Log.
TEST(ServiceLogPathTest, ExpandsWhenUsed) {
  FakeServiceControlManager manager;
  // The service is given the manager's address, so the manager is declared first and outlives it.
  TCvService service(&manager);
  VariableList variables;
  auto dir = std::make_unique<TVariable>();
  dir->Name = "LogDir";
  dir->SetValue("D:\\old");
  variables.push_back(std::move(dir));
  auto asked = std::make_unique<TPromptVariable>();
  asked->Name = "Asked";
  asked->DefaultValue = "guess";
  bool prompted = false;
  // A prompt would show twice, in the flag and as "typed" in the path instead of the default
  // "guess".
  asked->Prompt = [&](const PromptRequest&) {
    prompted = true;
    return std::optional<std::string>("typed");
  };
  variables.push_back(std::move(asked));
  const std::string folder = "C:\\Stack";
  EXPECT_EQ(ServiceLogPath(service, variables, folder), "");
  service.LogFile = "%LogDir%\\db.log";
  // Changed after LogFile was set: a path expanded at the assignment would still hold D:\old. The
  // variable is reached through the list because `dir` was moved into it.
  variables[0]->SetValue("D:\\new");
  // The expanded path has a drive and root of its own, so the folder is not put before it.
  EXPECT_EQ(ServiceLogPath(service, variables, folder), "D:\\new\\db.log");
  service.LogFile = "logs\\%Asked%.log";
  EXPECT_EQ(ServiceLogPath(service, variables, folder), "C:\\Stack\\logs\\guess.log");
  EXPECT_FALSE(prompted);
}

}  // namespace
}  // namespace corvane::testing
