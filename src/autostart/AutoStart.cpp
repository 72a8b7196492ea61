#include "autostart/AutoStart.h"

namespace corvane::autostart {

namespace {

constexpr const char* kChoiceValue = "SchedulerStartOnOff";
constexpr const char* kRegisteredValue = "StarOnOff";

struct Markers {
  std::string choice, registered;
};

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

void Write(const AutoStartSeams& seams, const char* name, const std::string& value) {
  auto key = seams.registry->CreateKey(platform::RegistryHive::CurrentUser, seams.customKey);
  if (key) key->WriteString(name, value);
}

bool TaskExists(const AutoStartSeams& seams, const char* name) {
  try {
    return seams.scheduler->Exists(name);
  } catch (const std::exception&) {
    return false;
  }
}

bool SwitchOn(const AutoStartSeams& seams) {
  if (TaskExists(seams, kTask32Name)) {
    const Choice choice = seams.ask32(
        "A Scheduled Task for Version 32 Bits already exists.\rThere cannot be two Scheduled "
        "Tasks at the same time.\rDo you want to Delete the 32-bit Scheduled Task and\rCreate a "
        "new 64-bit Scheduled Task?");
    if (choice == Choice::Keep) {
      Write(seams, kChoiceValue, "False");
      seams.message("You have decided not to update your settings.\rYour settings will be reset.",
                    false);
      return false;
    }
    if (choice == Choice::Create) {
      try {
        seams.scheduler->Delete(kTask32Name);
      } catch (const std::exception& e) {
        Write(seams, kChoiceValue, "False");
        seams.message(std::string("The 32-bit Scheduled Task could not be deleted.\r") + e.what(),
                      true);
        return false;
      }
    }
  }
  try {
    seams.scheduler->RegisterLogonTask(kTaskName, seams.program);
  } catch (const std::exception& e) {
    Write(seams, kChoiceValue, "False");
    seams.message(std::string("The Scheduled Task could not be created.\r") + e.what(), true);
    return false;
  }
  if (!TaskExists(seams, kTaskName)) {
    Write(seams, kChoiceValue, "False");
    seams.message("The Scheduled Task could not be created.\rThe Task Scheduler does not list it.",
                  true);
    return false;
  }
  Write(seams, kRegisteredValue, kRegistered);
  seams.message(
      "The Scheduled Task has been added.\rRegistration in the Scheduler is effective.\rProgram "
      "will start automatically.",
      false);
  return true;
}

bool SwitchOff(const AutoStartSeams& seams) {
  try {
    seams.scheduler->Delete(kTaskName);
  } catch (const std::exception& e) {
    Write(seams, kChoiceValue, "True");
    seams.message(std::string("The Scheduled Task could not be deleted.\r") + e.what(), true);
    return true;
  }
  if (TaskExists(seams, kTaskName)) {
    Write(seams, kChoiceValue, "True");
    seams.message("The Scheduled Task could not be deleted.\rThe Task Scheduler still lists it.",
                  true);
    return true;
  }
  Write(seams, kRegisteredValue, "");
  seams.message(
      "The Scheduled Task has been deleted.\rRegistration in the Scheduler is deactivated.\r"
      "Program will no longer start automatically.",
      false);
  return false;
}

}  // namespace

bool AutoStartAtOpen(const AutoStartSeams& seams) {
  try {
    if (!TaskExists(seams, kTaskName) &&
        seams.registry->OpenKey(platform::RegistryHive::CurrentUser, seams.customKey, false)) {
      Write(seams, kChoiceValue, "False");
      Write(seams, kRegisteredValue, "");
    }
  } catch (const std::exception&) {
    // Settings that cannot be written leave the box as they say.
  }
  return Read(seams).choice == "True";
}

bool AutoStartClicked(const AutoStartSeams& seams, bool checked) {
  try {
    Write(seams, kChoiceValue, checked ? "True" : "False");
  } catch (const std::exception& e) {
    seams.message(std::string("The choice could not be stored.\r") + e.what(), true);
    return !checked;
  }
  const Markers markers = Read(seams);
  if (markers.choice == "True" && markers.registered.empty()) return SwitchOn(seams);
  if (markers.choice == "False" && markers.registered == kRegistered) return SwitchOff(seams);
  return checked;
}

}  // namespace corvane::autostart
