// Every message of the script reader with the line it reports.
#include <gtest/gtest.h>

#include "fakes/ScriptHarness.h"

namespace corvane::testing {
namespace {

// Appended after each case's own lines, so a case's line numbers start at 1.
constexpr std::string_view kTrayIcon = "\n[Config]\nTrayIcon=tray.ico\n[Services]\nName: svc\n";

// One faulty script with the exact message and the 1-based line the reader must report for it. The
// parameterised test below runs the same steps for each case, so a new message needs only a new
// row in one of the suites.
struct MessageCase {
  const char* script;
  const char* message;
  int line;
  // Adds kTrayIcon, which supplies the mandatory tray icon and lists the service "svc", so the
  // fault under test is the one reported. Cases about the tray icon itself turn it off when the
  // extra TrayIcon line would change the outcome.
  bool withTrayIcon = true;
};

// Names each case by its message in test listings.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

// Holds no state; it only binds the suites to the MessageCase parameter type.
class ScriptMessages : public ::testing::TestWithParam<MessageCase> {};

// Each case gets its own harness, so no service, variable or setting of one script can influence
// the next. The files, service and registry key are registered before the read because the reader
// looks them up while it parses.
TEST_P(ScriptMessages, ReportsMessageAndLine) {
  const MessageCase& c = GetParam();
  ScriptHarness h;
  // This is where the relative name "tray.ico" resolves to. Without the entry, the appended
  // TrayIcon line would fail to load and could hide the expected error.
  h.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
  h.serviceManager.Add("svc", "The Service");
  // The key exists but holds just "Present", so the case that asks for "Absent" gets past opening
  // the key and fails at the value, while "Software\Gone" fails at the key.
  h.registry.SetString(platform::RegistryHive::LocalMachine, "Software\\Zeffo", "Present", "yes");
  std::string text = c.script;
  if (c.withTrayIcon) text += kTrayIcon;
  try {
    h.Read(text);
    // Reached when the read succeeds. An exception of another type is not caught below, so the
    // framework reports it as a failure as well.
    FAIL() << "no error for:\n" << c.script;
  } catch (const EParseError& e) {
    // The std::string makes this a comparison of text; two C strings would be compared by address.
    EXPECT_EQ(e.what(), std::string(c.message)) << c.script;
    EXPECT_EQ(e.LineNumber(), c.line) << c.script;
  }
}

INSTANTIATE_TEST_SUITE_P(SectionScan, ScriptMessages, ::testing::Values(
    MessageCase{"x=1", "Text is not inside a section", 1},
    MessageCase{"[Variables", "Invalid section tag", 1},
    MessageCase{"[Other]\n  []", "Invalid section tag", 2},
    MessageCase{"[A]\n[/B]", "Not inside \"B\" section, but an end tag for it was encountered", 2},
    MessageCase{"[/A]", "Not inside \"A\" section, but an end tag for it was encountered", 1},
    MessageCase{"[A]\n[/a]\nText", "Text is not inside a section", 3},
    // Found by the first scan ([Variables]) whatever section holds it.
    MessageCase{"[Menu.Left]\nType: ITEM\n[broken", "Invalid section tag", 3},
    // Lines before a structural fault are still read, those after it are not.
    MessageCase{"[Variables]\nType: BOGUS\n[broken", "Unknown variable type \"BOGUS\"", 2},
    MessageCase{"[Variables]\n[broken\n[Variables]\nType: BOGUS", "Invalid section tag", 2}));

INSTANTIATE_TEST_SUITE_P(ParameterGrammar, ScriptMessages, ::testing::Values(
    MessageCase{"[Services]\nName", "Specified parameter \"Name\" has no value", 2},
    MessageCase{"[Services]\nName: svc; Extra ", "Specified parameter \"Extra\" has no value", 2},
    MessageCase{"[Services]\nName: x \"svc\"", "Mismatched or misplaced quotes on parameter \"Name\"", 2},
    MessageCase{"[Services]\nName: \"svc\" x; ", "Mismatched or misplaced quotes on parameter \"Name\"", 2},
    MessageCase{"[Services]\nName: \"svc; ", "Missing closing quote on parameter \"Name\"", 2},
    MessageCase{"[Services]\nNome: svc", "Unrecognized parameter name \"Nome\"", 2},
    MessageCase{"[Services]\nName: a; NAME: b", "Cannot have multiple \"Name\" parameters", 2},
    MessageCase{"[Services]\nName: ", "Parameter \"Name\" is empty", 2},
    MessageCase{"[Services]\nName: svc\nName: db; Restart: maybe",
                "Invalid value \"MAYBE\" on parameter \"Restart\" (should be yes or no)", 3},
    MessageCase{"[Services]\nName: svc; Restart: 1",
                "Invalid value \"1\" on parameter \"Restart\" (should be yes or no)", 2},
    MessageCase{"[Services]\nName: svc; Restart: ", "Parameter \"Restart\" is empty", 2},
    MessageCase{"[Services]\nName: svc; Log: ", "Parameter \"Log\" is empty", 2},
    MessageCase{"[Services]\nName: svc; Restart: no; restart: yes",
                "Cannot have multiple \"Restart\" parameters", 2},
    MessageCase{"[StartupAction]\nAction: RUN; FileName: \"a\"\"b\"",
                "Parameter \"FileName\" cannot include quotes (\")", 2}));

INSTANTIATE_TEST_SUITE_P(Directives, ScriptMessages, ::testing::Values(
    MessageCase{"[Config]\nColour=1", "Unrecognized [Config] section directive \"Colour\"", 2},
    MessageCase{"[Config]\nID=a\n\nid=b", "[Config] section directive \"id\" already specified", 4},
    MessageCase{"[Messages]\nHint=x", "Unrecognized [Messages] section directive \"Hint\"", 2},
    MessageCase{"[Config]\nServiceCheckInterval=soon",
                "Integer expected on parameter \"ServiceCheckInterval\"", 2},
    MessageCase{"[Config]\nServiceGlyphPaused=$1G", "Integer expected on parameter \"ServiceGlyphPaused\"", 2},
    MessageCase{"[Config]\nTrayIconAllRunning=1\nTrayIcon=tray.ico",
                "You cannot specify both the TrayIcon*Running and the TrayIcon directives in the "
                "[Config] section", 3, false},
    MessageCase{"[Config]\nTrayIconAllRunning=1", "You cannot specify both the TrayIcon*Running "
                "and the TrayIcon directives in the [Config] section", 4},
    MessageCase{"[Config]\nTrayIcon=missing.ico",
                "Could not load the file \"missing.ico\" specified in the directive \"TrayIcon\"", 2, false},
    MessageCase{"[Config]\nImageList=%CorvanePath%gone.bmp",
                "Could not load the file \"C:\\Program Files\\Corvane\\gone.bmp\" specified in "
                "the directive \"ImageList\"", 2},
    // Checks made after the [Config] scan report the file's line count.
    MessageCase{"[Config]\nTrayIconAllRunning=1\nTrayIconNoneRunning=2\n\n; end",
                "You have to specify all of the following directives in the [Config] section: "
                "TrayIconAllRunning, TrayIconSomeRunning and TrayIconNoneRunning", 5, false},
    MessageCase{"[Config]\nID=x\n\n", "No tray icon was specified. Please assign a tray icon by "
                "using one of the TrayIcon* directives in the [Config] section", 3, false},
    MessageCase{"[Menu.Left.Settings]\nBarVisible=1\nbarvisible=0",
                "[Menu.*.Settings] section directive \"barvisible\" already specified", 3},
    MessageCase{"[Menu.Right.Settings]\nBarHeight=1",
                "Unrecognized [Menu.*.Settings] section directive \"BarHeight\"", 2}));

// Type has to come first because it decides which other parameters are valid, so even Name is
// refused before it. Unknown types are reported in capitals, whatever the script wrote. The
// registry cases fail one stage later each time: at the root, where the short form HKLM is
// accepted in any case and the long form is not, then at the key, then at the value. In the Flags
// case "ispath" is accepted and the second word is what fails.
INSTANTIATE_TEST_SUITE_P(Variables, ScriptMessages, ::testing::Values(
    MessageCase{"[Variables]\nName: a; Type: STATIC", "You have to specify the variable's type first", 2},
    MessageCase{"[Variables]\nValue: a; Type: STATIC", "You have to specify the variable's type first", 2},
    MessageCase{"[Variables]\nType: constant", "Unknown variable type \"CONSTANT\"", 2},
    MessageCase{"[Variables]\nType: STATIC; Name: a; PromptCaption: c",
                "The \"PromptCaption\" parameter is invalid in combination with this type of variable", 2},
    MessageCase{"[Variables]\nType: STATIC; Flags: ispath folder",
                "Parameter \"Flags\" includes an unknown flag", 2},
    MessageCase{"[Variables]\nType: REGISTRY; Name: r; Root: HKEY_LOCAL_MACHINE; Key: k; ValueName: v",
                "Invalid registry root \"HKEY_LOCAL_MACHINE\"", 2},
    MessageCase{"[Variables]\nType: REGISTRY; Name: r; Root: hklm; Key: Software\\Gone; ValueName: v",
                "Could not open registry key \"HKLM\\Software\\Gone\"", 2},
    MessageCase{"[Variables]\nType: REGISTRY; Name: r; Root: HKLM; Key: Software\\Zeffo; ValueName: Absent",
                "Could not query registry value \"HKLM\\Software\\Zeffo\\Absent\"", 2},
    MessageCase{"[Variables]\nType: COMMANDLINE; Name: p; ParamName: port",
                "Command-line parameter \"port\" not found", 2}));

INSTANTIATE_TEST_SUITE_P(Actions, ScriptMessages, ::testing::Values(
    MessageCase{"[StartupAction]\nAction: launch", "Unknown action type \"LAUNCH\"", 2},
    MessageCase{"[StartupAction]\nAction: RUN; FileName: a; Verb: open",
                "The \"Verb\" parameter is invalid in combination with this type of action", 2},
    MessageCase{"[StartupAction]\nFileName: a; Action: RUN",
                "The \"FileName\" parameter is invalid in combination with this type of action", 2},
    MessageCase{"[StartupAction]\nAction: RUN; FileName: a; Service: svc",
                "The \"Service\" parameter is only valid in combination with \"ServiceSubMenu\" "
                "items or \"Service\" actions", 2},
    MessageCase{"[StartupAction]\nAction: SERVICE; Service: web; ServiceAction: STOP",
                "Parameter \"Service\" specifies an unknown service", 2},
    MessageCase{"[StartupAction]\nAction: RUN; FileName: a; ShowCmd: huge", "Unknown ShowCmd type \"HUGE\"", 2},
    MessageCase{"[StartupAction]\nAction: SERVICE; Service: svc; ServiceAction: kick",
                "Unknown service action \"KICK\"", 2},
    MessageCase{"[StartupAction]\nFlags: ignoreerrors; Action: exit",
                "Please specify action flags after specifying the action type", 2},
    MessageCase{"[StartupAction]\nAction: exit; Flags: ignoreerrors quietly",
                "Parameter \"Flags\" includes an unknown flag", 2},
    MessageCase{"[StartupAction]\nAction: HTMLWINDOW; HtmlWindowFlags: noheader tiny",
                "Parameter \"HtmlWindowFlags\" includes an unknown flag", 2},
    MessageCase{"[StartupAction]\nAction: HTMLWINDOW; Width: wide", "Integer expected on parameter \"Width\"", 2},
    MessageCase{"[StartupAction]\nAction: SHELLEXECUTE; FileName: a; Flags: waituntilterminated",
                "The \"waituntilterminated\" flag is invalid in combination with this type of action", 2},
    MessageCase{"[StartupAction]\nAction: exit; Flags: waituntilidle",
                "The \"waituntilidle\" flag is invalid in combination with this type of action", 2},
    // Required parameters, in the order they are checked.
    MessageCase{"[StartupAction]\nAction: SERVICE", "Parameter \"Service\" expected", 2},
    MessageCase{"[StartupAction]\nAction: RUN", "Parameter \"FileName\" expected", 2},
    MessageCase{"[StartupAction]\n : x", "Parameter \"Action\" expected", 2},
    MessageCase{"[StartupAction]\nAction: MULTI", "Parameter \"Actions\" expected", 2},
    MessageCase{"[StartupAction]\nAction: SERVICE; Service: svc", "Parameter \"ServiceAction\" expected", 2},
    // Nested reads report the inner line; a finished nested read restores the outer one.
    MessageCase{"[StartupAction]\nAction: MULTI; Actions: Inner\n[Inner]\nAction: exit\nAction: RUN",
                "Parameter \"FileName\" expected", 5},
    MessageCase{"[StartupAction]\nAction: MULTI; Actions: Inner; Flags: waituntilidle\n[Inner]\nAction: exit",
                "The \"waituntilidle\" flag is invalid in combination with this type of action", 2},
    MessageCase{"[Config]\nHtmlActions=page\n[page]\nAction: RUN", "Parameter \"FileName\" expected", 4},
    MessageCase{"[StartupAction]\nAction: MULTI; Actions: Loop\n[Loop]\nAction: MULTI; Actions: startupaction",
                "Section \"startupaction\" refers to itself", 4}));

INSTANTIATE_TEST_SUITE_P(Menus, ScriptMessages, ::testing::Values(
    MessageCase{"[Menu.Left]\nType: BUTTON", "Unknown menu item type \"BUTTON\"", 2},
    MessageCase{"[Menu.Left]\nType: SEPARATOR; Glyph: 1",
                "The \"Glyph\" parameter is invalid in combination with this type of menu item", 2},
    MessageCase{"[Menu.Left]\nType: SERVICESUBMENU; Service: svc; SubMenu: S; Glyph: 1",
                "The \"Glyph\" parameter is invalid in combination with this type of menu item", 2},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: c; Action: exit",
                "The \"Action\" parameter is invalid in combination with this type of menu item", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; SubMenu: S",
                "The \"SubMenu\" parameter is invalid in combination with this type of menu item", 2},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: c; SubMenu: S; FileName: a",
                "The \"FileName\" parameter is invalid in combination with this type of action", 2},
    MessageCase{"[Menu.Left]\nType: SEPARATOR; Flags: ignoreerrors",
                "Please specify action flags after specifying the action type", 2},
    MessageCase{"[Menu.Left]\nType: SEPARATOR; Service: svc",
                "The \"Service\" parameter is only valid in combination with \"ServiceSubMenu\" "
                "items or \"Service\" actions", 2},
    MessageCase{"[Menu.Left]\nType: SERVICESUBMENU; SubMenu: S; Service: iis",
                "Parameter \"Service\" specifies an unknown service", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; Glyph: first; Action: exit",
                "Integer expected on parameter \"Glyph\"", 2},
    MessageCase{"[Menu.Left]\nType: ", "Parameter \"Type\" is empty", 2},
    MessageCase{"[Menu.Left]\nCaption: c", "Parameter \"Type\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Action: exit", "Parameter \"Caption\" expected", 2},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: c", "Parameter \"SubMenu\" expected", 2},
    MessageCase{"[Menu.Left]\nType: SERVICESUBMENU; SubMenu: S", "Parameter \"Service\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; Action: SERVICE; ServiceAction: STOP",
                "Parameter \"Service\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; Action: RUN", "Parameter \"FileName\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c", "Parameter \"Action\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; Action: MULTI", "Parameter \"Actions\" expected", 2},
    MessageCase{"[Menu.Left]\nType: ITEM; Caption: c; Action: SERVICE; Service: svc",
                "Parameter \"ServiceAction\" expected", 2},
    MessageCase{"[Menu.Right]\nType: ITEM; Caption: c; Action: SHELLEXECUTE; FileName: x; Flags: waituntilidle",
                "The \"waituntilidle\" flag is invalid in combination with this type of action", 2},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: c; SubMenu: Sub\n[Sub]\nType: ITEM; Caption: d",
                "Parameter \"Action\" expected", 4},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: a; SubMenu: A\n[A]\nType: SUBMENU; Caption: b; SubMenu: menu.left",
                "Section \"menu.left\" refers to itself", 4},
    MessageCase{"[Menu.Left]\nType: SUBMENU; Caption: a; SubMenu: Menu.Left",
                "Section \"Menu.Left\" refers to itself", 2}));

// Side values are reported in capitals, but a bad boolean is quoted as written. A font is a
// comma-separated name, size, colour and style list, and one bad field rejects the whole value.
// The space in ", clRed" is enough for that, because colour parsing does not trim.
INSTANTIATE_TEST_SUITE_P(MenuSettings, ScriptMessages, ::testing::Values(
    MessageCase{"[Menu.Left.Settings]\nBarSide=top", "Invalid value \"TOP\" on directive \"BarSide\"", 2},
    MessageCase{"[Menu.Left.Settings]\nBarVisible=maybe",
                "Unrecognized boolean value \"maybe\" (should be 1, 0, yes, no, on, off, true or false)", 2},
    MessageCase{"[Menu.Left.Settings]\nBarWidth=wide", "Integer expected on parameter \"BarWidth\"", 2},
    MessageCase{"[Menu.Left.Settings]\nBarBorder=clPink", "Invalid color specification on directive \"BarBorder\"", 2},
    MessageCase{"[Menu.Left.Settings]\nMenuFont=Arial,big", "Invalid font specification", 2},
    MessageCase{"[Menu.Left.Settings]\nMenuFont=Arial,10,clRed,heavy", "Invalid font specification", 2},
    MessageCase{"[Menu.Left.Settings]\nMenuFont=Arial,10, clRed", "Invalid font specification", 2},
    MessageCase{"[Menu.Right.Settings]\nBarPicturePicture=bar.bmp",
                "Could not load the file \"bar.bmp\" specified in the directive \"BarPicturePicture\"", 2}));

// Only Script is assigned, so the reader has to stop with a plain Exception. Reporting this as
// EParseError would blame the script's author for a mistake in the calling code.
TEST(ScriptReader, RefusesToReadWithoutItsInputs) {
  TCvConfigReader reader;
  reader.Script = {"[Config]", "TrayIcon=x.ico"};
  try {
    reader.ReadSettings();
    // Handlers are tried in order, so this one has to stand before the wider Exception handler,
    // which could otherwise accept a script error.
    FAIL();
  } catch (const EParseError&) {
    FAIL() << "not a script error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Internal error: TCvConfigReader hasn't been initialized properly");
  }
}

}  // namespace
}  // namespace corvane::testing
