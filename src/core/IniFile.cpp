/*
 * Holds an INI file in memory as lines: a preamble, then the sections in file order, repeated ones
 * kept apart. Load or FromLines fills the object through Parse, the read and write methods search
 * the lines directly, and Save turns them back into text by way of Lines. What Load learned about
 * the file, its state, its encoding and whether it can be written back unchanged, decides whether
 * Save may replace it and how. The Tidy functions work on raw lines instead and do not use the
 * class.
 */
#include "core/IniFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/AsciiText.h"
#include "core/Exceptions.h"

namespace corvane {
namespace {

// Only blanks: a NUL or other control character at the end of a line is content.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

using text::SameText;

bool IsSectionTag(std::string_view line) {
  return text::ParseSectionTag(line).kind == text::SectionTagKind::Tag;
}

bool IsKeyLine(std::string_view line) { return line.find('=') != std::string_view::npos; }

// Without a "=" the whole line is the key, which ReadSectionNames relies on.
std::string_view KeyOf(std::string_view line) { return Trim(line.substr(0, line.find('='))); }

// The first "=" divides the line, so "a=b=c" has the value "b=c". Callers make sure that there is
// one.
std::string_view ValueOf(std::string_view line) { return Trim(line.substr(line.find('=') + 1)); }

bool HasKey(std::string_view line, std::string_view key) {
  return IsKeyLine(line) && SameText(KeyOf(line), key);
}

// A line break inside a key, value or section name would be read back as a further line, perhaps
// even as a section tag.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::string NotRewrittenMessage(const std::string& path) {
  return "Could not save \"" + path +
         "\": its text has bytes that the system's code page cannot read back unchanged, so it is "
         "left as it is (saving it as UTF-8 in an editor lets Corvane update it)";
}

}  // namespace

void IniFile::Load(const std::string& path) {
  TextFileContents contents = ReadTextFile(path);
  path_ = path;
  state_ = contents.state;
  // A file that was not read has no encoding to keep, so a new one is saved as UTF-8 with a
  // byte-order mark.
  encoding_ = contents.state == FileReadState::Read ? contents.encoding : TextEncoding::Utf8Bom;
  writesBackUnchanged_ = contents.writesBackUnchanged;
  Parse(contents.lines);
}

// Sets no path, and Save refuses an object without one.
IniFile IniFile::FromLines(const std::vector<std::string>& lines) {
  IniFile ini;
  ini.state_ = FileReadState::Read;
  ini.Parse(lines);
  return ini;
}

void IniFile::Parse(const std::vector<std::string>& lines) {
  preamble_.clear();
  sections_.clear();
  // Nothing moves: the menu script reader reads this file too, and it takes every line where it
  // stands (a repeated section's lines in file order, text before the first section as a fault
  // that must not vanish).
  std::vector<std::string>* current = &preamble_;
  for (const std::string& line : lines) {
    const std::string_view kept = TrimLeft(line);
    // Empty lines and ";" comments are dropped here, so a later Save writes the file without them.
    if (kept.empty() || kept.front() == ';') continue;
    const text::SectionTag tag = text::ParseSectionTag(kept);
    if (tag.kind == text::SectionTagKind::Tag) {
      // From here on lines go to the section just added, even if an earlier one has the same name.
      // `current` is taken anew each time, so no pointer from before the container grew is used
      // again.
      current =
          &sections_.emplace_back(Section{std::string(tag.name), std::string(kept), {}}).lines;
      continue;
    }
    // A malformed tag such as "[]" also lands here, as an ordinary line of the current section.
    current->emplace_back(kept);
  }
}

std::vector<std::string> IniFile::Lines() const {
  std::vector<std::string> lines = preamble_;
  for (const Section& section : sections_) {
    lines.push_back(section.tag);
    lines.insert(lines.end(), section.lines.begin(), section.lines.end());
    // The blank line sets sections apart. Parse drops it again, so repeated loading and saving
    // does not pile them up.
    lines.emplace_back();
  }
  return lines;
}

void IniFile::Save() const {
  if (path_.empty()) throw EFileError("Could not save the INI file: it has no file name");
  // Writing now would replace content that this object has never seen. A missing file passes this
  // test and is created.
  if (state_ == FileReadState::Unreadable)
    throw EFileError("Could not save \"" + path_ +
                     "\": the file could not be read, so it is left as it is");
  if (!writesBackUnchanged_) throw EFileError(NotRewrittenMessage(path_));
  WriteTextFile(path_, Lines(), encoding_);
}

const IniFile::Section* IniFile::Find(const std::string& name) const {
  for (const Section& section : sections_)
    if (SameText(section.name, name)) return &section;
  return nullptr;
}

IniFile::Section* IniFile::Find(const std::string& name) {
  // Casting const away is sound because this overload is called on an object that is not const.
  return const_cast<Section*>(std::as_const(*this).Find(name));
}

// Sections of the same name act as one, searched in file order, and the first line with the key
// wins. A key with nothing after its "=" gives the empty text, not the default.
std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  for (const Section& found : sections_)
    if (SameText(found.name, section))
      for (const std::string& line : found.lines)
        if (HasKey(line, key)) return std::string(ValueOf(line));
  return defaultValue;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  std::string_view number = text;
  // std::from_chars takes a minus but no plus, so the plus is removed: "+5" reads as 5. "+-5"
  // keeps its plus and falls back to the default instead of becoming -5.
  if (number.starts_with('+') && !number.substr(1).starts_with('-')) number.remove_prefix(1);
  int value = 0;
  const char* end = number.data() + number.size();
  const auto result = std::from_chars(number.data(), end, value);
  // The number must fill the whole value: "12a", an empty value and one too large for an int all
  // give the default.
  if (result.ec != std::errc{} || result.ptr != end) return defaultValue;
  return value;
}

// Searches in the same order as ReadString, so the line it replaces is the one a later read finds,
// and further duplicates stay as they are.
void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  const std::string line = OneLine(key) + "=" + OneLine(value);
  for (Section& found : sections_) {
    if (!SameText(found.name, section)) continue;
    for (std::string& existing : found.lines) {
      if (HasKey(existing, key)) {
        existing = line;
        return;
      }
    }
  }
  // No section of this name has the key yet, so the line goes to the end of the first one, or of a
  // new section at the end of the file.
  Section* target = Find(section);
  if (!target) {
    const std::string name = OneLine(section);
    target = &sections_.emplace_back(Section{name, "[" + name + "]", {}});
  }
  target->lines.push_back(line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::EraseSection(const std::string& section) {
  // Removes every section of that name; if one were left, its values would show through in later
  // reads.
  std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
}

bool IniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  for (const Section& found : sections_)
    if (SameText(found.name, section))
      for (const std::string& line : found.lines)
        if (HasKey(line, key)) return true;
  return false;
}

// Keys come in file order and a repeated key is listed each time.
std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  for (const Section& found : sections_)
    if (SameText(found.name, section))
      for (const std::string& line : found.lines)
        // A "!" line is a comment to the script reader even when it holds a "=": the style
        // sections number their entries by position, so a counted comment shifts them all.
        if (IsKeyLine(line) && line.front() != '!') keys.emplace_back(KeyOf(line));
  return keys;
}

std::vector<std::string> IniFile::ReadSectionNames(const std::string& section) const {
  std::vector<std::string> names;
  for (const Section& found : sections_)
    if (SameText(found.name, section))
      for (const std::string& line : found.lines)
        if (!Trim(line).empty()) names.emplace_back(Trim(KeyOf(line)));
  return names;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& section : sections_)
    if (Find(section.name) == &section) names.push_back(section.name);
  return names;
}

std::string ProgramIniPath(const std::string& exePath) {
  // Windows takes "/" as a folder separator too; a dot in a folder name is no extension.
  const std::size_t folderEnd = exePath.find_last_of(":\\/");
  const std::size_t dot = exePath.rfind('.');
  // In "C:\My.App\tool" the last dot is at 5 and the last separator at 9, so the dot belongs to
  // the folder and ".ini" is appended to the whole path.
  if (dot == std::string::npos || (folderEnd != std::string::npos && dot < folderEnd))
    return exePath + ".ini";
  return exePath.substr(0, dot) + ".ini";
}

std::vector<std::string> TidyIniLines(std::vector<std::string> lines) {
  // Lines made of blanks alone are not empty and stay; the test before a tag below counts them as
  // a separator.
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  std::vector<std::string> tidy;
  // Each line brings at most one blank line with it, so twice the count is enough.
  tidy.reserve(lines.size() * 2);
  bool seenTag = false;
  for (std::string& line : lines) {
    if (IsSectionTag(line)) {
      // The first tag gets no blank line, even after text that precedes it. "[A]", "x=1", "[B]"
      // becomes "[A]", "x=1", "", "[B]".
      if (seenTag && !tidy.empty() && !Trim(tidy.back()).empty()) tidy.emplace_back();
      seenTag = true;
    }
    tidy.push_back(std::move(line));
  }
  return tidy;
}

// Works on the raw lines, so comments survive, unlike in a load and save through IniFile. A
// missing file is left missing, while one that cannot be read or written back unchanged raises an
// error before anything is written.
void TidyIniFile(const std::string& path) {
  TextFileContents contents = ReadTextFile(path);
  if (contents.state == FileReadState::Missing) return;
  if (contents.state == FileReadState::Unreadable)
    throw EFileError("Could not tidy \"" + path + "\": the file could not be read");
  if (!contents.writesBackUnchanged) throw EFileError(NotRewrittenMessage(path));
  WriteTextFile(path, TidyIniLines(std::move(contents.lines)), contents.encoding);
}

}  // namespace corvane
