#include "core/IniFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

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

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

bool IsSectionHeader(std::string_view trimmed) {
  return trimmed.size() > 1 && trimmed.front() == '[' && trimmed.back() == ']';
}

// "key = value" becomes "key=value"; lines without "=" stay as they are.
std::string NormalizeLine(std::string_view trimmed) {
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::string(trimmed);
  return std::string(Trim(trimmed.substr(0, equals))) + "=" +
         std::string(Trim(trimmed.substr(equals + 1)));
}

bool IsKeyLine(std::string_view line) { return line.find('=') != std::string_view::npos; }

std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('=')); }

bool HasKey(std::string_view line, std::string_view key) {
  return IsKeyLine(line) && SameText(KeyOf(line), key);
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

void IniFile::Load(const std::string& path) {
  TextFileContents contents = ReadTextFile(path);
  path_ = path;
  state_ = contents.state;
  encoding_ = contents.state == FileReadState::Read ? contents.encoding : TextEncoding::Utf8Bom;
  sections_.clear();

  // A repeated section (any case) adds its lines to the first one: the script reader reads every
  // occurrence, so dropping them would silently lose menu items of a script kept in this file.
  // Key lookups still see the first occurrence's value first.
  Section* current = nullptr;
  for (const std::string& line : contents.lines) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (IsSectionHeader(trimmed)) {
      // Not trimmed: "[ A ]" names another section than "[A]" for the script reader.
      const std::string name(trimmed.substr(1, trimmed.size() - 2));
      current = Find(name);
      if (!current) current = &sections_.emplace_back(Section{name, {}});
      continue;
    }
    if (current) current->lines.push_back(NormalizeLine(trimmed));
  }
}

void IniFile::Save() const {
  if (path_.empty()) throw EFileError("Could not save the INI file: it has no file name");
  if (state_ == FileReadState::Unreadable)
    throw EFileError("Could not save \"" + path_ +
                     "\": the file could not be read, so it is left as it is");
  std::vector<std::string> lines;
  for (const Section& section : sections_) {
    lines.push_back("[" + section.name + "]");
    lines.insert(lines.end(), section.lines.begin(), section.lines.end());
    lines.emplace_back();
  }
  WriteTextFile(path_, lines, encoding_);
}

const IniFile::Section* IniFile::Find(const std::string& name) const {
  for (const Section& section : sections_)
    if (SameText(section.name, name)) return &section;
  return nullptr;
}

IniFile::Section* IniFile::Find(const std::string& name) {
  return const_cast<Section*>(std::as_const(*this).Find(name));
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  if (const Section* found = Find(section))
    for (const std::string& line : found->lines)
      if (HasKey(line, key)) return line.substr(line.find('=') + 1);
  return defaultValue;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  std::string_view number = text;
  if (number.starts_with('+') && !number.substr(1).starts_with('-')) number.remove_prefix(1);
  int value = 0;
  const char* end = number.data() + number.size();
  const auto result = std::from_chars(number.data(), end, value);
  if (result.ec != std::errc{} || result.ptr != end) return defaultValue;
  return value;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  const std::string line = OneLine(key) + "=" + OneLine(value);
  Section* target = Find(section);
  if (!target) target = &sections_.emplace_back(Section{OneLine(section), {}});
  for (std::string& existing : target->lines) {
    if (HasKey(existing, key)) {
      existing = line;
      return;
    }
  }
  target->lines.push_back(line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::EraseSection(const std::string& section) {
  std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
}

bool IniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  if (const Section* found = Find(section))
    for (const std::string& line : found->lines)
      if (HasKey(line, key)) return true;
  return false;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* found = Find(section))
    for (const std::string& line : found->lines)
      if (IsKeyLine(line)) keys.emplace_back(KeyOf(line));
  return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::string ProgramIniPath(const std::string& exePath) {
  // Windows takes "/" as a folder separator too; a dot in a folder name is no extension.
  const std::size_t folderEnd = exePath.find_last_of(":\\/");
  const std::size_t dot = exePath.rfind('.');
  if (dot == std::string::npos || (folderEnd != std::string::npos && dot < folderEnd))
    return exePath + ".ini";
  return exePath.substr(0, dot) + ".ini";
}

void TidyIniFile(const std::string& path) {
  TextFileContents contents = ReadTextFile(path);
  if (contents.state == FileReadState::Missing) return;
  if (contents.state == FileReadState::Unreadable)
    throw EFileError("Could not tidy \"" + path + "\": the file could not be read");

  std::erase_if(contents.lines, [](const std::string& line) { return line.empty(); });
  std::vector<std::string> tidy;
  tidy.reserve(contents.lines.size() * 2);
  bool seenHeader = false;
  for (std::string& line : contents.lines) {
    if (IsSectionHeader(Trim(line))) {
      if (seenHeader && !tidy.empty() && !Trim(tidy.back()).empty()) tidy.emplace_back();
      seenHeader = true;
    }
    tidy.push_back(std::move(line));
  }
  WriteTextFile(path, tidy, contents.encoding);
}

}  // namespace corvane
