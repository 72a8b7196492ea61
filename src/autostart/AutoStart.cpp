/*
 * Keeps a logon task and two registry markers in step with a check box. A click stores the user's
 * choice, compares it with the marker of the last registration, and switches the task on or off
 * only when the two disagree. The work is done directly on the scheduler or, without elevation, by
 * an elevated copy that enters through RunAutoStartSwitch and reports back by exit code. When the
 * work fails, the choice marker is set back, and the returned value tells the box what to show.
 */
#include "autostart/AutoStart.h"

#include "core/AsciiText.h"
#include "core/Exceptions.h"
#include "core/ReasonText.h"
#include "platform/SystemMessages.h"

namespace corvane::autostart {

namespace {

constexpr const char* kChoiceValue = "SchedulerStartOnOff";
// The spelling is the name under which the marker is stored; changing it would make Read miss
// markers already in the registry.
constexpr const char* kRegisteredValue = "StarOnOff";

// choice holds "True" or "False", registered holds kRegistered or nothing. An empty text also
// stands for a value that is missing or could not be read.
struct Markers {
  std::string choice, registered;
};

// A missing key, a missing value and a failed read all give empty markers. AutoStartClicked then
// finds no case to act on and leaves the task alone.
Markers Read(const AutoStartSeams& seams) {
  try {
    auto key = seams.registry->OpenKey(platform::RegistryHive::CurrentUser, seams.customKey, false);
    if (!key) return {};
    return {key->ReadString(kChoiceValue).value_or(""),
            key->ReadString(kRegisteredValue).value_or("")};
  } catch (const std::exception&) {
    return {};
  }
}

// Creates the key when needed. Registry exceptions pass through to the caller, unlike in Read.
void Write(const AutoStartSeams& seams, const char* name, const std::string& value) {
  auto key = seams.registry->CreateKey(platform::RegistryHive::CurrentUser, seams.customKey);
  if (key) key->WriteString(name, value);
}

// A scheduler that cannot be asked counts as not having the task, so the check after a
// registration reports failure rather than an unproven success.
bool TaskExists(const AutoStartSeams& seams, const char* name) {
  try {
    return seams.scheduler->Exists(name);
  } catch (const std::exception&) {
    return false;
  }
}

bool NeedsElevatedCopy(const AutoStartSeams& seams) {
  return seams.elevation && !seams.elevation->IsElevated();
}

// The elevated copy's exit code in words.
std::string ReasonOf(std::uint32_t code) {
  // The program's own codes have bit 29 set (0x20000001 and up), which Windows keeps free for
  // applications, so they cannot collide with the system codes that the default branch turns into
  // text.
  switch (code) {
    case kTaskNotListed:
      return "The Task Scheduler does not list it.";
    case kTaskStillListed:
      return "The Task Scheduler still lists it.";
    case kTaskFailed:
      return "The Task Scheduler reported an error.";
    default:
      return platform::SystemErrorMessage(code);
  }
}

// Why an elevated copy did not do the operation: the text to show, and whether the user refused
// the system's prompt (a choice, not a fault).
struct ElevatedFailure {
  bool declined = false;
  std::string reason;
};

// Runs the operation in an elevated copy of the program; nothing when it was done.
std::optional<ElevatedFailure> RunElevated(const AutoStartSeams& seams, TaskOperation operation) {
  // Blocks until the elevated copy has ended, because its exit code is the only result that comes
  // back.
  const platform::ElevatedRun run =
      seams.elevation->RunElevatedAndWait(seams.program, SwitchOf(operation));
  if (run.declined)
    return ElevatedFailure{true,
                           "Windows asked for administrator rights and the request was declined."};
  // Exit code 0 counts only together with started; otherwise a copy that never ran could pass for
  // a finished operation.
  if (run.started && run.exitCode == 0) return std::nullopt;
  return ElevatedFailure{false, ReasonOf(run.exitCode)};
}

// Returns the state of the box: true only once the task is registered. The failure paths first put
// the choice back to "False", since AutoStartClicked has already stored "True".
bool SwitchOn(const AutoStartSeams& seams) {
  TaskOperation operation = TaskOperation::Register;
  if (TaskExists(seams, kTask32Name)) {
    const Choice choice = seams.ask32(
        "A Scheduled Task for Version 32 Bits already exists.\rThere cannot be two Scheduled "
        "Tasks at the same time.\rDo you want to Delete the 32-bit Scheduled Task and\rCreate a "
        "new 64-bit Scheduled Task?");
    // Keeping the 32-bit task means giving up the new one, so the choice is withdrawn. It is
    // reported as information, not as an error.
    if (choice == Choice::Keep) {
      Write(seams, kChoiceValue, "False");
      seams.message("You have decided not to update your settings.\rYour settings will be reset.",
                    false);
      return false;
    }
    if (choice == Choice::Create) operation = TaskOperation::Replace32AndRegister;
  }
  // The elevated copy does the deletion of the 32-bit task, the registration and the check of the
  // listing itself, so none of these is repeated here.
  if (NeedsElevatedCopy(seams)) {
    if (const auto failure = RunElevated(seams, operation)) {
      Write(seams, kChoiceValue, "False");
      seams.message(text::WithReason(failure->declined ? "The Scheduled Task has not been created."
                                                       : "The Scheduled Task could not be created.",
                                     failure->reason),
                    !failure->declined);
      return false;
    }
  } else {
    // The old task goes first, and a failed deletion stops before anything is registered, so that
    // the two tasks do not end up side by side.
    if (operation == TaskOperation::Replace32AndRegister) {
      try {
        seams.scheduler->Delete(kTask32Name);
      } catch (const std::exception& e) {
        Write(seams, kChoiceValue, "False");
        seams.message(text::WithReason("The 32-bit Scheduled Task could not be deleted.", e.what()),
                      true);
        return false;
      }
    }
    try {
      seams.scheduler->RegisterLogonTask(kTaskName, seams.program);
    } catch (const std::exception& e) {
      Write(seams, kChoiceValue, "False");
      seams.message(text::WithReason("The Scheduled Task could not be created.", e.what()), true);
      return false;
    }
    // A registration that did not throw is still not taken as proof; the task must also be listed.
    if (!TaskExists(seams, kTaskName)) {
      Write(seams, kChoiceValue, "False");
      seams.message(
          text::WithReason("The Scheduled Task could not be created.", ReasonOf(kTaskNotListed)),
          true);
      return false;
    }
  }
  // Written last, when success is certain. SwitchOff is reached only while this marker holds
  // kRegistered, so setting it early would claim a task that may not exist.
  Write(seams, kRegisteredValue, kRegistered);
  seams.message(
      "The Scheduled Task has been added.\rRegistration in the Scheduler is effective.\rProgram "
      "will start automatically.",
      false);
  return true;
}

// Returns the state of the box, so the values mirror SwitchOn: true means the deletion failed and
// the task is still treated as on, false means it is gone. The failure paths restore "True" over
// the "False" that the click stored.
bool SwitchOff(const AutoStartSeams& seams) {
  // A task with the highest privileges was registered elevated; deleting it needs that too.
  if (NeedsElevatedCopy(seams)) {
    if (const auto failure = RunElevated(seams, TaskOperation::Delete)) {
      Write(seams, kChoiceValue, "True");
      seams.message(text::WithReason(failure->declined ? "The Scheduled Task has not been deleted."
                                                       : "The Scheduled Task could not be deleted.",
                                     failure->reason),
                    !failure->declined);
      return true;
    }
  } else {
    try {
      seams.scheduler->Delete(kTaskName);
    } catch (const std::exception& e) {
      Write(seams, kChoiceValue, "True");
      seams.message(text::WithReason("The Scheduled Task could not be deleted.", e.what()), true);
      return true;
    }
    if (TaskExists(seams, kTaskName)) {
      Write(seams, kChoiceValue, "True");
      seams.message(
          text::WithReason("The Scheduled Task could not be deleted.", ReasonOf(kTaskStillListed)),
          true);
      return true;
    }
  }
  // Clearing the marker is what lets the next tick reach SwitchOn, which requires it to be empty.
  Write(seams, kRegisteredValue, "");
  seams.message(
      "The Scheduled Task has been deleted.\rRegistration in the Scheduler is deactivated.\r"
      "Program will no longer start automatically.",
      false);
  return false;
}

}  // namespace

const char* SwitchOf(TaskOperation operation) {
  switch (operation) {
    case TaskOperation::Register:
      return "-autostart-register";
    case TaskOperation::Replace32AndRegister:
      return "-autostart-replace32";
    case TaskOperation::Delete:
      return "-autostart-delete";
  }
  // Reached only for a value outside the enumeration. Without a default label, the compiler can
  // warn when a new operation lacks its switch.
  return "";
}

// Ten characters are the sign plus the nine of "autostart", so substr stays in range and a bare
// "-autostart" matches too. The test is deliberately wider than the list of operations:
// "-autostart-foo" is caught here and then refused by RunAutoStartSwitch with kSwitchRefused.
bool HasAutoStartSwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (argument.size() >= 10 && (argument[0] == '-' || argument[0] == '/') &&
        text::SameText(std::string_view(argument).substr(1, 9), "autostart"))
      return true;
  return false;
}

std::uint32_t RunAutoStartSwitch(const std::vector<std::string>& arguments,
                                 platform::TaskScheduler& scheduler,
                                 const std::string& ownProgram) {
  // One switch and nothing else: the elevated copy acts only on what it works out itself.
  if (arguments.size() != 1) return kSwitchRefused;
  const TaskOperation operations[] = {TaskOperation::Register, TaskOperation::Replace32AndRegister,
                                      TaskOperation::Delete};
  const TaskOperation* chosen = nullptr;
  // The whole argument is compared with the text from SwitchOf, so a switch is defined in one
  // place for the sender and the receiver.
  for (const TaskOperation& operation : operations)
    if (text::SameText(arguments[0], SwitchOf(operation))) chosen = &operation;
  if (!chosen) return kSwitchRefused;
  try {
    if (*chosen == TaskOperation::Delete) {
      scheduler.Delete(kTaskName);
      return scheduler.Exists(kTaskName) ? kTaskStillListed : 0;
    }
    // If this deletion throws, the registration below is skipped and the error's code becomes the
    // exit code.
    if (*chosen == TaskOperation::Replace32AndRegister) scheduler.Delete(kTask32Name);
    scheduler.RegisterLogonTask(kTaskName, ownProgram);
    // Exists is called directly, not through TaskExists, so a failing query reaches the handlers
    // below and is reported as an error instead of as "not listed".
    return scheduler.Exists(kTaskName) ? 0 : kTaskNotListed;
  } catch (const EOSError& e) {
    // A code of 0 would look like success to RunElevated, so it is replaced by kTaskFailed.
    return e.ErrorCode() != 0 ? e.ErrorCode() : kTaskFailed;
  } catch (const std::exception&) {
    return kTaskFailed;
  }
}

bool AutoStartAtOpen(const AutoStartSeams& seams) {
  try {
    // The key must already exist, because Write would create it: merely opening the settings
    // window leaves a registry without the key untouched.
    if (!TaskExists(seams, kTaskName) &&
        seams.registry->OpenKey(platform::RegistryHive::CurrentUser, seams.customKey, false)) {
      Write(seams, kChoiceValue, "False");
      Write(seams, kRegisteredValue, "");
    }
  } catch (const std::exception&) {
    // Settings that cannot be written leave the box as they say.
  }
  // Read after the reset, so a task that has vanished shows as unticked; so does a choice that was
  // never stored.
  return Read(seams).choice == "True";
}

bool AutoStartClicked(const AutoStartSeams& seams, bool checked) {
  try {
    // Stored before Read, since the decision below is made from the stored markers. If storing
    // throws, the box goes back to its state before the click and the task is not touched.
    Write(seams, kChoiceValue, checked ? "True" : "False");
  } catch (const std::exception& e) {
    seams.message(text::WithReason("The choice could not be stored.", e.what()), true);
    return !checked;
  }
  const Markers markers = Read(seams);
  // Acts only on a disagreement. Ticking gives "True", and with an empty registered marker
  // SwitchOn runs; with kRegistered there, the task already counts as registered and the box
  // simply stays ticked.
  if (markers.choice == "True" && markers.registered.empty()) return SwitchOn(seams);
  if (markers.choice == "False" && markers.registered == kRegistered) return SwitchOff(seams);
  return checked;
}

}  // namespace corvane::autostart
