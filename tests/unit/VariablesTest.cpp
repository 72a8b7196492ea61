// Variables: the five kinds as the script declares them, the built-in ones, and expansion.
#include <gtest/gtest.h>

#include "core/Abort.h"
#include "fakes/ScriptHarness.h"

namespace corvane::testing {
namespace {

// Checks variables from two sides: lists built by hand and passed to ExpandVariables, and
// [Variables] text read through a ScriptHarness. The harness gets its registry values,
// environment, arguments and image before each test, so a script can be read straight away and the
// result inspected in h.model.variables. Built-in variables sit at the front of that list and
// script ones follow, so tests look them up by name, by index or from the back.
std::unique_ptr<TVariableBase> Var(const std::string& name, const std::string& value,
                                   bool isPath = false) {
  auto v = std::make_unique<TVariable>();
  v->Name = name;
  v->SetValue(value);
  if (isPath) v->Flags = vfIsPath;
  return v;
}

TEST(ExpandVariables, FollowsListOrderCaseAndPercentRules) {
  VariableList vars;
  vars.push_back(Var("Dir", "C:\\Zeffo\\", true));
  vars.push_back(Var("Plain", "C:\\Plain\\"));
  vars.push_back(Var("Ref", "%Dir%"));  // inserted by Ref, searched again by later ones only
  vars.push_back(Var("Later", "L"));
  // A reference to a nameless variable would be spelled %%, the same as an escaped percent sign.
  // The "100%% sure" case shows that the escape wins: one percent sign comes out, not this value.
  vars.push_back(Var("", "never"));
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"", ""},
      {"%Dir%\\bin", "C:\\Zeffo\\bin"},
      {"%Plain%\\bin", "C:\\Plain\\\\bin"},
      {"%plain% x", "%plain% x"},        // no exact spelling in the text
      {"%dir%\\bin", "C:\\Zeffo\\bin"},  // the path step writes the reference as declared
      {"%dir% and %Dir%", "C:\\Zeffo\\ and C:\\Zeffo\\"},
      {"100%% sure, 5% off", "100% sure, 5% off"},
      {"%Ref%", "%Dir%"},  // Dir came before Ref in the list
      {"%Ref% %Later%", "%Dir% L"},
      {"%Unknown%", "%Unknown%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandVariables(c.text, vars), c.expanded) << c.text;
}

TEST(ExpandVariables, RefusesTextThatGrowsWithoutBound) {
  VariableList vars;
  vars.push_back(Var("a", std::string(1 << 12, 'x')));
  std::string text;
  // 512 references of 3 characters make a text of only 1536 bytes, but each stands for 4096, so
  // the full result would be 2 MiB. Plain repetition has to trigger the exception, with no
  // variable referring to another.
  for (int i = 0; i < 1 << 9; ++i) text += "%a%";
  EXPECT_THROW(ExpandVariables(text, vars), Exception);
}

TEST(PromptVariable, AsksAtEveryUseAndCancelAborts) {
  TPromptVariable prompt;
  prompt.Name = "pw";
  prompt.DefaultValue = "guest";
  EXPECT_EQ(prompt.GetValue(), "guest");  // no dialog: the default answers
  int asked = 0;
  prompt.Prompt = [&](const PromptRequest& r) -> std::optional<std::string> {
    ++asked;
    EXPECT_EQ(r.name, "pw");
    return "typed";
  };
  VariableList vars;
  vars.push_back(std::make_unique<TPromptVariable>(prompt));
  EXPECT_EQ(ExpandVariables("%pw%-%pw%", vars), "typed-typed");
  // Two references, one question: the value is fetched once per ExpandVariables call and put in
  // both places.
  EXPECT_EQ(asked, 1);
  // Set on the list's element, which is a copy that changes to prompt no longer reach. An empty
  // optional means a cancelled dialog and must surface as EAbort, not as empty text.
  static_cast<TPromptVariable&>(*vars[0]).Prompt = [](const PromptRequest&) {
    return std::nullopt;
  };
  EXPECT_THROW(ExpandVariables("%pw%", vars), EAbort);
  EXPECT_THROW(vars[0]->SetValue("x"), EInvalidOperation);
}

class VariableLines : public ::testing::Test {
 protected:
  ScriptHarness h;
  void SetUp() override {
    h.images.files["C:\\Program Files\\Corvane\\tray.ico"] = {};
    // ParamName "port" finds -Port=8080, so case does not matter. -empty= is present but has no
    // value, and then DefaultValue is used.
    h.environment.arguments = {"-Port=8080", "-empty="};
    h.environment.variables["ZEFFO_HOME"] = "D:\\zeffo";
    h.registry.SetString(platform::RegistryHive::LocalMachine, "Software\\Zeffo", "Root", "E:\\z");
    h.registry.SetDWord(platform::RegistryHive::CurrentUser, "Software\\Zeffo", "Port", 3306);
  }
  // Returns the first match, so a built-in hides a script variable of the same name. The failure
  // is recorded without stopping the test, and it counts even where the caller expects an empty
  // string.
  std::string Value(const std::string& name) {
    for (auto& v : h.model.variables)
      if (v->Name == name) return v->StoredValue();
    ADD_FAILURE() << "no variable " << name;
    return {};
  }
};

TEST_F(VariableLines, EachKindReadsItsSource) {
  h.Read(
      "[Variables]\n"
      "Type: STATIC; Name: Empty\n"
      "Type: STATIC; Name: Bin; Value: %CorvanePath%\\bin\n"
      "Type: registry; Name: Root; Root: hklm; Key: Software\\Zeffo; ValueName: Root\n"
      "Type: REGISTRY; Name: Db; Root: HKCU; Key: Software\\Zeffo; ValueName: Port\n"
      "Type: REGISTRY; Name: Dflt; Root: HKEY_LOCAL_MACHINE; Key: x; ValueName: y; DefaultValue: "
      "d\n"
      "Type: ENVIRONMENT; Name: Home; EnvName: ZEFFO_HOME\n"
      "Type: ENVIRONMENT; Name: Unset; EnvName: NOT_SET; DefaultValue: ignored\n"
      "Type: COMMANDLINE; Name: Port; ParamName: port\n"
      "Type: COMMANDLINE; Name: Empty2; ParamName: empty; DefaultValue: fallback\n"
      "Type: PROMPT; Name: Ask; PromptCaption: %Bin%; DefaultValue: yes; Flags: ispath\n"
      "[Config]\nTrayIcon=tray.ico\n");
  EXPECT_EQ(Value("Empty"), "");
  EXPECT_EQ(Value("Bin"), "C:\\Program Files\\Corvane\\bin");
  EXPECT_EQ(Value("Root"), "E:\\z");
  EXPECT_EQ(Value("Db"), "3306");
  EXPECT_EQ(Value("Dflt"), "d");
  EXPECT_EQ(Value("Home"), "D:\\zeffo");
  // Unlike the registry kind, an environment variable that is not set gives empty text even with a
  // DefaultValue.
  EXPECT_EQ(Value("Unset"), "");
  EXPECT_EQ(Value("Port"), "8080");
  EXPECT_EQ(Value("Empty2"), "fallback");
  auto& ask = dynamic_cast<TPromptVariable&>(*h.model.variables.back());
  EXPECT_EQ(ask.Caption, "C:\\Program Files\\Corvane\\bin");
  EXPECT_EQ(ask.Flags, vfIsPath);
  EXPECT_EQ(ask.Kind, VariableKind::Prompt);
}

TEST_F(VariableLines, TypeWordsAndTheParametersEachKindTakes) {
  const std::string invalid = " parameter is invalid in combination with this type of variable";
  struct Case {
    std::string line;
    std::optional<VariableKind> kind;  // nullopt: the line is refused with `error`
    std::string error;
  } cases[] = {
      {"Type: static; Name: v; Value: x", VariableKind::Static, ""},
      {"Type: Registry; Name: v; Root: HKLM; Key: Software\\Zeffo; ValueName: Root; DefaultValue: "
       "d",
       VariableKind::Registry, ""},
      {"Type: environment; Name: v; EnvName: ZEFFO_HOME; DefaultValue: d",
       VariableKind::Environment, ""},
      {"Type: commandLine; Name: v; ParamName: port; DefaultValue: d", VariableKind::CommandLine,
       ""},
      {"Type: PROMPT; Name: v; PromptCaption: c; PromptText: t; DefaultValue: d",
       VariableKind::Prompt, ""},
      // The program's own variables have a type word too, but no script can declare one.
      {"Type: builtin; Name: v", std::nullopt, "Unknown variable type \"BUILTIN\""},
      {"Type: static; Name: v; DefaultValue: d", std::nullopt, "The \"DefaultValue\"" + invalid},
      {"Type: registry; Name: v; Value: x", std::nullopt, "The \"Value\"" + invalid},
      {"Type: environment; Name: v; ParamName: p", std::nullopt, "The \"ParamName\"" + invalid},
      {"Type: commandline; Name: v; EnvName: e", std::nullopt, "The \"EnvName\"" + invalid},
      {"Type: prompt; Name: v; Key: k", std::nullopt, "The \"Key\"" + invalid},
      {"Type: static; Name: v; Root: HKLM", std::nullopt, "The \"Root\"" + invalid},
  };
  for (const auto& c : cases) {
    try {
      h.Read("[Variables]\n" + c.line + "\n[Config]\nTrayIcon=tray.ico\n");
      // Leaves the test before *c.kind is read for a line that was accepted but should have been
      // refused, as that optional is empty.
      ASSERT_TRUE(c.kind) << c.line << ": no error";
      EXPECT_EQ(h.model.variables.back()->Kind, *c.kind) << c.line;
      EXPECT_EQ(h.model.variables.back()->Name, "v") << c.line;
    } catch (const EParseError& e) {
      EXPECT_FALSE(c.kind) << c.line << ": " << e.what();
      EXPECT_EQ(e.what(), c.error) << c.line;
    }
  }
}

TEST_F(VariableLines, BuiltInVariablesComeFirstInTheirOrder) {
  h.Read("[Variables]\nType: STATIC; Name: Temp; Value: mine\n[Config]\nTrayIcon=tray.ico\n");
  const char* names[] = {"CorvanePath",
                         "Windows",
                         "System",
                         "SysDrive",
                         "ProgramFiles",
                         "CommonFiles",
                         "Cmd",
                         "Temp",
                         "CorvaneVersionBuild",
                         "CorvaneModeBuild",
                         "CorvaneTypeModeBuild",
                         "Temp"};
  // Eleven built-ins plus the script's own Temp make twelve. The check is fatal because the loop
  // and the fixed indexes below would run past the end of a shorter list.
  ASSERT_EQ(h.model.variables.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(h.model.variables[i]->Name, names[i]);
  EXPECT_EQ(h.model.variables[0]->StoredValue(), "C:\\Program Files\\Corvane\\");
  EXPECT_FALSE(h.model.variables[6]->Flags & vfIsPath);  // Cmd
  EXPECT_EQ(h.model.variables[8]->StoredValue(), "1.2.3.4");
  // Temp at index 7 replaces the reference, so nothing is left to find when the script's Temp at
  // index 11 has its turn.
  EXPECT_EQ(ExpandVariables("%Temp%", h.model.variables), "C:\\Temp\\");  // built-in wins
}

}  // namespace
}  // namespace corvane::testing
