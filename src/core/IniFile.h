#pragma once
// The in-memory INI file: the whole file is read at once, changed in memory and written back
// whole by Save(). Section names and keys are compared without regard to ASCII case.
//
// Of the file as read it keeps only what a reader of sections needs: the lines after the first
// section header, trimmed, without empty lines and without ";" comments, with the blanks around
// the first "=" removed. Lines without "=" (such as "!" comments) stay as they are. When a
// section name occurs more than once, the later occurrences' lines join the first one, where
// the section stays.
#include <string>
#include <vector>

#include "core/TextFile.h"

namespace corvane {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(const std::string& path) { Load(path); }

  // Replaces the contents with those of the file. A missing file reads as empty, and so does
  // one that cannot be read; ReadState() tells the two apart.
  void Load(const std::string& path);
  // Writes every section: "[" + name + "]", its lines, one empty line; in the encoding the file
  // was read in. A new file is written as UTF-8 with a byte-order mark, which holds any text
  // and which Notepad and our reader both recognise. Throws EFileError, also when the file
  // was there but could not be read: it is not replaced by what little we know of it.
  void Save() const;

  const std::string& Path() const { return path_; }
  FileReadState ReadState() const { return state_; }
  TextEncoding Encoding() const { return encoding_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // The default when the key is missing or its value is not a whole decimal 32-bit number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // Replaces the first line with this key or adds one at the end of the section, adding the
  // section at the end of the file if needed. Line breaks in the texts become spaces: they
  // would split the line and could make up sections of their own.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);

  void EraseSection(const std::string& section);
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The keys of the section's "key=value" lines, in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  // The section names in file order.
  std::vector<std::string> ReadSections() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };

  const Section* Find(const std::string& name) const;
  Section* Find(const std::string& name);

  std::string path_;
  TextEncoding encoding_ = TextEncoding::Utf8Bom;
  FileReadState state_ = FileReadState::Missing;
  std::vector<Section> sections_;
};

// The program INI file of an executable: its extension (the text after the last dot that
// follows the last colon or slash) replaced by ".ini", or ".ini" appended when there is none.
std::string ProgramIniPath(const std::string& exePath);

// Tidies a file for people who read it: removes empty lines and puts one empty line before
// every section header but the first. Keeps the file's encoding; a missing file stays missing.
// Throws EFileError when the file cannot be read or written.
void TidyIniFile(const std::string& path);

}  // namespace corvane
