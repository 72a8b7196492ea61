/*
 * Reads the splash screen's texts from one INI section and composes the labels it shows at the
 * end. The closing view combines those texts with the service tables, which must already hold the
 * results of a status pass.
 */
#include "shell/SplashStatus.h"

#include <algorithm>

#include "script/ScriptText.h"

namespace corvane {

namespace {
constexpr const char* kSection = "ScreenWaitMessage";
}

StartupTexts ReadStartupTexts(const IniFile& programIni) {
  StartupTexts texts;
  texts.LongProcessingScreen = programIni.ReadInteger(kSection, "LongProcessingScreen", 0);
  texts.TitleApplication = programIni.ReadString(kSection, "TitleApplication", "");
  texts.ServicesStatus1 = programIni.ReadString(kSection, "ServicesStatus1", "");
  texts.WaitMessage1 = programIni.ReadString(kSection, "WaitMessage1", "");
  return texts;
}

SplashCloseTexts ReadSplashCloseTexts(const IniFile& programIni) {
  return {programIni.ReadString(kSection, "ServicesStatus2", ""),
          programIni.ReadString(kSection, "WaitMessage2", ""),
          programIni.ReadString(kSection, "WaitMessage3", "")};
}

SplashCloseView BuildSplashCloseView(const ServiceStatusTables& tables,
                                     const SplashCloseTexts& texts) {
  std::string onText, offText;
  // Services past the tables' last slot were never recorded, so they are not listed.
  const int listed = std::clamp(tables.ServiceCount, 0, ServiceStatusTables::kSlots);
  // Each entry is put in front of its list, which reverses the order: A on, B off and C on give
  // "[C On] [A On] [B Off] ". A blank running name alone decides that a slot counts as off.
  for (int i = 0; i < listed; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const std::string& running = tables.RunningServiceNames[slot];
    if (!script::Trim(running).empty())
      onText = "[" + running + " On] " + onText;
    else
      offText = "[" + tables.StoppedServiceNames[slot] + " Off] " + offText;
  }
  SplashCloseView view;
  view.Label4 = script::ReplaceTextAll(onText + offText, "zeffo", "");
  view.Label1 = texts.ServicesStatus2;
  view.Label2 = tables.CurrentHintText;
  // Tests the list as it was before the removal above, so a service whose name is removed entirely
  // still counts as on.
  if (!onText.empty())
    view.Label3 = texts.WaitMessage2;
  else
    view.Label5 = texts.WaitMessage3;
  return view;
}

}  // namespace corvane
