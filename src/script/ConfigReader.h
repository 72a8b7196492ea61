#pragma once
// The menu script reader. The caller hands it the script lines, the objects to fill and the
// seams, runs ReadSettings and ReadBcBarPopupMenu for both menus, then copies Outputs(). Every
// fault of the script is an EParseError carrying the line that was being read.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/Actions.h"
#include "actions/Service.h"
#include "actions/Variables.h"
#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"
#include "script/EParseError.h"
#include "script/MenuModel.h"

namespace corvane {

using ServiceList = std::vector<std::unique_ptr<TCvService>>;

// The image list that menu glyphs and tray icon indexes point into.
struct ImageListModel {
  int ImageWidth = 16, ImageHeight = 16;
  std::vector<std::unique_ptr<platform::LoadedImage>> Strips;  // in the order added
  int Count() const {
    int n = 0;
    for (auto& s : Strips) n += s->ImageCount();
    return n;
  }
};

struct TrayIconModel {
  std::unique_ptr<platform::LoadedImage> Icon;  // the TrayIcon directive's icon, if any
};

struct ServiceTimerModel {
  std::uint32_t IntervalMs = 0;  // 0: the status monitor does not run
};

// The reader's scalar results, at their defaults until the script sets them.
struct ReaderOutputs {
  int TrayIconAllRunning = -1, TrayIconSomeRunning = -1, TrayIconNoneRunning = -1;
  std::string AllRunningHint = "All services running";
  std::string SomeRunningHint = "%n of %t service(s) running";
  std::string NoneRunningHint = "None of %t service(s) running";
  int ServiceGlyphRunning = -1, ServiceGlyphPaused = -1, ServiceGlyphStopped = -1;
  std::string ID;
  std::string AboutHeader, AboutVersion, AboutTextFile;  // recorded, no other effect
};

enum TConfigSectionDirective {
  csdImageList,
  csdServiceCheckInterval,
  csdTrayIconAllRunning,
  csdTrayIconSomeRunning,
  csdTrayIconNoneRunning,
  csdTrayIcon,
  csdServiceGlyphRunning,
  csdServiceGlyphPaused,
  csdServiceGlyphStopped,
  csdID,
  csdAboutHeader,
  csdAboutVersion,
  csdAboutTextFile,
  csdHtmlActions,
  csdCount
};
enum TMessagesSectionDirective {
  msdAllRunningHint,
  msdSomeRunningHint,
  msdNoneRunningHint,
  msdCount
};

class TCvConfigReader {
 public:
  // Bounds that keep a hostile script from recursing or working without end.
  static constexpr int kMaxNesting = 64;
  // Sections whose actions or submenus name one section twice double its reads at every
  // level. Real scripts read each section about once; these bounds end a fan-out quickly.
  static constexpr std::int64_t kMaxSectionReads = 10'000;
  static constexpr std::int64_t kMaxScannedLines = 1'000'000;
  // Those bounds still let a few kilobytes of script that name each section from several lines
  // build about a million objects. What one load builds is bounded too: real scripts build
  // tens to a few hundred actions and menu items, and even 400 submenus of 50 items each come
  // to 40,400. At the bound a load takes milliseconds and about ten megabytes in a release
  // build, and the checker's dump of it some tens of megabytes.
  static constexpr std::int64_t kMaxBuiltObjects = 50'000;

  TCvConfigReader() = default;
  TCvConfigReader(const TCvConfigReader&) = delete;
  TCvConfigReader& operator=(const TCvConfigReader&) = delete;

  // Inputs. A read operation refuses to run (plain Exception, "Internal error: ...") while
  // any of them is missing.
  std::vector<std::string> Script;
  TrayIconModel* TrayIcon = nullptr;
  ImageListModel* ImageList = nullptr;
  ServiceList* Services = nullptr;
  ServiceTimerModel* CheckServicesTimer = nullptr;
  VariableList* Variables = nullptr;
  TCvMultiAction* DoubleClickAction = nullptr;
  TCvMultiAction* LeftClickAction = nullptr;
  TCvMultiAction* RightClickAction = nullptr;
  TCvMultiAction* StartupAction = nullptr;
  THtmlActionList* HtmlActions = nullptr;
  std::function<void(MenuItem&)> OnSelectMenuItem;
  std::function<void(TCvBuiltInAction&)> OnBuiltInActionExecute;
  // Seams.
  platform::ServiceControlManager* ServiceManager = nullptr;
  platform::Registry* Registry = nullptr;
  const platform::Environment* Environment = nullptr;
  platform::ImageLoader* Images = nullptr;
  PromptHandler Prompt;  // given to every prompt variable; none: the default value answers

  // [Variables], [Services], [Config] with the tray icon checks, [Messages], then the four
  // click-action sections.
  void ReadSettings();
  // "<name>.Settings" into the menu's settings, then the menu section into its items.
  void ReadBcBarPopupMenu(PopupMenuModel& menu, const std::string& sectionName);

  const ReaderOutputs& Outputs() const { return outputs_; }
  std::int32_t LineNumber = 0;
  // Line that set each directive during this read, 0 while unset.
  std::array<std::int32_t, csdCount> ConfigDirectiveLines{};
  std::array<std::int32_t, msdCount> MessagesDirectiveLines{};
  std::array<std::int32_t, MenuSettings::kDirectiveCount> MenuDirectiveLines{};

 private:
  using LineHandler = std::function<void(const std::string& line)>;
  void CheckInitialized() const;
  void Scan(const std::string& sectionName, const LineHandler& handler);
  void ReadNested(const std::string& sectionName, const LineHandler& handler);
  void ReadMultiActionSection(TCvMultiAction& multiAction, const std::string& sectionName);
  void ReadMenuSection(MenuItem& parent, const std::string& sectionName);

  void HandleVariableLine(const std::string& line);
  void HandleServiceLine(const std::string& line);
  void HandleConfigLine(const std::string& line);
  void HandleMessagesLine(const std::string& line);
  void HandleActionLine(TCvMultiAction& multiAction, const std::string& line);
  void HandleMenuLine(MenuItem& parent, const std::string& line);
  void HandleMenuSettingsLine(MenuSettings& settings, const std::string& line);

  // Applies one parameter of the action grammar to the action being built.
  void ApplyActionParameter(int parameter, const std::string& value,
                            std::unique_ptr<TCvAction>& action);
  std::unique_ptr<TCvAction> CreateAction(const std::string& value);
  TCvService& FindService(const std::string& value) const;
  void LoadConfigPicture(int directive, const std::string& value);
  std::string ProgramFolder() const;

  ReaderOutputs outputs_;
  std::vector<std::string> sectionsBeingRead_;
  // Lines handed to line handlers in this reader's life; bounds scripts whose sections fan out.
  std::int64_t scannedLines_ = 0;
  std::int64_t sectionReads_ = 0;
  // Actions and menu items built in this reader's life, both menus and all action lists.
  std::int64_t builtObjects_ = 0;
  // Counts one more object about to be built at the current line, refusing the script past
  // kMaxBuiltObjects.
  void CountBuiltObject();
  // Built from Script by every public read operation (the caller may assign Script between).
  void IndexSections();
  std::unordered_map<std::string, std::vector<std::int32_t>> sectionLines_;  // upper-case name
  std::int32_t structureFaultLine_ = 0;
  std::string structureFault_;
};

}  // namespace corvane
