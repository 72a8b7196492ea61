/*
 * Keeps the arguments of each call for the test to inspect. Tray images, icon and menus are kept
 * as bare pointers, so the caller's models must outlive any use of them here.
 */
#include "fakes/FakeMainFormHost.h"

namespace corvane::testing {

bool FakeMainFormHost::CreateSingleInstanceMutex(const std::string& name) {
  mutexNames.push_back(name);
  return mutexAlreadyExists;
}

void FakeMainFormHost::SetStatusTimer(bool enabled, std::uint32_t intervalMs) {
  timerEnabled = enabled;
  timerInterval = intervalMs;
  timerStates.push_back(enabled);
}

void FakeMainFormHost::SetTrayImages(const ImageListModel& images, const TrayIconModel& icon) {
  ++trayImageSets;
  trayImages = &images;
  trayIcon = &icon;
}

void FakeMainFormHost::AttachMenus(PopupMenuModel* left, PopupMenuModel* right) {
  ++attachCalls;
  leftMenu = left;
  rightMenu = right;
}

}  // namespace corvane::testing
