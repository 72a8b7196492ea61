// The settings backup as a registry editor file: each value type in the form the importer gives
// back exactly, the key tree depth first, and the file itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "autostart/RegistryExport.h"
#include "core/Exceptions.h"
#include "core/TextFile.h"
#include "fakes/FakeRegistry.h"

namespace corvane::testing {
namespace {

using autostart::RegistryValueLines;
using platform::RawRegistryValue;
using platform::RegistryHive;

// Checks the .reg text built from registry data, from single values up to whole key trees, and the
// file written from it. RegistryValueLines is tested alone on raw values; RegistryExportLines and
// ExportRegistryKey then run over a FakeRegistry that each test or case fills for itself, so no
// state passes between them. String data goes through Text, which encodes it as UTF-16LE and adds
// the two zero bytes that end a registry string. The later tests require that a name able to break
// the line format stops the export with EFileError and leaves no file.
std::string Text(const std::string& utf8) { return Utf8ToUtf16Le(utf8) + std::string(2, '\0'); }

// Plain strings and 4-byte numbers get the readable forms. The rest are spelled out as bytes after
// hex(n), where n is the type in hexadecimal, so type 11 gives hex(b), while binary, type 3, is
// plain hex. A string with a line break also goes out as bytes, because a quoted value has to stay
// on one line.
TEST(RegistryExport, EachValueTypeInTheImportersForm) {
  std::string sixty;
  // Each byte equals its index, so a lost or repeated byte at a wrap shows at once: the expected
  // lines hold 26, 25 and 9 bytes, ending at 3B for 59.
  for (int i = 0; i < 60; ++i) sixty += static_cast<char>(i);
  const struct {
    const char* what;
    std::string name;
    // Type number, then the raw bytes. Numbers are little-endian, so 78 56 34 92 reads as
    // 92345678. Their length is passed explicitly because a literal with zero bytes would
    // otherwise be cut at the first one.
    RawRegistryValue value;
    // More than one entry only where the value wraps: a wrapped line ends in a backslash and the
    // next starts with two spaces.
    std::vector<std::string> lines;
  } cases[] = {
      {"string", "LeftFontName", {1, Text("Tahoma")}, {"\"LeftFontName\"=\"Tahoma\""}},
      {"number",
       "LeftFontSize",
       {4, std::string("\x1F\0\0\0", 4)},
       {"\"LeftFontSize\"=dword:0000001F"}},
      {"high number",
       "Colour",
       {4, std::string("\x78\x56\x34\x92", 4)},
       {"\"Colour\"=dword:92345678"}},
      {"backslashes and quotes",
       "a\\b\"c",
       {1, Text("C:\\Program Files\\\"x\"")},
       {"\"a\\\\b\\\"c\"=\"C:\\\\Program Files\\\\\\\"x\\\"\""}},
      {"default value", "", {1, Text("x")}, {"@=\"x\""}},
      {"non-ANSI text",
       "Name",
       {1, Text("Gr\xC3\xBC\xC3\x9F"
                "e \xE6\x97\xA5")},
       {"\"Name\"=\"Gr\xC3\xBC\xC3\x9F"
        "e \xE6\x97\xA5\""}},
      {"expandable string", "Path", {2, Text("%A%")}, {"\"Path\"=hex(2):25,00,41,00,25,00,00,00"}},
      {"multi-string",
       "List",
       {7, Text("a") + Text("b") + std::string(2, '\0')},
       {"\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00"}},
      {"64-bit number",
       "Big",
       {11, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
       {"\"Big\"=hex(b):01,02,03,04,05,06,07,08"}},
      {"text with a line break",
       "Note",
       {1, Text("a\r\nb")},
       {"\"Note\"=hex(1):61,00,0D,00,0A,00,62,00,00,00"}},
      {"empty text without its NUL", "Empty", {1, ""}, {"\"Empty\"=hex(1):"}},
      {"empty binary", "Bin", {3, ""}, {"\"Bin\"=hex:"}},
      {"binary of 60 bytes",
       "Bin",
       {3, sixty},
       {"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18,19,"
        "\\",
        "  1A,1B,1C,1D,1E,1F,20,21,22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F,30,31,32,\\",
        "  33,34,35,36,37,38,39,3A,3B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RegistryValueLines(c.name, c.value), c.lines) << c.what;
}

TEST(RegistryExport, TheKeyAndItsSubkeysDepthFirstIntoAUtf16File) {
  FakeRegistry registry;
  const std::string root = "Software\\corvane64";
  registry.SetString(RegistryHive::CurrentUser, root, "A", "1");
  registry.SetDWord(RegistryHive::CurrentUser, root + "\\Custom", "Size", 8);
  // Tells depth first from breadth first: Inner must come before its parent's sibling Update.
  registry.SetString(RegistryHive::CurrentUser, root + "\\Custom\\Inner", "B", "x");
  registry.SetString(RegistryHive::CurrentUser, root + "\\Update", "PageUrl", "");
  // A sibling of the exported root, which must not appear in the result.
  registry.SetString(RegistryHive::CurrentUser, "Software\\Other", "C", "no");
  // Compared as a whole, so the blank line before each key header and the absence of one at the
  // end are part of the format.
  const std::vector<std::string> expected{
      "Windows Registry Editor Version 5.00",
      "",
      "[HKEY_CURRENT_USER\\Software\\corvane64]",
      "\"A\"=\"1\"",
      "",
      "[HKEY_CURRENT_USER\\Software\\corvane64\\Custom]",
      "\"Size\"=dword:00000008",
      "",
      "[HKEY_CURRENT_USER\\Software\\corvane64\\Custom\\Inner]",
      "\"B\"=\"x\"",
      "",
      "[HKEY_CURRENT_USER\\Software\\corvane64\\Update]",
      "\"PageUrl\"=\"\"",
  };
  // The backslashes around the root must not reach the headers.
  EXPECT_EQ(autostart::RegistryExportLines(registry, RegistryHive::CurrentUser, "\\" + root + "\\"),
            expected);

  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("corvane-regexport-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "backup.reg").string();
  autostart::ExportRegistryKey(registry, RegistryHive::CurrentUser, "\\" + root + "\\", file);
  // Read as raw bytes, so that the byte order mark FF FE is checked in the file itself and not
  // only through ReadTextFile's verdict.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const TextFileContents read = ReadTextFile(file);
  EXPECT_EQ(read.encoding, TextEncoding::Utf16LE);
  EXPECT_EQ(read.lines, expected);
  // A file that cannot be written is an error, never a silent success.
  EXPECT_THROW(autostart::ExportRegistryKey(registry, RegistryHive::CurrentUser, root,
                                            (folder / "missing" / "x.reg").string()),
               EFileError);
  std::filesystem::remove_all(folder);
}

// A name that someone else wrote into the settings key must not turn into lines of its own:
// the file is imported by an elevated registry editor, so an extra key line could reach any hive.
TEST(RegistryExport, NamesThatWouldAddLinesOrKeysAreRefusedNamingTheKey) {
  const std::string root = "Software\\corvane64";
  // Shaped like a key header of its own. The key name case drops its last bracket, because the
  // exporter closes the header itself: "Custom]", a line feed and the rest would then make two
  // complete headers.
  const std::string evilKey = "[HKEY_LOCAL_MACHINE\\Software\\Evil]";
  const struct {
    const char* what;
    std::string subKey;  // below root; empty: the value is in root itself
    std::string valueName;
    // Looked for inside the message. For a key name with a line break, only the part before the
    // break is expected, as in "Custom" for "Custom\r".
    std::string refusedKey;  // empty: exported, with `line` in the file
    std::string line;
  } cases[] = {
      {"value name with LF", "", "x\"=\"\"\n" + evilKey, "HKEY_CURRENT_USER\\" + root, ""},
      {"value name with CR", "", "x\r" + evilKey, "HKEY_CURRENT_USER\\" + root, ""},
      {"value name with CR LF in a subkey", "Custom", "a\r\n@",
       "HKEY_CURRENT_USER\\" + root + "\\Custom", ""},
      {"key name with LF", "Custom]\n" + evilKey.substr(0, evilKey.size() - 1), "A",
       "HKEY_CURRENT_USER\\" + root + "\\Custom]", ""},
      {"key name with CR", "Custom\r", "A", "HKEY_CURRENT_USER\\" + root + "\\Custom", ""},
      {"key name with a closing bracket", "a]b", "A", "HKEY_CURRENT_USER\\" + root + "\\a]b", ""},
      {"closing bracket in a value name is quoted", "", "a]b", "", "\"a]b\"=\"v\""},
      {"opening bracket in a key name", "[a", "A", "", "[HKEY_CURRENT_USER\\" + root + "\\[a]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new registry for each case, since a refused name left from an earlier one would make the
    // later exports fail too.
    FakeRegistry registry;
    // A harmless value beside the tested name: one bad name must fail the whole export, not just
    // be left out.
    registry.SetString(RegistryHive::CurrentUser, root, "Plain", "1");
    registry.SetString(RegistryHive::CurrentUser, c.subKey.empty() ? root : root + "\\" + c.subKey,
                       c.valueName, "v");
    if (c.refusedKey.empty()) {
      const auto lines = autostart::RegistryExportLines(registry, RegistryHive::CurrentUser, root);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
      continue;
    }
    // Caught by hand instead of with EXPECT_THROW because the message has to name the key.
    try {
      autostart::RegistryExportLines(registry, RegistryHive::CurrentUser, root);
      ADD_FAILURE() << "exported";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusedKey), std::string::npos) << e.what();
    }
  }
}

// The file must not exist afterwards, not even empty or holding the lines before the bad name.
TEST(RegistryExport, ARefusedNameLeavesNoFile) {
  FakeRegistry registry;
  registry.SetString(RegistryHive::CurrentUser, "Software\\corvane64", "x\n[HKEY_USERS\\y]", "v");
  const auto file = std::filesystem::temp_directory_path() /
                    ("corvane-regrefused-" +
                     std::to_string(::getpid()) + ".reg");
  EXPECT_THROW(autostart::ExportRegistryKey(registry, RegistryHive::CurrentUser,
                                            "Software\\corvane64", file.string()),
               EFileError);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(RegistryExport, DefaultBackupName) {
  // Date and time parts are padded to two digits, so 3, 7 become 0307 and 9, 5, 1 become 090501,
  // which lets names sort by time.
  EXPECT_EQ(autostart::DefaultBackupName("corvane", 2026, 3, 7, 9, 5, 1),
            "corvane64_20260307-090501.reg");
}

}  // namespace
}  // namespace corvane::testing
