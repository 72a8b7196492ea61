// The editors' decisions without windows: accounts (the SYSTEM account and "Do not store
// password" kept), what the properties editor's OK writes, texts for states, kinds and
// selections, and the program's arguments.
#include <gtest/gtest.h>

#include <functional>

#include "scheduler/TaskEditing.h"
#include "scheduler/TaskXml.h"

namespace corvane::scheduler {
namespace {

// The run level stays unset, so a test can see whether one was written. An empty logon is how the
// tables below describe service accounts such as S-1-5-18.
Principal User(const char* user, std::optional<XmlLogonType> logon) {
  Principal p;
  p.id = "Author";
  p.userId = user;
  p.logonType = logon;
  return p;
}

// Sets neither a user nor a logon type; EffectiveLogonType has to conclude Group from the group id
// alone.
Principal Group(const char* group) {
  Principal p;
  p.id = "Author";
  p.groupId = group;
  return p;
}

// An empty account means that no new account was chosen, and ApplyAccountChoices then keeps the
// one the principal has. doNotStorePassword matters when runOnlyWhenLoggedOn is off: it turns
// Password into S4U.
AccountChoices Choose(bool system, std::string account, bool runOnlyWhenLoggedOn,
                      bool doNotStorePassword = false, bool highest = false) {
  AccountChoices c;
  c.system = system;
  c.account = std::move(account);
  c.runOnlyWhenLoggedOn = runOnlyWhenLoggedOn;
  c.doNotStorePassword = doNotStorePassword;
  c.highestPrivileges = highest;
  return c;
}

TEST(TaskAccounts, PageChoicesBecomeThePrincipalAndItsRegistration) {
  using L = XmlLogonType;
  // Each row takes a principal and the page's choices, and lists the stored fields, the logon type
  // derived from them and the account handed to registration.
  const struct {
    const char* name;
    Principal before;
    AccountChoices choices;
    // A row expects either a user or a group, not both. Choosing SYSTEM for a group must clear the
    // group id, while a new account name typed for a group goes into groupId and not into userId.
    std::optional<std::string> userId;
    std::optional<std::string> groupId;
    // Empty for service accounts and groups, whose effective type follows from the account itself.
    // Moving from S-1-5-18 to a user has to fill it in.
    std::optional<XmlLogonType> logon;
    LogonType effective;
    // The stored and the registered name can differ: the SID S-1-5-18 is registered as "SYSTEM",
    // while "NT AUTHORITY\NETWORK SERVICE" goes through unchanged.
    const char* registeredUser;
    bool passwordPassed;
  } cases[] = {
      {"SYSTEM chosen",
       User("WS\\marta", L::InteractiveToken),
       Choose(true, "", true, false, true),
       "S-1-5-18",
       {},
       {},
       LogonType::ServiceAccount,
       "SYSTEM",
       false},
      {"SYSTEM chosen for a group",
       Group("S-1-5-32-545"),
       Choose(true, "", true),
       "S-1-5-18",
       {},
       {},
       LogonType::ServiceAccount,
       "SYSTEM",
       false},
      {"do not store password",
       User("WS\\marta", L::Password),
       Choose(false, "", false, true),
       "WS\\marta",
       {},
       L::S4U,
       LogonType::S4U,
       "WS\\marta",
       false},
      {"whether logged on, with password",
       User("WS\\marta", L::InteractiveToken),
       Choose(false, "CONTOSO\\ops", false),
       "CONTOSO\\ops",
       {},
       L::Password,
       LogonType::Password,
       "CONTOSO\\ops",
       true},
      {"only when logged on",
       User("WS\\marta", L::S4U),
       Choose(false, "", true),
       "WS\\marta",
       {},
       L::InteractiveToken,
       LogonType::InteractiveToken,
       "WS\\marta",
       false},
      {"group renamed",
       Group("S-1-5-32-545"),
       Choose(false, "Administrators", false),
       {},
       "Administrators",
       {},
       LogonType::Group,
       "Administrators",
       false},
      {"service account kept without a new account",
       User("S-1-5-18", {}),
       Choose(false, "", true),
       "S-1-5-18",
       {},
       {},
       LogonType::ServiceAccount,
       "SYSTEM",
       false},
      {"service account left for a user",
       User("S-1-5-18", {}),
       Choose(false, "WS\\marta", true),
       "WS\\marta",
       {},
       L::InteractiveToken,
       LogonType::InteractiveToken,
       "WS\\marta",
       false},
      {"network service kept by name",
       User("NT AUTHORITY\\NETWORK SERVICE", {}),
       Choose(false, "", false),
       "NT AUTHORITY\\NETWORK SERVICE",
       {},
       {},
       LogonType::ServiceAccount,
       "NT AUTHORITY\\NETWORK SERVICE",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ApplyAccountChoices edits in place and the table is const, so it works on a copy.
    Principal p = c.before;
    ApplyAccountChoices(p, c.choices);
    EXPECT_EQ(p.userId, c.userId);
    EXPECT_EQ(p.groupId, c.groupId);
    EXPECT_EQ(p.logonType, c.logon);
    // With highestPrivileges off this call leaves LeastPrivilege. StoredProperties differs: in the
    // task table below it keeps a missing run level missing.
    EXPECT_EQ(p.runLevel,
              c.choices.highestPrivileges ? RunLevel::HighestAvailable : RunLevel::LeastPrivilege);
    EXPECT_EQ(EffectiveLogonType(p), c.effective);
    // A password is offered in every row, so whether the result holds one depends on the logon
    // type alone. Only the Password row may pass it on.
    const RegistrationAccount r = AccountForRegistration(p, "secret");
    EXPECT_EQ(r.logonType, c.effective);
    EXPECT_EQ(r.user, c.registeredUser);
    EXPECT_EQ(r.password.has_value(), c.passwordPassed);
  }
}

// Opening the page on a principal and pressing OK without a change leaves it as it was.
// A task as a user made it: one interactive user, nothing else written.
TaskDefinition PlainTask() {
  // The baseline has no settings, triggers, registration info or run level. An element that
  // appears after StoredProperties without having been asked for therefore shows up as a
  // difference.
  TaskDefinition d;
  d.version = "1.2";
  d.principals.emplace();
  d.principals->items.push_back(User("PC\\me", XmlLogonType::InteractiveToken));
  Action run;
  run.kind = ActionKind::Exec;
  run.command = "C:\\Tools\\run.exe";
  d.actions.emplace();
  d.actions->items.push_back(run);
  return d;
}

// Gives the comparison a text that can be read when a row fails, and shows which elements would be
// written and not just which values are held.
std::string AsXml(const TaskDefinition& d) {
  XmlDocument document;
  document.root = TaskToXml(d);
  document.encoding = XmlEncoding::Utf8;
  return WriteXml(document);
}

// What the pages show for `task` when it writes none of their values.
PropertiesChoices ShownForPlainTask(const TaskDefinition& task) {
  // These values must match what a task without the elements means. If one of them differed from
  // the scheduler's default, StoredProperties would take it for a change and the "untouched" row
  // would fail.
  PropertiesChoices c;
  // front() needs a principal to be there; PlainTask adds one and no row removes it.
  c.account = ChoicesFromPrincipal(task.principals->items.front());
  // Several versions share an index: 1.4 and 1.6 both give 0. The index alone cannot bring the
  // version back, so an unchanged index has to leave the stored text as it is.
  c.configureFor = static_cast<int>(ConfigureForIndex(task.version));
  // An empty name means no network condition. An optional without a value means that the box could
  // not be offered, and then the stored condition is left alone.
  c.network = "";
  c.stopAfter = "P3D";  // "3 days", the list's item for the scheduler's default
  c.instances = 2;      // "Do not start a new instance"
  // One row removes the actions element before this is called, so it may be missing here.
  if (task.actions) c.actions = task.actions->items;
  return c;
}

TEST(TaskProperties, OkWritesWhatChangedAndLeavesDefaultsUnwritten) {
  const struct {
    const char* name;
    // The three functions work in turn: given changes PlainTask, choose changes the pages as shown
    // for it, and expect changes a copy of the given task. An empty one stands for no change at
    // that step.
    std::function<void(TaskDefinition&)> given;      // the task as it was registered
    std::function<void(PropertiesChoices&)> choose;  // what the user changed on the pages
    std::function<void(TaskDefinition&)> expect;     // how the registered task differs
  } cases[] = {
      {"untouched: nothing is added", {}, {}, {}},
      {"a written default stays written",
       [](TaskDefinition& d) {
         // Both values equal the defaults and no choice changes them. They must survive, because a
         // value once written is not dropped for being the default.
         d.settings.emplace();
         d.settings->allowHardTerminate = true;
         d.settings->hidden = false;
       },
       {},
       {}},
      {"a changed flag is written",
       {},
       [](PropertiesChoices& c) {
         // The pages start with wake off and forceStop on, so both flags now differ from their
         // defaults. The settings element, missing until now, has to be created for them.
         c.wake = true;
         c.forceStop = false;
       },
       [](TaskDefinition& d) {
         d.settings.emplace();
         d.settings->wakeToRun = true;
         d.settings->allowHardTerminate = false;
       }},
      {"a flag set back to its default is written as such",
       [](TaskDefinition& d) { d.settings.emplace().wakeToRun = true; },
       [](PropertiesChoices& c) { c.wake = false; },
       [](TaskDefinition& d) { d.settings->wakeToRun = false; }},
      {"an empty description adds no registration info",
       {},
       [](PropertiesChoices& c) { c.description = ""; },
       {}},
      {"a description is written, and cleared as empty",
       [](TaskDefinition& d) { d.registrationInfo.emplace().description = "old"; },
       [](PropertiesChoices& c) { c.description = ""; },
       [](TaskDefinition& d) { d.registrationInfo->description = ""; }},
      {"lowest privileges are not written where the run level was missing", {}, {}, {}},
      {"highest privileges are written",
       {},
       [](PropertiesChoices& c) { c.account.highestPrivileges = true; },
       [](TaskDefinition& d) { d.principals->items[0].runLevel = RunLevel::HighestAvailable; }},
      {"the same Configure for item keeps a later version",
       [](TaskDefinition& d) { d.version = "1.6"; },
       [](PropertiesChoices& c) { c.configureFor = 0; },
       {}},
      {"another Configure for item writes its version",
       {},
       [](PropertiesChoices& c) { c.configureFor = 1; },
       [](TaskDefinition& d) { d.version = "1.3"; }},
      {"an idle duration that says the same keeps its text",
       [](TaskDefinition& d) {
         auto& s = d.settings.emplace();
         s.runOnlyIfIdle = true;
         // PT60M and the PT1H chosen below are the same length, so this text stays. The wait goes
         // from one hour to two and is rewritten.
         s.idleSettings.emplace().duration = "PT60M";
         s.idleSettings->waitTimeout = "PT1H";
       },
       [](PropertiesChoices& c) {
         // The loop below does not copy idle settings from the task into the choices, so this row
         // sets all three itself. Left out, idleOnly would not reflect the task's own flag.
         c.idleOnly = true;
         c.idleFor = "PT1H";
         c.idleWait = "PT2H";
       },
       [](TaskDefinition& d) { d.settings->idleSettings->waitTimeout = "PT2H"; }},
      {"idle end choices alone add the idle element",
       {},
       [](PropertiesChoices& c) { c.idleStop = false; },
       [](TaskDefinition& d) {
         // One flag that differs from its default creates two levels, settings and idleSettings,
         // and nothing else inside them.
         d.settings.emplace().idleSettings.emplace().stopOnIdleEnd = false;
       }},
      {"a newly chosen network drops the id of the one before",
       [](TaskDefinition& d) {
         // The id belongs to "Office". Kept beside the new name it would still point to the old
         // network, so the choice of "Home" removes it and also turns the condition on.
         auto& n = d.settings.emplace().networkSettings.emplace();
         n.name = "Office";
         n.id = "{0A}";
       },
       [](PropertiesChoices& c) { c.network = "Home"; },
       [](TaskDefinition& d) {
         d.settings->networkSettings->name = "Home";
         d.settings->networkSettings->id.reset();
         d.settings->runOnlyIfNetworkAvailable = true;
       }},
      {"the same network keeps its id",
       [](TaskDefinition& d) {
         // Same data as the row before plus the condition flag, but with the name unchanged; here
         // the id must stay.
         auto& s = d.settings.emplace();
         s.networkSettings.emplace().name = "Office";
         s.networkSettings->id = "{0A}";
         s.runOnlyIfNetworkAvailable = true;
       },
       [](PropertiesChoices& c) { c.network = "Office"; },
       {}},
      {"no network removes the condition",
       [](TaskDefinition& d) {
         auto& s = d.settings.emplace();
         s.networkSettings.emplace().name = "Office";
         s.runOnlyIfNetworkAvailable = true;
       },
       [](PropertiesChoices& c) { c.network = ""; },
       [](TaskDefinition& d) {
         // The network element goes, but the flag is kept and written as false.
         d.settings->networkSettings.reset();
         d.settings->runOnlyIfNetworkAvailable = false;
       }},
      {"a network box it could not offer leaves the condition",
       [](TaskDefinition& d) {
         auto& s = d.settings.emplace();
         s.networkSettings.emplace().name = "Office";
         s.runOnlyIfNetworkAvailable = true;
       },
       [](PropertiesChoices& c) { c.network.reset(); },
       {}},
      {"restart on failure goes with its box",
       [](TaskDefinition& d) {
         // A stored restart whose box is cleared is removed as a whole, interval and count
         // together.
         d.settings.emplace().restartOnFailure.emplace() = {"PT5M", 2, {}};
       },
       [](PropertiesChoices& c) { c.restart.reset(); },
       [](TaskDefinition& d) { d.settings->restartOnFailure.reset(); }},
      {"restart on failure is written with its box",
       {},
       [](PropertiesChoices& c) {
         c.restart = PropertiesChoices::Restart{"PT1M", 3};
       },
       [](TaskDefinition& d) {
         d.settings.emplace().restartOnFailure.emplace() = {"PT1M", 3, {}};
       }},
      {"a restart interval that says the same keeps its text",
       [](TaskDefinition& d) {
         // PT300S is five minutes, as is the PT5M chosen below. The interval keeps its text while
         // the count goes from 2 to 4, so the two fields are decided separately.
         d.settings.emplace().restartOnFailure.emplace() = {"PT300S", 2, {}};
       },
       [](PropertiesChoices& c) {
         c.restart = PropertiesChoices::Restart{"PT5M", 4};
       },
       [](TaskDefinition& d) { d.settings->restartOnFailure->count = 4; }},
      {"no time limit is written as zero",
       {},
       [](PropertiesChoices& c) { c.stopAfter.reset(); },
       [](TaskDefinition& d) { d.settings.emplace().executionTimeLimit = "PT0S"; }},
      {"another time limit is written",
       {},
       [](PropertiesChoices& c) { c.stopAfter = "PT1H"; },
       [](TaskDefinition& d) { d.settings.emplace().executionTimeLimit = "PT1H"; }},
      {"a delete-after that says the same keeps its text",
       [](TaskDefinition& d) { d.settings.emplace().deleteExpiredTaskAfter = "PT720H"; },
       [](PropertiesChoices& c) { c.deleteAfter = "P30D"; },
       {}},
      {"a stored delete-after the scheduler cannot read is replaced",
       [](TaskDefinition& d) { d.settings.emplace().deleteExpiredTaskAfter = "soon"; },
       [](PropertiesChoices& c) { c.deleteAfter = "P30D"; },
       [](TaskDefinition& d) { d.settings->deleteExpiredTaskAfter = "P30D"; }},
      {"delete-after unticked or at Immediately removes it",
       [](TaskDefinition& d) { d.settings.emplace().deleteExpiredTaskAfter = "P1D"; },
       [](PropertiesChoices& c) { c.deleteAfter = ""; },
       [](TaskDefinition& d) { d.settings->deleteExpiredTaskAfter.reset(); }},
      {"the scheduler's own instance policy stays unwritten, another is written",
       {},
       [](PropertiesChoices& c) { c.instances = 1; },
       [](TaskDefinition& d) {
         // Item 1 of the list is Queue and item 2 is IgnoreNew, the policy that applies when
         // nothing is written.
         d.settings.emplace().multipleInstancesPolicy = MultipleInstancesPolicy::Queue;
       }},
      {"a written instance policy stays written at the default",
       [](TaskDefinition& d) {
         // The pages show item 2 for this task as well, so nothing has changed and the written
         // policy is not removed.
         d.settings.emplace().multipleInstancesPolicy = MultipleInstancesPolicy::IgnoreNew;
       },
       {},
       {}},
      {"empty trigger and action lists add no elements",
       [](TaskDefinition& d) { d.actions.reset(); },
       [](PropertiesChoices& c) { c.actions.clear(); },
       {}},
      {"a trigger is added, and removing the last keeps the element",
       [](TaskDefinition& d) {
         // The emptied list keeps its element because the task had one. In the row before, where
         // the task had none, an empty list adds none.
         d.triggers.emplace().items.emplace_back().kind = TriggerKind::Boot;
       },
       [](PropertiesChoices& c) { c.triggers.clear(); },
       [](TaskDefinition& d) { d.triggers->items.clear(); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The order matters: the given task must be complete before the choices are derived from it,
    // and the user's changes come after that.
    TaskDefinition given = PlainTask();
    // Calling an empty std::function throws, so each of the three is tested before its call.
    if (test.given) test.given(given);
    PropertiesChoices choices = ShownForPlainTask(given);
    if (given.triggers) choices.triggers = given.triggers->items;
    if (given.settings) {
      // Only the settings the rows depend on are copied into the choices. A new row that stores
      // another setting needs it copied here or set in its choose function, or it will look like a
      // change by the user.
      const TaskSettings& s = *given.settings;
      // The pages show what the task writes.
      choices.wake = s.wakeToRun.value_or(false);
      // The fallbacks here and for wake are the defaults that ShownForPlainTask implies: false for
      // wake, true for forceStop.
      choices.forceStop = s.allowHardTerminate.value_or(true);
      if (s.networkSettings && s.networkSettings->name) choices.network = *s.networkSettings->name;
      // The interval is shown as PT5M whatever text the task holds. This fits because the rows
      // that store one write five minutes, as PT5M or as PT300S.
      if (s.restartOnFailure)
        choices.restart = PropertiesChoices::Restart{"PT5M", s.restartOnFailure->count};
      // Shows the stored text. Rows that test another spelling set their own: PT720H is 720 / 24 =
      // 30 days, so choosing P30D leaves it as written.
      if (s.deleteExpiredTaskAfter) choices.deleteAfter = *s.deleteExpiredTaskAfter;
    }
    if (given.registrationInfo && given.registrationInfo->description)
      choices.description = *given.registrationInfo->description;
    if (test.choose) test.choose(choices);
    // Starts from the given task and not from the stored one, so a change the row does not list
    // makes the comparison fail.
    TaskDefinition expected = given;
    if (test.expect) test.expect(expected);
    const TaskDefinition stored = StoredProperties(given, choices);
    EXPECT_EQ(AsXml(stored), AsXml(expected));
    EXPECT_EQ(stored, expected);  // also what the XML does not tell apart
  }
}

TEST(TaskProperties, DurationsAndFlagsKeepWhatSaysTheSame) {
  // PT24H and P1D are the same length, so the stored text wins. An empty shown value removes the
  // field, and a stored text that is no duration, such as "later", is replaced.
  const struct {
    std::optional<std::string> stored;
    std::string shown;
    std::optional<std::string> written;
  } durations[] = {
      {"PT24H", "P1D", "PT24H"},  {"PT24H", "PT12H", "PT12H"}, {std::nullopt, "PT1H", "PT1H"},
      {"PT1H", "", std::nullopt}, {"", "PT1H", "PT1H"},        {"later", "PT1H", "PT1H"},
  };
  for (const auto& d : durations) {
    SCOPED_TRACE(d.stored.value_or("(none)") + " -> " + d.shown);
    // StoreDuration edits the optional it is given, which is why the const row is copied first.
    std::optional<std::string> field = d.stored;
    StoreDuration(field, d.shown);
    EXPECT_EQ(field, d.written);
  }
  // A flag is written when the field already held a value or when the shown value differs from the
  // default. So an unset field shown at its default stays unset, while a stored false shown as
  // true becomes true although true is the default.
  const struct {
    std::optional<bool> stored;
    bool shown, byDefault;
    std::optional<bool> written;
  } flags[] = {
      {std::nullopt, true, true, std::nullopt},
      {std::nullopt, false, true, false},
      {true, true, true, true},
      {false, true, true, true},
  };
  for (const auto& f : flags) {
    std::optional<bool> field = f.stored;
    StoreFlag(field, f.shown, f.byDefault);
    EXPECT_EQ(field, f.written);
  }
  // The second pair differs in length only, which rules out a match on the common prefix.
  EXPECT_TRUE(SameNoCase("PT0S", "pt0s"));
  EXPECT_FALSE(SameNoCase("PT0S", "PT0"));
}

TEST(TaskAccounts, PageShowsThePrincipalAndOkWithoutChangesKeepsIt) {
  using L = XmlLogonType;
  // The logon choices are disabled for groups and for SYSTEM, where the account itself decides the
  // logon. A group still shows "only when logged on" as ticked.
  const struct {
    Principal principal;
    bool system, runOnly, doNotStore, enabled;
  } cases[] = {
      {User("WS\\marta", L::InteractiveToken), false, true, false, true},
      {User("WS\\marta", L::Password), false, false, false, true},
      {User("WS\\marta", L::S4U), false, false, true, true},
      {Group("S-1-5-32-545"), false, true, false, false},
      {User("S-1-5-18", {}), true, false, false, false},
      {User("system", {}), true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.principal.userId.value_or(c.principal.groupId.value_or("")));
    Principal p = c.principal;
    // A level has to be present for the round trip, because ApplyAccountChoices sets one. The
    // higher level also shows that the page does not fall back to the lower.
    p.runLevel = RunLevel::HighestAvailable;
    const AccountChoices shown = ChoicesFromPrincipal(p);
    EXPECT_EQ(shown.system, c.system);
    EXPECT_EQ(shown.runOnlyWhenLoggedOn, c.runOnly);
    EXPECT_EQ(shown.doNotStorePassword, c.doNotStore);
    EXPECT_EQ(shown.logonChoicesEnabled, c.enabled);
    EXPECT_TRUE(shown.highestPrivileges);
    Principal after = p;
    ApplyAccountChoices(after, shown);
    // Choosing SYSTEM stores S-1-5-18, so the principal written as "system" does not come back
    // equal. For the system rows only the effective logon type is compared; the others must be
    // identical.
    if (c.system) {
      EXPECT_EQ(EffectiveLogonType(after), LogonType::ServiceAccount);
    } else {
      EXPECT_EQ(after, p);
    }
  }
}

TEST(TaskAccounts, ServiceAccountNamesAndTheDialogsStart) {
  // The match ignores case and outer blanks, and takes short names, names with the NT AUTHORITY
  // prefix and SIDs alike.
  for (const char* name :
       {"SYSTEM", "system", "NT AUTHORITY\\SYSTEM", "nt authority\\system", "S-1-5-18",
        "LocalSystem", "LOCAL SERVICE", "S-1-5-19", "NT AUTHORITY\\NetworkService", " SYSTEM "}) {
    EXPECT_TRUE(IsServiceAccount(name)) << name;
  }
  // "WS\SYSTEM" carries another authority and "systemd" only begins like the name, so neither is a
  // service account. The group SID shows that a SID as such is not enough.
  for (const char* name :
       {"", "marta", "WS\\SYSTEM", "systemd", "S-1-5-32-545", "Administrators"}) {
    EXPECT_FALSE(IsServiceAccount(name)) << name;
  }
  // The first argument decides when it is not empty. The second counts only without it: both empty
  // starts with SYSTEM, a second one alone does not.
  EXPECT_TRUE(AccountDialogStartsWithSystem("", ""));
  EXPECT_TRUE(AccountDialogStartsWithSystem("System", "x"));
  EXPECT_FALSE(AccountDialogStartsWithSystem("", "x"));
  EXPECT_FALSE(AccountDialogStartsWithSystem("marta", ""));
}

TEST(TaskAccounts, MainPrincipalFollowsTheActionsContext) {
  TaskDefinition d;
  d.principals.emplace();
  d.principals->items = {Principal{"Author", "a", {}, {}, {}, {}, {}},
                         Principal{"Service", "S-1-5-18", {}, {}, {}, {}, {}}};
  d.actions.emplace();
  // The context names a principal by its id, so the second entry is found although it is not the
  // first. Without a context, as after the reset below, the first one is taken.
  d.actions->context = "Service";
  EXPECT_EQ(MainPrincipal(d).userId, "S-1-5-18");
  d.actions->context.reset();
  EXPECT_EQ(MainPrincipal(d).userId, "a");

  TaskDefinition empty;
  empty.actions.emplace();
  // With no principals there, MainPrincipal adds one and returns a reference into the task, so the
  // assignment lands in the definition itself. The new id and the context of the actions must be
  // equal, or the actions would refer to no principal.
  MainPrincipal(empty).userId = "marta";
  ASSERT_EQ(empty.principals->items.size(), 1u);
  EXPECT_EQ(empty.principals->items[0].id, empty.actions->context);
}

// The item is a position in kWizardTriggerItems. The other arguments matter to some items only:
// byWeekDay tells the two monthly kinds of item 3 apart, and local chooses console or remote for
// items 7 and 8.
WizardTriggerChoice Pick(std::size_t item, bool byWeekDay, std::string user, bool local) {
  WizardTriggerChoice c;
  c.item = item;
  c.monthlyByWeekDay = byWeekDay;
  c.specificUser = std::move(user);
  c.localComputer = local;
  return c;
}

TEST(TaskTriggers, TheWizardsItemsMakeTheirTriggers) {
  using S = SessionStateChange;
  const std::optional<SessionStateChange> noChange;
  const std::optional<std::string> anyUser;
  const struct {
    // The first row passes a user to a one-time trigger and expects it to be dropped. For logon a
    // name of blanks counts as any user, and item 10 ignores the local computer choice.
    WizardTriggerChoice choice;
    TriggerKind kind;
    std::optional<SessionStateChange> change;
    std::optional<std::string> user;
    // The schedule items 0 to 3 and the event item 11 need a further page; the rest are complete
    // as they are.
    bool skipsDetails;
  } cases[] = {
      {Pick(0, false, "marta", false), TriggerKind::Time, noChange, anyUser, false},
      {Pick(1, false, "", false), TriggerKind::Daily, noChange, anyUser, false},
      {Pick(2, false, "", false), TriggerKind::Weekly, noChange, anyUser, false},
      {Pick(3, false, "", false), TriggerKind::MonthlyDate, noChange, anyUser, false},
      {Pick(3, true, "", false), TriggerKind::MonthlyDayOfWeek, noChange, anyUser, false},
      {Pick(4, false, "", false), TriggerKind::Boot, noChange, anyUser, true},
      {Pick(5, false, "WS\\marta", false), TriggerKind::Logon, noChange, "WS\\marta", true},
      {Pick(5, false, "  ", false), TriggerKind::Logon, noChange, anyUser, true},
      {Pick(6, false, "", false), TriggerKind::Idle, noChange, anyUser, true},
      {Pick(7, false, "", false), TriggerKind::SessionStateChange, S::RemoteConnect, anyUser, true},
      {Pick(7, false, "", true), TriggerKind::SessionStateChange, S::ConsoleConnect, anyUser, true},
      {Pick(8, false, "bob", false), TriggerKind::SessionStateChange, S::RemoteDisconnect, "bob",
       true},
      {Pick(8, false, "", true), TriggerKind::SessionStateChange, S::ConsoleDisconnect, anyUser,
       true},
      {Pick(9, false, "", false), TriggerKind::SessionStateChange, S::SessionLock, anyUser, true},
      {Pick(10, false, "", true), TriggerKind::SessionStateChange, S::SessionUnlock, anyUser, true},
      {Pick(11, false, "", false), TriggerKind::Event, noChange, anyUser, false},
      {Pick(12, false, "", false), TriggerKind::Registration, noChange, anyUser, true},
  };
  for (const auto& c : cases) {
    // Uses the item as an index, so the rows must stay within the list of names. The item out of
    // range is therefore tested after the loop.
    SCOPED_TRACE(kWizardTriggerItems[c.choice.item]);
    const Trigger t = WizardTrigger(c.choice);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.stateChange, c.change);
    EXPECT_EQ(t.userId, c.user);
    EXPECT_EQ(t.enabled, true);
    EXPECT_EQ(WizardSkipsDetails(c.choice.item), c.skipsDetails);
  }
  // The last valid row uses item 12, so 13 is the first position past it.
  EXPECT_THROW(WizardTrigger(Pick(13, false, "", false)), std::out_of_range);
}

TEST(TaskTriggers, TheDelayBoxEditsTheDelayOfItsKind) {
  const struct {
    TriggerKind kind;
    const char* field;  // "random", "delay" or "none"
  } cases[] = {{TriggerKind::Time, "random"},
               {TriggerKind::Daily, "random"},
               {TriggerKind::Weekly, "random"},
               {TriggerKind::MonthlyDate, "random"},
               {TriggerKind::MonthlyDayOfWeek, "random"},
               {TriggerKind::Logon, "delay"},
               {TriggerKind::Boot, "delay"},
               {TriggerKind::Registration, "delay"},
               {TriggerKind::SessionStateChange, "delay"},
               {TriggerKind::Event, "delay"},
               {TriggerKind::Idle, "none"},
               {TriggerKind::Unknown, "none"}};
  for (const auto& c : cases) {
    Trigger t;
    t.kind = c.kind;
    // DelayField returns a pointer into the trigger passed in, valid as long as that trigger
    // lives, or null where the kind has no delay.
    std::optional<std::string>* field = DelayField(t);
    // The address tells the fields apart, since both are still empty and their contents would not.
    const std::string which = !field ? "none" : field == &t.randomDelay ? "random" : "delay";
    EXPECT_EQ(which, c.field) << static_cast<int>(c.kind);
  }
}

TEST(TaskArguments, QuotedAsTheCommandLineReadsThemBack) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {{"Backup", "Backup"},
               {"Nightly backup", "\"Nightly backup\""},
               {"", "\"\""},
               {"tab\there", "\"tab\there\""},
               {"say \"hi\"", "\"say \\\"hi\\\"\""},
               {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
               {"a\\\"b", "\"a\\\\\\\"b\""},
               {"C:\\no\\spaces", "C:\\no\\spaces"},
               {"back\\\\slashes here", "\"back\\\\slashes here\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteArgument(c.argument), c.quoted);
  }
}

// The wizard's "Browse..." for the work folder opens on the application's drive.
TEST(TaskArguments, TheWorkFolderChooserStartsOnTheApplicationsDrive) {
  // Leading blanks and an opening quote are skipped, and a drive-relative "F:sync.exe" still gives
  // the root F:\. A network path needs both server and share. Without a drive or share the result
  // is empty, and variables such as %SystemRoot% are not expanded.
  const struct {
    const char* application;
    const char* start;
  } cases[] = {{"C:\\Program Files\\Corvane\\corvane.exe", "C:\\"},
               {"d:\\tools\\sync.exe", "d:\\"},
               {"\"E:\\My Tools\\sync.exe\"", "E:\\"},
               {"  F:sync.exe", "F:\\"},
               {"\\\\server\\share\\tools\\sync.exe", "\\\\server\\share\\"},
               {"\\\\server\\share", "\\\\server\\share\\"},
               {"\\\\server", ""},
               {"\\\\\\share\\x.exe", ""},
               {"%SystemRoot%\\notepad.exe", ""},
               {"notepad.exe", ""},
               {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application);
    EXPECT_EQ(WorkFolderStart(c.application), c.start);
  }
}

TEST(TaskArguments, TheWizardAddsTheTaskNameOnlyForThisProgram) {
  // The application is compared with this path without regard to case. On a match the task name is
  // added, quoted only where it needs it: "Nightly" stays bare. Typed arguments of blanks alone
  // are dropped, so no leading space remains.
  const char* own = "C:\\Program Files\\Corvane\\corvane.exe";
  const struct {
    const char* typed;
    const char* application;
    const char* name;
    const char* arguments;
  } cases[] = {{"-autostart", own, "Start web stack", "-autostart \"Start web stack\""},
               {"", own, "Start web stack", "\"Start web stack\""},
               {"  ", own, "Nightly", "Nightly"},
               {"-x", "c:\\program files\\corvane\\CORVANE.EXE", "A B", "-x \"A B\""},
               {"-x", "C:\\Windows\\notepad.exe", "A B", "-x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application);
    EXPECT_EQ(WizardArguments(c.typed, c.application, own, c.name), c.arguments);
  }
}

TEST(TaskTexts, StatusesKindsAndSelections) {
  const std::pair<TaskStatus, const char*> statuses[] = {
      {TaskStatus::Ready, "Ready"},
      {TaskStatus::Running, "Running"},
      {TaskStatus::Disabled, "Disabled"},
      {TaskStatus::HasNotRun, "Has not run"},
      {TaskStatus::NoMoreRuns, "No more runs"},
      {TaskStatus::NotScheduled, "Not scheduled"},
      {TaskStatus::Terminated, "Terminated"},
      {TaskStatus::NoValidTriggers, "No valid triggers"},
      {TaskStatus::Unknown, "Unknown"},
      {TaskStatus::Queued, "Queued"}};
  for (const auto& [status, text] : statuses) EXPECT_EQ(StatusText(status), text);

  using S = SessionStateChange;
  const struct {
    // The five schedule kinds have a type name each but share one begin text. For session triggers
    // the kind is not enough, and the state change selects both texts.
    TriggerKind kind;
    std::optional<SessionStateChange> change;
    const char* type;
    const char* begin;
  } kinds[] = {
      {TriggerKind::Time, {}, "Once", "On a schedule"},
      {TriggerKind::Daily, {}, "Daily", "On a schedule"},
      {TriggerKind::Weekly, {}, "Weekly", "On a schedule"},
      {TriggerKind::MonthlyDate, {}, "Monthly date", "On a schedule"},
      {TriggerKind::MonthlyDayOfWeek, {}, "Monthly day of the week", "On a schedule"},
      {TriggerKind::Idle, {}, "On idle", "On idle"},
      {TriggerKind::Boot, {}, "At startup", "At startup"},
      {TriggerKind::Logon, {}, "At logon", "At logon"},
      {TriggerKind::SessionStateChange, S::RemoteConnect, "On Session Connect",
       "On connection to user session"},
      {TriggerKind::SessionStateChange, S::ConsoleDisconnect, "On Session Disconnect",
       "On disconnect from user session"},
      {TriggerKind::SessionStateChange, S::SessionLock, "On lock", "On worstation lock"},
      {TriggerKind::SessionStateChange, S::SessionUnlock, "On unlock", "On worstation unlock"},
      {TriggerKind::Event, {}, "At event", "On an event"},
      {TriggerKind::Registration,
       {},
       "At task creation/modification",
       "At task creation/modification"},
      {TriggerKind::Unknown, {}, "(Unknown)", "(Unknown)"}};
  for (const auto& k : kinds) {
    Trigger t;
    t.kind = k.kind;
    t.stateChange = k.change;
    EXPECT_EQ(TriggerTypeName(t), k.type);
    EXPECT_EQ(TriggerBeginName(t), k.begin);
  }

  const struct {
    SelectionKind kind;
    // Bit 0 is the first item of each kind. 0b100000000101 has bits 0, 2 and 11 set: January,
    // March and December. Bit 14 is day 15, and bit 4 of the weeks is "Last". An empty set gives
    // an empty text.
    std::uint32_t set;
    const char* text;
  } selections[] = {
      {SelectionKind::Months, 0b100000000101, "January, March, December"},
      {SelectionKind::DaysOfMonth, 1u | (1u << 14) | days::kLastDayOfMonth, "1, 15, Last"},
      {SelectionKind::WeeksOfMonth, 0b10011, "First, Second, Last"},
      {SelectionKind::DaysOfWeek, days::kMonday | days::kFriday, "Monday, Friday"},
      {SelectionKind::DaysOfWeek, 0, ""}};
  for (const auto& s : selections) EXPECT_EQ(SelectionText(s.kind, s.set), s.text);

  // "1.10" must give the same index as 1.4, which holds only if the part after the dot is compared
  // as a number: 10 is above 4, while read as a decimal 1.10 would fall below 1.3. A missing or
  // unreadable version falls to index 2.
  const std::pair<std::optional<std::string>, std::size_t> versions[] = {
      {"1.6", 0}, {"1.4", 0}, {"1.10", 0}, {"1.3", 1}, {"1.2", 2}, {std::nullopt, 2}, {"2.x", 2}};
  for (const auto& [version, index] : versions) EXPECT_EQ(ConfigureForIndex(version), index);
}

TEST(TaskBoundaries, PickersReadAndWriteBoundariesKeepingTheZone) {
  const struct {
    const char* text;
    // Empty for a text that is refused: month 13, a blank in place of the T, missing seconds or an
    // incomplete zone such as "+1".
    std::optional<Boundary> read;
    const char* written;  // nullptr: as read
  } cases[] = {
      {"2026-12-15T08:05:09", Boundary{2026, 12, 15, 8, 5, 9, ""}, nullptr},
      {"2026-01-02T23:59:00Z", Boundary{2026, 1, 2, 23, 59, 0, "Z"}, nullptr},
      {"2026-01-02T00:00:00+01:00", Boundary{2026, 1, 2, 0, 0, 0, "+01:00"}, nullptr},
      // The pickers have no fraction of a second; the zone after it stays.
      {"2026-01-02T10:00:00.1234567-05:00", Boundary{2026, 1, 2, 10, 0, 0, "-05:00"},
       "2026-01-02T10:00:00-05:00"},
      {"2026-13-02T10:00:00", std::nullopt, nullptr},
      {"2026-01-02 10:00:00", std::nullopt, nullptr},
      {"2026-01-02T10:00", std::nullopt, nullptr},
      {"2026-01-02T10:00:00+1", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = ParseBoundary(c.text);
    EXPECT_EQ(read, c.read);
    // A refused text has nothing to format, and reading an empty optional would be undefined.
    if (read) {
      EXPECT_EQ(FormatBoundary(*read), c.written ? c.written : c.text);
    }
  }
}

TEST(TaskTriggerTexts, EveryKindHasItsLine) {
  // All triggers made here share one start, so the texts differ through the kind and its own
  // fields. Startup, idle and the other event-like kinds leave the time out of their line.
  auto make = [](TriggerKind kind) {
    Trigger t;
    t.kind = kind;
    t.startBoundary = "2026-12-15T08:30:00";
    return t;
  };
  Trigger once = make(TriggerKind::Time);
  Trigger daily = make(TriggerKind::Daily);
  daily.daysInterval = 3;
  Trigger weekly = make(TriggerKind::Weekly);
  weekly.weeksInterval = 2;
  weekly.daysOfWeek = days::kMonday | days::kFriday;
  Trigger byDate = make(TriggerKind::MonthlyDate);
  // Bit 0 is day 1, and the last day has a bit of its own, giving "1, Last". The months 1 | 4 are
  // bits 0 and 2: January and March.
  byDate.daysOfMonth = 1u | days::kLastDayOfMonth;
  byDate.months = 1 | 4;
  Trigger byWeekDay = make(TriggerKind::MonthlyDayOfWeek);
  byWeekDay.weeks = 1;
  byWeekDay.daysOfWeek = days::kSunday;
  // 0x800 is bit 11, counted from January as bit 0, so December.
  byWeekDay.months = 0x800;
  Trigger logon = make(TriggerKind::Logon);
  logon.userId = "PC\\ann";
  Trigger unlock = make(TriggerKind::SessionStateChange);
  unlock.stateChange = SessionStateChange::SessionUnlock;
  Trigger remote = make(TriggerKind::SessionStateChange);
  remote.stateChange = SessionStateChange::RemoteConnect;
  // Built without the lambda because that would set a start. The interval is unset as well, which
  // has to read "every day" and not name a number.
  Trigger noStart;
  noStart.kind = TriggerKind::Daily;
  const struct {
    Trigger trigger;
    const char* text;
  } cases[] = {
      {once, "At 08:30 on 2026-12-15"},
      {daily, "At 08:30 every 3 days"},
      {weekly, "At 08:30 every Monday, Friday of every 2 weeks"},
      {byDate, "At 08:30 on day 1, Last of January, March"},
      {byWeekDay, "At 08:30 on the First Sunday of December"},
      {logon, "At log on of PC\\ann"},
      {make(TriggerKind::Boot), "At system startup"},
      {make(TriggerKind::Idle), "When computer is idle"},
      {make(TriggerKind::Registration), "When the task is created or modified"},
      {unlock, "On workstation unlock of any user"},
      {remote, "On remote connection to the session of any user"},
      {make(TriggerKind::Event), "On an event"},
      {noStart, "At an unset time every day"},
  };
  for (const auto& c : cases) EXPECT_EQ(TriggerDescription(c.trigger), c.text);
}

// The action editor shows the e-mail and message actions Windows still stores but no longer
// runs, from their elements as the scheduler writes them.
TEST(TaskTexts, DeprecatedActionsShowTheirFields) {
  // The text goes through the real reader, so this also tests that the child elements of the old
  // actions survive parsing.
  const TaskFile file = ReadTaskFile(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <Actions Context=\"Author\">\r\n"
      "    <SendEmail>\r\n"
      "      <Server>smtp.example.com</Server>\r\n"
      "      <Subject>Backup done</Subject>\r\n"
      "      <To>ann@example.com</To>\r\n"
      "      <Cc>bob@example.com</Cc>\r\n"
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
      "    <SendEmail>\r\n"
      "      <Server>smtp.example.com</Server>\r\n"
      "    </SendEmail>\r\n"
      "    <Exec>\r\n"
      "      <Command>a.exe</Command>\r\n"
      "    </Exec>\r\n"
      "  </Actions>\r\n"
      "</Task>");
  // An ASSERT ends the test here, before the next line would dereference an empty optional.
  ASSERT_TRUE(file.definition.actions);
  const auto& actions = file.definition.actions->items;
  // The loop uses the same index for actions and expected, which has four entries, so the sizes
  // must agree before it runs.
  ASSERT_EQ(actions.size(), 4u);
  DeprecatedActionFields email;
  email.from = "pc@example.com";
  email.to = "ann@example.com";
  email.subject = "Backup done";
  // The Body element has two destinations: text for an e-mail and message for a message box.
  email.text = "All files copied.";
  // Several files are joined in document order with a comma and a blank.
  email.attachments = "C:\\Logs\\a.log, C:\\Logs\\b.log";
  email.server = "smtp.example.com";
  DeprecatedActionFields message;
  message.title = "Backup";
  message.message = "Insert the disk.";
  DeprecatedActionFields serverOnly;
  serverOnly.server = "smtp.example.com";
  // The last entry belongs to the Exec action, which must leave all the fields empty; the third
  // shows that elements missing from an e-mail come back empty too.
  const DeprecatedActionFields expected[] = {email, message, serverOnly, {}};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DeprecatedFieldsOf(actions[i]), expected[i]);
  }
}

}  // namespace
}  // namespace corvane::scheduler
