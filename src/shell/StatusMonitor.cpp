#include "shell/StatusMonitor.h"

#include "actions/Service.h"
#include "script/ScriptText.h"

namespace corvane {

std::string FillHintTemplate(const std::string& hintTemplate, int running, int total) {
  std::string text = script::ReplaceTextAll(hintTemplate, "%n", std::to_string(running));
  return script::ReplaceTextAll(text, "%t", std::to_string(total));
}

StatusPassResult RunStatusPass(StatusPassKind kind, const ServiceList& services,
                               const ReaderOutputs& outputs, const VariableList& variables,
                               ServiceStatusTables& tables) {
  const int total = static_cast<int>(services.size());
  tables.ServiceCount = total;
  int running = 0;
  StatusPassResult result;
  result.States.resize(services.size());
  for (int i = 0; i < total; ++i) {
    TCvService& service = *services[static_cast<std::size_t>(i)];
    // The tables have 101 slots and the splash screen reads no further: a longer [Services]
    // list still counts its later services for the image and the hint, but they are not
    // recorded, so nothing is written past slot 100.
    const bool recorded = i < ServiceStatusTables::kSlots;
    const auto slot = static_cast<std::size_t>(i);
    if (!service.Active()) {
      // The timer's pass skips a closed service; the splash screen lists it as "Off".
      if (kind == StatusPassKind::Reset && recorded)
        tables.StoppedServiceNames[slot] = service.ServiceName;
      continue;
    }
    const platform::ServiceStatus status = service.QueryStatus();
    result.States[slot] = status;
    const bool isRunning = status.currentState == platform::service_state::kRunning;
    if (isRunning) ++running;
    if (!recorded) continue;
    if (isRunning || kind == StatusPassKind::Reset)
      tables.RunningServiceNames[slot] = service.ServiceName;
    else
      tables.StoppedServiceNames[slot] = service.ServiceName;
  }

  const std::string* hintTemplate;
  if (running == 0) {
    hintTemplate = &outputs.NoneRunningHint;
    result.ImageIndex = outputs.TrayIconNoneRunning;
  } else if (running < total) {
    hintTemplate = &outputs.SomeRunningHint;
    result.ImageIndex = outputs.TrayIconSomeRunning;
  } else {
    hintTemplate = &outputs.AllRunningHint;
    result.ImageIndex = outputs.TrayIconAllRunning;
  }
  const std::string text = FillHintTemplate(*hintTemplate, running, total);
  // Expanded once per use: a prompt variable in a hint is asked each time, as users of such
  // hints expect from the timer's pass.
  if (kind == StatusPassKind::Timer) result.Hint = ExpandVariables(text, variables);
  tables.CurrentHintText = ExpandVariables(text, variables);
  if (kind == StatusPassKind::Reset) result.Hint = tables.CurrentHintText;
  return result;
}

}  // namespace corvane
