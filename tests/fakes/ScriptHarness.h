#pragma once
// Everything a whole read of a menu script needs, in memory: for unit tests and the fuzzer.
#include <string>
#include <string_view>

#include "fakes/FakeEnvironment.h"
#include "fakes/FakeImageLoader.h"
#include "fakes/FakeKnownFolders.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServiceControlManager.h"
#include "script/ScriptLoad.h"
#include "script/ScriptText.h"

namespace corvane::testing {

struct ScriptHarness {
  FakeRegistry registry;
  FakeEnvironment environment;  // the program lives in C:\Program Files\Corvane
  FakeServiceControlManager serviceManager;
  FakeImageLoader images;
  FakeKnownFolders folders;
  ScriptModel model;

  ScriptSeams Seams() {
    ScriptSeams seams;
    seams.registry = &registry;
    seams.environment = &environment;
    seams.serviceManager = &serviceManager;
    seams.images = &images;
    seams.folders = &folders;
    seams.fileVersion = "1.2.3.4";
    return seams;
  }
  // Reads the text as a whole script; throws what the read throws.
  void Read(std::string_view text) { ReadScript(script::SplitScriptLines(text), Seams(), model); }
};

}  // namespace corvane::testing
