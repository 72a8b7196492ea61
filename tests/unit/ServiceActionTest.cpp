// Service actions at run time over the fake Service Control Manager: what each action asks for
// in each state, the waits on pending states, restart, and the error wrapping.
#include <gtest/gtest.h>

#include <vector>

#include "actions/Actions.h"
#include "actions/Service.h"
#include "fakes/FakeActionSeams.h"
#include "fakes/FakeServiceControlManager.h"

namespace corvane::testing {
namespace {

namespace ss = platform::service_state;
namespace sa = platform::service_accept;
namespace access = platform::service_access;

// The rights a handle needs just to watch a service. Tests that play a standard user grant exactly
// these.
constexpr std::uint32_t kQueryRights = access::kQueryStatus | access::kQueryConfig;

class ServiceActionTest : public ::testing::Test {
 protected:
  // The member order matters: fake refers to an entry inside scm, and service holds a pointer to
  // scm, so scm must be built before both and destroyed after them. The test framework builds a
  // new fixture for each test, with the service already open.
  ServiceActionTest() : fake(scm.Add("web", "Zeffo Web")), service(&scm) {
    service.ServiceName = "web";
    service.Open();
    action.Service = &service;
  }
  // Puts the service in `state` without pending steps, then lets later requests linger.
  void Given(std::uint32_t state, int pendingQueries = 0) {
    fake.state = state;
    // This is how long a later request stays pending, counted in state queries. With 0 a request
    // reaches its final state at once, and with a large number only the test itself can end the
    // wait.
    fake.pendingQueries = pendingQueries;
    fake.remainingPending = 0;
  }
  // Turns the outcome into text that a table can compare. An empty string means that nothing was
  // thrown, which is also the result when afIgnoreErrors swallows a failure. Both fields are set
  // on each call, so flags from an earlier case do not linger.
  std::string Run(TServiceAction what, TActionFlags flags = 0) {
    action.Action = what;
    action.Flags = flags;
    try {
      action.ExecuteAction();
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  FakeActionSeams fakes;
  FakeServiceControlManager scm;
  FakeServiceControlManager::Service& fake;
  TCvService service;
  TCvServiceAction action;
};

TEST_F(ServiceActionTest, EachActionMovesTheServiceAndWaitsOnlyWhenAsked) {
  // Without the wait flag the action returns while the service is still pending. Restart is
  // special: it has no flag here and yet ends in start pending, so it must have waited out the
  // stop by itself before asking for the start. A refused request leaves the state as it was.
  struct Case {
    const char* name;
    std::uint32_t from;
    TServiceAction action;
    TActionFlags flags;
    std::uint32_t stateAfter;  // as seen right when the action returned
    std::string message;
  } cases[] = {
      {"start", ss::kStopped, TServiceAction::saStartResume, 0, ss::kStartPending, ""},
      {"start, waiting", ss::kStopped, TServiceAction::saStartResume, afWaitUntilTerminated,
       ss::kRunning, ""},
      {"resume a paused one", ss::kPaused, TServiceAction::saStartResume, afWaitUntilTerminated,
       ss::kRunning, ""},
      {"pause, waiting", ss::kRunning, TServiceAction::saPause, afWaitUntilTerminated, ss::kPaused,
       ""},
      {"stop", ss::kRunning, TServiceAction::saStop, 0, ss::kStopPending, ""},
      {"stop, waiting", ss::kRunning, TServiceAction::saStop, afWaitUntilTerminated, ss::kStopped,
       ""},
      {"restart", ss::kRunning, TServiceAction::saRestart, 0, ss::kStartPending, ""},
      {"start a running one", ss::kRunning, TServiceAction::saStartResume, 0, ss::kRunning,
       "Could not perform service action:\r\nAn instance of the service is already running"},
      {"stop a stopped one", ss::kStopped, TServiceAction::saStop, 0, ss::kStopped,
       "Could not perform service action:\r\nThe service has not been started"},
      {"restart a stopped one: no start", ss::kStopped, TServiceAction::saRestart, 0, ss::kStopped,
       "Could not perform service action:\r\nThe service has not been started"},
      {"ignored failure", ss::kStopped, TServiceAction::saStop, afIgnoreErrors, ss::kStopped, ""},
  };
  for (const auto& c : cases) {
    // All cases share one service, so each has to set its starting state again.
    Given(c.from, 3);
    EXPECT_EQ(Run(c.action, c.flags), c.message) << c.name;
    EXPECT_EQ(fake.state, c.stateAfter) << c.name;
    // The count must return to zero after failures too, not only after a wait that ended well.
    EXPECT_EQ(ActionWaitsInProgress(), 0);
  }
}

TEST_F(ServiceActionTest, WaitPumpsAndBlocksBetweenLooks) {
  Given(ss::kRunning, 4);
  int waitsSeen = 0;
  // The hook runs inside the wait, the only moment when the count can be seen above zero.
  fakes.pump.onPump = [&] { waitsSeen = ActionWaitsInProgress(); };
  EXPECT_EQ(Run(TServiceAction::saStop, afWaitUntilTerminated), "");
  EXPECT_EQ(fake.state, ss::kStopped);
  EXPECT_GE(fakes.pump.pumps, 2);
  // Each pump is paired with one blocking wait of kStatePollMs, so the loop does not spin while
  // the service is pending.
  EXPECT_EQ(fakes.pump.waits, fakes.pump.pumps);
  for (auto timeout : fakes.pump.timeouts) EXPECT_EQ(timeout, kStatePollMs);
  EXPECT_EQ(waitsSeen, 1);
}

TEST_F(ServiceActionTest, RestartStartsAsSoonAsStopPendingEndsWhateverTheNewState) {
  // A thousand queries outlast the test, so only the hook below can end stop pending.
  Given(ss::kRunning, 1000);
  // The service leaves stop pending for paused (another program's doing): the start request
  // follows all the same, and the manager's refusal is what the user sees.
  fakes.pump.onPump = [&] {
    // The comma puts both assignments under the condition. Clearing the counter first keeps the
    // fake from finishing the old stop over the new state.
    if (fakes.pump.pumps == 2) fake.remainingPending = 0, fake.state = ss::kPaused;
  };
  EXPECT_EQ(Run(TServiceAction::saRestart),
            "Could not perform service action:\r\nAn instance of the service is already running");
  // No third pump: the first look that shows anything but stop pending ends the wait.
  EXPECT_EQ(fakes.pump.pumps, 2);
}

TEST_F(ServiceActionTest, RestartGivesUpWithoutStartWhenTheProgramEnds) {
  Given(ss::kRunning, 1000);
  fakes.pump.onPump = [&] { fakes.pump.terminationRequested = fakes.pump.pumps == 3; };
  // Ending the program is no error, so the text is empty. The state checked next shows that the
  // stop was asked for and no start followed.
  EXPECT_EQ(Run(TServiceAction::saRestart), "");
  EXPECT_EQ(fake.state, ss::kStopPending);
  EXPECT_EQ(fakes.pump.pumps, 3);
}

TEST_F(ServiceActionTest, RestartOfAServiceThatRefusesStopWithIgnoreErrors) {
  Given(ss::kRunning);
  // With stop missing from the accepted controls, the stop request itself fails.
  fake.controlsAccepted = sa::kPauseContinue;
  EXPECT_EQ(Run(TServiceAction::saRestart, afIgnoreErrors), "");
  EXPECT_EQ(fake.state, ss::kRunning);
  // Ignoring the error does not carry the restart on: it ends before the wait, which could
  // otherwise never see a stop.
  EXPECT_EQ(fakes.pump.pumps, 0);
}

TEST_F(ServiceActionTest, ClosedServiceDoesNothing) {
  service.Close();
  for (auto what : {TServiceAction::saStartResume, TServiceAction::saStop}) {
    // An open service that is stopped would answer the stop with an error and the start with a new
    // state. Neither happens, so no request was made.
    EXPECT_EQ(Run(what), "");
    EXPECT_EQ(fake.state, ss::kStopped);
  }
  // Closed in the middle of a wait ("CloseServices" clicked meanwhile): the next look fails.
  service.Open();
  Given(ss::kRunning, 1000);
  // Closing during a wait is treated differently from acting on a closed service: the next state
  // query throws, and the action wraps that text like any other failure.
  fakes.pump.onPump = [&] { service.Close(); };
  EXPECT_EQ(Run(TServiceAction::saStop, afWaitUntilTerminated),
            "Could not perform service action:\r\nNo service has been opened yet!");
}

// A standard user is granted query rights on most services and nothing more.
TEST_F(ServiceActionTest, WatchingWorksWithQueryRightsOnly) {
  fake.grantedAccess = kQueryRights;
  Given(ss::kRunning);
  service.Open();
  // Opening asks for the query rights alone. Asking for a control right here as well would make
  // the whole open fail for a standard user.
  EXPECT_EQ(fake.lastAccess, kQueryRights);
  EXPECT_EQ(service.CurrentState(), ss::kRunning);
  EXPECT_EQ(service.ControlsAccepted(), svcStop | svcPauseContinue);
  EXPECT_EQ(service.DisplayName(), "Zeffo Web");
  action.Action = TServiceAction::saStop;
  EXPECT_TRUE(action.CanExecute());  // the refusal comes from the system when it is tried
}

TEST_F(ServiceActionTest, RefusedControlRightsFailWithTheSystemsText) {
  const struct Case {
    const char* name;
    std::uint32_t from;
    TServiceAction action;
  } cases[] = {
      {"start", ss::kStopped, TServiceAction::saStartResume},
      {"resume", ss::kPaused, TServiceAction::saStartResume},
      {"pause", ss::kRunning, TServiceAction::saPause},
      {"stop", ss::kRunning, TServiceAction::saStop},
      {"restart", ss::kRunning, TServiceAction::saRestart},
  };
  fake.grantedAccess = kQueryRights;
  service.Open();
  for (const auto& c : cases) {
    Given(c.from);
    EXPECT_EQ(Run(c.action), "Could not perform service action:\r\nAccess is denied") << c.name;
    EXPECT_EQ(fake.state, c.from) << c.name;
    // A refused control must not close the service, or watching its state would end with the first
    // denied click.
    EXPECT_TRUE(service.Active()) << c.name;
  }
  Given(ss::kStopped);
  try {
    // Called directly, the service gives the system's code 5 (access denied) and its bare text.
    // The "Could not perform" line comes from the action around it.
    service.Start();
    FAIL();
  } catch (const EServiceException& e) {
    EXPECT_EQ(e.ErrorCode(), 5u);
    EXPECT_STREQ(e.what(), "Access is denied");
  }
}

TEST_F(ServiceActionTest, EachControlOpensAHandleWithTheRightItNeedsAndClosesIt) {
  const struct Case {
    const char* name;
    std::uint32_t from;
    TServiceAction action;
    std::vector<std::uint32_t> opens;
  } cases[] = {
      {"start", ss::kStopped, TServiceAction::saStartResume, {access::kStart}},
      {"resume", ss::kPaused, TServiceAction::saStartResume, {access::kPauseContinue}},
      {"pause", ss::kRunning, TServiceAction::saPause, {access::kPauseContinue}},
      {"stop", ss::kRunning, TServiceAction::saStop, {access::kStop}},
      {"restart", ss::kRunning, TServiceAction::saRestart, {access::kStop, access::kStart}},
  };
  for (const auto& c : cases) {
    Given(c.from);
    // The list also records the fixture's own open and those of earlier cases, so it is emptied
    // before each run.
    fake.opens.clear();
    EXPECT_EQ(Run(c.action), "") << c.name;
    // The comparison includes the order: restart opens one handle for the stop and then another
    // for the start, never one with both rights.
    EXPECT_EQ(fake.opens, c.opens) << c.name;
    EXPECT_EQ(fake.openHandles, 1) << c.name;  // the watching handle only
  }
}

// A rename in the script does not reopen a service; its controls still reach the open one.
TEST_F(ServiceActionTest, ControlsGoToTheServiceThatIsOpenAfterARename) {
  // A second, stopped service makes a misdirected start visible, since its state would change
  // instead.
  scm.Add("other", "Other");
  // Only the name changes here. The handle opened by the fixture still belongs to "web".
  service.ServiceName = "other";
  Given(ss::kStopped);
  EXPECT_EQ(Run(TServiceAction::saStartResume), "");
  EXPECT_EQ(fake.state, ss::kRunning);
  EXPECT_EQ(scm.Find("other")->state, ss::kStopped);
}

}  // namespace
}  // namespace corvane::testing
