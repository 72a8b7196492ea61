#pragma once
// What an unwatched or elevated `corvane-cert renew` trusts. An order record says which names to
// order on which account, from which server, with which key and CA bundle: whoever can put one
// in the folder orders certificates on the owner's account and makes the run read files of their
// choice. A run with administrator rights, or the daily task (its command line carries
// --scheduled), therefore acts only on a folder, records and named files that no account but
// the user and the machine's administrators can change; it says which and why otherwise.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "certificates/acme/Renewal.h"
#include "platform/Elevation.h"
#include "platform/WriteAccess.h"

namespace corvane::certcli {

// Whether a renew run is held to those rules: elevated, or started by its daily task.
bool RenewalIsGuarded(platform::Elevation& elevation, bool scheduled);

// Each throws ECertificateError naming the path and who else can change it.
void RequireOwnFolder(platform::WriteAccess& access, const std::filesystem::path& folder);
void RequireOwnRecord(platform::WriteAccess& access, const std::filesystem::path& recordFile);
// A key or CA bundle a record names (`file` resolved already). In the record's folder it is
// checked alone; elsewhere its folder must be closed to others too, or the file could be
// swapped for another.
void RequireOwnNamedFile(platform::WriteAccess& access, const std::filesystem::path& file,
                         const std::filesystem::path& folder, std::string_view what);

// The lines of text for the writers, "A; B".
std::string WritersText(const std::vector<std::string>& writers);

}  // namespace corvane::certcli
