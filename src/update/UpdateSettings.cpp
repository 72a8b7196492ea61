/*
 * Keeps the update preferences in the current user's registry and turns an update page that was
 * already read into the start-up message. The readers open the key anew on each call and hold no
 * state, so a change counts from the next call on. They answer a std::exception from the registry
 * as if the value were absent, while SetCheckUpdate lets one through to its caller.
 * StartupUpdateMessage uses neither registry nor network, just the PageRead it is given.
 */
#include "update/UpdateSettings.h"

#include <fstream>
#include <iterator>

#include "core/AsciiText.h"
#include "core/TextFile.h"

namespace corvane::update {

namespace {

std::string UpdateKey(const std::string& settingsKey) { return settingsKey + "\\Update"; }

}  // namespace

bool GetCheckUpdate(platform::Registry& registry, const std::string& settingsKey) {
  try {
    auto key = registry.OpenKey(platform::RegistryHive::CurrentUser, UpdateKey(settingsKey), false);
    // The match is exact: "true" or "1" count as not wanted, like a missing value.
    return key && key->ReadString("CheckUpdate").value_or("") == "True";
  } catch (const std::exception&) {
    return false;
  }
}

void SetCheckUpdate(platform::Registry& registry, const std::string& settingsKey, bool wanted) {
  auto key = registry.CreateKey(platform::RegistryHive::CurrentUser, UpdateKey(settingsKey));
  if (!key) return;
  // "Not wanted" is stored by removing the value, which GetCheckUpdate reads the same way as any
  // text other than "True".
  if (wanted)
    key->WriteString("CheckUpdate", "True");
  else
    key->DeleteValue("CheckUpdate");
}

std::string UpdatePageUrl(platform::Registry& registry, const std::string& settingsKey) {
  try {
    auto key = registry.OpenKey(platform::RegistryHive::CurrentUser, UpdateKey(settingsKey), false);
    if (!key) return {};
    std::string url(text::TrimView(key->ReadString("PageUrl").value_or("")));
    // An address typed without a scheme is taken as https: the page vouches for the download,
    // so it is never read over plain http unless the user wrote "http://" on purpose.
    if (!url.empty() && url.find("://") == std::string::npos) url = "https://" + url;
    const std::string upper = text::UpperCase(url);
    const bool web = (upper.rfind("HTTP://", 0) == 0 && url.size() > 7) ||
                     (upper.rfind("HTTPS://", 0) == 0 && url.size() > 8);
    return web ? url : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

UpdateRoots UpdateTrustedRoots(platform::Registry& registry, const std::string& settingsKey) {
  std::string path;
  try {
    if (auto key =
            registry.OpenKey(platform::RegistryHive::CurrentUser, UpdateKey(settingsKey), false))
      path = text::TrimView(key->ReadString("CaBundle").value_or(""));
  } catch (const std::exception&) {
    path.clear();  // unreadable: the system's roots only, as without the setting
  }
  if (path.empty()) return {};
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no characters, so it ends here too. Just the marker is
  // looked for; the certificate data is not parsed at this point.
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return {{},
            "Cannot read trusted roots from " + path +
                " (the CaBundle setting): it is missing or holds no PEM certificate."};
  return {std::move(pem), {}};
}

std::optional<std::string> StartupUpdateMessage(const std::string& installed,
                                                const PageRead& read) {
  const std::string offered = read.ok ? read.page.productVersion : std::string();
  // A failed read leaves `offered` empty, so IsNewer is not asked about it.
  if (offered.empty() || !IsNewer(installed, offered)) return std::nullopt;
  return "New Update Available:\r\nCorvane(zeffomanager)\r\nCurrent Version: " + installed +
         "\r\nNew Version: " + offered + ".";
}

}  // namespace corvane::update
