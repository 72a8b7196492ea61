// libFuzzer entry: the input is the text of a menu script, read whole against in-memory fakes the
// way a configuration load reads it. A read may succeed, report a script fault (EParseError) or
// end because a prompt was cancelled (EAbort); anything else escapes so that libFuzzer reports it,
// as it reports crashes, sanitizer faults, time-outs and memory blow-ups.
//
// It also holds the rewrite of the program INI file to its promise: the model that the reader
// builds from the script after the program's rewrite is the one it built before (or the same
// error), unless the script uses a section that the program writes itself. A difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/Abort.h"
#include "fakes/ScriptHarness.h"
#include "fakes/ScriptRoundTrip.h"
#include "platform/Registry.h"
#include "script/EParseError.h"

namespace {

using corvane::platform::RegistryHive;
using corvane::testing::ScriptHarness;

// Gives the fuzzer something behind every seam, so that registry, environment, command-line,
// image and service paths are reachable from names in the dictionary and the corpus.
void Furnish(ScriptHarness& h) {
  const std::string folder = "C:\\Program Files\\Corvane\\";
  h.images.files[folder + "tray.ico"] = {};
  h.images.files[folder + "glyphs.bmp"] = {64, 16};
  h.images.files[folder + "bar.bmp"] = {20, 200};
  h.images.files["C:\\Windows\\tray.ico"] = {};
  h.serviceManager.Add("StackWeb", "Stack Web Server");
  h.serviceManager.Add("StackDb", "Stack Database").state =
      corvane::platform::service_state::kRunning;
  h.registry.SetString(RegistryHive::LocalMachine, "SOFTWARE\\Stack", "Dir", "D:\\Stack\\");
  h.registry.SetString(RegistryHive::LocalMachine, "SOFTWARE\\Stack", "", "default");
  h.registry.SetDWord(RegistryHive::CurrentUser, "SOFTWARE\\Stack", "Port", 8080);
  h.environment.variables["USERPROFILE"] = "C:\\Users\\me";
  h.environment.variables["PATH"] = "C:\\Windows;C:\\Windows\\System32";
  h.environment.arguments = {"corvane.exe", "-site=http://localhost/", "-empty="};
}

// A prompt answers with its default text, or cancels when that text asks for it; the answer
// grows the text so that expansion through prompts is exercised too.
std::optional<std::string> Answer(const corvane::PromptRequest& request) {
  if (request.defaultValue.find("cancel") != std::string::npos) return std::nullopt;
  return request.defaultValue + "!";
}

// Returns false when the read ended in one of the expected ways other than success.
bool ReadOnce(ScriptHarness& h, std::string_view text) {
  corvane::ScriptSeams seams = h.Seams();
  seams.prompt = Answer;
  try {
    corvane::ReadScript(corvane::script::SplitScriptLines(text), seams, h.model);
  } catch (const corvane::EParseError&) {
    return false;
  } catch (const corvane::EAbort&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ScriptHarness h;
  Furnish(h);
  // A script that reads cleanly is read again into the same model, as a reload does: the second
  // read must let go of what the first one built (actions pointing at services, HTML actions).
  if (ReadOnce(h, text)) ReadOnce(h, text);

  if (!corvane::testing::MentionsProgramIniSection(text)) {
    const std::vector<std::string> lines = corvane::text::SplitLines(text);
    const std::string before = corvane::testing::ScriptOutcome(lines, Furnish, Answer);
    const std::string after = corvane::testing::ScriptOutcome(
        corvane::testing::RewriteAsTheProgramDoes(lines), Furnish, Answer);
    if (before != after) {
      std::fprintf(stderr, "The rewrite changed what the script reads.\nBefore:\n%s\nAfter:\n%s\n",
                   before.c_str(), after.c_str());
      std::abort();
    }
  }
  return 0;
}
