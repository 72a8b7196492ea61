/*
 * Composes the texts that the about pages display, with no window code, so each function can be
 * called on its own. The version line, proverb and licence come from arguments and constants
 * alone. The change log and the "Apps" text are read from files, and both create their missing
 * source with a hint for the user, which makes these two readers also writers. Texts of several
 * lines are joined with CR LF, as Windows edit controls expect.
 */
#include "settings/AboutPages.h"

#include "core/TextFile.h"

namespace corvane::settings {

namespace {

// ProverbFor takes the length from the array, so it follows an added entry by itself; the order
// decides which proverb a given number yields.
constexpr std::string_view kProverbs[] = {
    "A friend is not so soon gotten as lost.",
    "A bird in the hand is worth two in the bush.",
    "Bacchus has drowned more men, than Neptune.",
    "Better late than never.",
    "Curiosity killed the cat.",
    "Desperate diseases require desperate remedies.",
    "Eat, drink and be merry.",
    "Great minds think alike.",
    "He that goes a borrowing, goes a sorrowing.",
    "Knowledge is power.",
    "Little brooks make great rivers.",
    "Man does what he can, but God what he will.",
    "Never say never.",
    "Never put off to tomorrow what can be done today.",
    "No news is good news.",
    "Out of sight, out of mind.",
    "Shameless craving must have a shameful nay.",
    "Sufficient unto the day is the evil thereof.",
    "Triumph without peril brings no glory.",
    "Things hardly attained, are long retained.",
    "Two heads are better than one.",
    "United we stand, divided we fall.",
    "Time and tie wait for no man.",
    "There are none so deaf as those who will not hear.",
    "Speech is silver, but silence is golden.",
    "Revenge is a dish best savored cold.",
    "Never praise a ford, till you get over.",
};

constexpr std::string_view kLicence =
    "Corvane\r\n"
    "\r\n"
    "This program is free software; you can redistribute it and/or modify it under the terms of "
    "the GNU General Public License as published by the Free Software Foundation; either version "
    "2 of the License, or (at your option) any later version.\r\n"
    "\r\n"
    "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. "
    "See the GNU General Public License for more details.\r\n"
    "\r\n"
    "You should have received a copy of the GNU General Public License along with this program; "
    "if not, see https://www.gnu.org/licenses/.\r\n"
    "\r\n"
    "Disclaimer: Corvane starts, stops and configures services and programs of your machine as "
    "your menu script tells it to. You use it at your own risk; the authors are not liable for "
    "any damage or loss of data that its use may cause.\r\n"
    "\r\n"
    "Third-party software in this program:\r\n"
    "- Poppler (PDF rendering), GNU General Public License version 2: "
    "https://poppler.freedesktop.org/\r\n"
    "- FreeType, used under the GNU General Public License version 2. Portions of this software "
    "are copyright (c) The FreeType Project (https://freetype.org). All rights reserved.\r\n"
    "- MinGW-w64 runtime and winpthreads, Copyright (c) 2011 mingw-w64 project, MIT licence.\r\n"
    "The full notices are in THIRD-PARTY-NOTICES.md of the source.\r\n";

// The separator goes before each line but the first, so no line break trails: "a" and "b" give
// "a\r\nb", and an empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string ReleaseVersionText(std::string_view fileVersion, std::string_view productVersion) {
  std::string text = "Release Version " + std::string(fileVersion);
  // "1.2.3" says nothing that "1.2.3.0" does not; "1.2.3-g0123456789" does.
  if (!productVersion.empty() && !fileVersion.starts_with(productVersion))
    text += " (" + std::string(productVersion) + ")";
  return text + " 64 Bits";
}

std::span<const std::string_view> Proverbs() { return kProverbs; }

std::string_view ProverbFor(std::uint32_t random) {
  // The remainder keeps any number within the array: 30 % 27 is 3, the fourth proverb.
  return kProverbs[random % std::size(kProverbs)];
}

std::string WhatsNewText(const std::string& programFolder) {
  // The name is appended as it stands, so programFolder must end with a path separator.
  const std::string path = programFolder + "changelog.txt";
  TextFileContents file = ReadTextFile(path);
  if (file.state == FileReadState::Read) return JoinLines(file.lines);
  // Only a missing file is created. In any other state that is not Read the note is shown without
  // writing, so an existing file that could not be read is not overwritten.
  if (file.state == FileReadState::Missing) {
    try {
      WriteTextFile(path, {std::string(kChangelogNote)}, TextEncoding::Ansi);
    } catch (const std::exception&) {
      // A program folder we may not write to: the page shows the note all the same.
    }
  }
  return std::string(kChangelogNote);
}

std::string_view LicenceText() { return kLicence; }

std::string AppsText(IniFile& ini, const std::function<void()>& save) {
  // The test is for the section and not for its entries: a section the user has emptied stays
  // empty and gives an empty text.
  if (!ini.SectionExists("AboutText")) {
    // The hint is written as the entry's name with an empty value, because the page shows names
    // and not values.
    ini.WriteString("AboutText", std::string(kAboutTextHint), "");
    if (save) save();
  }
  return JoinLines(ini.ReadSectionNames("AboutText"));
}

}  // namespace corvane::settings
