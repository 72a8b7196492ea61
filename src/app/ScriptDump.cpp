/*
 * Walks a loaded script model once, front to back, and writes it to a JsonWriter as one JSON
 * object. WriteScriptModel puts out the top-level sections in a fixed order and hands the nested
 * parts to a Dumper, which shares its writer. The Dumper's methods call each other for the
 * recursive shapes: a list holds actions that may be lists again, a submenu holds items that may
 * be submenus again. The output only moves forward, so a key must be followed by exactly one value
 * and each Begin needs its End. Both public overloads run this same walk and differ only in where
 * the text goes.
 */
#include "app/ScriptDump.h"

#include <cstdio>
#include <span>
#include <string_view>

#include "actions/Service.h"
#include "app/JsonWriter.h"
#include "script/ScriptText.h"

namespace corvane::check {

namespace {

// One bit of a flag set and the word for it. `bit` is a mask, tested with &, so a row stands for a
// set bit and not for a whole value.
struct FlagWord {
  std::uint32_t bit;
  std::string_view word;
};
// The words a script writes for each bit, in bit order so the dump lists them in a fixed order.
constexpr FlagWord kActionFlags[] = {{afIgnoreErrors, "ignoreerrors"},
                                     {afWaitUntilTerminated, "waituntilterminated"},
                                     {afWaitUntilIdle, "waituntilidle"},
                                     {afAppendSection, "appendsection"}};
constexpr FlagWord kHtmlWindowFlags[] = {
    {hwfMaximized, "maximized"},         {hwfNoResize, "noresize"},
    {hwfNoScrollbars, "noscrollbars"},   {hwfEnableContextMenu, "enablecontextmenu"},
    {hwfNoCloseButton, "noclosebutton"}, {hwfNoHeader, "noheader"},
    {hwfAlwaysOnTop, "alwaysontop"}};
constexpr FlagWord kFontStyles[] = {
    {fsBold, "bold"}, {fsItalic, "italic"}, {fsUnderline, "underline"}, {fsStrikeOut, "strikeout"}};

// Walks the table rather than the bits, so the words come out in table order and a bit without a
// row is left out. With kFontStyles, fsBold | fsUnderline gives "bold", "underline"; 0 gives an
// empty list.
std::vector<std::string> FlagWords(std::uint32_t bits, std::span<const FlagWord> table) {
  std::vector<std::string> words;
  for (const auto& f : table)
    if (bits & f.bit) words.emplace_back(f.word);
  return words;
}

std::string_view ItemTypeName(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Item:
      return "ITEM";
    case MenuItemKind::Separator:
      return "SEPARATOR";
    case MenuItemKind::SubMenu:
      return "SUBMENU";
    case MenuItemKind::ServiceSubMenu:
      return "SERVICESUBMENU";
  }
  // A value outside the four kinds ends here instead of running off the end of the function. The
  // switch has no default, so a compiler that checks enum switches can point out a new kind
  // without a case.
  return "?";
}

// A colour of the colour table by its name (system colours have no other useful form),
// any other as "$00BBGGRR".
std::string ColourText(std::uint32_t value) {
  std::string_view name = script::ColourToName(value);
  if (!name.empty()) return std::string(name);
  // The text takes 10 of the 16 bytes: "$", eight digits and the closing zero. %08X pads with
  // zeros, so an unnamed 0x00123456 becomes "$00123456".
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(value));
  return text;
}

// Holds a reference to the caller's writer and no other state, so the writer must outlive it.
// Action, Item, Font and Settings write a bare value: the caller has written a key or opened an
// array first. ActionList and Items write their own key and so need an open object.
class Dumper {
 public:
  explicit Dumper(JsonWriter& writer) : json(writer) {}
  JsonWriter& json;

  void Action(const TCvAction& action);
  void ActionList(std::string_view name, const TCvMultiAction& list);
  void Item(const MenuItem& item);
  void Items(const std::vector<std::unique_ptr<MenuItem>>& items);
  void Settings(const MenuSettings& settings);
  void Font(const FontSpec& font);
};

void Dumper::Action(const TCvAction& action) {
  json.BeginObject();
  auto runFields = [&](const std::string& fileName, const std::string& parameters,
                       const std::string& workingDir, std::uint8_t showCmd) {
    json.Member("fileName", fileName);
    json.Member("parameters", parameters);
    json.Member("workingDir", workingDir);
    // std::uint8_t is usually a character type; as an int the value can only be written as a
    // number.
    json.Member("showCmd", static_cast<int>(showCmd));
  };
  // Kind() alone decides the cast, and static_cast checks nothing at run time: a class must report
  // its own kind, or its fields are read as those of another type.
  switch (action.Kind()) {
    case ActionKind::BuiltIn:
      json.Member("action",
                  BuiltInActionName(static_cast<const TCvBuiltInAction&>(action).BuiltInAction));
      break;
    case ActionKind::Run: {
      const auto& run = static_cast<const TCvRunAction&>(action);
      json.Member("action", "RUN");
      runFields(run.FileName, run.Parameters, run.WorkingDir, run.FShowCmd);
      break;
    }
    case ActionKind::ShellExecute: {
      const auto& shell = static_cast<const TCvShellExecuteAction&>(action);
      json.Member("action", "SHELLEXECUTE");
      runFields(shell.FileName, shell.Parameters, shell.WorkingDir, shell.FShowCmd);
      json.Member("verb", shell.Verb);
      break;
    }
    case ActionKind::Service: {
      const auto& service = static_cast<const TCvServiceAction&>(action);
      json.Member("action", "SERVICE");
      json.Key("service");
      if (service.Service)
        json.String(service.Service->ServiceName);
      else
        json.Null();
      json.Member("serviceAction", ServiceActionName(service.Action));
      break;
    }
    case ActionKind::Multi: {
      const auto& multi = static_cast<const TCvMultiAction&>(action);
      json.Member("action", "MULTI");
      ActionList("actions", multi);
      break;
    }
    case ActionKind::HtmlWindow: {
      const auto& html = static_cast<const TCvHtmlWindowAction&>(action);
      json.Member("action", "HTMLWINDOW");
      json.Member("src", html.Src);
      json.Member("header", html.Header);
      // These have a key of their own because "flags", written after the switch, holds the flags
      // that every kind of action shares.
      json.StringArray("htmlWindowFlags", FlagWords(html.HtmlWindowFlags, kHtmlWindowFlags));
      json.Member("height", html.Height);
      json.Member("width", html.Width);
      json.Member("left", html.Left);
      json.Member("top", html.Top);
      break;
    }
  }
  json.StringArray("flags", FlagWords(action.Flags, kActionFlags));
  json.EndObject();
}

// Writes the entries but not the list's own flags. For a MULTI action, Action adds those around
// this call; the click and startup lists at the top level come here directly and are plain arrays.
void Dumper::ActionList(std::string_view name, const TCvMultiAction& list) {
  json.Key(name);
  json.BeginArray();
  for (int i = 0; i < list.Count(); ++i) Action(list.GetItems(i));
  json.EndArray();
}

// Every item of a kind carries the same keys, whatever its values, so a consumer never has to
// tell a missing key from an empty value; an action or service that is missing is null.
void Dumper::Item(const MenuItem& item) {
  json.BeginObject();
  json.Member("type", ItemTypeName(item.Kind));
  // A separator's own caption is "-"; the text the script gave it is its hint.
  json.Member("caption", item.Caption);
  json.Member("hint", item.Hint);
  switch (item.Kind) {
    case MenuItemKind::Item:
      json.Member("glyph", item.ImageIndex);
      json.Key("action");
      if (const TCvAction* action = item.Action())
        Action(*action);
      else
        json.Null();
      break;
    case MenuItemKind::Separator:
      break;
    case MenuItemKind::SubMenu:
      json.Member("glyph", item.ImageIndex);
      // The recursion goes through Items and back to Item for each child. A submenu without
      // children still gets its "items" key.
      Items(item.Children);
      break;
    case MenuItemKind::ServiceSubMenu:
      json.Key("service");
      if (const TCvService* service = item.Service())
        json.String(service->ServiceName);
      else
        json.Null();
      Items(item.Children);
      break;
  }
  json.EndObject();
}

// The pointers are dereferenced without a test, so the vector must hold no null.
void Dumper::Items(const std::vector<std::unique_ptr<MenuItem>>& items) {
  json.Key("items");
  json.BeginArray();
  for (const auto& item : items) Item(*item);
  json.EndArray();
}

void Dumper::Font(const FontSpec& font) {
  json.BeginObject();
  json.Member("name", font.Name);
  json.Member("size", font.Size);
  json.Member("color", ColourText(font.Color));
  json.StringArray("styles", FlagWords(font.Styles, kFontStyles));
  json.EndObject();
}

// Driven by the directive table: `type` picks the member pointer that std::get takes out of
// `member`. The two must agree in each row, or std::get throws. A new value type needs a case
// here, or its key is left without a value.
void Dumper::Settings(const MenuSettings& settings) {
  json.BeginObject();
  auto directives = MenuDirectives();
  for (std::size_t i = 0; i < directives.size(); ++i) {
    // SetAtLine runs parallel to the table: entry i belongs to directives[i]. An entry of 0 leaves
    // the directive out, and this has to be tested before the key is written.
    if (settings.SetAtLine[i] == 0) continue;
    const MenuDirective& d = directives[i];
    json.Key(d.name);
    switch (d.type) {
      case MenuValueType::Boolean:
        json.Bool(settings.*std::get<bool MenuSettings::*>(d.member));
        break;
      case MenuValueType::Keyword: {
        int code = settings.*std::get<int MenuSettings::*>(d.member);
        // The code is an index into the directive's keywords. With three keywords, 2 gives the
        // third word, while 3 or -1 is written as a plain number instead of reading outside the
        // table.
        if (code >= 0 && static_cast<std::size_t>(code) < d.keywords.size())
          json.String(d.keywords[static_cast<std::size_t>(code)]);
        else
          json.Number(code);
        break;
      }
      case MenuValueType::Integer:
        json.Number(settings.*std::get<int MenuSettings::*>(d.member));
        break;
      case MenuValueType::Text:
        json.String(settings.*std::get<std::string MenuSettings::*>(d.member));
        break;
      case MenuValueType::Colour:
        json.String(ColourText((settings.*std::get<Colour MenuSettings::*>(d.member)).Value));
        break;
      case MenuValueType::Font:
        Font(settings.*std::get<FontSpec MenuSettings::*>(d.member));
        break;
      case MenuValueType::Picture:
        json.String((settings.*std::get<MenuPicture MenuSettings::*>(d.member)).Path);
        break;
    }
  }
  json.EndObject();
}

void WriteScriptModel(const ScriptModel& model, JsonWriter& json) {
  // `d` and this function write to the same `json`, so the order of the statements below is the
  // order of the keys in the dump.
  Dumper d(json);
  json.BeginObject();

  json.Key("variables");
  json.BeginArray();
  for (const auto& v : model.variables) {
    json.BeginObject();
    json.Member("name", v->Name);
    json.Member("type", VariableKindName(v->Kind));
    json.Member("value", v->StoredValue());
    json.EndObject();
  }
  json.EndArray();

  json.Key("services");
  json.BeginArray();
  for (const auto& s : model.services) {
    json.BeginObject();
    json.Member("name", s->ServiceName);
    // Written only when the line gives them, so the dump of a script without them is unchanged.
    if (!s->LogFile.empty()) json.Member("log", s->LogFile);
    if (s->RestartOnStop) json.Member("restart", true);
    json.EndObject();
  }
  json.EndArray();

  const ReaderOutputs& o = model.outputs;
  json.Key("config");
  json.BeginObject();
  json.Member("id", o.ID);
  json.Member("serviceCheckInterval",
              static_cast<std::int64_t>(model.checkServicesTimer.IntervalMs));
  json.Member("trayIconAllRunning", o.TrayIconAllRunning);
  json.Member("trayIconSomeRunning", o.TrayIconSomeRunning);
  json.Member("trayIconNoneRunning", o.TrayIconNoneRunning);
  json.Member("serviceGlyphRunning", o.ServiceGlyphRunning);
  json.Member("serviceGlyphPaused", o.ServiceGlyphPaused);
  json.Member("serviceGlyphStopped", o.ServiceGlyphStopped);
  json.Key("htmlActions");
  json.BeginArray();
  for (int i = 0; i < model.htmlActions.Count(); ++i) json.String(model.htmlActions.Name(i));
  json.EndArray();
  json.EndObject();

  json.Key("messages");
  json.BeginObject();
  json.Member("allRunningHint", o.AllRunningHint);
  json.Member("someRunningHint", o.SomeRunningHint);
  json.Member("noneRunningHint", o.NoneRunningHint);
  json.EndObject();

  d.ActionList("doubleClickAction", model.doubleClickAction);
  d.ActionList("leftClickAction", model.leftClickAction);
  d.ActionList("rightClickAction", model.rightClickAction);
  d.ActionList("startupAction", model.startupAction);

  json.Key("menus");
  json.BeginObject();
  json.Key("Menu.Left");
  json.BeginArray();
  for (const auto& item : model.leftMenu.Items()) d.Item(*item);
  json.EndArray();
  json.Key("Menu.Right");
  json.BeginArray();
  for (const auto& item : model.rightMenu.Items()) d.Item(*item);
  json.EndArray();
  json.EndObject();

  json.Key("menuSettings");
  json.BeginObject();
  // The same two keys as under "menus", so a reader can match a menu's settings with its items.
  json.Key("Menu.Left");
  d.Settings(model.leftMenu.Settings);
  json.Key("Menu.Right");
  d.Settings(model.rightMenu.Settings);
  json.EndObject();

  json.EndObject();
}

}  // namespace

// Without a stream the writer gathers the text itself. TakeText must come after the walk, when the
// outermost object is closed.
std::string DumpScriptModel(const ScriptModel& model) {
  JsonWriter json;
  WriteScriptModel(model, json);
  return json.TakeText();
}

// Nothing is returned: a caller that must know whether the writing worked looks at the state of
// `out` afterwards.
void DumpScriptModel(const ScriptModel& model, std::ostream& out) {
  JsonWriter json(&out);
  WriteScriptModel(model, json);
}

}  // namespace corvane::check
