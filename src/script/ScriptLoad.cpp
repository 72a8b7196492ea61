#include "script/ScriptLoad.h"

#include "actions/BuiltInVariables.h"

namespace corvane {

void ReadScript(const std::vector<std::string>& lines, const ScriptSeams& seams,
                ScriptModel& model) {
  ClearScriptModel(model);
  // Has to follow the clearing, which empties the variable list, and precede the reader, whose
  // lines may refer to these variables.
  LoadScriptBuiltInVariables(seams, model);
  RunScriptReader(lines, seams, model);
}

void ClearScriptModel(ScriptModel& model) {
  model.leftMenu.Items().clear();
  model.rightMenu.Items().clear();
  model.doubleClickAction.Clear();
  model.leftClickAction.Clear();
  model.rightClickAction.Clear();
  model.startupAction.Clear();
  // The HTML action lists of the last read may hold service actions that point into the service
  // list freed below, so they go too (a script without HtmlActions then has none).
  model.htmlActions.Clear();
  // Actions refer to services; both lists are rebuilt, actions first gone.
  model.services.clear();
  model.variables.clear();
  model.outputs = ReaderOutputs{};
}

void PrepareNextModel(const ScriptModel& current, ScriptModel& next) {
  next.leftMenu.Settings = current.leftMenu.Settings;
  next.rightMenu.Settings = current.rightMenu.Settings;
  next.leftMenu.DrawBufferResets = current.leftMenu.DrawBufferResets;
  next.rightMenu.DrawBufferResets = current.rightMenu.DrawBufferResets;
  next.imageList.ImageWidth = current.imageList.ImageWidth;
  next.imageList.ImageHeight = current.imageList.ImageHeight;
  next.checkServicesTimer = current.checkServicesTimer;
}

void CarryOverImages(ScriptModel& current, ScriptModel& next) {
  if (next.configDirectiveLines[csdImageList] == 0)
    next.imageList.Strips = std::move(current.imageList.Strips);
  // The fixed icon belongs to the script that names it: one that picks the icon by the services'
  // state (the TrayIcon...Running indexes) must not keep showing the last script's file.
  const bool picksByIndex = next.configDirectiveLines[csdTrayIconAllRunning] != 0 ||
                            next.configDirectiveLines[csdTrayIconSomeRunning] != 0 ||
                            next.configDirectiveLines[csdTrayIconNoneRunning] != 0;
  if (next.configDirectiveLines[csdTrayIcon] == 0 && !next.trayIcon.Icon && !picksByIndex)
    next.trayIcon.Icon = std::move(current.trayIcon.Icon);
}

void LoadScriptBuiltInVariables(const ScriptSeams& seams, ScriptModel& model) {
  if (seams.folders && seams.environment)
    LoadBuiltInVariables(model.variables, *seams.environment, *seams.folders, seams.fileVersion);
}

void RunScriptReader(const std::vector<std::string>& lines, const ScriptSeams& seams,
                     ScriptModel& model) {
  TCvConfigReader reader;
  reader.Script = lines;
  reader.TrayIcon = &model.trayIcon;
  reader.ImageList = &model.imageList;
  reader.Services = &model.services;
  reader.CheckServicesTimer = &model.checkServicesTimer;
  reader.Variables = &model.variables;
  reader.DoubleClickAction = &model.doubleClickAction;
  reader.LeftClickAction = &model.leftClickAction;
  reader.RightClickAction = &model.rightClickAction;
  reader.StartupAction = &model.startupAction;
  reader.HtmlActions = &model.htmlActions;
  // Calling an empty std::function throws, so a missing hook is replaced by one that does nothing.
  reader.OnBuiltInActionExecute =
      seams.onBuiltInAction ? seams.onBuiltInAction : [](TCvBuiltInAction&) {};
  reader.OnSelectMenuItem = seams.onSelectMenuItem ? seams.onSelectMenuItem : [](MenuItem&) {};
  reader.ServiceManager = seams.serviceManager;
  reader.Registry = seams.registry;
  reader.Environment = seams.environment;
  reader.Images = seams.images;
  reader.Prompt = seams.prompt;

  // The destructor runs on a normal return and also while an exception unwinds, which covers a
  // failed read. The object is declared after reader and so destroyed before it, while its
  // reference is still valid.
  struct CopyOut {
    TCvConfigReader& r;
    ScriptModel& m;
    ~CopyOut() {
      m.outputs = r.Outputs();
      m.configDirectiveLines = r.ConfigDirectiveLines;
      m.messagesDirectiveLines = r.MessagesDirectiveLines;
    }
  } copyOut{reader, model};
  reader.ReadSettings();
  reader.ReadBcBarPopupMenu(model.leftMenu, "Menu.Left");
  reader.ReadBcBarPopupMenu(model.rightMenu, "Menu.Right");
}

}  // namespace corvane
