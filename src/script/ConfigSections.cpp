// [Services], [Config] and [Messages].
#include "core/Abort.h"
#include "script/ConfigReader.h"
#include "script/ReaderSupport.h"
#include "script/ScriptText.h"

namespace corvane {

using namespace reader;
using script::ParameterDef;

namespace {

enum ServiceParam { spName, spLog, spRestart };
constexpr ParameterDef kServiceParams[] = {{"Name", true}, {"Log", true}, {"Restart", true}};

// Positions match TConfigSectionDirective: the index found here selects the case in
// HandleConfigLine and the slot in ConfigDirectiveLines. A new directive goes at the same place in
// both lists.
constexpr std::string_view kConfigDirectives[] = {"ImageList",           "ServiceCheckInterval",
                                                  "TrayIconAllRunning",  "TrayIconSomeRunning",
                                                  "TrayIconNoneRunning", "TrayIcon",
                                                  "ServiceGlyphRunning", "ServiceGlyphPaused",
                                                  "ServiceGlyphStopped", "ID",
                                                  "AboutHeader",         "AboutVersion",
                                                  "AboutTextFile",       "HtmlActions"};
// Compares only the counts: it catches a name added on one side, but not two names in swapped
// order.
static_assert(std::size(kConfigDirectives) == csdCount);
// The order follows TMessagesSectionDirective, since HandleMessagesLine picks the output field by
// index.
constexpr std::string_view kMessagesDirectives[] = {"AllRunningHint", "SomeRunningHint",
                                                    "NoneRunningHint"};

static_assert(std::size(kMessagesDirectives) == msdCount);

}  // namespace

// ---- [Services] -------------------------------------------------------------------------------

void TCvConfigReader::HandleServiceLine(const std::string& line) {
  auto pairs = script::ResolveParameters(script::SplitParameters(line), kServiceParams);
  auto service = std::make_unique<TCvService>(ServiceManager);
  for (const auto& pair : pairs) {
    switch (pair.index) {
      case spName:
        service->ServiceName = pair.value;
        break;
      case spLog:
        service->LogFile = pair.value;
        break;
      case spRestart: {
        const std::string value = script::LowerCase(script::Trim(pair.value));
        if (value != "yes" && value != "no")
          Fail("Invalid value " + Quoted(script::UpperCase(script::Trim(pair.value))) +
               " on parameter \"Restart\" (should be yes or no)");
        service->RestartOnStop = value == "yes";
        break;
      }
    }
  }
  try {
    service->Open();
  } catch (const std::exception&) {
    // A service that is not installed (or not reachable) still joins the list, closed.
  }
  Services->push_back(std::move(service));
}

// Takes the first match in script order, so of two entries with the same name the later one is not
// reached. The reference points into Services: whoever keeps it needs that list to stay alive.
// Only services already read can be found, so [Services] has to be read before anything that names
// one.
TCvService& TCvConfigReader::FindService(const std::string& value) const {
  std::string name = script::Trim(value);
  for (const auto& service : *Services)
    if (script::SameText(service->ServiceName, name)) return *service;
  Fail("Parameter \"Service\" specifies an unknown service");
}

// ---- [Config] and [Messages] ------------------------------------------------------------------

void TCvConfigReader::LoadConfigPicture(int directive, const std::string& value) {
  // Variables are expanded before the path is resolved, so a variable can supply the leading
  // folder as well as the file name.
  std::string expanded = ExpandVariables(value, *Variables);
  std::string path = script::ResolveScriptPath(ProgramFolder(), expanded);
  try {
    if (directive == csdImageList) {
      // The strip is loaded before the old ones are cleared, so a failed load leaves the image
      // list as it was.
      auto strip = Images->LoadImageStrip(path, ImageList->ImageWidth, ImageList->ImageHeight);
      ImageList->Strips.clear();
      ImageList->Strips.push_back(std::move(strip));
    } else {
      // The icon is replaced only once the load has returned; a throw keeps the former one.
      TrayIcon->Icon = Images->LoadIcon(path);
    }
  } catch (const EAbort&) {
    // This handler has to stand ahead of the general one, so that an abort keeps its own type
    // instead of turning into a script fault about a file.
    throw;
  } catch (const std::exception&) {
    Fail("Could not load the file " + Quoted(expanded) + " specified in the directive " +
         Quoted(kConfigDirectives[directive]));
  }
}

// DirectiveLine finds the directive and passes its table index and value to the lambda, which
// converts the value and stores it. Faults leave through Fail, before the field concerned is
// assigned.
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
            // The cast comes before the multiplication, because the product can exceed a signed
            // 32-bit integer. The largest accepted value, 4294967, gives 4294967000 and still
            // fits; 4294968 would wrap round to 704. Zero keeps the status monitor off.
            CheckServicesTimer->IntervalMs = static_cast<std::uint32_t>(seconds) * 1000u;
            break;
          }
          case csdTrayIconAllRunning:
          case csdTrayIconSomeRunning:
          case csdTrayIconNoneRunning: {
            // The two styles of tray icon exclude each other. This test and its mirror under
            // csdTrayIcon make the second one read fail, whichever order the script uses.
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
          // The value is a list of names separated by single spaces, each naming a section of
          // actions. "open close" is cut at index 4 into "open" and "close". Two spaces in a row
          // yield an empty name between them, and an empty value yields one empty name.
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
            // The names must be assigned first, since the loop below takes its count and section
            // names from the list itself.
            HtmlActions->AssignNames(names);
            for (int i = 0; i < HtmlActions->Count(); ++i) {
              auto multi = std::make_unique<TCvMultiAction>();
              // The section is read at once, in the middle of [Config]. The action reaches the
              // list only after its whole section was read without a fault.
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

// Stores the text as it stands, in place of the default. Placeholders such as %n and %t are not
// filled in here, and an empty value leaves an empty hint.
void TCvConfigReader::HandleMessagesLine(const std::string& line) {
  DirectiveLine(line, "Messages", kMessagesDirectives, MessagesDirectiveLines, LineNumber,
                [this](int d, const std::string& value) {
                  (d == msdAllRunningHint    ? outputs_.AllRunningHint
                   : d == msdSomeRunningHint ? outputs_.SomeRunningHint
                                             : outputs_.NoneRunningHint) = value;
                });
}

}  // namespace corvane
