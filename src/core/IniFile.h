#pragma once
// The in-memory INI file: the whole file is read at once, changed in memory and written back
// whole by Save(). Section names and keys are compared without regard to ASCII case.
//
// The program INI file is also the default menu script, so a rewrite must never change what the
// script reader reads from it. Of the file as read the object drops only what the reader skips
// anyway: empty lines and ";" comments. Every other line stays in its place with the text it
// had, less its leading blanks: section tags with any note after the "]", "!" comments, lines
// before the first section, and every occurrence of a repeated section. A line is a section tag
// by the reader's own rule (core/AsciiText.h). Lookups see the first occurrence of a section
// first and ignore blanks around a key and its value; the lines the program writes are
// "key=value".
#include <string>
#include <vector>

#include "core/TextFile.h"

namespace corvane {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(const std::string& path) { Load(path); }

  // The object as if a file held these lines; no path, nothing read from disk.
  static IniFile FromLines(const std::vector<std::string>& lines);
  // What Save() writes, as lines.
  std::vector<std::string> Lines() const;

  // Replaces the contents with those of the file. A missing file reads as empty, and so does
  // one that cannot be read; ReadState() tells the two apart.
  void Load(const std::string& path);
  // Writes the lines before the first section, then every section: its tag line, its lines, one
  // empty line; in the encoding the file was read in. A new file is written as UTF-8 with a
  // byte-order mark, which holds any text and which Notepad and our reader both recognise. Throws
  // EFileError, also when the file was there but could not be read (it is not replaced by what
  // little we know of it) and when its bytes would not survive being written back in their
  // encoding.
  void Save() const;

  const std::string& Path() const { return path_; }
  FileReadState ReadState() const { return state_; }
  TextEncoding Encoding() const { return encoding_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // The default when the key is missing or its value is not a whole decimal 32-bit number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // Replaces the first line with this key or adds one at the end of the section's first
  // occurrence, adding the section at the end of the file if needed. Line breaks in the texts
  // become spaces: they would split the line and could make up sections of their own.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);

  void EraseSection(const std::string& section);  // every occurrence
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The keys of the section's "key=value" lines, in file order, over all its occurrences; a
  // "!" comment names no key.
  std::vector<std::string> ReadSection(const std::string& section) const;
  // Every line of the section as an entry name: a "key=value" line's key, any other line as it
  // stands.
  std::vector<std::string> ReadSectionNames(const std::string& section) const;
  // The section names in file order, each once.
  std::vector<std::string> ReadSections() const;

 private:
  struct Section {
    std::string name;
    std::string tag;  // the tag line as read; "[" + name + "]" for a section the program added
    std::vector<std::string> lines;
  };

  void Parse(const std::vector<std::string>& lines);
  const Section* Find(const std::string& name) const;
  Section* Find(const std::string& name);

  std::string path_;
  TextEncoding encoding_ = TextEncoding::Utf8Bom;
  FileReadState state_ = FileReadState::Missing;
  bool writesBackUnchanged_ = true;
  std::vector<std::string> preamble_;  // lines before the first section tag
  std::vector<Section> sections_;      // file order; a repeated name stays where it was
};

// The program INI file of an executable: its extension (the text after the last dot that
// follows the last colon or slash) replaced by ".ini", or ".ini" appended when there is none.
std::string ProgramIniPath(const std::string& exePath);

// Tidies a file for people who read it: removes empty lines and puts one empty line before
// every section tag but the first. Keeps the file's encoding; a missing file stays missing.
// Throws EFileError when the file cannot be read or written.
void TidyIniFile(const std::string& path);
// The same on lines in memory.
std::vector<std::string> TidyIniLines(std::vector<std::string> lines);

}  // namespace corvane
