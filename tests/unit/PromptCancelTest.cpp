// A cancelled input prompt abandons the action that asked and starts afresh: the configuration is
// read again and the startup list runs again, but only once that action has unwound (a reload
// inside it would free it while it runs; the sanitizers watch that), and a prompt of the startup
// list itself never brings the list back.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeActionSeams.h"
#include "unit/MainFormFixture.h"

namespace corvane::testing {
namespace {

using Events = std::vector<std::string>;

struct RecordingHost : FakeMainFormHost {
  Events* events = nullptr;
  void AttachMenus(PopupMenuModel* left, PopupMenuModel* right) override {
    events->push_back("load");
    FakeMainFormHost::AttachMenus(left, right);
  }
};

class PromptCancelTest : public MainFormFixture {};

TEST_F(PromptCancelTest, ReloadsAndRunsTheStartupListOnceTheActionHasUnwound) {
  // "None" marks the startup list; "ResetServices" is what a click list does after its prompt.
  struct Case {
    const char* name;
    const char* startupList;
    bool reloadClickedDuringPrompt;
    Events atCreate, afterClick;
  };
  const Case cases[] = {
      {"prompt in a click list",
       "Action: None\n",
       false,
       {"load", "startup"},
       {"prompt", "load", "startup"}},
      {"\"ReadConfig\" clicked while the prompt is open",
       "Action: None\n",
       true,
       {"load", "startup"},
       {"prompt", "load", "startup"}},
      {"prompt in the startup list too",
       "Action: None\nAction: RUN; FileName: %Answer%.exe\n",
       false,
       {"load", "startup", "prompt"},
       {"prompt", "load", "startup", "prompt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeActionSeams fakes;
    Events events;
    RecordingHost recording;
    recording.events = &events;
    std::ofstream(IniPath(), std::ios::binary)
        << kMainFormConfig
        << "[Variables]\nType: prompt; Name: Answer; PromptCaption: Site; PromptText: Which?; "
           "DefaultValue: web\n"
        << "[StartupAction]\n"
        << c.startupList
        << "[LeftClickAction]\nAction: RUN; FileName: %Answer%.exe\nAction: ResetServices\n";
    form = std::make_unique<TMainForm>(
        recording, MainFormSeams{{&registry, &environment, &services, &images, &folders},
                                 [&](const PromptRequest& request) -> std::optional<std::string> {
                                   EXPECT_EQ(request.caption, "Site");
                                   events.push_back("prompt");
                                   if (c.reloadClickedDuringPrompt) form->ReadConfig();
                                   return std::nullopt;
                                 }});
    form->OnBuiltInAction = [&](TCvBuiltInAction& action) {
      events.push_back(action.BuiltInAction == TBuiltInAction::biaNone
                           ? "startup"
                           : std::string(BuiltInActionName(action.BuiltInAction)));
      form->BuiltInActionExecute(action);
    };

    form->Create();
    EXPECT_EQ(events, c.atCreate);
    events.clear();
    form->TrayIconMouseDown(TrayMouseButton::Left);
    EXPECT_EQ(events, c.afterClick);
    EXPECT_FALSE(form->ReloadPending());
    EXPECT_TRUE(fakes.launcher.starts.empty());
    EXPECT_TRUE(recording.errorBoxes.empty()) << recording.errorBoxes.front();
    EXPECT_EQ(recording.terminationRequests, 0);
    form.reset();  // before the host it talks to
  }
}

// A prompt the script asks while it is read, cancelled at the first load, ended the program with
// no word at all: the tray icon simply never came. A reload cancelled the same way keeps the last
// load and stays silent.
TEST_F(PromptCancelTest, ACancelAtTheFirstLoadSaysWhyTheProgramEnds) {
  const std::string script =
      std::string(kMainFormConfig) +
      "[Variables]\nType: prompt; Name: Site; PromptCaption: Site; PromptText: Which?\n"
      "Type: static; Name: Root; Value: C:\\www\\%Site%\n";
  std::ofstream(IniPath(), std::ios::binary) << script;
  bool cancel = true;
  form = std::make_unique<TMainForm>(
      host, MainFormSeams{{&registry, &environment, &services, &images, &folders},
                          [&](const PromptRequest&) -> std::optional<std::string> {
                            if (cancel) return std::nullopt;
                            return std::string("web");
                          }});
  form->Create();
  EXPECT_EQ(host.terminationRequests, 1);
  EXPECT_EQ(host.warningBoxes, std::vector<std::string>({FirstLoadCancelledText("Site")}));
  EXPECT_NE(host.warningBoxes.at(0).find("\"Site\""), std::string::npos);
  EXPECT_NE(host.warningBoxes.at(0).find("Corvane ends"), std::string::npos);
  EXPECT_TRUE(host.errorBoxes.empty());

  // The same script read successfully, then a reload whose prompt is cancelled.
  host.warningBoxes.clear();
  host.terminationRequests = 0;
  cancel = false;
  form = std::make_unique<TMainForm>(
      host, MainFormSeams{{&registry, &environment, &services, &images, &folders},
                          [&](const PromptRequest&) -> std::optional<std::string> {
                            if (cancel) return std::nullopt;
                            return std::string("web");
                          }});
  form->Create();
  ASSERT_EQ(host.terminationRequests, 0);
  cancel = true;
  form->ReadConfig();
  EXPECT_EQ(host.terminationRequests, 0);
  EXPECT_TRUE(host.warningBoxes.empty()) << host.warningBoxes.front();
  EXPECT_TRUE(host.errorBoxes.empty()) << host.errorBoxes.front();
  form.reset();
}

}  // namespace
}  // namespace corvane::testing
