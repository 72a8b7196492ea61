// corvane-check as a command: command line, exit codes, the one-line error report, the program
// arguments after "--", the JSON dump and its escaping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/CheckCommand.h"
#include "app/JsonWriter.h"
#include "fakes/FakeEnvironment.h"
#include "fakes/FakeImageLoader.h"
#include "fakes/FakeKnownFolders.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServiceControlManager.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using check::RunCheck;

// Opens in binary so that line ends reach the comparison untouched. A file that cannot be opened
// gives an empty string, so a missing fixture shows up as a mismatch.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty: an empty pattern matches at every
// position and the loop would never finish.
std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Just enough JSON to walk the dump: objects keep their keys in the written order, texts keep
// their escapes as written.
struct JsonValue {
  enum class Type { Scalar, String, Array, Object } type = Type::Scalar;
  std::string text;
  std::vector<JsonValue> elements;
  std::vector<std::pair<std::string, JsonValue>> members;

  // Throws instead of returning an empty value, so a test that looks up an absent key fails with
  // the key's name. Where a key occurs twice, the first one is found.
  const JsonValue& operator[](std::string_view key) const {
    for (const auto& [name, value] : members)
      if (name == key) return value;
    throw std::runtime_error("no member \"" + std::string(key) + "\"");
  }
  const JsonValue& operator[](std::size_t index) const { return elements.at(index); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& member : members) keys.push_back(member.first);
    return keys;
  }
};

// A recursive-descent parser with a single position that moves forward and is never reset, so each
// parser reads one document. It holds a view, not a copy: the text must outlive the parser, as
// `r.out` does in DumpedItem. Errors leave as std::runtime_error with the offset reached.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}
  JsonValue Document() {
    JsonValue value = Value();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at offset " + std::to_string(pos_));
  }
  // The cast matters for bytes from 0x80 up: where char is signed they are negative, and
  // std::isspace is undefined for such values.
  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Steps over the character only when it matches, so callers can ask for an optional token and
  // try another one on false.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("'") + c + "' expected");
  }
  std::string String() {
    Expect('"');
    std::string text;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      // A backslash is copied here and the character behind it by the next line without being
      // looked at, so an escaped quote does not end the text: x\"y in the input comes back as the
      // same four characters.
      if (text_[pos_] == '\\') text += text_[pos_++];
      if (pos_ < text_.size()) text += text_[pos_++];
    }
    if (pos_++ >= text_.size()) Fail("unterminated text");
    return text;
  }
  JsonValue Value() {
    JsonValue value;
    SkipBlanks();
    if (Take('{')) {
      value.type = JsonValue::Type::Object;
      // An empty object has to be recognised before the loop, which demands a member each time
      // round. For the same reason a comma before the closing brace is an error: String() then
      // finds '}' where it expects a quote.
      if (Take('}')) return value;
      do {
        std::string key = String();
        Expect(':');
        value.members.emplace_back(std::move(key), Value());
      } while (Take(','));
      Expect('}');
    } else if (Take('[')) {
      value.type = JsonValue::Type::Array;
      if (Take(']')) return value;
      do value.elements.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (pos_ < text_.size() && text_[pos_] == '"') {
      value.type = JsonValue::Type::String;
      value.text = String();
    } else {
      // A scalar runs up to the next comma, closing bracket, space or newline, and its spelling is
      // not checked. If nothing stands there, as behind the comma in "[1,]", the parse fails.
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             std::string_view(",}] \n").find(text_[pos_]) == std::string_view::npos)
        ++pos_;
      if (pos_ == start) Fail("value expected");
      value.text = std::string(text_.substr(start, pos_ - start));
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Runs the command in-process against fakes. gtest builds a new fixture for each test, so a file
// or variable that one test adds is not seen by the next. SetUp fills the defaults, a test adjusts
// them, and Run passes `system` to RunCheck.
class CheckCommandTest : public ::testing::Test {
 protected:
  FakeRegistry registry;
  FakeEnvironment environment;
  FakeServiceControlManager serviceManager;
  FakeImageLoader images;
  FakeKnownFolders folders;
  check::CheckSystem system;
  fs::path dir;

  struct Result {
    int code;
    std::string out, err;
  };

  void SetUp() override {
    // `system` holds the addresses of the fakes, so what a test adds to them after SetUp still
    // takes effect.
    system = {&registry, &environment, &serviceManager, &images, &folders, "1.2.3.4"};
    // The checker's own arguments and path must never reach the reader.
    environment.arguments = {"-site=from-the-real-command-line"};
    // The images fake has no file in this folder. If a relative picture were resolved against it,
    // "tray.ico" would not load and the clean cases would exit with 1.
    environment.executablePath = "C:\\Elsewhere\\corvane-check.exe";
    images.files["C:\\Stack\\tray.ico"] = {};
    serviceManager.Add("StackWeb", "Stack Web Server");
    // Parameterised cases are named "Name/N": one folder level, so TearDown removes it all.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::temp_directory_path() /
          ("corvane-check-test-" +
           std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string WriteScript(std::string_view text) {
    fs::path path = dir / "script.ini";
    // Binary mode keeps newlines, the byte order mark and invalid bytes as the test wrote them.
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before its path is returned. A second call overwrites the first script.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  Result Run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    int code = RunCheck(arguments, system, out, err);
    return {code, out.str(), err.str()};
  }
};

// A clean script around one variable line, whose value the tray icon path uses.
constexpr std::string_view kTrayFromVariable =
    "[Variables]\n"
    "VARIABLE\n"
    "[Config]\n"
    "TrayIcon=%Icon%\n";

struct OutcomeCase {
  const char* name;
  const char* script;  // "VARIABLE" in it is replaced by `variable`
  const char* variable;
  std::vector<std::string> arguments;  // "{script}" stands for the script file
  int code;
  // For exit code 2 this is just the first line; the test appends the usage line.
  const char* err;  // "{script}" stands for the script file as given
  // No row sets it, so each one also demands that nothing reaches stdout, the failing --dump
  // included.
  const char* out = "";
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

const std::string kUsage = std::string(check::CheckUsageLine()) + "\n";
// Copied into kOutcomes while that array is initialised. Globals of one source file are
// initialised in the order of their definitions, so this must stay above the table.
const std::vector<std::string> kScriptOnly = {"--program-dir", "C:\\Stack", "{script}"};

const OutcomeCase kOutcomes[] = {
    {"Clean", "[Config]\nTrayIcon=tray.ico\n", "", kScriptOnly, 0, ""},
    {"ParseErrorAtItsLine", "[Config]\nTrayIcon=tray.ico\n\n[StartupAction]\nAction: jump\n", "",
     kScriptOnly, 1, "{script}:5: [EParseError] Unknown action type \"JUMP\"\n"},
    {"DumpPrintsNothingOnError",
     "[Config]\nTrayIcon=tray.ico\n[StartupAction]\nAction: jump\n",
     "",
     {"--dump", "--program-dir", "C:\\Stack", "{script}"},
     1,
     "{script}:4: [EParseError] Unknown action type \"JUMP\"\n"},
    {"ErrorInNestedSectionReportsInnerLine",
     "[StartupAction]\nAction: multi; Actions: Inner\n[Inner]\nAction: "
     "run\n[Config]\nTrayIcon=tray.ico\n",
     "", kScriptOnly, 1, "{script}:4: [EParseError] Parameter \"FileName\" expected\n"},
    {"MissingTrayIconReportsLastLine", "[Config]\nID=x\n\n", "", kScriptOnly, 1,
     "{script}:3: [EParseError] No tray icon was specified. Please assign a tray icon by using one "
     "of the TrayIcon* directives in the [Config] section\n"},
    {"EmptyFileReportsLineZero", "", "", kScriptOnly, 1,
     "{script}:0: [EParseError] No tray icon was specified. Please assign a tray icon by using one "
     "of the TrayIcon* directives in the [Config] section\n"},
    {"RelativePicturesResolveAgainstProgramDir",
     "[Config]\nTrayIcon=tray.ico\n",
     "",
     {"--program-dir=D:\\Other", "{script}"},
     1,
     "{script}:2: [EParseError] Could not load the file \"tray.ico\" specified in the directive "
     "\"TrayIcon\"\n"},
    {"UninstalledServiceIsFine",
     "[Services]\nName: NotThere\nName: StackWeb\n[Config]\nTrayIcon=tray.ico\n", "", kScriptOnly,
     0, ""},

    // Program arguments after "--" are exactly what COMMANDLINE variables see.
    {"CommandLineFromArgumentsAfterDashDash",
     kTrayFromVariable.data(),
     "Type: commandline; Name: Icon; ParamName: icon",
     {"--program-dir", "C:\\Stack", "{script}", "--", "-other=1", "-ICON=tray.ico"},
     0,
     ""},
    {"CommandLineValueIsUsed",
     kTrayFromVariable.data(),
     "Type: commandline; Name: Icon; ParamName: icon",
     {"--program-dir", "C:\\Stack", "{script}", "--", "-icon=absent.ico"},
     1,
     "{script}:4: [EParseError] Could not load the file \"absent.ico\" specified in the directive "
     "\"TrayIcon\"\n"},
    {"CommandLineNotGiven", kTrayFromVariable.data(),
     "Type: commandline; Name: Icon; ParamName: icon", kScriptOnly, 1,
     "{script}:2: [EParseError] Command-line parameter \"icon\" not found\n"},
    {"OptionsAfterDashDashBelongToTheProgram",
     kTrayFromVariable.data(),
     "Type: commandline; Name: Icon; ParamName: icon",
     {"--program-dir", "C:\\Stack", "{script}", "--", "--dump", "-icon=tray.ico", "--help"},
     0,
     ""},
    {"PromptAnswersItsDefault", kTrayFromVariable.data(),
     "Type: prompt; Name: Icon; PromptText: Which icon?; DefaultValue: tray.ico", kScriptOnly, 0,
     ""},
    {"RegistryMissingKeyTakesDefault", kTrayFromVariable.data(),
     "Type: registry; Name: Icon; Root: HKLM; Key: Software\\X; ValueName: V; DefaultValue: "
     "tray.ico",
     kScriptOnly, 0, ""},
    {"RegistryMissingKeyWithoutDefault", kTrayFromVariable.data(),
     "Type: registry; Name: Icon; Root: HKLM; Key: Software\\X; ValueName: V", kScriptOnly, 1,
     "{script}:2: [EParseError] Could not open registry key \"HKLM\\Software\\X\"\n"},

    // Usage: exit 2, the problem and the usage line on stderr.
    {"NoArguments", "", "", {}, 2, "corvane-check: no script named\n"},
    {"OnlyProgramArguments", "", "", {"--", "{script}"}, 2, "corvane-check: no script named\n"},
    {"UnknownOption",
     "",
     "",
     {"--dupm", "{script}"},
     2,
     "corvane-check: unknown option \"--dupm\"\n"},
    {"TwoScripts",
     "",
     "",
     {"{script}", "{script}"},
     2,
     "corvane-check: only one script can be checked at a time\n"},
    {"ProgramDirWithoutFolder",
     "",
     "",
     {"{script}", "--program-dir"},
     2,
     "corvane-check: --program-dir needs a folder\n"},
    {"ProgramDirEmpty",
     "",
     "",
     {"--program-dir=", "{script}"},
     2,
     "corvane-check: --program-dir needs a folder\n"},
};

class CheckOutcomes : public CheckCommandTest, public ::testing::WithParamInterface<OutcomeCase> {};

// The script file is written for the usage cases too, so their exit code 2 comes from the
// arguments and not from a missing file.
TEST_P(CheckOutcomes, ExitCodeAndOutput) {
  const OutcomeCase& c = GetParam();
  const std::string script = WriteScript(ReplaceAll(c.script, "VARIABLE", c.variable));
  std::vector<std::string> arguments;
  for (const auto& a : c.arguments) arguments.push_back(ReplaceAll(a, "{script}", script));
  const Result r = Run(arguments);
  std::string err = ReplaceAll(c.err, "{script}", script);
  if (c.code == check::kExitUsage) err += kUsage;
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckOutcomes, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckCommandTest, HelpGoesToStdoutAndSucceeds) {
  const Result r = Run({"--dump", "--help", "no-such.ini"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(kUsage, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--program-dir"), std::string::npos);
  EXPECT_NE(r.out.find("2  bad command line"), std::string::npos);
}

// An unreadable script shares exit code 2 with a bad command line but is told apart by stderr: the
// exact comparison leaves no room for the usage line.
TEST_F(CheckCommandTest, FileThatCannotBeReadIsExitTwo) {
  struct Case {
    std::string path, reason;
  } cases[] = {
      {(dir / "absent.ini").string(), "file not found"},
      {dir.string(), "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    const Result r = Run({c.path});
    EXPECT_EQ(r.code, 2) << c.path;
    EXPECT_EQ(r.err, "Could not load configuration file: " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// The report carries no line number here: the script's path is followed directly by the class name
// in brackets, unlike the "path:line:" form of a parse error.
TEST_F(CheckCommandTest, ExceptionOtherThanParseErrorKeepsItsClassName) {
  system.images = nullptr;  // the reader refuses to run without its seams
  const std::string script = WriteScript("[Config]\nTrayIcon=tray.ico\n");
  const Result r = Run({script});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.err,
      script + ": [Exception] Internal error: TCvConfigReader hasn't been initialized properly\n");
}

// No --program-dir is given, and the picture is registered under the script's folder. SetUp's copy
// in C:\Stack cannot satisfy the lookup, so exit 0 shows which folder was used. On Linux the
// registered key mixes both separators: slashes within the folder, a backslash before tray.ico.
TEST_F(CheckCommandTest, ProgramFolderDefaultsToTheScriptsFolder) {
  const std::string script = WriteScript("[Config]\nTrayIcon=tray.ico\n");
  // The checker names the folder the host way; the reader joins with a backslash.
  images.files[fs::absolute(dir).string() + "\\tray.ico"] = {};
  const Result r = Run({script});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CheckCommandTest, DumpOfCompleteScriptMatchesFixture) {
  const fs::path data = fs::path(CORVANE_TEST_DATA) / "check";
  images.files["C:\\Stack\\glyphs.bmp"] = {96, 16};
  images.files["C:\\Stack\\bar.bmp"] = {20, 200};
  environment.variables["STACK_HOME"] = "D:\\Stack\\home";
  const Result r = Run({"--dump", "--program-dir", "C:\\Stack", (data / "dump-sample.ini").string(),
                        "--", "-site=http://localhost:8080/"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, ReadAll(data / "dump-sample.json"));
}

TEST_F(CheckCommandTest, DumpReplacesBytesThatAreNotUtf8) {
  // A UTF-8 file keeps invalid bytes as they are; the dump must still be valid JSON.
  const std::string script = WriteScript(
      "\xEF\xBB\xBF[Config]\nTrayIcon=tray.ico\n[Menu.Left]\nType: separator; Caption: a\xFF\xC3 "
      "b\n");
  const Result r = Run({"--dump", "--program-dir", "C:\\Stack", script});
  ASSERT_EQ(r.code, 0) << r.err;
  // 0xFF starts no character, and 0xC3 is a lead byte followed by a blank instead of a
  // continuation byte. Each becomes U+FFFD, written EF BF BD, and the blank and the b behind them
  // survive.
  EXPECT_NE(r.out.find("\"hint\": \"a\xEF\xBF\xBD\xEF\xBF\xBD b\""), std::string::npos) << r.out;
}

// A consumer of the dump reads each menu item by its kind: an item of a kind has the same keys
// whether its values are empty or not, and so has its action.
struct KeySetCase {
  const char* name;
  const char* bare;  // the menu line with every value it may leave out left out or empty
  const char* full;  // the same kind with every value given
  std::vector<std::string> itemKeys;
  std::vector<std::string> actionKeys;  // empty: the kind has no action
};

const std::vector<std::string> kItemKeys = {"type", "caption", "hint", "glyph", "action"};

// Bare lines with a SubMenu or Actions refer to a section "Empty" that DumpedItem does not write,
// while "Inner" and "Steps" exist. An undefined section must therefore neither fail the run nor
// drop the "items" or "actions" key.
const KeySetCase kKeySets[] = {
    {"Separator",
     "Type: separator",
     "Type: separator; Caption: Web",
     {"type", "caption", "hint"},
     {}},
    {"SubMenu",
     "Type: submenu; Caption: ; SubMenu: Empty",
     "Type: submenu; Caption: More; Glyph: 2; SubMenu: Inner",
     {"type", "caption", "hint", "glyph", "items"},
     {}},
    {"ServiceSubMenu",
     "Type: servicesubmenu; Service: StackWeb; SubMenu: Empty",
     "Type: servicesubmenu; Caption: Web; Service: StackWeb; SubMenu: Inner",
     {"type", "caption", "hint", "service", "items"},
     {}},
    {"BuiltInItem",
     "Type: item; Caption: ; Action: exit",
     "Type: item; Caption: Quit; Glyph: 0; Action: exit; Flags: ignoreerrors",
     kItemKeys,
     {"action", "flags"}},
    {"RunItem",
     "Type: item; Caption: ; Action: run; FileName: ",
     "Type: item; Caption: Tail; Glyph: 4; Action: run; FileName: tail.exe; Parameters: -f; "
     "WorkingDir: C:\\Logs; ShowCmd: hidden; Flags: ignoreerrors waituntilidle",
     kItemKeys,
     {"action", "fileName", "parameters", "workingDir", "showCmd", "flags"}},
    {"ShellExecuteItem",
     "Type: item; Caption: ; Action: shellexecute; FileName: ",
     "Type: item; Caption: Site; Glyph: 1; Action: shellexecute; FileName: index.html; "
     "Parameters: -x; WorkingDir: C:\\Web; ShowCmd: maximized; Verb: open; Flags: appendsection",
     kItemKeys,
     {"action", "fileName", "parameters", "workingDir", "showCmd", "verb", "flags"}},
    {"ServiceItem",
     "Type: item; Caption: ; Action: service; Service: StackWeb; ServiceAction: stop",
     "Type: item; Caption: Stop; Glyph: 3; Action: service; Service: StackWeb; ServiceAction: "
     "stop; Flags: waituntilterminated",
     kItemKeys,
     {"action", "service", "serviceAction", "flags"}},
    {"MultiItem",
     "Type: item; Caption: ; Action: multi; Actions: Empty",
     "Type: item; Caption: Both; Glyph: 5; Action: multi; Actions: Steps; Flags: ignoreerrors",
     kItemKeys,
     {"action", "actions", "flags"}},
    {"HtmlWindowItem",
     "Type: item; Caption: ; Action: htmlwindow",
     "Type: item; Caption: Status; Glyph: 6; Action: htmlwindow; Src: status.html; Header: Status; "
     "HtmlWindowFlags: noresize; Height: 300; Width: 400; Left: 10; Top: 20; Flags: ignoreerrors",
     kItemKeys,
     {"action", "src", "header", "htmlWindowFlags", "height", "width", "left", "top", "flags"}},
};

void PrintTo(const KeySetCase& c, std::ostream* os) { *os << c.name; }

class DumpKeySets : public CheckCommandTest, public ::testing::WithParamInterface<KeySetCase> {
 protected:
  // The first item of the left menu, read from the dump of a script holding `line` there.
  JsonValue DumpedItem(const std::string& line) {
    // The tested line is the sole entry of [Menu.Left], hence the index 0 below. StackWeb is
    // declared above it for the service kinds, and the full lines find their submenu and steps in
    // the two sections behind it.
    const std::string script = WriteScript(
        "[Services]\nName: StackWeb\n[Config]\nTrayIcon=tray.ico\n[Menu.Left]\n" + line +
        "\n[Inner]\nType: item; Caption: Inner; Action: exit\n[Steps]\nAction: readconfig\n");
    const Result r = Run({"--dump", "--program-dir", "C:\\Stack", script});
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed run nothing is
    // on stdout, so the parser throws on the empty text and the test ends there.
    EXPECT_EQ(r.code, 0) << line << "\n" << r.err;
    // The lookups return references into the temporary document; returning by value copies the
    // item before that document is destroyed.
    return JsonParser(r.out).Document()["menus"]["Menu.Left"][0];
  }
};

TEST_P(DumpKeySets, SameKeysWhateverTheValues) {
  const KeySetCase& c = GetParam();
  for (const char* line : {c.bare, c.full}) {
    SCOPED_TRACE(line);
    const JsonValue item = DumpedItem(line);
    EXPECT_EQ(item.Keys(), c.itemKeys);
    if (!c.actionKeys.empty()) {
      EXPECT_EQ(item["action"].Keys(), c.actionKeys);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DumpKeySets, ::testing::ValuesIn(kKeySets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonParserForTests, ReadsTheWritersOutput) {
  const JsonValue doc =
      JsonParser("{\n  \"a\": [1, \"x\\\"y\", {}],\n  \"b\": {\"c\": null, \"d\": true}\n}\n")
          .Document();
  EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc["a"][0].text, "1");
  EXPECT_EQ(doc["a"][1].text, "x\\\"y");
  EXPECT_EQ(doc["a"][2].type, JsonValue::Type::Object);
  EXPECT_EQ(doc["b"].Keys(), (std::vector<std::string>{"c", "d"}));
  EXPECT_THROW(JsonParser("{\"a\": 1").Document(), std::runtime_error);
  EXPECT_THROW(JsonParser("{} x").Document(), std::runtime_error);
}

struct QuoteCase {
  // std::string rather than a C string, because one case holds a NUL byte: with its length of 7
  // given, "nul\0end" is kept whole; without it the text would stop after "nul".
  std::string text, json;
};

TEST(JsonQuote, EscapesAndReplaces) {
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
      {"a\nb\r\tc", "\"a\\u000ab\\u000d\\u0009c\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Not UTF-8: a lone lead byte, a stray byte, an overlong form, an encoded surrogate and a
      // sequence cut short at the end each give U+FFFD per byte that starts no character.
      {"a\xC3", "\"a\xEF\xBF\xBD\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(check::JsonQuote(c.text), c.json) << c.text;
}

// A value in an object needs Key() first, or Member(), which does both; array elements follow each
// other without keys, and each Begin has its End. The writer supplies commas, two blanks of indent
// per level and the final newline, and keeps an empty container on one line.
TEST(JsonWriter, PrettyPrintsNestedAndEmptyContainers) {
  check::JsonWriter json;
  json.BeginObject();
  json.Member("n", -1);
  json.Key("list");
  json.BeginArray();
  json.Bool(true);
  json.Null();
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.EndArray();
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\n"
            "  \"n\": -1,\n"
            "  \"list\": [\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ]\n"
            "}\n");
}

// Records what reaches it, one entry per write the writer made.
class PieceSink : public std::streambuf {
 public:
  std::vector<std::string> pieces;

 protected:
  // A string written to the stream arrives here in one call, so `pieces` keeps the size of each
  // write. Returning `size` tells the stream that everything was taken.
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    pieces.emplace_back(text, static_cast<std::size_t>(size));
    return size;
  }
  // The sink sets up no buffer, so a character written singly comes here and is recorded as a
  // piece of length 1.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pieces.emplace_back(1, traits_type::to_char_type(c));
    return c;
  }
};

// A dump of a large model goes out as it is written: the text is never held whole, and what
// reaches the stream is the text the writer would have collected.
TEST(JsonWriter, PassesALargeTextOnInPieces) {
  auto write = [](check::JsonWriter& json) {
    json.BeginObject();
    json.Key("actions");
    json.BeginArray();
    for (int i = 0; i < 20'000; ++i) {
      json.BeginObject();
      json.Member("action", "line " + std::to_string(i));
      json.StringArray("flags", {});
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  };
  check::JsonWriter collected;
  write(collected);
  PieceSink sink;
  std::ostream out(&sink);
  check::JsonWriter streamed(&out);
  write(streamed);

  // A writer given a stream keeps nothing for Text(). It is still alive at this point, so the
  // whole text must have gone out by the final EndObject and not in a destructor.
  EXPECT_EQ(streamed.Text(), "");
  std::string joined;
  std::size_t largest = 0;
  for (const auto& piece : sink.pieces) {
    joined += piece;
    largest = std::max(largest, piece.size());
  }
  EXPECT_EQ(joined, collected.Text());
  // Makes the next bound mean something: with more than 1,000,000 bytes in all, a writer that
  // passed the text on in one go would exceed the limit of 128 * 1024 = 131,072 bytes.
  ASSERT_GT(collected.Text().size(), 1'000'000u);
  EXPECT_LT(largest, 128u * 1024);
}

}  // namespace
}  // namespace corvane::testing
