// What a load leaves in the program INI file beside the exe: the program's own settings with
// their defaults, and, when the script is that file, the script tidied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e/Harness.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/AppearanceStore.h"
#include "presentation/StyleSections.h"

namespace corvane::testing::e2e {
namespace {

// One tagged block of an INI file: the name without its brackets and the non-empty lines below it,
// in file order. Sections returns these as a list rather than a map, so repeated names, or names
// differing only in case, stay apart and keep their places.
struct Section {
  std::string name;
  std::vector<std::string> lines;
};

// A new file may be written with a UTF-8 byte-order mark; the text is ASCII either way.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  // A byte-order mark left in place would hide the "[" of the first line from Sections and
  // ExpectTidy.
  std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end still counts; start then passes the size and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // A final line end adds no empty line: "a\r\n" gives {"a"}, while "a\r\n\r\n" gives {"a", ""}.
    // ExpectTidy relies on this to notice an empty line at the end of the file.
    start = end + 1;
  }
  return lines;
}

// A tag is "[" + name + "]", whatever follows the "]".
std::vector<Section> Sections(const std::vector<std::string>& lines) {
  std::vector<Section> sections;
  for (const auto& line : lines) {
    // The name needs at least one character: "[]" has its bracket at 1 and is taken as an ordinary
    // line. "[Config] ; main settings" gives "Config". Empty lines and those ahead of the first
    // tag are dropped, so their placing has to be checked on the raw lines.
    const std::size_t close = line.find(']');
    if (!line.empty() && line.front() == '[' && close != std::string::npos && close >= 2)
      sections.push_back({line.substr(1, close - 1), {}});
    else if (!line.empty() && !sections.empty())
      sections.back().lines.push_back(line);
  }
  return sections;
}

// The comparison is case-sensitive and the first match wins. The pointer leads into the caller's
// vector and is good only while that vector lives unchanged.
const Section* Find(const std::vector<Section>& sections, const std::string& name) {
  for (const auto& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// Splits at the first "=", so a value may hold more of them. Nothing is trimmed: "ID = x" has the
// key "ID " with its blank. A repeated key keeps its last value, and lines without "=" are left
// out.
std::map<std::string, std::string> Keys(const Section& section) {
  std::map<std::string, std::string> keys;
  for (const auto& line : section.lines)
    if (auto eq = line.find('='); eq != std::string::npos)
      keys[line.substr(0, eq)] = line.substr(eq + 1);
  return keys;
}

// Loads `folder` once (up to the titled window) and returns the program INI file's lines.
std::vector<std::string> IniAfterOneLoad(ProgramFolder& folder, const std::string& id,
                                         const std::vector<std::string>& arguments = {}) {
  // Leaving the function kills the program instead of quitting it, after the lines to return have
  // been made.
  CorvaneProcess corvane(folder, arguments);
  // The file is read as soon as the titled window is there, so the INI must be written by then.
  // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
  EXPECT_NE(corvane.WaitForWindow(MainWindowTitle(id)), nullptr);
  const auto text = folder.ReadIni();
  EXPECT_TRUE(text.has_value());
  return SplitLines(text.value_or(""));
}

// A failed ASSERT in here leaves only this function; the calling test carries on with its own
// checks.
void ExpectProgramSettings(const std::vector<Section>& sections) {
  const Section* wait = Find(sections, "ScreenWaitMessage");
  ASSERT_NE(wait, nullptr);
  const std::map<std::string, std::string> waitDefaults = {
      {"TitleApplication", "Corvane"},
      {"ServicesStatus1", "Start Services"},
      {"ServicesStatus2", "Services Started"},
      {"WaitMessage1", "To Be Patient !"},
      {"WaitMessage2", "Ready !"},
      {"WaitMessage3", "Warning !"},
      {"WaitRestartReadConfig", "Update settings !"},
      {"LongProcessing", "0"},
      {"LongProcessingScreen", "0"},
  };
  const auto keys = Keys(*wait);
  for (const auto& [key, value] : waitDefaults) {
    // Checked first because at() throws on a missing key. Further keys in this section are
    // allowed, unlike in Timer and Options, whose whole contents are compared.
    ASSERT_TRUE(keys.count(key)) << key;
    EXPECT_EQ(keys.at(key), value) << key;
  }

  const Section* timer = Find(sections, "Timer");
  ASSERT_NE(timer, nullptr);
  // The first load counts its start: 0 + 1, with 3 starts to a cycle.
  EXPECT_EQ(timer->lines, (std::vector<std::string>{"NumberStart=3", "CountStart=1"}));

  const Section* options = Find(sections, "Options");
  ASSERT_NE(options, nullptr);
  std::vector<std::string> names;
  // Comparing the names as a list fixes their order and rules out additional entries.
  for (const auto& line : options->lines) names.push_back(line.substr(0, line.find('=')));
  EXPECT_EQ(names, (std::vector<std::string>{"Corvane Build", "Corvane Version", "Corvane Mode",
                                             "Windows Version"}));
  const auto optionKeys = Keys(*options);
  EXPECT_EQ(optionKeys.at("Corvane Build"), "Release");
  EXPECT_EQ(optionKeys.at("Corvane Mode"), "64 Bits");
  // The two versions depend on the build and the machine, so they only have to be there.
  EXPECT_FALSE(optionKeys.at("Corvane Version").empty());
  EXPECT_FALSE(optionKeys.at("Windows Version").empty());
}

// One empty line before every section but the first, and no other empty line.
void ExpectTidy(const std::vector<std::string>& lines) {
  // Guards front() and back() below, and is where a missing INI file, which arrives as no lines,
  // stops the check.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind('[', 0), 0u) << lines.front();
  EXPECT_FALSE(lines.back().empty()) << "an empty line ends the file";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The loop starts at 1, so the line before exists. A tag needs an empty line above it and an
    // empty line needs a tag below it; together they allow exactly one, since the first of two in
    // a row is followed by no "[".
    const bool header = lines[i].size() > 1 && lines[i].front() == '[';
    if (header) {
      EXPECT_EQ(lines[i - 1], "") << "before " << lines[i];
    } else if (lines[i].empty()) {
      // Keeps the look at the next line inside the vector.
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1].rfind('[', 0), 0u)
          << "empty line " << i + 1 << " not before a section";
    }
  }
}

TEST(ProgramIni, ScriptInTheProgramIniIsTidiedAndGetsTheProgramSettings) {
  ProgramFolder folder;
  const std::string id = UniqueId("Tidy");
  // Untidy on purpose: leading blanks, two empty lines inside a section, a comment ahead of the
  // first section, ";" comments that go and "!" comments that stay, notes behind tags, and two
  // sections whose names differ only in case.
  folder.WriteScript(Lines({
      "; a comment before the first section",
      "[Config] ; main settings",
      "  ID = " + id,
      "! a lasting comment",
      "; a passing comment",
      "TrayIconAllRunning=0",
      "TrayIconSomeRunning=1",
      "",
      "",
      "TrayIconNoneRunning=2",
      "[Messages]",
      "AllRunningHint = all up",
      "[Menu.Right]",
      "Type: submenu; Caption: Extra; SubMenu: Menu.Extra",
      "[Notes]",
      "! first",
      "[Menu.Extra] ; my notes",
      "Type: item; Caption: \"Mode = dev\"; Action: exit",
      "[NOTES]",
      "! second occurrence, stays where it was",
  }));
  const auto lines = IniAfterOneLoad(folder, id);
  ExpectTidy(lines);
  const auto sections = Sections(lines);
  ExpectProgramSettings(sections);

  // Every line the script reader reads is where it was, as it was less its leading blanks.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Config] ; main settings"), 1);
  // Counted in the raw lines because Sections cuts off what follows the "]".
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Menu.Extra] ; my notes"), 1);
  const Section* config = Find(sections, "Config");
  ASSERT_NE(config, nullptr);
  // The whole list is compared, so order counts as well: "  ID = " has lost its leading blanks but
  // kept those around "=".
  EXPECT_EQ(config->lines,
            (std::vector<std::string>{"ID = " + id, "! a lasting comment", "TrayIconAllRunning=0",
                                      "TrayIconSomeRunning=1", "TrayIconNoneRunning=2"}));
  const Section* messages = Find(sections, "Messages");
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->lines, std::vector<std::string>{"AllRunningHint = all up"});
  const Section* extra = Find(sections, "Menu.Extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->lines,
            std::vector<std::string>{"Type: item; Caption: \"Mode = dev\"; Action: exit"});
  // Both spellings must be found; a tidy that merged sections regardless of case would lose one of
  // them.
  ASSERT_NE(Find(sections, "Notes"), nullptr);
  ASSERT_NE(Find(sections, "NOTES"), nullptr);
  EXPECT_EQ(Find(sections, "NOTES")->lines,
            std::vector<std::string>{"! second occurrence, stays where it was"});
  // Only a ";" at the start of a line is ruled out; the notes behind the tags remain.
  for (const auto& line : lines) EXPECT_NE(line.rfind(';', 0), 0u) << line;

  // The file as the first start left it loads again, without a word.
  CorvaneProcess second(folder);
  ASSERT_NE(second.WaitUntilLoaded(id), nullptr) << Describe(second);
  EXPECT_TRUE(second.MessageBoxes().empty()) << Describe(second);
  // Only the start counter moved.
  const auto again = SplitLines(folder.ReadIni().value_or(""));
  // The part compared ends where the program's settings begin, which leaves the start counter out.
  // The parameter has to be a reference: with a copy, the returned iterator would point into a
  // vector already gone.
  const auto scriptEnd = [](const std::vector<std::string>& l) {
    return std::find(l.begin(), l.end(), "[ScreenWaitMessage]");
  };
  EXPECT_EQ(std::vector<std::string>(again.begin(), scriptEnd(again)),
            std::vector<std::string>(lines.begin(), scriptEnd(lines)));
  QuitAndWait(second, id);
}

// A first start gives the menus' look its stored form: every appearance value with its type and
// default (one the user already has keeps its value) and the style sections' entries.
TEST(ProgramIni, AFirstStartWritesTheAppearanceValuesAndTheStyleSections) {
  // This key belongs to the user, not to the program folder, so it outlasts a run. It is cleared
  // first so that leftovers neither pass for fresh defaults nor upset the count, and again at the
  // end.
  const std::wstring key = L"Software\\corvane64\\Custom";
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  const std::wstring mine = L"Mine";
  // Creates the key if needed and plants one value before the start. The size is in bytes with the
  // terminator: "Mine" takes 5 * 2 = 10.
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"RightCaptionBarText", REG_SZ, mine.c_str(),
                  static_cast<DWORD>((mine.size() + 1) * sizeof(wchar_t)));
  ProgramFolder folder;
  const std::string id = UniqueId("Look");
  folder.WriteScript(Lines({"[Config]", "ID=" + id, "TrayIconAllRunning=0", "TrayIconSomeRunning=0",
                            "TrayIconNoneRunning=0"}));
  const auto sections = Sections(IniAfterOneLoad(folder, id));

  HKEY custom = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &custom), ERROR_SUCCESS);
  DWORD count = 0;
  // The one result asked for is the number of values in the key.
  RegQueryInfoKeyW(custom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  std::size_t expected = 0;
  for (const auto& row : presentation::AppearanceValues()) {
    for (const bool right : {true, false}) {
      const std::string name = right ? row.rightName : row.leftName;
      if (!right && name == row.rightName) continue;  // a value both menus share
      // A row adds 2 when the menus have separate names and 1 when they share one.
      ++expected;
      SCOPED_TRACE(name);
      wchar_t text[512] = {};
      // The call overwrites size with the length it found, so it has to start at the full 1024
      // bytes for each value. A longer value would fail the assertion instead of being cut.
      DWORD type = 0, size = sizeof text;
      ASSERT_EQ(RegQueryValueExW(custom, platform::win32::Utf8ToWide(name).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(text), &size),
                ERROR_SUCCESS);
      if (row.kind == presentation::AppearanceKind::Text) {
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        const std::string value = platform::win32::WideToUtf8(text);
        // The planted value must survive; every other text has its table default.
        EXPECT_EQ(value,
                  name == "RightCaptionBarText" ? "Mine" : (right ? row.rightText : row.leftText));
      } else {
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        DWORD number = 0;
        // The number arrives as raw bytes in the wchar_t buffer; copying them out avoids reading
        // the array through a pointer of another type.
        std::memcpy(&number, text, sizeof number);
        EXPECT_EQ(number, right ? row.rightNumber : row.leftNumber);
      }
    }
  }
  // The loop proves that each expected value exists; the equal count proves that the program wrote
  // no others.
  EXPECT_EQ(count, expected);
  RegCloseKey(custom);
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());

  for (const auto& entry : presentation::StyleSectionDefaults()) {
    const Section* section = Find(sections, entry.section);
    ASSERT_NE(section, nullptr) << entry.section;
    EXPECT_EQ(Keys(*section).at(entry.key), entry.value) << entry.key;
  }
}

// An editor that holds the file open keeps it from being replaced: the program says so once and
// runs on the script it read, instead of ending at its first start.
TEST(ProgramIni, AFileThatCannotBeWrittenGivesOneWarningAndTheProgramRuns) {
  ProgramFolder folder;
  const std::string id = UniqueId("HeldIni");
  const std::string script = MinimalScript(id);
  folder.WriteScript(script);
  // Sharing only reads lets the program read its script, while opening the file for writing,
  // deleting or renaming it is refused as long as this handle is open.
  const HANDLE held =
      CreateFileW(platform::win32::Utf8ToWide(folder.IniPath()).c_str(), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CorvaneProcess corvane(folder);
  const auto box = corvane.WaitForMessageBox();
  ASSERT_TRUE(box.has_value()) << Describe(corvane);
  EXPECT_EQ(box->caption, "Corvane");
  // Only the start of the text is compared, as the reason after "[EFileError] " comes from the
  // failure itself.
  EXPECT_EQ(box->text.rfind("Could not update the program INI file \"" + folder.IniPath() +
                                "\". Corvane goes on with the script it has read.\r\n[EFileError] ",
                            0),
            0u)
      << box->text;
  // The box waits for its button, so it is answered before the loaded window is waited for. The
  // empty list two lines on shows that no second warning followed.
  Dismiss(*box);
  EXPECT_NE(corvane.WaitUntilLoaded(id), nullptr) << Describe(corvane);
  EXPECT_TRUE(corvane.MessageBoxes().empty()) << Describe(corvane);
  // Released before the folder is cleaned up, since a file held without delete sharing cannot be
  // removed.
  CloseHandle(held);
  EXPECT_EQ(folder.ReadIni(), script);
  QuitAndWait(corvane, id);
}

// The script carries what a tidy would strip, a ";" comment and empty lines at the end, so equal
// bytes afterwards show that it was left alone. The folder starts without a corvane.ini, so the
// settings go into a new file.
TEST(ProgramIni, ScriptFromScriptfileStaysAsWrittenAndTheProgramIniGetsTheSettings) {
  ProgramFolder folder;
  const std::string id = UniqueId("ScriptFile");
  const std::string script = "; kept\r\n" + MinimalScript(id) + "\r\n\r\n";
  folder.WriteFile("stack.ini", script);
  const auto lines = IniAfterOneLoad(folder, id, {"-scriptfile=stack.ini"});
  ExpectTidy(lines);
  ExpectProgramSettings(Sections(lines));
  // No [Config] here means the script's own sections were not copied into the program INI.
  EXPECT_EQ(Find(Sections(lines), "Config"), nullptr);
  EXPECT_EQ(folder.ReadFile("stack.ini"), script);
}

}  // namespace
}  // namespace corvane::testing::e2e
