#pragma once
// The splash screen's texts: those it shows while the program starts, and the status line it
// shows when start-up ends.
#include <string>

#include "core/IniFile.h"
#include "shell/MainForm.h"

namespace corvane {

// [ScreenWaitMessage] values read before any window exists; empty or 0 when missing.
struct StartupTexts {
  int LongProcessingScreen = 0;  // 1: the splash screen is shown
  std::string TitleApplication, ServicesStatus1, WaitMessage1;
};
StartupTexts ReadStartupTexts(const IniFile& programIni);

// [ScreenWaitMessage] values the splash screen's close handler shows; empty when missing.
struct SplashCloseTexts {
  std::string ServicesStatus2, WaitMessage2, WaitMessage3;
};
SplashCloseTexts ReadSplashCloseTexts(const IniFile& programIni);

// What the close handler puts into the splash labels after the status passes.
struct SplashCloseView {
  std::string Label1;  // ServicesStatus2
  std::string Label2;  // the hint of the last pass
  std::string Label3;  // WaitMessage2 when a service is listed as on, else empty
  std::string Label4;  // the status line
  std::string Label5;  // WaitMessage3 when none is listed as on, else empty
};

// "[name On] " entries for services found running, then "[name Off] " entries for the others,
// each list from the last service to the first, with "zeffo" removed in any letter case.
SplashCloseView BuildSplashCloseView(const ServiceStatusTables& tables,
                                     const SplashCloseTexts& texts);

}  // namespace corvane
