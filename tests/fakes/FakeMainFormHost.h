#pragma once
// Records everything the main form asks of its window system.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "presentation/MenuStyleRules.h"
#include "shell/MainFormHost.h"

namespace corvane::testing {

class FakeMainFormHost : public shell::MainFormHost {
 public:
  // Set-up.
  bool mutexAlreadyExists = false;  // another instance holds the identity
  std::string fileVersion = "1.2.3.4";
  std::string windowsVersion = "Windows 11 [Version: 23H2] [Build: 22631.4037] 64 Bits Edition";

  // What happened, in order where it matters.
  std::vector<std::string> errorBoxes;
  std::vector<std::string> warningBoxes;
  std::vector<std::string> waitScreens;                // the text of every wait screen shown
  std::vector<shell::WaitScreenFont> waitScreenFonts;  // and its font
  // What runs behind a wait screen (the test points it at the form's ReadConfig).
  std::function<void()> reloadBehindWaitScreen;
  int terminationRequests = 0;
  std::vector<std::string> captions;
  std::vector<std::string> mutexNames;
  bool timerEnabled = false;
  std::uint32_t timerInterval = 0;
  std::vector<bool> timerStates;  // every SetStatusTimer call's `enabled`
  int trayImageSets = 0;
  const ImageListModel* trayImages = nullptr;
  const TrayIconModel* trayIcon = nullptr;
  std::vector<int> trayImageIndexes;  // every SetTrayImageIndex call
  std::vector<std::string> trayHints;
  int trayActivations = 0;
  int attachCalls = 0;
  PopupMenuModel* leftMenu = nullptr;
  PopupMenuModel* rightMenu = nullptr;
  std::vector<presentation::PendingMessage> messageWindows;  // every message shown
  std::vector<std::string> informationBoxes;
  std::vector<std::string> updateChecks;      // the page address of every start-up check
  std::vector<std::string> updateCheckRoots;  // and the extra roots it trusted
  std::function<void()> messageWindowFails;   // throws for an unreadable file
  struct ServiceNotice {
    std::string title, text, logPath;
  };
  std::vector<ServiceNotice> serviceNotices;
  bool restartTimerEnabled = false;
  std::uint32_t restartDelayMs = 0;
  std::vector<std::vector<std::string>> watchedServices;  // every WatchServices call

  void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
  void ShowWarningBox(const std::string& text) override { warningBoxes.push_back(text); }
  void ShowInformationBox(const std::string& text) override { informationBoxes.push_back(text); }
  void StartUpdateCheck(const std::string& url, const std::string& trustedRoots) override {
    updateChecks.push_back(url);
    updateCheckRoots.push_back(trustedRoots);
  }
  void ReloadWithWaitScreen(const std::string& text, shell::WaitScreenFont font) override {
    waitScreens.push_back(text);
    waitScreenFonts.push_back(font);
    if (reloadBehindWaitScreen) reloadBehindWaitScreen();
  }
  void RequestTermination() override { ++terminationRequests; }
  void SetCaption(const std::string& title) override { captions.push_back(title); }
  bool CreateSingleInstanceMutex(const std::string& name) override;
  void SetStatusTimer(bool enabled, std::uint32_t intervalMs) override;
  void SetTrayImages(const ImageListModel& images, const TrayIconModel& icon) override;
  void SetTrayImageIndex(int index) override { trayImageIndexes.push_back(index); }
  void SetTrayHint(const std::string& hint) override { trayHints.push_back(hint); }
  void ActivateTrayIcon() override { ++trayActivations; }
  void AttachMenus(PopupMenuModel* left, PopupMenuModel* right) override;
  void ShowMessageWindow(const presentation::PendingMessage& message) override {
    if (messageWindowFails) messageWindowFails();
    messageWindows.push_back(message);
  }
  void ShowServiceNotice(const std::string& title, const std::string& text,
                         const std::string& logPath) override {
    serviceNotices.push_back({title, text, logPath});
  }
  void SetRestartTimer(bool enabled, std::uint32_t delayMs) override {
    restartTimerEnabled = enabled;
    restartDelayMs = delayMs;
  }
  void WatchServices(const std::vector<std::string>& serviceNames) override {
    watchedServices.push_back(serviceNames);
  }
  std::string FileVersionText() override { return fileVersion; }
  std::string WindowsVersionText() override { return windowsVersion; }
};

}  // namespace corvane::testing
