// How long a whole script read takes as scripts grow, and what variable expansion costs.
//
// The reader passes over the whole file once for every section it reads (each of the fixed
// sections, each action list and each submenu), so a read costs about lines x sections read.
// The counters report both and the scanned lines per second, so runs of different shapes can be
// compared. Reads that the reader refuses as too complex are reported as errors, not timed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "actions/Variables.h"
#include "fakes/ScriptHarness.h"
#include "script/EParseError.h"

namespace {

using corvane::testing::ScriptHarness;

struct GeneratedScript {
  std::string text;
  int lines = 0;
  int sectionsRead = 0;  // sections the reader reads: one full pass over the file each
};

class ScriptWriter {
 public:
  void Line(const std::string& line) {
    script_.text += line;
    script_.text += '\n';
    ++script_.lines;
  }
  void Section(const std::string& name, bool read = true) {
    Line("");
    Line("[" + name + "]");
    if (read) ++script_.sectionsRead;
  }
  int Lines() const { return script_.lines; }
  GeneratedScript Take() { return std::move(script_); }

 private:
  GeneratedScript script_;
};

std::string Num(int n) { return std::to_string(n); }

// A script of about `targetLines` lines whose menus hold about `targetSections` sections: service
// submenus and a tree of submenus four wide, so the deeper ones are several levels down. Item lines
// mix every action kind; variables refer to built-in ones and to each other.
GeneratedScript Generate(int targetLines, int targetSections) {
  ScriptWriter w;
  const int services = std::max(2, targetSections / 8);
  // The fixed sections: Variables, Services, Config, Messages, four click actions (read even when
  // absent: a pass each), StartupAction's list, both menu settings and both menus.
  const int fixed = 13;
  const int tree = std::max(1, targetSections - fixed - services);
  const int variables = std::min(200, std::max(5, targetLines / 50));

  w.Section("Variables");
  w.Line("Type: static; Name: Stack; Value: %ProgramFiles%\\Stack\\; Flags: ispath");
  w.Line("Type: environment; Name: Home; EnvName: USERPROFILE; Flags: ispath");
  w.Line("Type: commandline; Name: Site; ParamName: site; DefaultValue: http://localhost/");
  for (int i = 3; i < variables; ++i)
    w.Line("Type: static; Name: Var" + Num(i) + "; Value: %Stack%\\module" + Num(i) +
           (i > 3 ? "\\%Var" + Num(i - 1) + "%" : std::string()));

  w.Section("Services");
  for (int i = 0; i < services; ++i) w.Line("Name: StackSvc" + Num(i));

  w.Section("Config");
  w.Line("ID=BenchStack");
  w.Line("ServiceCheckInterval=2");
  w.Line("ImageList=%CorvanePath%glyphs.bmp");
  w.Line("TrayIconAllRunning=0");
  w.Line("TrayIconSomeRunning=1");
  w.Line("TrayIconNoneRunning=2");
  w.Line("ServiceGlyphRunning=3");
  w.Line("ServiceGlyphPaused=4");
  w.Line("ServiceGlyphStopped=5");

  w.Section("Messages");
  w.Line("AllRunningHint=Stack: all %t services running");
  w.Line("SomeRunningHint=Stack: %n of %t services running");
  w.Line("NoneRunningHint=Stack: stopped");

  w.Section("StartupAction");
  w.Line("Action: multi; Actions: StartAll");
  w.Section("StartAll");
  for (int i = 0; i < services; ++i)
    w.Line("Action: service; Service: StackSvc" + Num(i) +
           "; ServiceAction: startresume; Flags: ignoreerrors waituntilterminated");

  w.Section("Menu.Right.Settings");
  w.Line("BarVisible=yes");
  w.Line("BarCaptionCaption=Stack");
  w.Line("BarGradientStart=clNavy");
  w.Line("BarGradientEnd=$00FF8000");
  w.Line("MenuFont=Tahoma,9");
  w.Line("SeparatorsSeparatorStyle=caption");

  w.Section("Menu.Right");
  w.Line("Type: separator; Caption: Services");
  for (int i = 0; i < services; ++i)
    w.Line("Type: servicesubmenu; Service: StackSvc" + Num(i) + "; SubMenu: Svc" + Num(i));
  w.Line("Type: separator");
  w.Line("Type: item; Caption: E&xit; Action: exit");
  for (int i = 0; i < services; ++i) {
    w.Section("Svc" + Num(i));
    for (const char* action : {"startresume", "pause", "stop", "restart"})
      w.Line(std::string("Type: item; Caption: ") + action +
             "; Glyph: 3; Action: service; Service: StackSvc" + Num(i) +
             "; ServiceAction: " + action + "; Flags: waituntilterminated");
  }

  w.Section("Menu.Left.Settings");
  w.Line("AutoLineReduction=yes");

  // Tree node i (from 1) hangs below node i / 4; node 0 is [Menu.Left].
  auto nodeName = [](int i) { return i == 0 ? std::string("Menu.Left") : "Tree" + Num(i); };
  const int itemLines = std::max(0, targetLines - w.Lines() - 3 * (tree + 1) - tree);
  for (int node = 0; node <= tree; ++node) {
    w.Section(nodeName(node));
    for (int child = node * 4 + 1; child <= std::min(tree, node * 4 + 4); ++child)
      w.Line("Type: submenu; Caption: Group " + Num(child) +
             "; Glyph: 6; SubMenu: " + nodeName(child));
    const int items = itemLines / (tree + 1);
    for (int k = 0; k < items; ++k) {
      const int v = 3 + (k % (variables - 3));
      switch (k % 6) {
        case 0:
          w.Line("Type: item; Caption: Edit &config " + Num(k) + "; Action: run; FileName: %Var" +
                 Num(v) + "%\\edit.exe; Parameters: \"\"\"%Home%\\conf " + Num(k) +
                 ".ini\"\" -v\"; ShowCmd: maximized");
          break;
        case 1:
          w.Line("Type: item; Caption: Open site " + Num(k) +
                 "; Action: shellexecute; FileName: %Site%page" + Num(k) + ".html; Verb: open");
          break;
        case 2:
          w.Line("Type: item; Caption: Restart " + Num(k) + "; Action: service; Service: StackSvc" +
                 Num(k % services) + "; ServiceAction: restart; Flags: ignoreerrors");
          break;
        case 3:
          // One shared action list per submenu: each reference reads that section again.
          if (k == 3)
            w.Line("Type: item; Caption: Start all; Action: multi; Actions: StartAll");
          else
            w.Line("Type: item; Caption: Folder " + Num(k) +
                   "; Action: shellexecute; FileName: %Var" + Num(v) + "%\\logs; Verb: explore");
          break;
        case 4:
          w.Line("Type: separator; Caption: Part " + Num(k));
          break;
        default:
          w.Line(
              "Type: item; Caption: Status; Action: htmlwindow; Src: %Stack%\\status.html; Header: "
              "Status; Width: 640; Height: 400; HtmlWindowFlags: noresize alwaysontop");
          break;
      }
    }
  }
  // Every item line naming StartAll reads that section again: count those passes too.
  GeneratedScript script = w.Take();
  std::size_t at = 0;
  while ((at = script.text.find("Actions: StartAll", at)) != std::string::npos) {
    ++script.sectionsRead;
    ++at;
  }
  --script.sectionsRead;     // StartupAction's own reference is already counted
  script.sectionsRead += 3;  // the three click-action sections, read though absent
  return script;
}

void Furnish(ScriptHarness& h, int services) {
  h.images.files["C:\\Program Files\\Corvane\\glyphs.bmp"] = {128, 16};
  h.environment.variables["USERPROFILE"] = "C:\\Users\\bench";
  for (int i = 0; i < services; ++i)
    h.serviceManager.Add("StackSvc" + Num(i), "Stack service " + Num(i));
}

void BM_ReadScript(benchmark::State& state) {
  const int targetLines = static_cast<int>(state.range(0));
  const int targetSections = static_cast<int>(state.range(1));
  const GeneratedScript script = Generate(targetLines, targetSections);
  const auto lines = corvane::script::SplitScriptLines(script.text);
  ScriptHarness h;
  Furnish(h, std::max(2, targetSections / 8));
  try {
    corvane::ReadScript(lines, h.Seams(), h.model);
  } catch (const corvane::EParseError& e) {
    state.SkipWithError(
        ("refused at line " + std::to_string(e.LineNumber()) + ": " + e.what()).c_str());
    return;
  }
  for (auto _ : state) {
    corvane::ReadScript(lines, h.Seams(), h.model);
    benchmark::DoNotOptimize(h.model.rightMenu.Root.Children.data());
  }
  const double scanned = static_cast<double>(script.lines) * script.sectionsRead;
  state.counters["lines"] = script.lines;
  state.counters["sections"] = script.sectionsRead;
  state.counters["scanned"] = scanned;
  state.counters["scanned/s"] =
      benchmark::Counter(scanned, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(script.text.size()));
}
// Lines x menu sections; 20,000 lines of this shape stay within the 50,000
// actions and menu items one load may build.
BENCHMARK(BM_ReadScript)
    ->ArgsProduct({{1'000, 10'000, 20'000}, {16, 64, 256}})
    ->Unit(benchmark::kMillisecond);

// A small hostile script: every section names the next one twice, so reads double per level until
// the reader's scanned-line budget stops it. This is how long such a script stalls a load.
void BM_ReadFanOutUntilRefused(benchmark::State& state) {
  std::string text =
      "[Config]\nTrayIcon=%Windows%\\tray.ico\n[StartupAction]\nAction: multi; Actions: w0\n";
  for (int i = 0; i < 30; ++i)
    text += "[w" + Num(i) + "]\nAction: multi; Actions: w" + Num(i + 1) +
            "\nAction: multi; Actions: w" + Num(i + 1) + "\n";
  const auto lines = corvane::script::SplitScriptLines(text);
  for (auto _ : state) {
    ScriptHarness h;
    h.images.files["C:\\Windows\\tray.ico"] = {};
    try {
      corvane::ReadScript(lines, h.Seams(), h.model);
      state.SkipWithError("the fan-out script was not refused");
      return;
    } catch (const corvane::EParseError&) {
    }
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReadFanOutUntilRefused)->Unit(benchmark::kMillisecond);

// 100 variables (built-in style paths, plain values, some ispath) over a text of about 1 KB that
// refers to a third of them, with "%%" and stray percent signs.
void BM_ExpandVariables(benchmark::State& state) {
  corvane::VariableList variables;
  for (int i = 0; i < 100; ++i) {
    auto v = std::make_unique<corvane::TVariable>();
    v->Name = "Variable" + Num(i);
    if (i % 4 == 0) {
      v->SetValue("C:\\Stack\\part" + Num(i) + "\\");
      v->Flags = corvane::vfIsPath;
    } else {
      v->SetValue("value-" + Num(i));
    }
    variables.push_back(std::move(v));
  }
  std::string text;
  for (int i = 0; text.size() < 1024; ++i)
    text += i % 3 == 0 ? "%Variable" + Num(i % 100) + "%\\sub " : "plain words 100%% done % ";
  std::size_t outputBytes = 0;
  for (auto _ : state) {
    std::string out = corvane::ExpandVariables(text, variables);
    outputBytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["in_bytes"] = static_cast<double>(text.size());
  state.counters["out_bytes"] = static_cast<double>(outputBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ExpandVariables);

}  // namespace

BENCHMARK_MAIN();
