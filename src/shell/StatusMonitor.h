#pragma once
// The service status passes behind the tray icon: count the running services, pick the image
// and the hint for "all", "some" or "none" running, and record who was found running.
#include <optional>
#include <string>
#include <vector>

#include "script/ConfigReader.h"
#include "shell/MainForm.h"

namespace corvane {

enum class StatusPassKind {
  Timer,  // the timer's pass: the tray hint follows it
  Reset,  // the splash screen's pass: records every open service as running, leaves the hint
};

struct StatusPassResult {
  int ImageIndex = -1;  // -1: leave the icon as it is
  std::string Hint;     // for the tray icon (Timer) ; the same text as CurrentHintText (Reset)
  // What each service's status query said, by its place in the list; none for a closed one.
  std::vector<std::optional<platform::ServiceStatus>> States;
};

// One pass over the services. Writes ServiceCount, the name tables and CurrentHintText into
// `tables`. A failing status query (EServiceException) ends the pass and passes on; the tables
// then hold what was recorded before it.
StatusPassResult RunStatusPass(StatusPassKind kind, const ServiceList& services,
                               const ReaderOutputs& outputs, const VariableList& variables,
                               ServiceStatusTables& tables);

// The hint template with "%n" (running) and "%t" (total) filled in, any letter case.
std::string FillHintTemplate(const std::string& hintTemplate, int running, int total);

}  // namespace corvane
