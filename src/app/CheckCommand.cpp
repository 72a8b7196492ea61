#include "app/CheckCommand.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <system_error>

#include "app/ScriptDump.h"
#include "core/TextFile.h"
#include "script/ScriptLoad.h"
#include "script/ScriptText.h"

namespace corvane::check {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUsage =
    "usage: corvane-check [--dump] [--program-dir DIR] SCRIPT [-- PROGRAM-ARGUMENTS...]";

constexpr std::string_view kHelp =
    "\n"
    "Reads a Corvane menu script the way Corvane loads its configuration and reports the first\n"
    "error. Nothing is started, stopped or written.\n"
    "\n"
    "  --dump             print what the script builds as JSON on standard output\n"
    "  --program-dir DIR  the folder Corvane would run from: relative picture paths and\n"
    "                     %CorvanePath% resolve against it (default: the script's folder,\n"
    "                     where the script normally sits beside corvane.exe)\n"
    "  --                 the arguments after it are Corvane's own command line, read by\n"
    "                     COMMANDLINE variables (for example -- -site=http://localhost/)\n"
    "  --help             show this text\n"
    "\n"
    "PROMPT variables take their DefaultValue without asking. Registry values and services are\n"
    "those of this machine (on Linux there are none: REGISTRY variables fall back to their\n"
    "DefaultValue); a service that cannot be opened is no error, as in Corvane.\n"
    "\n"
    "Exit codes:\n"
    "  0  the script reads cleanly (nothing is printed unless --dump is given)\n"
    "  1  the script has an error: one line \"SCRIPT:LINE: [EParseError] message\" on stderr\n"
    "  2  bad command line, or the script file could not be read\n";

// The process environment with the command line and executable path of the checker's choice.
class CheckEnvironment : public platform::Environment {
 public:
  // Keeps a reference to `real`, not a copy, so that environment must outlive this object; the
  // arguments and the path are owned here.
  CheckEnvironment(const platform::Environment& real, std::vector<std::string> arguments,
                   std::string executablePath)
      : real_(real), arguments_(std::move(arguments)), executablePath_(std::move(executablePath)) {}

  std::vector<std::string> Arguments() const override { return arguments_; }
  std::optional<std::string> Variable(const std::string& name) const override {
    return real_.Variable(name);
  }
  std::string ExecutablePath() const override { return executablePath_; }

 private:
  const platform::Environment& real_;
  std::vector<std::string> arguments_;
  std::string executablePath_;
};

struct Options {
  bool help = false;
  bool dump = false;
  std::string script;
  // Unset means the script's own folder; a set value is never empty, because ParseArguments
  // refuses an empty folder.
  std::optional<std::string> programDir;
  std::vector<std::string> programArguments;
};

// nullopt with `problem` set when the command line is not usable.
std::optional<Options> ParseArguments(const std::vector<std::string>& arguments,
                                      std::string& problem) {
  Options options;
  bool haveScript = false;
  // The first problem ends the parsing, so only one is reported. --help does not end it: "--help
  // --bogus" is still a usage error.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Tested before the option check below, which would refuse "--" as unknown. What follows is
    // copied unread: "a.txt -- --dump" hands --dump to the script's variables and leaves `dump`
    // false.
    if (a == "--") {
      options.programArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      arguments.end());
      break;
    }
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--dump") {
      options.dump = true;
    } else if (a == "--program-dir" || a.starts_with("--program-dir=")) {
      std::string value;
      if (a == "--program-dir") {
        if (i + 1 >= arguments.size()) {
          problem = "--program-dir needs a folder";
          return std::nullopt;
        }
        // The increment consumes the folder, so the loop does not read it again as the script
        // name.
        value = arguments[++i];
      } else {
        value = a.substr(std::string_view("--program-dir=").size());
      }
      if (value.empty()) {
        problem = "--program-dir needs a folder";
        return std::nullopt;
      }
      // When the option is given twice, the last folder wins.
      options.programDir = value;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short for this branch and is taken as a script name.
      problem = "unknown option \"" + a + "\"";
      return std::nullopt;
    } else if (haveScript) {
      problem = "only one script can be checked at a time";
      return std::nullopt;
    } else {
      options.script = a;
      haveScript = true;
    }
  }
  // Help needs no script, so `script` may be empty when `help` is set; RunCheck therefore tests
  // `help` before it opens anything.
  if (!haveScript && !options.help) {
    problem = "no script named";
    return std::nullopt;
  }
  return options;
}

std::string Utf8FromPath(const fs::path& path) {
  // u8string gives UTF-8 on every platform, while string() on Windows would use the narrow code
  // page. Its char8_t units have to be copied to fit a std::string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The folder relative paths of the script resolve against, absolute where it can be made so.
std::string ProgramFolder(const Options& options) {
  try {
    if (options.programDir) {
      // A folder that is already absolute is passed on as typed, with its separators unchanged.
      if (script::IsAbsolutePath(*options.programDir)) return *options.programDir;
      return Utf8FromPath(fs::absolute(PathFromUtf8(*options.programDir)).make_preferred());
    }
    // The path is made absolute before its parent is taken: a bare "menu.txt" has an empty parent,
    // but from /home/u it becomes /home/u/menu.txt and gives /home/u.
    return Utf8FromPath(fs::absolute(PathFromUtf8(options.script)).make_preferred().parent_path());
  } catch (const std::exception&) {
    // If the path cannot be converted or made absolute, the check goes on with the folder as it
    // was given.
    return options.programDir ? *options.programDir : script::FolderOfPath(options.script);
  }
}

// An executable named corvane.exe in `folder`: the reader takes the program folder from it.
std::string ExecutableIn(const std::string& folder) {
  // Adding a separator to an empty folder would point at the root, "/corvane.exe".
  if (folder.empty()) return "corvane.exe";
  const char last = folder.back();
  if (last == '\\' || last == '/' || last == ':') return folder + "corvane.exe";
  // The separator follows the folder's own style, not the platform's: "D:\menus" gives
  // "D:\menus\corvane.exe" and "/opt/menus" gives "/opt/menus/corvane.exe".
  const bool windowsForm = folder.find('\\') != std::string::npos;
  return folder + (windowsForm ? "\\" : "/") + "corvane.exe";
}

// Why a file that ReadTextFile could not read was unreadable, in the system's words if it has
// some.
std::string UnreadableReason(const std::string& path) {
  try {
    const fs::path file = PathFromUtf8(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (error) return error.message();
    if (status.type() == fs::file_type::directory) return "it is a folder, not a file";
    if (status.type() != fs::file_type::regular) return "it is not a regular file";
    // Cleared first so that a value left by an earlier call is not taken for the reason this open
    // failed; it is copied right after the open, before another call can change it.
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    const int code = errno;
    if (!stream && code != 0) return std::generic_category().message(code);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "the file could not be read";
}

// A message may quote text with line breaks; the report must stay one line.
std::string OneLine(std::string text) {
  // Each character is replaced on its own, so a CR LF pair becomes two spaces and the length stays
  // the same.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string_view CheckUsageLine() { return kUsage; }

int RunCheck(const std::vector<std::string>& arguments, const CheckSystem& system,
             std::ostream& out, std::ostream& err) {
  std::string problem;
  const std::optional<Options> options = ParseArguments(arguments, problem);
  if (!options) {
    err << "corvane-check: " << problem << '\n' << kUsage << '\n';
    return kExitUsage;
  }
  if (options->help) {
    out << kUsage << '\n' << kHelp;
    return kExitClean;
  }

  const TextFileContents contents = ReadTextFile(options->script);
  if (contents.state != FileReadState::Read) {
    err << "Could not load configuration file: "
        << (contents.state == FileReadState::Missing ? std::string("file not found")
                                                     : UnreadableReason(options->script))
        << '\n';
    return kExitUsage;
  }

  const CheckEnvironment environment(*system.environment, options->programArguments,
                                     ExecutableIn(ProgramFolder(*options)));
  ScriptSeams seams;
  static_cast<platform::SystemSeams&>(seams) = system;
  seams.environment = &environment;
  seams.fileVersion = system.fileVersion;
  // No prompt handler: a PROMPT variable answers its DefaultValue.

  ScriptModel model;
  try {
    ReadScript(contents.lines, seams, model);
  } catch (const EParseError& e) {
    err << OneLine(options->script + ":" + std::to_string(e.LineNumber()) + ": [" +
                   std::string(e.ClassName()) + "] " + e.what())
        << '\n';
    return kExitScriptError;
  } catch (const std::exception& e) {
    // Not a fault tied to a line (an internal error, memory): no line number to give.
    err << OneLine(options->script + ": [" + std::string(ClassNameOf(e)) + "] " + e.what()) << '\n';
    return kExitScriptError;
  }

  if (options->dump) DumpScriptModel(model, out);
  return kExitClean;
}

}  // namespace corvane::check
