#pragma once
// The update preferences under <settings key>\Update: whether the user wants to hear of new
// versions (CheckUpdate = "True"), and where the update page is (PageUrl, empty by default: no
// request at all then). Also the start-up check's verdict.
#include <optional>
#include <string>

#include "platform/Registry.h"
#include "update/UpdateCheck.h"

namespace corvane::update {

// A key that cannot be opened reads as "not wanted"; one that cannot be written changes nothing.
bool GetCheckUpdate(platform::Registry& registry, const std::string& settingsKey);
void SetCheckUpdate(platform::Registry& registry, const std::string& settingsKey, bool wanted);

// The update page's address when it is an http or https URL, with "https://" put in front of one
// written without a scheme; empty otherwise.
std::string UpdatePageUrl(platform::Registry& registry, const std::string& settingsKey);

// The roots the CaBundle setting names (a PEM file: a company's own CA), trusted besides the
// system's for the update page and its download. Both empty without the setting; `error` says
// why a file the setting names cannot be used (then nothing should be asked: the user meant the
// server to be checked against those roots).
struct UpdateRoots {
  std::string pem;
  std::string error;
};
UpdateRoots UpdateTrustedRoots(platform::Registry& registry, const std::string& settingsKey);

// The start-up check's message when the page offers a newer version than `installed`; nothing
// when it does not or the page could not be read.
std::optional<std::string> StartupUpdateMessage(const std::string& installed, const PageRead& read);

}  // namespace corvane::update
