#pragma once
// What the settings window's about pages show, without their windows: the version line, the
// proverb, the change log, the licence and the "Apps" text from the program INI file.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/IniFile.h"

namespace corvane::settings {

// "Release Version " + the file version + " 64 Bits". A product version that names more than
// the file version (a build that is not from a release's tag) follows it in brackets.
std::string ReleaseVersionText(std::string_view fileVersion, std::string_view productVersion = {});

// The 27 proverbs, one of which the about page shows.
std::span<const std::string_view> Proverbs();
// The proverb for a random number (any value: each proverb has the same chance).
std::string_view ProverbFor(std::uint32_t random);

inline constexpr std::string_view kChangelogNote =
    "The changelog.txt file was not found. Replace this file with another one of the same name.";

// The "What's New" text: changelog.txt of the program's folder; when it is missing, the note,
// which is also written as a new changelog.txt when the folder lets us (a read-only program
// folder is not an error: the page shows the note all the same).
std::string WhatsNewText(const std::string& programFolder);

// The licence page: Corvane's licence terms and the warranty disclaimer.
std::string_view LicenceText();

inline constexpr std::string_view kAboutTextHint =
    "Enter your application information in the AboutText section.";

// The "Apps" page: the entry names of [AboutText], one per line. A file without the section gets
// it with the hint entry; `save` is called after that write (the caller saves the file).
std::string AppsText(IniFile& ini, const std::function<void()>& save);

}  // namespace corvane::settings
