#include "script/ConfigReader.h"

#include <algorithm>
#include <new>

#include "core/Abort.h"
#include "core/CommandLine.h"
#include "script/ScriptText.h"

namespace corvane {

using script::ParameterDef;

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

[[noreturn]] void Fail(const std::string& message) { throw Exception(message); }

// ---- Parameter tables -----------------------------------------------------------------------

enum VariableParam {
  vpName,
  vpType,
  vpFlags,
  vpValue,
  vpRoot,
  vpKey,
  vpValueName,
  vpEnvName,
  vpParamName,
  vpDefaultValue,
  vpPromptCaption,
  vpPromptText
};
constexpr ParameterDef kVariableParams[] = {{"Name", true},   {"Type"},          {"Flags"},
                                            {"Value"},        {"Root"},          {"Key"},
                                            {"ValueName"},    {"EnvName"},       {"ParamName"},
                                            {"DefaultValue"}, {"PromptCaption"}, {"PromptText"}};

constexpr ParameterDef kServiceParams[] = {{"Name", true}};

// Action lines; menu lines reuse these codes for their action parameters.
enum ActionParam {
  apAction,
  apFileName,
  apParameters,
  apWorkingDir,
  apShowCmd,
  apVerb,
  apActions,
  apService,
  apServiceAction,
  apFlags,
  apSrc,
  apHeader,
  apHtmlWindowFlags,
  apHeight,
  apWidth,
  apLeft,
  apTop,
  apCount
};
constexpr ParameterDef kActionParams[] = {{"Action"},
                                          {"FileName", false, true},
                                          {"Parameters"},
                                          {"WorkingDir"},
                                          {"ShowCmd"},
                                          {"Verb"},
                                          {"Actions"},
                                          {"Service"},
                                          {"ServiceAction"},
                                          {"Flags"},
                                          {"Src"},
                                          {"Header"},
                                          {"HtmlWindowFlags"},
                                          {"Height"},
                                          {"Width"},
                                          {"Left"},
                                          {"Top"}};

enum MenuParam { mpType, mpCaption, mpGlyph, mpSubMenu, mpFirstActionParam };
constexpr ParameterDef kMenuParams[] = {{"Type", true},    {"Caption"},
                                        {"Glyph"},         {"SubMenu"},
                                        {"Action"},        {"FileName", false, true},
                                        {"Parameters"},    {"WorkingDir"},
                                        {"ShowCmd"},       {"Verb"},
                                        {"Actions"},       {"Service"},
                                        {"ServiceAction"}, {"Src"},
                                        {"Header"},        {"HtmlWindowFlags"},
                                        {"Height"},        {"Width"},
                                        {"Left"},          {"Top"},
                                        {"Flags"}};
// Menu table index -> action parameter (for indexes from mpFirstActionParam on).
constexpr ActionParam kMenuToAction[] = {
    apAction,  apFileName, apParameters,    apWorkingDir, apShowCmd, apVerb,
    apActions, apService,  apServiceAction, apSrc,        apHeader,  apHtmlWindowFlags,
    apHeight,  apWidth,    apLeft,          apTop,        apFlags};
static_assert(std::size(kMenuParams) == mpFirstActionParam + std::size(kMenuToAction));

constexpr std::string_view kConfigDirectives[] = {"ImageList",           "ServiceCheckInterval",
                                                  "TrayIconAllRunning",  "TrayIconSomeRunning",
                                                  "TrayIconNoneRunning", "TrayIcon",
                                                  "ServiceGlyphRunning", "ServiceGlyphPaused",
                                                  "ServiceGlyphStopped", "ID",
                                                  "AboutHeader",         "AboutVersion",
                                                  "AboutTextFile",       "HtmlActions"};
static_assert(std::size(kConfigDirectives) == csdCount);
constexpr std::string_view kMessagesDirectives[] = {"AllRunningHint", "SomeRunningHint",
                                                    "NoneRunningHint"};

constexpr std::string_view kVariableTypes[] = {"STATIC", "REGISTRY", "ENVIRONMENT", "COMMANDLINE",
                                               "PROMPT"};
constexpr std::string_view kMenuItemTypes[] = {"ITEM", "SEPARATOR", "SUBMENU", "SERVICESUBMENU"};

struct FlagWord {
  std::string_view word;
  std::uint32_t bit;
};
constexpr FlagWord kActionFlags[] = {{"ignoreerrors", afIgnoreErrors},
                                     {"waituntilterminated", afWaitUntilTerminated},
                                     {"waituntilidle", afWaitUntilIdle},
                                     {"appendsection", afAppendSection}};
constexpr FlagWord kHtmlWindowFlags[] = {
    {"maximized", hwfMaximized},         {"noresize", hwfNoResize},
    {"noscrollbars", hwfNoScrollbars},   {"enablecontextmenu", hwfEnableContextMenu},
    {"noclosebutton", hwfNoCloseButton}, {"noheader", hwfNoHeader},
    {"alwaysontop", hwfAlwaysOnTop}};
constexpr FlagWord kVariableFlags[] = {{"ispath", vfIsPath}};
constexpr FlagWord kFontStyles[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};

std::uint32_t ParseFlags(const std::string& value, std::span<const FlagWord> words,
                         std::string_view parameter) {
  std::uint32_t bits = 0;
  for (const auto& word : script::SplitWords(value)) {
    auto it = std::find_if(words.begin(), words.end(),
                           [&](const FlagWord& f) { return script::SameText(f.word, word); });
    if (it == words.end()) Fail("Parameter " + Quoted(parameter) + " includes an unknown flag");
    bits |= it->bit;
  }
  return bits;
}

int KeywordIndex(std::span<const std::string_view> table, const std::string& value) {
  std::string word = script::UpperCase(script::Trim(value));
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == word) return static_cast<int>(i);
  return -1;
}

std::int32_t ExpectInteger(const std::string& value, std::string_view name) {
  auto n = script::ParseInteger(value);
  if (!n) Fail("Integer expected on parameter " + Quoted(name));
  return *n;
}

bool CanWait(const TCvAction& action) {
  return action.Kind() == ActionKind::Run || action.Kind() == ActionKind::Service;
}

void CheckActionFlags(const TCvAction& action) {
  if (CanWait(action)) return;
  if (action.Flags & afWaitUntilTerminated)
    Fail("The \"waituntilterminated\" flag is invalid in combination with this type of action");
  if (action.Flags & afWaitUntilIdle)
    Fail("The \"waituntilidle\" flag is invalid in combination with this type of action");
}

[[noreturn]] void FailParameterExpected(std::string_view name) {
  Fail("Parameter " + Quoted(name) + " expected");
}

bool IsRunOrShell(const TCvAction* action) {
  return action &&
         (action->Kind() == ActionKind::Run || action->Kind() == ActionKind::ShellExecute);
}
bool IsKind(const TCvAction* action, ActionKind kind) { return action && action->Kind() == kind; }

// A font specification: name, size, colour, styles; fields not trimmed, missing ones unchanged.
FontSpec ParseFont(const std::string& value, FontSpec font) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = value.find(',', start);
    fields.push_back(
        value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos || fields.size() == 4) break;
    start = comma + 1;
  }
  const std::string invalid = "Invalid font specification";
  if (!fields[0].empty()) font.Name = fields[0];
  if (fields.size() > 1) {
    auto size = script::ParseInteger(fields[1]);
    if (!size) Fail(invalid);
    font.Size = *size;
    // Positive sizes are points (96 dots per inch); negative ones are pixel heights.
    std::int64_t points = *size;
    font.Height = static_cast<int>(points >= 0 ? (points * 96 + 36) / 72 : -points);
  }
  if (fields.size() > 2) {
    auto colour = script::ParseColour(fields[2]);
    if (!colour) Fail(invalid);
    font.Color = *colour;
  }
  if (fields.size() > 3) {
    for (const auto& word : script::SplitWords(fields[3])) {
      auto it = std::find_if(std::begin(kFontStyles), std::end(kFontStyles),
                             [&](const FlagWord& f) { return script::SameText(f.word, word); });
      if (it == std::end(kFontStyles)) Fail(invalid);
      font.Styles = static_cast<std::uint8_t>(font.Styles | it->bit);
    }
  }
  return font;
}

// Handles a directive line: looks the key up, refuses a second setting, then applies it.
void DirectiveLine(const std::string& line, std::string_view label,
                   std::span<const std::string_view> names, std::span<std::int32_t> seen,
                   std::int32_t lineNumber,
                   const std::function<void(int, const std::string&)>& apply) {
  std::string key, value;
  script::SplitNameValue(line, key, value);
  if (key.empty()) return;
  int index = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (script::SameText(names[i], key)) {
      index = static_cast<int>(i);
      break;
    }
  if (index < 0)
    throw EParseError("Unrecognized [" + std::string(label) + "] section directive " + Quoted(key),
                      lineNumber);
  auto& entry = seen[static_cast<std::size_t>(index)];
  if (entry != 0)
    throw EParseError(
        "[" + std::string(label) + "] section directive " + Quoted(key) + " already specified",
        lineNumber);
  entry = lineNumber;
  apply(index, value);
}

}  // namespace

// ---- Reader frame -----------------------------------------------------------------------------

void TCvConfigReader::CheckInitialized() const {
  if (!CheckServicesTimer || !DoubleClickAction || !LeftClickAction || !RightClickAction ||
      !StartupAction || !ImageList || !OnBuiltInActionExecute || !OnSelectMenuItem || !Services ||
      !TrayIcon || !Variables || !HtmlActions || !ServiceManager || !Registry || !Environment ||
      !Images)
    throw Exception("Internal error: TCvConfigReader hasn't been initialized properly");
}

std::string TCvConfigReader::ProgramFolder() const {
  return script::FolderOfPath(Environment->ExecutablePath());
}

void TCvConfigReader::IndexSections() {
  // One pass over the file finds every section's content lines and the first fault of the
  // file's structure. A section read then costs only its own lines, however large the file,
  // and it still raises a structural fault exactly where a read from the top would meet it.
  sectionLines_.clear();
  structureFaultLine_ = 0;
  structureFault_.clear();
  bool open = false;
  std::vector<std::int32_t>* current = nullptr;
  std::string openName;
  for (std::size_t i = 0; i < Script.size(); ++i) {
    const auto lineNumber = static_cast<std::int32_t>(i + 1);
    const std::string_view trimmed = text::TrimView(Script[i]);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '!') continue;
    const text::SectionTag tag = text::ParseSectionTag(trimmed);
    if (tag.kind != text::SectionTagKind::NotATag) {
      if (tag.kind == text::SectionTagKind::Invalid) {
        structureFault_ = "Invalid section tag";
        structureFaultLine_ = lineNumber;
        return;
      }
      std::string name(tag.name);
      if (name[0] == '/') {
        std::string rest = name.substr(1);
        if (!open || !script::SameText(openName, rest)) {
          structureFault_ =
              "Not inside " + Quoted(rest) + " section, but an end tag for it was encountered";
          structureFaultLine_ = lineNumber;
          return;
        }
        open = false;
        current = nullptr;
      } else {
        open = true;
        openName = name;
        current = &sectionLines_[script::UpperCase(name)];
      }
      continue;
    }
    if (!open) {
      structureFault_ = "Text is not inside a section";
      structureFaultLine_ = lineNumber;
      return;
    }
    current->push_back(lineNumber);
  }
}

void TCvConfigReader::Scan(const std::string& sectionName, const LineHandler& handler) {
  LineNumber = 0;
  auto found = sectionLines_.find(script::UpperCase(sectionName));
  if (found != sectionLines_.end()) {
    // A handler may read nested sections, which may add to the index's map; keep a copy of
    // this section's line numbers rather than a reference into it.
    const std::vector<std::int32_t> lines = found->second;
    for (std::int32_t lineNumber : lines) {
      if (structureFaultLine_ != 0 && lineNumber > structureFaultLine_) break;
      LineNumber = lineNumber;
      if (++scannedLines_ > kMaxScannedLines)
        throw EParseError("The script is too complex: its sections are read too many times",
                          LineNumber);
      try {
        handler(Script[static_cast<std::size_t>(lineNumber - 1)]);
      } catch (const EParseError&) {
        throw;
      } catch (const EAbort&) {
        throw;  // a cancelled prompt ends the read silently
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        // The object being built is gone with the handler's frame; report at this line, which
        // is the inner line when the failure came from a nested section.
        throw EParseError(e.what(), LineNumber);
      }
    }
  }
  if (structureFaultLine_ != 0) {
    LineNumber = structureFaultLine_;
    throw EParseError(structureFault_, LineNumber);
  }
  LineNumber = static_cast<std::int32_t>(Script.size());
}

void TCvConfigReader::ReadNested(const std::string& sectionName, const LineHandler& handler) {
  for (const auto& name : sectionsBeingRead_)
    if (script::SameText(name, sectionName))
      throw EParseError("Section " + Quoted(sectionName) + " refers to itself", LineNumber);
  if (static_cast<int>(sectionsBeingRead_.size()) >= kMaxNesting)
    throw EParseError(
        "Sections are nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)",
        LineNumber);
  if (++sectionReads_ > kMaxSectionReads)
    throw EParseError("The script is too complex: its sections are read too many times",
                      LineNumber);
  std::int32_t saved = LineNumber;
  sectionsBeingRead_.push_back(sectionName);
  try {
    Scan(sectionName, handler);
  } catch (...) {
    sectionsBeingRead_.pop_back();
    throw;  // LineNumber stays at the inner line
  }
  sectionsBeingRead_.pop_back();
  LineNumber = saved;
}

void TCvConfigReader::ReadSettings() {
  CheckInitialized();
  IndexSections();
  ConfigDirectiveLines.fill(0);
  MessagesDirectiveLines.fill(0);
  Scan("Variables", [this](const std::string& l) { HandleVariableLine(l); });
  Scan("Services", [this](const std::string& l) { HandleServiceLine(l); });
  Scan("Config", [this](const std::string& l) { HandleConfigLine(l); });

  if (ConfigDirectiveLines[csdTrayIcon] == 0) {
    int given = (ConfigDirectiveLines[csdTrayIconAllRunning] != 0) +
                (ConfigDirectiveLines[csdTrayIconSomeRunning] != 0) +
                (ConfigDirectiveLines[csdTrayIconNoneRunning] != 0);
    auto lineCount = static_cast<std::int32_t>(Script.size());
    if (given == 0)
      throw EParseError(
          "No tray icon was specified. Please assign a tray icon by using one of the TrayIcon* "
          "directives in the [Config] section",
          lineCount);
    if (given < 3)
      throw EParseError(
          "You have to specify all of the following directives in the [Config] section: "
          "TrayIconAllRunning, TrayIconSomeRunning and TrayIconNoneRunning",
          lineCount);
  }

  Scan("Messages", [this](const std::string& l) { HandleMessagesLine(l); });
  ReadMultiActionSection(*DoubleClickAction, "DoubleClickAction");
  ReadMultiActionSection(*LeftClickAction, "LeftClickAction");
  ReadMultiActionSection(*RightClickAction, "RightClickAction");
  ReadMultiActionSection(*StartupAction, "StartupAction");
}

void TCvConfigReader::ReadBcBarPopupMenu(PopupMenuModel& menu, const std::string& sectionName) {
  CheckInitialized();
  IndexSections();
  MenuDirectiveLines.fill(0);
  Scan(sectionName + ".Settings",
       [this, &menu](const std::string& l) { HandleMenuSettingsLine(menu.Settings, l); });
  menu.Settings.SetAtLine = MenuDirectiveLines;
  ++menu.DrawBufferResets;
  ReadMenuSection(menu.Root, sectionName);
}

void TCvConfigReader::ReadMenu(MenuItem& parent, const std::string& sectionName) {
  CheckInitialized();
  IndexSections();
  ReadMenuSection(parent, sectionName);
}

void TCvConfigReader::ReadMultiAction(TCvMultiAction& multiAction, const std::string& sectionName) {
  CheckInitialized();
  IndexSections();
  ReadMultiActionSection(multiAction, sectionName);
}

void TCvConfigReader::ReadMenuSection(MenuItem& parent, const std::string& sectionName) {
  ReadNested(sectionName, [this, &parent](const std::string& l) { HandleMenuLine(parent, l); });
}

void TCvConfigReader::ReadMultiActionSection(TCvMultiAction& multiAction,
                                             const std::string& sectionName) {
  ReadNested(sectionName,
             [this, &multiAction](const std::string& l) { HandleActionLine(multiAction, l); });
}

// ---- [Variables] ------------------------------------------------------------------------------

void TCvConfigReader::HandleVariableLine(const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kVariableParams);
  std::unique_ptr<TVariableBase> variable;
  int kind = -1;
  std::string root, key, valueName, envName, paramName, defaultValue;
  auto expand = [this](const std::string& text) { return ExpandVariables(text, *Variables); };

  for (const auto& [index, value] : pairs) {
    if (index == vpType) {
      kind = KeywordIndex(kVariableTypes, value);
      if (kind < 0) Fail("Unknown variable type " + Quoted(script::UpperCase(script::Trim(value))));
      if (kind == 4) {
        auto prompt = std::make_unique<TPromptVariable>();
        prompt->Prompt = Prompt;
        variable = std::move(prompt);
      } else {
        variable = std::make_unique<TVariable>();
        variable->Kind = static_cast<VariableKind>(static_cast<int>(VariableKind::Static) + kind);
      }
      continue;
    }
    if (!variable) Fail("You have to specify the variable's type first");
    bool valid = true;
    switch (index) {
      case vpValue:
        valid = kind == 0;
        break;
      case vpRoot:
      case vpKey:
      case vpValueName:
        valid = kind == 1;
        break;
      case vpEnvName:
        valid = kind == 2;
        break;
      case vpParamName:
        valid = kind == 3;
        break;
      case vpDefaultValue:
        valid = kind >= 1;
        break;
      case vpPromptCaption:
      case vpPromptText:
        valid = kind == 4;
        break;
      default:
        break;
    }
    if (!valid)
      Fail("The " + Quoted(kVariableParams[index].name) +
           " parameter is invalid in combination with this type of variable");
    auto* prompt = dynamic_cast<TPromptVariable*>(variable.get());
    switch (index) {
      case vpName:
        variable->Name = value;
        break;
      case vpFlags:
        variable->Flags = static_cast<TVariableFlags>(
            variable->Flags | ParseFlags(value, kVariableFlags, kVariableParams[vpFlags].name));
        break;
      case vpValue:
        variable->SetValue(expand(value));
        break;
      case vpRoot:
        root = value;
        break;
      case vpKey:
        key = expand(value);
        break;
      case vpValueName:
        valueName = expand(value);
        break;
      case vpEnvName:
        envName = expand(value);
        break;
      case vpParamName:
        paramName = expand(value);
        break;
      case vpDefaultValue:
        defaultValue = expand(value);
        if (prompt) prompt->DefaultValue = defaultValue;
        break;
      case vpPromptCaption:
        prompt->Caption = expand(value);
        break;
      case vpPromptText:
        prompt->Text = expand(value);
        break;
      default:
        break;
    }
  }
  if (!variable) return;  // nothing on the line but separators

  if (kind >= 1 && kind <= 3) {
    try {
      if (kind == 1) {
        std::string word = script::UpperCase(script::Trim(root));
        static constexpr std::pair<std::string_view, platform::RegistryHive> hives[] = {
            {"HKCR", platform::RegistryHive::ClassesRoot},
            {"HKCU", platform::RegistryHive::CurrentUser},
            {"HKLM", platform::RegistryHive::LocalMachine},
            {"HKU", platform::RegistryHive::Users},
            {"HKCC", platform::RegistryHive::CurrentConfig}};
        auto it = std::find_if(std::begin(hives), std::end(hives),
                               [&](const auto& h) { return h.first == word; });
        if (it == std::end(hives)) Fail("Invalid registry root " + Quoted(word));
        std::unique_ptr<platform::RegistryKey> opened;
        try {
          opened = Registry->OpenKey(it->second, key, false);
        } catch (const std::exception&) {
        }
        if (!opened) Fail("Could not open registry key " + Quoted(word + "\\" + key));
        std::optional<platform::RegistryValue> stored;
        try {
          stored = opened->ReadValue(valueName);
        } catch (const std::exception&) {
        }
        if (stored && (stored->kind == platform::RegistryValueKind::String ||
                       stored->kind == platform::RegistryValueKind::ExpandString))
          variable->SetValue(stored->text);
        else if (stored && stored->kind == platform::RegistryValueKind::DWord)
          variable->SetValue(std::to_string(stored->number));
        else
          Fail("Could not query registry value " + Quoted(word + "\\" + key + "\\" + valueName));
      } else if (kind == 2) {
        variable->SetValue(Environment->Variable(envName).value_or(""));
      } else {
        std::string switchValue =
            GetSwitchValue(Environment->Arguments(), "-" + paramName + "=", "");
        if (switchValue.empty()) Fail("Command-line parameter " + Quoted(paramName) + " not found");
        variable->SetValue(switchValue);
      }
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      if (defaultValue.empty()) throw;
      variable->SetValue(defaultValue);
    }
  }
  Variables->push_back(std::move(variable));
}

// ---- [Services] -------------------------------------------------------------------------------

void TCvConfigReader::HandleServiceLine(const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kServiceParams);
  auto service = std::make_unique<TCvService>(ServiceManager);
  for (const auto& pair : pairs) service->ServiceName = pair.value;
  try {
    service->Open();
  } catch (const std::exception&) {
    // A service that is not installed (or not reachable) still joins the list, closed.
  }
  Services->push_back(std::move(service));
}

TCvService& TCvConfigReader::FindService(const std::string& value) const {
  std::string name = script::Trim(value);
  for (const auto& service : *Services)
    if (script::SameText(service->ServiceName, name)) return *service;
  Fail("Parameter \"Service\" specifies an unknown service");
}

// ---- [Config] and [Messages] ------------------------------------------------------------------

void TCvConfigReader::LoadConfigPicture(int directive, const std::string& value) {
  std::string expanded = ExpandVariables(value, *Variables);
  std::string path = script::ResolveScriptPath(ProgramFolder(), expanded);
  try {
    if (directive == csdImageList) {
      auto strip = Images->LoadImageStrip(path, ImageList->ImageWidth, ImageList->ImageHeight);
      ImageList->Strips.clear();
      ImageList->Strips.push_back(std::move(strip));
    } else {
      TrayIcon->Icon = Images->LoadIcon(path);
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    Fail("Could not load the file " + Quoted(expanded) + " specified in the directive " +
         Quoted(kConfigDirectives[directive]));
  }
}

void TCvConfigReader::HandleConfigLine(const std::string& line) {
  DirectiveLine(
      line, "Config", kConfigDirectives, ConfigDirectiveLines, LineNumber,
      [this](int d, const std::string& value) {
        const std::string name(kConfigDirectives[d]);
        const std::string both =
            "You cannot specify both the TrayIcon*Running and the TrayIcon directives in the "
            "[Config] section";
        switch (d) {
          case csdImageList:
            LoadConfigPicture(d, value);
            break;
          case csdServiceCheckInterval: {
            std::int32_t seconds = ExpectInteger(value, name);
            // The interval is milliseconds in 32 bits: refuse what would not fit rather than wrap.
            if (seconds < 0 || seconds > 4294967)
              Fail("Value out of range on directive " + Quoted(name));
            CheckServicesTimer->IntervalMs = static_cast<std::uint32_t>(seconds) * 1000u;
            break;
          }
          case csdTrayIconAllRunning:
          case csdTrayIconSomeRunning:
          case csdTrayIconNoneRunning: {
            if (ConfigDirectiveLines[csdTrayIcon] != 0) Fail(both);
            int n = ExpectInteger(value, name);
            (d == csdTrayIconAllRunning    ? outputs_.TrayIconAllRunning
             : d == csdTrayIconSomeRunning ? outputs_.TrayIconSomeRunning
                                           : outputs_.TrayIconNoneRunning) = n;
            break;
          }
          case csdTrayIcon:
            if (ConfigDirectiveLines[csdTrayIconAllRunning] ||
                ConfigDirectiveLines[csdTrayIconSomeRunning] ||
                ConfigDirectiveLines[csdTrayIconNoneRunning])
              Fail(both);
            LoadConfigPicture(d, value);
            break;
          case csdServiceGlyphRunning:
            outputs_.ServiceGlyphRunning = ExpectInteger(value, name);
            break;
          case csdServiceGlyphPaused:
            outputs_.ServiceGlyphPaused = ExpectInteger(value, name);
            break;
          case csdServiceGlyphStopped:
            outputs_.ServiceGlyphStopped = ExpectInteger(value, name);
            break;
          case csdID:
            outputs_.ID = value;
            break;
          case csdAboutHeader:
            outputs_.AboutHeader = value;
            break;
          case csdAboutVersion:
            outputs_.AboutVersion = value;
            break;
          case csdAboutTextFile:
            outputs_.AboutTextFile = value;
            break;
          case csdHtmlActions: {
            std::vector<std::string> names;
            std::size_t start = 0;
            for (;;) {
              std::size_t space = value.find(' ', start);
              names.push_back(value.substr(
                  start, space == std::string::npos ? std::string::npos : space - start));
              if (space == std::string::npos) break;
              start = space + 1;
            }
            HtmlActions->AssignNames(names);
            for (int i = 0; i < HtmlActions->Count(); ++i) {
              auto multi = std::make_unique<TCvMultiAction>();
              ReadMultiActionSection(*multi, HtmlActions->Name(i));
              HtmlActions->SetAction(i, std::move(multi));
            }
            break;
          }
          default:
            break;
        }
      });
}

void TCvConfigReader::HandleMessagesLine(const std::string& line) {
  DirectiveLine(line, "Messages", kMessagesDirectives, MessagesDirectiveLines, LineNumber,
                [this](int d, const std::string& value) {
                  (d == msdAllRunningHint    ? outputs_.AllRunningHint
                   : d == msdSomeRunningHint ? outputs_.SomeRunningHint
                                             : outputs_.NoneRunningHint) = value;
                });
}

// ---- Action lines -----------------------------------------------------------------------------

std::unique_ptr<TCvAction> TCvConfigReader::CreateAction(const std::string& value) {
  std::string word = script::UpperCase(script::Trim(value));
  if (word == "RUN") {
    auto a = std::make_unique<TCvRunAction>();
    a->Variables = Variables;
    return a;
  }
  if (word == "SHELLEXECUTE") {
    auto a = std::make_unique<TCvShellExecuteAction>();
    a->Variables = Variables;
    return a;
  }
  if (word == "SERVICE") return std::make_unique<TCvServiceAction>();
  if (word == "MULTI") return std::make_unique<TCvMultiAction>();
  if (word == "HTMLWINDOW") {
    auto a = std::make_unique<TCvHtmlWindowAction>();
    a->Variables = Variables;
    a->HtmlActions = HtmlActions;
    return a;
  }
  if (auto builtIn = FindBuiltInAction(script::Trim(value))) {
    auto a = std::make_unique<TCvBuiltInAction>(*builtIn);
    a->OnExecute = OnBuiltInActionExecute;
    return a;
  }
  Fail("Unknown action type " + Quoted(word));
}

void TCvConfigReader::ApplyActionParameter(int parameter, const std::string& value,
                                           std::unique_ptr<TCvAction>& action) {
  const std::string name(kActionParams[parameter].name);
  auto invalid = [&] {
    Fail("The " + Quoted(name) + " parameter is invalid in combination with this type of action");
  };
  TCvAction* a = action.get();
  switch (parameter) {
    case apAction:
      action = CreateAction(value);
      return;
    case apFlags:
      if (!a) Fail("Please specify action flags after specifying the action type");
      a->Flags = static_cast<TActionFlags>(a->Flags | ParseFlags(value, kActionFlags, name));
      return;
    case apService:
      if (!IsKind(a, ActionKind::Service))
        Fail(
            "The \"Service\" parameter is only valid in combination with \"ServiceSubMenu\" "
            "items or \"Service\" actions");
      static_cast<TCvServiceAction*>(a)->Service = &FindService(value);
      return;
    case apFileName:
    case apParameters:
    case apWorkingDir:
    case apShowCmd: {
      if (!IsRunOrShell(a)) invalid();
      auto* run = dynamic_cast<TCvRunAction*>(a);
      auto* shell = dynamic_cast<TCvShellExecuteAction*>(a);
      std::string& fileName = run ? run->FileName : shell->FileName;
      std::string& parameters = run ? run->Parameters : shell->Parameters;
      std::string& workingDir = run ? run->WorkingDir : shell->WorkingDir;
      std::uint8_t& showCmd = run ? run->FShowCmd : shell->FShowCmd;
      if (parameter == apFileName)
        fileName = value;
      else if (parameter == apParameters)
        parameters = value;
      else if (parameter == apWorkingDir)
        workingDir = value;
      else {
        static constexpr std::string_view words[] = {"HIDDEN", "NORMAL", "MAXIMIZED", "MINIMIZED"};
        static constexpr std::uint8_t codes[] = {show_cmd::kHidden, show_cmd::kNormal,
                                                 show_cmd::kMaximized,
                                                 show_cmd::kMinimizedNoActivate};
        int i = KeywordIndex(words, value);
        if (i < 0) Fail("Unknown ShowCmd type " + Quoted(script::UpperCase(script::Trim(value))));
        showCmd = codes[i];
      }
      return;
    }
    case apVerb:
      if (!IsKind(a, ActionKind::ShellExecute)) invalid();
      static_cast<TCvShellExecuteAction*>(a)->Verb = value;
      return;
    case apActions:
      if (!IsKind(a, ActionKind::Multi)) invalid();
      ReadMultiActionSection(*static_cast<TCvMultiAction*>(a), value);
      return;
    case apServiceAction: {
      if (!IsKind(a, ActionKind::Service)) invalid();
      static constexpr std::string_view words[] = {"STARTRESUME", "PAUSE", "STOP", "RESTART"};
      int i = KeywordIndex(words, value);
      if (i < 0) Fail("Unknown service action " + Quoted(script::UpperCase(script::Trim(value))));
      static_cast<TCvServiceAction*>(a)->Action = static_cast<TServiceAction>(i);
      return;
    }
    default: {
      if (!IsKind(a, ActionKind::HtmlWindow)) invalid();
      auto* html = static_cast<TCvHtmlWindowAction*>(a);
      switch (parameter) {
        case apSrc:
          html->Src = value;
          break;
        case apHeader:
          html->Header = value;
          break;
        case apHtmlWindowFlags:
          html->HtmlWindowFlags |= ParseFlags(value, kHtmlWindowFlags, name);
          break;
        case apHeight:
          html->Height = ExpectInteger(value, name);
          break;
        case apWidth:
          html->Width = ExpectInteger(value, name);
          break;
        case apLeft:
          html->Left = ExpectInteger(value, name);
          break;
        case apTop:
          html->Top = ExpectInteger(value, name);
          break;
        default:
          break;
      }
      return;
    }
  }
}

void TCvConfigReader::HandleActionLine(TCvMultiAction& multiAction, const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kActionParams);
  std::unique_ptr<TCvAction> action;
  std::array<bool, apCount> seen{};
  for (const auto& [index, value] : pairs) {
    seen[static_cast<std::size_t>(index)] = true;
    ApplyActionParameter(index, value, action);
  }
  TCvAction* a = action.get();
  if (IsKind(a, ActionKind::Service) && !seen[apService]) FailParameterExpected("Service");
  if (IsRunOrShell(a) && !seen[apFileName]) FailParameterExpected("FileName");
  if (!a) FailParameterExpected("Action");
  if (IsKind(a, ActionKind::Multi) && !seen[apActions]) FailParameterExpected("Actions");
  if (IsKind(a, ActionKind::Service) && !seen[apServiceAction])
    FailParameterExpected("ServiceAction");
  CheckActionFlags(*a);
  multiAction.Add(std::move(action));
}

// ---- Menu lines -------------------------------------------------------------------------------

void TCvConfigReader::HandleMenuLine(MenuItem& parent, const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kMenuParams);
  auto item = std::make_unique<MenuItem>();
  std::unique_ptr<TCvAction> action;
  std::array<bool, std::size(kMenuParams)> seen{};
  auto invalidForItem = [](std::string_view name) {
    Fail("The " + Quoted(name) +
         " parameter is invalid in combination with this type of menu item");
  };
  for (const auto& [index, value] : pairs) {
    seen[static_cast<std::size_t>(index)] = true;
    const std::string_view name = kMenuParams[index].name;
    switch (index) {
      case mpType: {
        int kind = KeywordIndex(kMenuItemTypes, value);
        if (kind < 0)
          Fail("Unknown menu item type " + Quoted(script::UpperCase(script::Trim(value))));
        item->Kind = static_cast<MenuItemKind>(kind);
        if (item->Kind == MenuItemKind::Separator) item->Caption = "-";
        break;
      }
      case mpCaption:
        (item->Kind == MenuItemKind::Separator ? item->Hint : item->Caption) = value;
        break;
      case mpGlyph:
        if (item->Kind != MenuItemKind::Item && item->Kind != MenuItemKind::SubMenu)
          invalidForItem(name);
        item->ImageIndex = ExpectInteger(value, name);
        break;
      case mpSubMenu:
        if (item->Kind != MenuItemKind::SubMenu && item->Kind != MenuItemKind::ServiceSubMenu)
          invalidForItem(name);
        ReadMenuSection(*item, value);
        break;
      default: {
        ActionParam parameter = kMenuToAction[index - mpFirstActionParam];
        if (parameter == apAction && item->Kind != MenuItemKind::Item) invalidForItem(name);
        if (parameter == apService && item->Kind == MenuItemKind::ServiceSubMenu) {
          item->Tag = &FindService(value);
          break;
        }
        if (item->Kind != MenuItemKind::Item && parameter != apService) {
          // Only an item carries an action.
          if (parameter == apFlags)
            Fail("Please specify action flags after specifying the action type");
          Fail("The " + Quoted(name) +
               " parameter is invalid in combination with this type of action");
        }
        ApplyActionParameter(parameter, value, action);
        break;
      }
    }
  }
  const TCvAction* a = action.get();
  const MenuItemKind kind = item->Kind;
  auto seenAction = [&](ActionParam p) {
    for (std::size_t i = mpFirstActionParam; i < std::size(kMenuParams); ++i)
      if (kMenuToAction[i - mpFirstActionParam] == p) return seen[i];
    return false;
  };
  if (!seen[mpType]) FailParameterExpected("Type");
  if ((kind == MenuItemKind::Item || kind == MenuItemKind::SubMenu) && !seen[mpCaption])
    FailParameterExpected("Caption");
  if ((kind == MenuItemKind::SubMenu || kind == MenuItemKind::ServiceSubMenu) && !seen[mpSubMenu])
    FailParameterExpected("SubMenu");
  if (kind == MenuItemKind::ServiceSubMenu && !item->Service()) FailParameterExpected("Service");
  if (kind == MenuItemKind::Item && IsKind(a, ActionKind::Service) && !seenAction(apService))
    FailParameterExpected("Service");
  if (IsRunOrShell(a) && !seenAction(apFileName)) FailParameterExpected("FileName");
  if (kind == MenuItemKind::Item && !a) FailParameterExpected("Action");
  if (IsKind(a, ActionKind::Multi) && !seenAction(apActions)) FailParameterExpected("Actions");
  if (IsKind(a, ActionKind::Service) && !seenAction(apServiceAction))
    FailParameterExpected("ServiceAction");
  if (a) CheckActionFlags(*a);

  if (kind == MenuItemKind::Item) {
    item->Tag = std::move(action);
    item->OnClick = OnSelectMenuItem;
  }
  // An action given before a later Type turned the line into another kind has no item to run
  // it; it goes with this frame.
  parent.Children.push_back(std::move(item));
}

// ---- Menu settings ----------------------------------------------------------------------------

void TCvConfigReader::HandleMenuSettingsLine(MenuSettings& settings, const std::string& line) {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const auto& d : MenuDirectives()) n.push_back(d.name);
    return n;
  }();
  DirectiveLine(
      line, "Menu.*.Settings", names, MenuDirectiveLines, LineNumber,
      [this, &settings](int index, const std::string& value) {
        const MenuDirective& d = MenuDirectives()[static_cast<std::size_t>(index)];
        const std::string name(d.name);
        switch (d.type) {
          case MenuValueType::Boolean: {
            auto b = script::ParseBoolean(value);
            if (!b)
              Fail("Unrecognized boolean value " + Quoted(value) +
                   " (should be 1, 0, yes, no, on, off, true or false)");
            settings.*std::get<bool MenuSettings::*>(d.member) = *b;
            break;
          }
          case MenuValueType::Keyword: {
            int k = KeywordIndex(d.keywords, value);
            if (k < 0)
              Fail("Invalid value " + Quoted(script::UpperCase(script::Trim(value))) +
                   " on directive " + Quoted(name));
            settings.*std::get<int MenuSettings::*>(d.member) = k;
            break;
          }
          case MenuValueType::Integer:
            settings.*std::get<int MenuSettings::*>(d.member) = ExpectInteger(value, name);
            break;
          case MenuValueType::Text:
            settings.*std::get<std::string MenuSettings::*>(d.member) = value;
            settings.BarCaptionVisible = true;  // the only text directive is the bar caption
            break;
          case MenuValueType::Colour: {
            auto c = script::ParseColour(value);
            if (!c) Fail("Invalid color specification on directive " + Quoted(name));
            (settings.*std::get<Colour MenuSettings::*>(d.member)).Value = *c;
            break;
          }
          case MenuValueType::Font: {
            auto member = std::get<FontSpec MenuSettings::*>(d.member);
            settings.*member = ParseFont(value, settings.*member);
            if (member == &MenuSettings::MenuFont) settings.MenuUseSystemFont = false;
            if (member == &MenuSettings::SeparatorsFont) settings.SeparatorsUseSystemFont = false;
            break;
          }
          case MenuValueType::Picture: {
            MenuPicture& picture = settings.*std::get<MenuPicture MenuSettings::*>(d.member);
            std::string path = script::ResolveScriptPath(ProgramFolder(), value);
            try {
              picture.Image = Images->LoadBitmap(path);
            } catch (const EAbort&) {
              throw;
            } catch (const std::exception&) {
              picture.Visible = false;
              Fail("Could not load the file " + Quoted(value) + " specified in the directive " +
                   Quoted(name));
            }
            picture.Path = path;
            picture.Visible = true;
            break;
          }
        }
      });
}

}  // namespace corvane
