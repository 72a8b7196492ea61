// The task editors driven through their controls inside their own modal loops: each test queues
// steps that a thread timer runs against the open dialogs (set values, press buttons, answer the
// questions), then compares what was handed to the registration with the expected definition.
// Nothing reaches a scheduler: the registration is the test's own function. The editors' boxes
// go through the system-dialogs seam, answered by the fake in the order the steps expect them.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/TaskScheduler.h"
#include "platform/win32/Win32Util.win32.h"
#include "scheduler/TaskBrowser.h"
#include "scheduler/editors/TaskEditors.win32.h"
#include "scheduler/TaskXml.h"
#include "support/FakeSystemDialogs.h"
#include "support/WindowDriver.h"

namespace corvane::testing {
namespace {

namespace w = platform::win32;
namespace ids = scheduler::editor_ids;
using namespace scheduler;

// ---- Driving modal dialogs (see support/WindowDriver.h) ----

using namespace steps;

// The editors' pictures, editor-NAME.bmp.
void ShootEditor(HWND dialog, const std::string& name) { Shoot(dialog, "editor-" + name); }

// Both overloads turn their argument into task file text so that a failed EXPECT_EQ prints
// readable XML, and so that two definitions count as equal when they would be written the same
// way.
std::string Xml(const TaskDefinition& d) {
  return WriteTaskFile(TaskFile{d, XmlEncoding::Utf8, true});
}
// The writer takes whole tasks, so the trigger is wrapped in an otherwise empty definition. The
// trigger list is optional and has to be emplaced before anything can be pushed into it.
std::string Xml(const Trigger& t) {
  TaskDefinition d;
  d.triggers.emplace();
  d.triggers->items.push_back(t);
  return Xml(d);
}

// Relies on the order of TriggerKind: the kinds up to and including MonthlyDayOfWeek get a start,
// the later ones such as Logon or Boot stay without one. A new enumerator placed before
// MonthlyDayOfWeek would get a start as well.
Trigger Make(TriggerKind kind) {
  Trigger t;
  t.kind = kind;
  // A fixed moment keeps the expected XML independent of the clock.
  if (kind <= TriggerKind::MonthlyDayOfWeek) t.startBoundary = "2026-12-15T08:00:00";
  return t;
}

// ---- The trigger editor ----

TEST(TriggerEditorTest, EveryKindIsEditedAndStored) {
  // One row per editing scenario: the editor opens on a copy of "before", "set" changes controls
  // while the dialog is open, and after OK the copy must equal "expected". The name labels
  // failures and the screenshot.
  struct Case {
    std::string name;
    Trigger before;
    std::function<void(HWND)> set;
    Trigger expected;
  };
  std::vector<Case> cases;
  {
    // Date and time sit in separate controls. The date control is given 00:00 and the time control
    // 10:20, and the stored start must join the two into 2027-03-04T10:20:00; the expiry is put
    // together the same way.
    Trigger t = Make(TriggerKind::Time);
    Trigger e = t;
    e.startBoundary = "2027-03-04T10:20:00";
    e.endBoundary = "2027-12-31T23:00:00";
    e.enabled = false;
    cases.push_back({"once", t,
                     [](HWND d) {
                       SetMoment(d, ids::kStartDate, 2027, 3, 4, 0, 0);
                       SetMoment(d, ids::kStartTime, 2027, 3, 4, 10, 20);
                       Tick(d, ids::kExpire);
                       SetMoment(d, ids::kExpireDate, 2027, 12, 31, 0, 0);
                       SetMoment(d, ids::kExpireTime, 2027, 12, 31, 23, 0);
                       Tick(d, ids::kEnabled, false);
                     },
                     e});
  }
  {
    // Durations typed as words are stored in the editor's own spelling: "1 hour" becomes PT1H0M
    // and "1 day" becomes P1DT0H0M. They are compared as strings, so an equal duration spelled
    // PT1H would fail.
    Trigger t = Make(TriggerKind::Daily);
    t.daysInterval = 1;
    Trigger e = t;
    e.daysInterval = 3;
    e.repetition = Repetition{"PT1H0M", "P1DT0H0M", std::nullopt, {}};
    cases.push_back({"daily", t,
                     [](HWND d) {
                       SetText(d, ids::kDailyEvery, "3");
                       Tick(d, ids::kRepeatCheck);
                       SetText(d, ids::kRepeatList, "1 hour");
                       SetText(d, ids::kRepeatDuration, "1 day");
                     },
                     e});
  }
  {
    // The trigger opens with Sunday set, so Sunday has to be cleared as well; otherwise the stored
    // mask would hold three days instead of Monday and Friday.
    Trigger t = Make(TriggerKind::Weekly);
    t.weeksInterval = 1;
    t.daysOfWeek = days::kSunday;
    Trigger e = t;
    e.weeksInterval = 2;
    e.daysOfWeek = days::kMonday | days::kFriday;
    cases.push_back({"weekly", t,
                     [](HWND d) {
                       SetText(d, ids::kWeeklyEvery, "2");
                       Tick(d, ids::kSunday, false);
                       Tick(d, ids::kMonday);
                       Tick(d, ids::kFriday);
                     },
                     e});
  }
  {
    // The controls set here only add the delay. The month is changed by extra steps which the loop
    // below appends for this kind, because it needs a second dialog.
    Trigger t = Make(TriggerKind::MonthlyDate);
    t.months = 1;
    t.daysOfMonth = 1;
    Trigger e = t;
    // Months are a bit mask with January in bit 0, so March is bit 2, value 4, and the expected
    // mask is 1 | 4 = 5.
    e.months = 1 | 4;  // March picked in the selection dialog below
    e.randomDelay = "PT30S";
    cases.push_back({"monthly by date", t,
                     [](HWND d) {
                       Tick(d, ids::kDelayCheck);
                       SetText(d, ids::kDelayList, "30 seconds");
                     },
                     e});
  }
  {
    // Checks how stored values are shown before changing one: the mask of the first and last week
    // reads "First, Last" and PT4H reads "4 hours". 0xFFF has the twelve month bits set.
    Trigger t = Make(TriggerKind::MonthlyDayOfWeek);
    t.months = 0xFFF;
    t.weeks = 1 | days::kLastWeek;
    t.daysOfWeek = days::kSunday;
    t.executionTimeLimit = "PT4H";
    Trigger e = t;
    // Typing "2 hours" yields PT2H0M with the minutes written out, unlike the PT4H the trigger
    // came with.
    e.executionTimeLimit = "PT2H0M";
    cases.push_back({"monthly by week day", t,
                     [](HWND d) {
                       EXPECT_EQ(Text(d, ids::kWeeksText), "First, Last");
                       EXPECT_EQ(Text(d, ids::kStopIfLongerList), "4 hours");
                       SetText(d, ids::kStopIfLongerList, "2 hours");
                     },
                     e});
  }
  {
    // The user choice is a pair of buttons, so the old one is cleared before the new one is
    // ticked. The delay of this kind goes to "delay", whereas the calendar kinds store theirs in
    // "randomDelay".
    Trigger t = Make(TriggerKind::Logon);
    Trigger e = t;
    e.userId = "PC\\ann";
    e.delay = "PT1M";
    cases.push_back({"logon", t,
                     [](HWND d) {
                       Tick(d, ids::kAnyUser, false);
                       Tick(d, ids::kSpecificUser);
                       SetText(d, ids::kUserName, "PC\\ann");
                       Tick(d, ids::kDelayCheck);
                       SetText(d, ids::kDelayList, "1 minute");
                     },
                     e});
  }
  {
    // Remote or local is not a field of its own: the two buttons select between the RemoteConnect
    // and ConsoleConnect state changes. Choosing any user removes the user id altogether instead
    // of storing an empty one.
    Trigger t = Make(TriggerKind::SessionStateChange);
    t.stateChange = SessionStateChange::RemoteConnect;
    t.userId = "PC\\bob";
    Trigger e = t;
    e.stateChange = SessionStateChange::ConsoleConnect;
    e.userId.reset();
    cases.push_back({"session connect", t,
                     [](HWND d) {
                       EXPECT_EQ(SendMessageW(GetDlgItem(d, ids::kFromRemote), BM_GETCHECK, 0, 0),
                                 BST_CHECKED);
                       Tick(d, ids::kFromRemote, false);
                       Tick(d, ids::kFromLocal);
                       Tick(d, ids::kSpecificUser, false);
                       Tick(d, ids::kAnyUser);
                     },
                     e});
  }
  {
    // Locking has no remote or local variant, so that choice must be hidden. The name is typed
    // with blanks around it, and " ann " has to be stored as "ann".
    Trigger t = Make(TriggerKind::SessionStateChange);
    t.stateChange = SessionStateChange::SessionLock;
    Trigger e = t;
    e.userId = "ann";
    cases.push_back({"lock", t,
                     [](HWND d) {
                       EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, ids::kFromLocal)));
                       Tick(d, ids::kAnyUser, false);
                       Tick(d, ids::kSpecificUser);
                       SetText(d, ids::kUserName, " ann ");
                     },
                     e});
  }
  {
    // The subscription and the value queries are edited as text on two tabs, and both must be
    // stored although only one memo is visible at a time.
    Trigger t = Make(TriggerKind::Event);
    t.subscription = "<QueryList />";
    Trigger e = t;
    e.subscription = "<QueryList><Query Id=\"0\"/></QueryList>";
    e.valueQueries = std::vector<ValueQuery>{{"id", "Event/System/EventID"}};
    cases.push_back(
        {"event", t,
         [](HWND d) {
           // Two tabs, each with its memo; the first shows at the start.
           HWND tabs = GetDlgItem(d, ids::kEventTabs);
           std::vector<std::string> names;
           // TabCtrl_GetItem copies the label into the buffer that pszText points to, at most
           // cchTextMax characters, so the buffer is set up anew for each tab.
           for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i) {
             wchar_t text[64] = {};
             TCITEMW item{};
             item.mask = TCIF_TEXT;
             item.pszText = text;
             item.cchTextMax = 64;
             TabCtrl_GetItem(tabs, i, &item);
             names.push_back(w::WideToUtf8(text));
           }
           EXPECT_EQ(names, (std::vector<std::string>{"Subscription", "Value Queries"}));
           const auto shown = [d](int id) { return IsWindowVisible(GetDlgItem(d, id)) != FALSE; };
           EXPECT_TRUE(shown(ids::kSubscription));
           EXPECT_FALSE(shown(ids::kValueQueries));
           EXPECT_EQ(Text(d, ids::kSubscription), "<QueryList />");
           SetText(d, ids::kSubscription, "<QueryList><Query Id=\"0\"/></QueryList>");
           // TabCtrl_SetCurSel moves the selection without sending TCN_SELCHANGE. The dialog swaps
           // its memos on that notification, so it is built and sent by hand just below.
           TabCtrl_SetCurSel(tabs, 1);
           NMHDR change{tabs, static_cast<UINT_PTR>(ids::kEventTabs),
                        static_cast<UINT>(TCN_SELCHANGE)};
           SendMessageW(d, WM_NOTIFY, ids::kEventTabs, reinterpret_cast<LPARAM>(&change));
           EXPECT_FALSE(shown(ids::kSubscription));
           EXPECT_TRUE(shown(ids::kValueQueries));
           // Each line is a name, an equals sign and a query, so this one becomes the pair id and
           // Event/System/EventID. The line break at the end must not produce a second, empty
           // entry.
           SetText(d, ids::kValueQueries, "id=Event/System/EventID\r\n");
         },
         e});
  }
  {
    Trigger t = Make(TriggerKind::Boot);
    Trigger e = t;
    e.delay = "PT30S";  // seconds kept, not rounded away
    cases.push_back({"boot", t,
                     [](HWND d) {
                       Tick(d, ids::kDelayCheck);
                       SetText(d, ids::kDelayList, "30 seconds");
                     },
                     e});
  }
  {
    // Idle triggers take no delay, so the box is disabled. Clearing the time limit here removes
    // the element, unlike the task-wide limit on the properties pages, which is stored as PT0S
    // when switched off.
    Trigger t = Make(TriggerKind::Idle);
    t.executionTimeLimit = "PT1H";
    Trigger e = t;
    e.executionTimeLimit.reset();
    cases.push_back({"idle", t,
                     [](HWND d) {
                       EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ids::kDelayCheck)));
                       Tick(d, ids::kStopIfLonger, false);
                     },
                     e});
  }
  {
    // A repetition without a duration is shown as "Indefinitely". Clearing the check drops the
    // whole repetition, including its interval and flag, rather than emptying single members.
    Trigger t = Make(TriggerKind::Registration);
    t.repetition = Repetition{"PT5M", std::nullopt, true, {}};
    Trigger e = t;
    e.repetition.reset();
    // A delay of two units is kept exact: "2 minutes 30 seconds" becomes PT2M30S.
    e.delay = "PT2M30S";
    cases.push_back({"registration", t,
                     [](HWND d) {
                       EXPECT_EQ(Text(d, ids::kRepeatList), "5 minutes");
                       EXPECT_EQ(Text(d, ids::kRepeatDuration), "Indefinitely");
                       Tick(d, ids::kRepeatCheck, false);
                       Tick(d, ids::kDelayCheck);
                       SetText(d, ids::kDelayList, "2 minutes 30 seconds");
                     },
                     e});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EditTrigger changes its argument in place, so each case works on a copy and the table stays
    // as written.
    Trigger trigger = c.before;
    // The step captures the loop's locals by reference. That holds because the steps run inside
    // the EditTrigger call of the same iteration, before those locals go away.
    std::vector<ModalSteps::Step> steps{Settle(), On(ids::kTriggerCaption, [&](HWND d) {
                                          c.set(d);
                                          ShootEditor(d, "trigger-" + c.name);
                                        })};
    // Picking months opens a second modal dialog on top of the editor, so the button press, the
    // work in the selection dialog and the return to the editor have to be separate steps, each
    // addressed to its own caption.
    if (c.before.kind == TriggerKind::MonthlyDate) {
      steps.push_back(On(ids::kTriggerCaption, [](HWND d) { Press(d, ids::kMonthsPick); }));
      steps.push_back(Settle());
      steps.push_back(On(ids::kSelectCaption, [](HWND d) {
        // The entries follow the calendar from kSelectFirst, so +2 is March. January is already
        // ticked from the trigger's mask and stays so, which is why the editor then shows
        // "January, March".
        Tick(d, ids::kSelectFirst + 2);
        ShootEditor(d, "select-months");
        Press(d, IDOK);
      }));
      // The months text is filled in when the selection dialog closes, so the editor is only
      // looked at once that dialog is gone.
      steps.push_back(Gone(ids::kSelectCaption));
      steps.push_back(On(ids::kTriggerCaption,
                         [](HWND d) { EXPECT_EQ(Text(d, ids::kMonthsText), "January, March"); }));
    }
    steps.push_back(On(ids::kTriggerCaption, [](HWND d) { Press(d, IDOK); }));
    // The driver has to exist before the editor is opened, since EditTrigger returns only when its
    // dialog has closed and nothing after the call could press a button.
    ModalSteps driver(steps);
    EXPECT_TRUE(EditTrigger(nullptr, Boxes(), trigger));
    EXPECT_TRUE(driver.Done());
    // The text comparison comes first for its readable difference; the member-wise one after it
    // also catches differences that the written XML would not show.
    EXPECT_EQ(Xml(trigger), Xml(c.expected));
    EXPECT_EQ(trigger, c.expected);
  }
}

// An unreadable duration must not close the editor: OK leads to the error box, the dialog is still
// there for the next step, and Cancel then returns false with the trigger as it was.
TEST(TriggerEditorTest, AWrongDurationIsToldAndCancelKeepsTheTrigger) {
  Trigger trigger = Make(TriggerKind::Boot);
  const Trigger before = trigger;
  // Receives the text of the error box. It is declared before the driver because the Answer step
  // keeps a pointer to it until the box appears.
  std::string said;
  ModalSteps driver({Settle(),
                     On(ids::kTriggerCaption,
                        [](HWND d) {
                          Tick(d, ids::kDelayCheck);
                          SetText(d, ids::kDelayList, "soon");
                          Press(d, IDOK);
                        }),
                     Answer(L"Error", IDOK, &said),
                     On(ids::kTriggerCaption, [](HWND d) { Press(d, IDCANCEL); })});
  EXPECT_FALSE(EditTrigger(nullptr, Boxes(), trigger));
  EXPECT_TRUE(driver.Done());
  // The message has to quote what was typed, so the user can tell which entry was refused.
  EXPECT_NE(said.find("soon"), std::string::npos) << said;
  EXPECT_EQ(trigger, before);
}

// ---- The properties editor ----

struct Registration {
  // The members stand in the order of the registration callback's arguments, because
  // Registration{a...} fills them by position. They are copies, so they can be examined after the
  // editor has returned.
  TaskDefinition definition;
  std::string path;
  RegistrationAccount account;
};

// The starting point for the properties tests, and also the base from which they build their
// expected definitions. Several tests rely on its rows: trigger 0 is the timed one, trigger 1 the
// logon one, and the four actions follow in alphabetical order.
TaskDefinition Task() {
  TaskDefinition d;
  d.version = "1.2";
  d.registrationInfo.emplace();
  d.registrationInfo->author = "PC\\ann";
  d.registrationInfo->description = "Backs up the documents";
  Principal p;
  // The same id as the actions' context set below, which ties the actions to this principal.
  p.id = "Author";
  p.userId = "PC\\ann";
  p.logonType = XmlLogonType::InteractiveToken;
  d.principals.emplace();
  d.principals->items.push_back(p);
  // No execution time limit is set on purpose of the tests: the editor must show the default of
  // three days for it, yet not write it into an unchanged task.
  d.settings.emplace();
  d.settings->multipleInstancesPolicy = MultipleInstancesPolicy::IgnoreNew;
  d.triggers.emplace();
  d.triggers->items.push_back(Make(TriggerKind::Time));
  Trigger logon = Make(TriggerKind::Logon);
  logon.userId = "PC\\ann";
  d.triggers->items.push_back(logon);
  d.actions.emplace();
  d.actions->context = "Author";
  // Four different programs make it visible which rows were deleted, not merely how many.
  for (const char* program : {"a.exe", "b.exe", "c.exe", "d.exe"}) {
    Action a;
    a.command = program;
    d.actions->items.push_back(a);
  }
  return d;
}

// Holds the task being edited and collects what the editor registers. A test describes its steps,
// passes them to Edit and then examines "registered"; a test that edits twice has to reset "task"
// and clear "registered" itself.
class TaskPropertiesTest : public ::testing::Test {
 protected:
  // Puts a Settle in front of the given steps, runs the editor on the member "task" under a fixed
  // path and computer name, and returns the editor's own result, true for OK and false for Cancel
  // in these tests.
  bool Edit(std::vector<ModalSteps::Step> steps) {
    steps.insert(steps.begin(), Settle());
    ModalSteps driver(steps);
    const bool ok = EditTaskProperties(nullptr, Boxes(), task, "\\Corvane\\Backup", "SERVER2",
                                       [this](auto&... a) {
                                         // Fails once only: the text is copied and the optional
                                         // emptied before the throw, so a further OK in the same
                                         // dialog would register normally. Throwing here also
                                         // means that nothing is added to "registered".
                                         if (failWith) {
                                           const std::string text = *failWith;
                                           failWith.reset();
                                           throw EOSError(5, text);
                                         }
                                         // The pack hands the arguments on in the order they came,
                                         // which must match the members of Registration.
                                         registered.push_back(Registration{a...});
                                       });
    EXPECT_TRUE(driver.Done());
    return ok;
  }
  // The text given is only the beginning of the caption, since the computer's name follows the
  // bracket, as in "Backup Properties (SERVER2)".
  static ModalSteps::Step Props(std::function<void(HWND)> act) {
    return On(L"Backup Properties (", std::move(act));
  }
  // Google Test builds a new fixture object for every test, so each test starts from a fresh task.
  TaskDefinition task = Task();
  std::vector<Registration> registered;
  // Set by a test to make the next registration throw with this text.
  std::optional<std::string> failWith;
};

// Visits all pages before pressing OK, because showing a value and reading it back could alter it.
// The three-day default is an example: it is displayed, but the registered XML must still have no
// such element.
TEST_F(TaskPropertiesTest, OkWithNothingChangedRegistersTheTaskAsItWas) {
  const TaskDefinition before = task;
  std::vector<ModalSteps::Step> steps;
  // Static, so the lambdas below can use it without capturing it; they capture only the page
  // index.
  static const char* pages[] = {"general", "triggers", "actions", "conditions", "settings"};
  for (int page = 0; page < 5; ++page) {
    // The page is chosen by its index from zero, in the order of the names above: 1 is the
    // triggers page and 2 the actions page, as the later tests use them.
    steps.push_back(Props([page](HWND d) { SendMessageW(d, ids::kShowPage, page, 0); }));
    steps.push_back(Settle());
    steps.push_back(Props([page](HWND d) {
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, ids::kTabs)));
      ShootEditor(d, std::string("properties-") + pages[page]);
    }));
  }
  steps.push_back(Props([](HWND d) {
    // The caption names the computer the scheduler is connected to, not this one.
    wchar_t caption[256] = {};
    GetWindowTextW(d, caption, 256);
    EXPECT_EQ(w::WideToUtf8(caption), "Backup Properties (SERVER2)");
    // The registration path is split at its last backslash: \Corvane\Backup gives the name
    // "Backup" and the location "\Corvane".
    EXPECT_EQ(Text(d, ids::kName), "Backup");
    EXPECT_EQ(Text(d, ids::kLocation), "\\Corvane");
    EXPECT_EQ(Text(d, ids::kUser), "PC\\ann");
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(d, ids::kTriggerList)), 2);
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(d, ids::kActionList)), 4);
    EXPECT_EQ(Text(d, ids::kStopLongerList), "3 days");  // the scheduler's default limit
    Press(d, IDOK);
  }));
  ASSERT_TRUE(Edit(steps));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(Xml(registered[0].definition), Xml(before));
  EXPECT_EQ(registered[0].path, "\\Corvane\\Backup");
  EXPECT_EQ(registered[0].account.user, "PC\\ann");
  // A task that runs with the interactive token needs no password, so none is asked for and none
  // is handed on.
  EXPECT_FALSE(registered[0].account.password);
  EXPECT_EQ(task, before);
}

// Three edits in one test, each starting from a fresh task: the system account, a run without
// stored password, and a run with one. Each checks both the principal in the definition and the
// account handed over beside it.
TEST_F(TaskPropertiesTest, AccountChoicesRegisterAsChosen) {
  // The SYSTEM account chosen in the account dialog is the service account, not "no change".
  ASSERT_TRUE(Edit({Props([](HWND d) { Press(d, ids::kChangeUser); }), Settle(),
                    On(ids::kAccountCaption,
                       [](HWND d) {
                         EXPECT_EQ(Text(d, ids::kAccountName), "PC\\ann");
                         Tick(d, ids::kUseSystem);
                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ids::kAccountName)));
                         ShootEditor(d, "account");
                         Press(d, IDOK);
                       }),
                    Gone(ids::kAccountCaption), Props([](HWND d) {
                      EXPECT_EQ(Text(d, ids::kUser), "SYSTEM");
                      Press(d, IDOK);
                    })}));
  ASSERT_EQ(registered.size(), 1u);
  const Principal& system = registered[0].definition.principals->items[0];
  // The dialog shows the name SYSTEM, while the definition gets the well-known SID of the local
  // system account, which does not depend on the language of Windows.
  EXPECT_EQ(system.userId, "S-1-5-18");
  // The interactive token of the original principal must be removed; the service logon is told
  // through the account argument alone.
  EXPECT_FALSE(system.logonType);
  EXPECT_EQ(registered[0].account.user, "SYSTEM");
  EXPECT_EQ(registered[0].account.logonType, LogonType::ServiceAccount);
  EXPECT_FALSE(registered[0].account.password);

  // "Do not store password" registers with S4U and asks no password.
  task = Task();
  // The earlier registration is dropped, so that the size check and registered[0] refer to this
  // edit.
  registered.clear();
  ASSERT_TRUE(Edit({Props([](HWND d) {
    Tick(d, ids::kRunLoggedOn, false);
    Tick(d, ids::kRunAlways);
    // The box belongs to running whether logged on or not, so it has to be usable once that choice
    // is made.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, ids::kNoPassword)));
    Tick(d, ids::kNoPassword);
    Tick(d, ids::kHighest);
    Press(d, IDOK);
  })}));
  ASSERT_EQ(registered.size(), 1u);
  const Principal& s4u = registered[0].definition.principals->items[0];
  EXPECT_EQ(s4u.logonType, XmlLogonType::S4U);
  EXPECT_EQ(s4u.runLevel, RunLevel::HighestAvailable);
  EXPECT_EQ(registered[0].account.logonType, LogonType::S4U);
  EXPECT_FALSE(registered[0].account.password);

  // Running whether logged on or not with a stored password asks for it, masked.
  task = Task();
  registered.clear();
  // The same choice with the no-password box left alone. OK in the properties then opens the
  // password dialog, and the registration follows only after that one is confirmed too.
  ASSERT_TRUE(Edit({Props([](HWND d) {
                      Tick(d, ids::kRunLoggedOn, false);
                      Tick(d, ids::kRunAlways);
                      Press(d, IDOK);
                    }),
                    Settle(), On(ids::kPasswordCaption, [](HWND d) {
                      // The style bit is what makes the edit control show placeholder characters
                      // instead of the typed text.
                      EXPECT_TRUE(GetWindowLongW(GetDlgItem(d, ids::kPasswordEdit), GWL_STYLE) &
                                  ES_PASSWORD);
                      SetText(d, ids::kPasswordEdit, "s3cret");
                      ShootEditor(d, "password");
                      Press(d, IDOK);
                    })}));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].definition.principals->items[0].logonType, XmlLogonType::Password);
  // The password travels in the account argument, next to the definition and not as a part of it.
  EXPECT_EQ(registered[0].account.password, "s3cret");
}

// No page is selected before the controls are set, so controls on pages that are not showing must
// exist and be read all the same when OK is pressed.
TEST_F(TaskPropertiesTest, ConditionsAndSettingsPagesStoreTheirLists) {
  ASSERT_TRUE(Edit({Props([](HWND d) {
    Tick(d, ids::kIdleOnly);
    SetText(d, ids::kIdleFor, "5 minutes");
    SetText(d, ids::kIdleWait, "Do not wait");
    Tick(d, ids::kAcOnly, false);
    Tick(d, ids::kWake);
    Tick(d, ids::kRestart);
    SetText(d, ids::kRestartEvery, "10 minutes");
    SetText(d, ids::kRestartCount, "5");
    Tick(d, ids::kStopLonger, false);
    Tick(d, ids::kDeleteAfter);
    SetText(d, ids::kDeleteAfterList, "Immediately");
    // CB_SETCURSEL sends no CBN_SELCHANGE to the dialog, so the stored policy has to come from the
    // selection as it stands at OK. Entry 1 is the queueing policy.
    SendMessageW(GetDlgItem(d, ids::kInstances), CB_SETCURSEL, 1, 0);
    Press(d, IDOK);
  })}));
  ASSERT_EQ(registered.size(), 1u);
  // Starting from the unchanged task means that everything not touched above, such as triggers,
  // actions and the principal, must come through as it was.
  TaskDefinition expected = Task();
  TaskSettings& s = *expected.settings;
  s.runOnlyIfIdle = true;
  // "5 minutes" is stored as PT5M and "Do not wait" as a zero duration, PT0S, rather than as a
  // missing value.
  s.idleSettings = IdleSettings{"PT5M", "PT0S", std::nullopt, std::nullopt, {}};
  s.disallowStartIfOnBatteries = false;
  s.wakeToRun = true;
  s.restartOnFailure = RestartOnFailure{"PT10M", 5, {}};
  s.executionTimeLimit = "PT0S";  // no limit, where no element would mean three days
  // "Immediately" is a zero duration too. Leaving the element out would mean that the task is not
  // deleted at all.
  s.deleteExpiredTaskAfter = "PT0S";
  s.multipleInstancesPolicy = MultipleInstancesPolicy::Queue;
  EXPECT_EQ(Xml(registered[0].definition), Xml(expected));
}

// One session in the properties dialog edits a trigger, deletes a trigger and two actions and adds
// an action, then registers once. The row numbers in the steps refer to the lists as they stand at
// that moment, so the order of the steps matters.
TEST_F(TaskPropertiesTest, TriggersAndActionsAreEditedOnTheirPages) {
  ASSERT_TRUE(Edit({
      Props([](HWND d) {
        SendMessageW(d, ids::kShowPage, 1, 0);
        ListView_SetItemState(GetDlgItem(d, ids::kTriggerList), 0, LVIS_SELECTED, LVIS_SELECTED);
        Press(d, ids::kTriggerEdit);
      }),
      Settle(),
      On(ids::kTriggerCaption,
         [](HWND d) {
           Tick(d, ids::kDelayCheck);
           SetText(d, ids::kDelayList, "30 seconds");
           Press(d, IDOK);
         }),
      // Triggers: the logon trigger deleted; actions 2 and 3 of four deleted, one added.
      Gone(ids::kTriggerCaption),
      Props([](HWND d) {
        ListView_SetItemState(GetDlgItem(d, ids::kTriggerList), 1, LVIS_SELECTED, LVIS_SELECTED);
        Press(d, ids::kTriggerDelete);
      }),
      Answer(L"Confirm", IDYES),
      Props([](HWND d) {
        SendMessageW(d, ids::kShowPage, 2, 0);
        ListView_SetItemState(GetDlgItem(d, ids::kActionList), 1, LVIS_SELECTED, LVIS_SELECTED);
        Press(d, ids::kActionDelete);
      }),
      Answer(L"Confirm", IDYES),
      Props([](HWND d) {
        // Row 1 again, but a different action: with b.exe gone the list is a.exe, c.exe, d.exe, so
        // this deletes c.exe.
        ListView_SetItemState(GetDlgItem(d, ids::kActionList), 1, LVIS_SELECTED, LVIS_SELECTED);
        Press(d, ids::kActionDelete);
      }),
      Answer(L"Confirm", IDYES),
      Props([](HWND d) { Press(d, ids::kActionNew); }),
      Settle(),
      On(L"New Action",
         [](HWND d) {
           // An action without a program cannot be confirmed, so OK stays off until the field
           // below is filled.
           EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
           SetText(d, ids::kProgram, "C:\\Tools\\sync.exe");
           SetText(d, ids::kArguments, "--all \"My Files\"");
           SetText(d, ids::kStartIn, "C:\\Tools");
           ShootEditor(d, "action");
           Press(d, IDOK);
         }),
      Gone(L"New Action"),
      Props([](HWND d) {
        // Four actions less two deleted plus one added.
        EXPECT_EQ(ListView_GetItemCount(GetDlgItem(d, ids::kActionList)), 3);
        Press(d, IDOK);
      }),
  }));
  ASSERT_EQ(registered.size(), 1u);
  TaskDefinition expected = Task();
  expected.triggers->items.pop_back();
  // The same delay controls that fill "delay" for a logon or boot trigger fill "randomDelay" here,
  // because this trigger is a timed one.
  expected.triggers->items[0].randomDelay = "PT30S";
  auto& actions = expected.actions->items;
  // The end of the range is exclusive, so indices 1 and 2 go, b.exe and c.exe, and the new action
  // is put behind a.exe and d.exe.
  actions.erase(actions.begin() + 1, actions.begin() + 3);
  Action added;
  added.command = "C:\\Tools\\sync.exe";
  added.arguments = "--all \"My Files\"";
  added.workingDirectory = "C:\\Tools";
  actions.push_back(added);
  EXPECT_EQ(Xml(registered[0].definition), Xml(expected));
}

// The e-mail and message actions Windows keeps but no longer runs: their fields are shown as
// stored, read-only, under the note, and OK stays off.
TEST_F(TaskPropertiesTest, DeprecatedActionsShowTheirFieldsReadOnly) {
  // Replaces the four program actions with two read from XML, so the fields shown are those the
  // reader keeps from a real task file.
  task.actions = ReadTaskFile(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<Task version=\"1.2\" "
                     "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                     "  <Actions Context=\"Author\">\r\n"
                     "    <SendEmail>\r\n"
                     "      <Server>smtp.example.com</Server>\r\n"
                     "      <Subject>Backup done</Subject>\r\n"
                     "      <To>ann@example.com</To>\r\n"
                     "      <From>pc@example.com</From>\r\n"
                     "      <Body>All files copied.</Body>\r\n"
                     "      <Attachments>\r\n"
                     "        <File>C:\\Logs\\a.log</File>\r\n"
                     "        <File>C:\\Logs\\b.log</File>\r\n"
                     "      </Attachments>\r\n"
                     "    </SendEmail>\r\n"
                     "    <ShowMessage>\r\n"
                     "      <Title>Backup</Title>\r\n"
                     "      <Body>Insert the disk.</Body>\r\n"
                     "    </ShowMessage>\r\n"
                     "  </Actions>\r\n"
                     "</Task>")
                     .definition.actions;
  ASSERT_TRUE(task.actions);
  // What each action's dialog must show, by control. The order matches the actions in the XML, as
  // the loop uses one index for both. The two attachments share a single field, joined by a comma
  // and a blank.
  const struct {
    const char* shot;
    std::vector<std::pair<int, std::string>> fields;
  } cases[] = {
      {"action-email",
       {{ids::kEmailFrom, "pc@example.com"},
        {ids::kEmailTo, "ann@example.com"},
        {ids::kEmailSubject, "Backup done"},
        {ids::kEmailText, "All files copied."},
        {ids::kEmailAttachment, "C:\\Logs\\a.log, C:\\Logs\\b.log"},
        {ids::kEmailServer, "smtp.example.com"}}},
      {"action-message", {{ids::kMessageTitle, "Backup"}, {ids::kMessageBody, "Insert the disk."}}},
  };
  std::vector<ModalSteps::Step> steps;
  for (int row = 0; row < 2; ++row) {
    const auto& c = cases[row];
    steps.push_back(Props([row](HWND d) {
      SendMessageW(d, ids::kShowPage, 2, 0);
      ListView_SetItemState(GetDlgItem(d, ids::kActionList), row, LVIS_SELECTED, LVIS_SELECTED);
      Press(d, ids::kActionEdit);
    }));
    steps.push_back(Settle());
    // Capturing the reference is sound because it refers to an element of "cases", which lives
    // until Edit has run all the steps.
    steps.push_back(On(L"Edit Action", [&c](HWND d) {
      SCOPED_TRACE(c.shot);
      for (const auto& [id, text] : c.fields) {
        // The control id is added to the message, since the same checks run for every field.
        EXPECT_EQ(Text(d, id), text) << id;
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, id))) << id;
        EXPECT_TRUE(GetWindowLongW(GetDlgItem(d, id), GWL_STYLE) & ES_READONLY) << id;
      }
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
      // The program field must be absent from these dialogs, not just hidden: GetDlgItem finds
      // hidden controls as well.
      EXPECT_EQ(GetDlgItem(d, ids::kProgram), nullptr);
      ShootEditor(d, c.shot);
      Press(d, IDCANCEL);
    }));
    steps.push_back(Gone(L"Edit Action"));
  }
  steps.push_back(Props([](HWND d) { Press(d, IDCANCEL); }));
  EXPECT_FALSE(Edit(steps));
  EXPECT_TRUE(registered.empty());
}

// A trigger is deleted and OK pressed, but the registration throws. The editor must show the error
// and stay open, and after Cancel the caller's task must still have both triggers, so the deletion
// may only have touched the editor's working state.
TEST_F(TaskPropertiesTest, ARefusedRegistrationIsShownAndCancelLeavesTheTask) {
  const TaskDefinition before = task;
  failWith = "Access is denied.";
  std::string said;
  EXPECT_FALSE(Edit({Props([](HWND d) {
                       SendMessageW(d, ids::kShowPage, 1, 0);
                       ListView_SetItemState(GetDlgItem(d, ids::kTriggerList), 0, LVIS_SELECTED,
                                             LVIS_SELECTED);
                       Press(d, ids::kTriggerDelete);
                     }),
                     Answer(L"Confirm", IDYES), Props([](HWND d) { Press(d, IDOK); }),
                     Answer(L"Error", IDOK, &said),
                     // Still open after the error; Cancel then stores nothing.
                     Props([](HWND d) { Press(d, IDCANCEL); })}));
  EXPECT_NE(said.find("Access is denied."), std::string::npos) << said;
  EXPECT_TRUE(registered.empty());
  EXPECT_EQ(task, before);
}

// ---- The wizard ----

class NewTaskWizardTest : public ::testing::Test {
 protected:
  // Runs the wizard for the folder \Corvane with a recording registration. The last callback tells
  // the wizard whether a path is in use, and here only \Corvane\Taken is.
  bool Run(std::vector<ModalSteps::Step> steps) {
    steps.insert(steps.begin(), Settle());
    ModalSteps driver(steps);
    const bool ok = RunNewTaskWizard(
        nullptr, Boxes(), "\\Corvane", kProgram,
        [this](auto&... a) { registered.push_back(Registration{a...}); },
        [](const std::string& path) { return path == "\\Corvane\\Taken"; });
    EXPECT_TRUE(driver.Done());
    return ok;
  }
  // The caption is the same on every page, so a step cannot tell by itself which page it acts on;
  // that follows from the steps before it.
  static ModalSteps::Step Wizard(std::function<void(HWND)> act) {
    return On(ids::kWizardCaption, std::move(act));
  }
  // Takes a picture only when a name is given. The name is captured by value because the step runs
  // long after this function has returned.
  static ModalSteps::Step Next(const std::string& shot = "") {
    return Wizard([shot](HWND d) {
      if (!shot.empty()) ShootEditor(d, "wizard-" + shot);
      Press(d, ids::kNext);
    });
  }
  // LB_SETCURSEL changes the selection without an LBN_SELCHANGE, so the notification is sent as
  // well; without it the wizard would not adapt its page to the choice.
  static void Choose(HWND d, int item) {
    SendMessageW(GetDlgItem(d, ids::kPerform), LB_SETCURSEL, item, 0);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(ids::kPerform, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(d, ids::kPerform)));
  }
  static constexpr char kProgram[] = "C:\\Program Files\\Corvane\\corvane.exe";
  std::vector<Registration> registered;
};

// Whether the system's mstask.dll holds the wizard picture (Wine's has none).
bool SystemHasWizardPicture() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // The full path makes sure that the copy in the system directory is looked at. Loaded as a data
  // file, the library runs no code and only its resources can be read.
  HMODULE module = LoadLibraryExW((std::wstring(system) + L"\\mstask.dll").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return false;
  // Resource type 2 is RT_BITMAP. Finding the entry is enough to know that it exists; the picture
  // itself is not loaded.
  const bool has = FindResourceW(module, MAKEINTRESOURCEW(334), MAKEINTRESOURCEW(2)) != nullptr;
  FreeLibrary(module);
  return has;
}

// Walks through all pages up to Finish. On the way it checks what holds the wizard back: the
// unticked confirmation, the missing name, no weekday, and passwords that differ.
TEST_F(NewTaskWizardTest, AWeeklyTaskForThisProgramGetsItsQuotedNameAsArgument) {
  ASSERT_TRUE(Run({
      Wizard([](HWND d) {
        // The picture's place is there on every page; it holds the system's picture when there
        // is one, and nothing (no error either) when not.
        HWND picture = GetDlgItem(d, ids::kWizPicture);
        // ASSERT_NE leaves only this lambda when it fails, so the remaining steps still run and
        // the dialog is still brought to its end.
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(IsWindowVisible(picture));
        // STM_GETIMAGE returns a null handle when the control holds no picture, so both sides are
        // reduced to yes or no and compared.
        EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0,
                  SystemHasWizardPicture());
      }),
      Next("start"),
      Settle(),
      Next(),  // without "Confirm application": told, and the page stays
      Answer(L"Error", IDOK),
      Wizard([](HWND d) {
        Tick(d, ids::kConfirmApp);
        EXPECT_EQ(Text(d, ids::kApplication), kProgram);
        SetText(d, ids::kParameters, "-run");
        SetText(d, ids::kCreator, "ann");
      }),
      Settle(),
      Next("custom"),
      Wizard([](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ids::kNext)));  // no name yet
        SetText(d, ids::kTaskName, "Nightly backup");
        // Entry 2 of the list is the weekly schedule, which gives the details page its weekday
        // boxes.
        Choose(d, 2);
      }),
      Settle(),
      Next("name"),
      Settle(),
      Wizard([](HWND d) {
        ShootEditor(d, "details-weekly");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ids::kNext)));  // no day ticked
        SetMoment(d, ids::kWizStartTime, 2026, 12, 15, 22, 30);
        SetText(d, ids::kWizWeeks, "2");
        Tick(d, ids::kWizMonday);
        Press(d, ids::kNext);
      }),
      Wizard([](HWND d) {
        SetText(d, ids::kWizUser, "PC\\ann");
        SetText(d, ids::kWizPassword, "pw");
        SetText(d, ids::kWizConfirm, "pX");
        // Sent explicitly so that the wizard compares the two passwords again before the state of
        // its Next button is checked.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(ids::kWizConfirm, EN_CHANGE), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ids::kNext)));  // passwords differ
        SetText(d, ids::kWizConfirm, "pw");
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(ids::kWizConfirm, EN_CHANGE), 0);
      }),
      Settle(),
      Next("account"),
      Settle(),
      Wizard([this](HWND d) {
        EXPECT_EQ(Text(d, ids::kWizSummaryName), "Nightly backup");
        // The last page uses the same button with another caption, so pressing kNext there is what
        // registers the task.
        EXPECT_EQ(Text(d, ids::kNext), "&Finish");
        ShootEditor(d, "finish");
        EXPECT_TRUE(registered.empty());  // nothing before Finish
        Press(d, ids::kNext);
      }),
  }));
  ASSERT_EQ(registered.size(), 1u);
  const Registration& r = registered[0];
  EXPECT_EQ(r.path, "\\Corvane\\Nightly backup");
  const TaskDefinition& d = r.definition;
  ASSERT_EQ(d.actions->items.size(), 1u);
  EXPECT_EQ(d.actions->items[0].command, kProgram);
  // The task name is appended to the typed parameters. It needs the quotes because its blank would
  // otherwise split it into two arguments.
  EXPECT_EQ(d.actions->items[0].arguments, "-run \"Nightly backup\"");
  ASSERT_EQ(d.triggers->items.size(), 1u);
  const Trigger& t = d.triggers->items[0];
  EXPECT_EQ(t.kind, TriggerKind::Weekly);
  EXPECT_EQ(t.weeksInterval, 2);
  EXPECT_EQ(t.daysOfWeek, days::kMonday);
  ASSERT_TRUE(t.startBoundary);
  // The first ten characters are the date, as in 2026-12-15. The test sets only the time control,
  // so only the rest is compared.
  EXPECT_EQ(t.startBoundary->substr(10), "T22:30:00");
  EXPECT_EQ(d.registrationInfo->author, "ann");
  EXPECT_FALSE(d.registrationInfo->description);  // the hint is not stored
  EXPECT_EQ(d.principals->items[0].logonType, XmlLogonType::Password);
  EXPECT_EQ(r.account.user, "PC\\ann");
  EXPECT_EQ(r.account.password, "pw");
  // What the wizard builds must also be a definition that the reader accepts after it has been
  // written out.
  EXPECT_NO_THROW(ReadTaskFile(WriteTaskFile(TaskFile{d})));
}

// The startup choice needs no schedule, so the wizard goes from the name page straight to the
// account page, and Back has to skip the details page as well.
TEST_F(NewTaskWizardTest, StartupSkipsTheDetailsATakenNameIsAskedAndCancelRegistersNothing) {
  EXPECT_FALSE(Run({
      Next(),
      Wizard([](HWND d) { Tick(d, ids::kConfirmApp); }),
      Next(),
      Wizard([](HWND d) {
        // Together with the folder this gives \Corvane\Taken, the one path reported as in use, so
        // Next asks first, and the answer No keeps the wizard on this page.
        SetText(d, ids::kTaskName, "Taken");
        // Switching from this entry to the next one checks that the extra fields are not only
        // shown when needed but also hidden again.
        Choose(d, 7);  // session connect: asks for the user and the computer
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, ids::kWizLocal)));
        Choose(d, 4);  // "When my computer starts"
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, ids::kWizLocal)));
        Press(d, ids::kNext);
      }),
      Answer(L"Confirm", IDNO),
      Wizard([](HWND d) {
        // Still on the name page.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, ids::kTaskName)));
        SetText(d, ids::kTaskName, "At start");
        Press(d, ids::kNext);
      }),
      Wizard([](HWND d) {
        // Straight to the account page.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, ids::kWizUser)));
        // The start time belongs to the details page, so its absence shows that the page was
        // really passed over.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, ids::kWizStartTime)));
        Press(d, ids::kBack);
      }),
      Wizard([](HWND d) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, ids::kTaskName)));
        Press(d, IDCANCEL);
      }),
  }));
  EXPECT_TRUE(registered.empty());
}

// The wizard against Wine's own Task Scheduler, registering the way the Scheduler page does
// (RegisterTaskAtPath): Finish writes the task's file in its folder; Cancel writes nothing.
// (Wine keeps the file but drops the triggers and actions from it, so only the file is checked.)
TEST(NewTaskWizardOnTheService, FinishRegistersAndCancelDoesNot) {
  auto service = platform::CreateSystemTaskScheduler();
  // Process id and tick count make the name differ between runs, so a folder left behind by an
  // interrupted run or used by a parallel one does not get in the way.
  const std::string folder = "\\CorvaneWizard" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(GetTickCount64() % 100000);
  service->CreateFolder(folder);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // The leading backslash is cut off because joining a path with a rooted one discards the
  // directories before it, and the result would then not lie below the system's Tasks directory.
  const std::filesystem::path files =
      std::filesystem::path(system) / L"Tasks" / w::Utf8ToWide(folder.substr(1));
  // Goes through the wizard once with the given name; "finish" decides whether the last page gets
  // Finish or Cancel. Returns what the wizard returned.
  const auto run = [&](const std::string& name, bool finish) {
    ModalSteps driver(
        {Settle(), On(ids::kWizardCaption, [](HWND d) { Press(d, ids::kNext); }),
         On(ids::kWizardCaption, [](HWND d) { Tick(d, ids::kConfirmApp); }),
         On(ids::kWizardCaption, [](HWND d) { Press(d, ids::kNext); }),
         On(ids::kWizardCaption,
            [name](HWND d) {
              SetText(d, ids::kTaskName, name);
              // Entry 4 is the start of the computer, which has no details page, so the account
              // page comes directly after the name.
              SendMessageW(GetDlgItem(d, ids::kPerform), LB_SETCURSEL, 4, 0);
              SendMessageW(d, WM_COMMAND, MAKEWPARAM(ids::kPerform, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(GetDlgItem(d, ids::kPerform)));
              Press(d, ids::kNext);
            }),
         Settle(), On(ids::kWizardCaption, [](HWND d) { Press(d, ids::kNext); }), Settle(),
         On(ids::kWizardCaption, [finish](HWND d) { Press(d, finish ? ids::kNext : IDCANCEL); })});
    const bool registered = RunNewTaskWizard(
        nullptr, Boxes(), folder, "C:\\Program Files\\Corvane\\corvane.exe",
        [&](const TaskDefinition& definition, const std::string& path,
            const RegistrationAccount& account) {
          RegisterTaskAtPath(*service, path, definition, account.password.value_or(""));
        },
        [&](const std::string& path) { return TaskExistsAtPath(*service, path); });
    EXPECT_TRUE(driver.Done());
    return registered;
  };
  // The cancelled run comes first, in a folder that is still empty.
  EXPECT_FALSE(run("Cancelled", false));
  EXPECT_FALSE(std::filesystem::exists(files / L"Cancelled"));
  EXPECT_TRUE(run("At start", true));
  EXPECT_TRUE(std::filesystem::exists(files / L"At start"));
  // The task goes before its folder, as the Task Scheduler does not delete a folder that still
  // holds tasks. The checks above are not fatal, so this cleanup is reached even when one of them
  // fails.
  service->DeleteTask(folder, "At start");
  service->DeleteFolder(folder);
}

}  // namespace
}  // namespace corvane::testing
