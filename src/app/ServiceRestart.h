#pragma once
// `corvane-cert renew --then-restart`: the web server picks up its renewed certificate.
#include <string>

#include "platform/ServiceControlManager.h"

namespace corvane::certcli {

// Restarts a running service through the Service Control Manager (stop, wait until stopped,
// start, wait until running; two minutes each at most). A stopped service stays stopped: someone
// stopped it. Returns what was done, for the log; throws ECertificateError with the system's
// reason ("Cannot restart the service NAME: …") or the wait that ran out.
std::string RestartRunningService(platform::ServiceControlManager& manager,
                                  const std::string& name);

}  // namespace corvane::certcli
