// The service object over the Service Control Manager seam, and the action list operations.
#include <gtest/gtest.h>

#include "actions/Actions.h"
#include "actions/Service.h"
#include "fakes/FakeServiceControlManager.h"

namespace corvane::testing {
namespace {

namespace ss = platform::service_state;
namespace sa = platform::service_accept;

TEST(Service, OpensWithItsAccessMaskAndReportsSystemErrors) {
  FakeServiceControlManager scm;
  scm.Add("web", "Zeffo Web");
  TCvService service(&scm);
  service.ServiceName = "web";
  service.Open();
  EXPECT_TRUE(service.Active());
  // The comparison is exact, so asking for more rights than these two fails here; extra rights
  // could make opening fail for a user without them.
  EXPECT_EQ(scm.Find("web")->lastAccess,
            platform::service_access::kQueryStatus | platform::service_access::kQueryConfig);
  EXPECT_EQ(service.DisplayName(), "Zeffo Web");
  service.Open();  // reopening closes first
  // Two handles here would mean that the second Open leaked the first.
  EXPECT_EQ(scm.Find("web")->openHandles, 1);
  service.Close();
  EXPECT_EQ(scm.Find("web")->openHandles, 0);
  try {
    // Closing twice is an error, not a no-op, so callers must know whether the service is open.
    service.Close();
    FAIL();
  } catch (const EServiceException& e) {
    EXPECT_STREQ(e.what(), "No service has been opened yet!");
  }
  service.ServiceName = "gone";
  try {
    service.Open();
    FAIL();
  } catch (const EServiceException& e) {
    // Windows reports 1060 for a service that does not exist; the exception keeps the number
    // beside the text.
    EXPECT_EQ(e.ErrorCode(), 1060u);
    EXPECT_EQ(std::string(e.what()).back(), 'e');  // the system's full stop is gone
  }
}

// State and accepted controls both count. Stopping needs a running service that accepts stop, and
// a restart needs the same, as it begins with a stop. Starting from stopped needs no accepted
// control, as the row with 0 shows.
TEST(ServiceAction, CanExecuteFollowsStateAndAcceptedControls) {
  struct Case {
    std::uint32_t state, accepted;
    TServiceAction action;
    bool expected;
  } cases[] = {
      {ss::kRunning, sa::kStop | sa::kPauseContinue, TServiceAction::saStartResume, false},
      {ss::kPaused, sa::kStop | sa::kPauseContinue, TServiceAction::saStartResume, true},
      {ss::kStopped, 0, TServiceAction::saStartResume, true},
      {ss::kRunning, sa::kStop, TServiceAction::saPause, false},
      {ss::kRunning, sa::kPauseContinue, TServiceAction::saPause, true},
      {ss::kPaused, sa::kPauseContinue, TServiceAction::saPause, false},
      {ss::kRunning, sa::kStop, TServiceAction::saStop, true},
      {ss::kRunning, sa::kPauseContinue, TServiceAction::saRestart, false},
      {ss::kStopped, sa::kStop, TServiceAction::saStop, false},
  };
  for (const auto& c : cases) {
    FakeServiceControlManager scm;
    auto& fake = scm.Add("web", "Web");
    fake.state = c.state;
    fake.controlsAccepted = c.accepted;
    TCvService service(&scm);
    service.ServiceName = "web";
    service.Open();
    TCvServiceAction action;
    action.Service = &service;
    action.Action = c.action;
    EXPECT_EQ(action.CanExecute(), c.expected) << c.state << " " << ServiceActionName(c.action);
    service.Close();
    // The same action was asked while the service was open, so an answer remembered from then
    // would fail here.
    EXPECT_FALSE(action.CanExecute());  // a closed service disables every action
  }
}

TEST(MultiAction, ListOperationsAndRunOrder) {
  std::vector<int> ran;
  // The tag and the fail flag are captured by value because the handler runs after this call has
  // returned; the shared record is captured by reference.
  auto builtIn = [&](int tag, bool fail = false) {
    auto a = std::make_unique<TCvBuiltInAction>(TBuiltInAction::biaNone);
    a->OnExecute = [&ran, tag, fail](TCvBuiltInAction&) {
      ran.push_back(tag);
      if (fail) throw Exception("broken");
    };
    return a;
  };
  TCvMultiAction list;
  EXPECT_EQ(list.Add(builtIn(1)), 0);
  list.Add(builtIn(3));
  list.Insert(1, builtIn(2));
  // Move takes the item out and puts it back at the target index: 1 2 3 loses its 1, which returns
  // at index 2.
  list.Move(0, 2);  // 2 3 1
  list.ExecuteAction();
  EXPECT_EQ(ran, (std::vector<int>{2, 3, 1}));
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  // Two items remain, so index 2 is the first one out of range and must raise.
  EXPECT_THROW(list.GetItems(2), Exception);

  ran.clear();
  TCvMultiAction failing;
  failing.Add(builtIn(1));
  failing.Add(builtIn(2, true));
  // This one must never run: the failure of the second action ends the list, and its text comes
  // back behind the built-in action's own heading.
  failing.Add(builtIn(3));
  try {
    failing.ExecuteAction();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Could not perform built-in action:\r\nbroken");
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  auto quiet = builtIn(4, true);
  // With this flag set, a built-in action keeps its handler's failure to itself; the same handler
  // without it raised above.
  quiet->Flags = afAppendSection;
  EXPECT_NO_THROW(quiet->ExecuteAction());
}

TEST(BuiltInActions, NamesInValueOrderAnyCase) {
  EXPECT_EQ(FindBuiltInAction("controlpanelservices"), TBuiltInAction::biaControlPanelServices);
  EXPECT_EQ(FindBuiltInAction("DONOTREMOVE"), TBuiltInAction::biaDoNotRemove);
  // An unknown name gives no value rather than falling back to some action.
  EXPECT_EQ(FindBuiltInAction("Reload"), std::nullopt);
  // Adding or removing a built-in action changes this count, so it has to be updated along with
  // the names.
  EXPECT_EQ(BuiltInActionNames().size(), 10u);
}

}  // namespace
}  // namespace corvane::testing
