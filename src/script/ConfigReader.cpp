// The reader frame: the section index, the scans that hand lines to the section handlers with
// their bounds, and the order of the public read operations.
#include "script/ConfigReader.h"

#include <new>

#include "core/Abort.h"
#include "script/ReaderSupport.h"
#include "script/ScriptText.h"

namespace corvane {

using reader::Quoted;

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

void TCvConfigReader::CountBuiltObject() {
  if (++builtObjects_ > kMaxBuiltObjects)
    throw EParseError("The script is too complex: it builds more than " +
                          std::to_string(kMaxBuiltObjects) + " actions and menu items",
                      LineNumber);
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

}  // namespace corvane
