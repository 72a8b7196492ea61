#pragma once
// One call that reads a whole menu script the way the configuration load does, into a model
// that the caller owns and can walk: variables, services, [Config] results, hints, the four
// click-action lists, the HTML action list and both menus with their settings.
//
//   corvane::ScriptModel model;
//   corvane::ScriptSeams seams;
//   seams.registry = &registry;  // and the other system seams
//   corvane::ReadScript(corvane::script::SplitScriptLines(text), seams, model);
//
// Faults of the script throw EParseError (LineNumber()); a cancelled prompt throws EAbort; a
// seam left null throws a plain Exception ("Internal error: ...").
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemSeams.h"
#include "script/ConfigReader.h"

namespace corvane {

struct ScriptSeams : platform::SystemSeams {
  PromptHandler prompt;     // none: prompt variables answer their default value
  std::string fileVersion;  // %CorvaneVersionBuild%
  std::function<void(TCvBuiltInAction&)> onBuiltInAction;  // none: built-in actions do nothing
  std::function<void(MenuItem&)> onSelectMenuItem;         // none: items do nothing
};

struct ScriptModel {
  ServiceList services;
  VariableList variables;  // built-in ones first, then the script's
  TCvMultiAction doubleClickAction, leftClickAction, rightClickAction, startupAction;
  THtmlActionList htmlActions;
  ImageListModel imageList;
  TrayIconModel trayIcon;
  ServiceTimerModel checkServicesTimer;
  PopupMenuModel leftMenu, rightMenu;  // settings kept across reads, items rebuilt
  ReaderOutputs outputs;
  std::array<std::int32_t, csdCount> configDirectiveLines{};
  std::array<std::int32_t, msdCount> messagesDirectiveLines{};
};

// Clears what a configuration load clears, loads the built-in variables, then reads [Variables],
// [Services], [Config], [Messages], the click-action sections, "Menu.Left" and "Menu.Right".
// On a fault the model keeps what was built before it.
void ReadScript(const std::vector<std::string>& lines, const ScriptSeams& seams,
                ScriptModel& model);

// The three steps of ReadScript, for the configuration load, which does its own work between
// them (finding the script file, writing the program INI file's defaults).
// Frees the menu items, the click actions, the HTML actions, services and variables; keeps the
// image list, the tray icon and the menus' settings, which only the script's directives change.
void ClearScriptModel(ScriptModel& model);
// A reload reads into a second model so that a failed read leaves the first one working. This
// starts that model with what one read hands on to the next (the menus' settings, the image
// size, the status timer's interval); `current` is not changed.
void PrepareNextModel(const ScriptModel& current, ScriptModel& next);
// After `next` was read successfully: the image list and the tray icon that its script did not
// load anew stay those of `current`, as they would had the read gone into `current` itself. A
// script that gives the TrayIcon...Running indexes keeps no earlier TrayIcon file.
void CarryOverImages(ScriptModel& current, ScriptModel& next);
// Puts the built-in variables at the head of the (cleared) variable list; nothing without folders.
void LoadScriptBuiltInVariables(const ScriptSeams& seams, ScriptModel& model);
// Reads the settings sections and both menus into the model; the outputs and the directive lines
// are copied into the model also when the read fails.
void RunScriptReader(const std::vector<std::string>& lines, const ScriptSeams& seams,
                     ScriptModel& model);

}  // namespace corvane
