// corvane-cert's table of commands: --help, and the usage text agreeing with what the parser
// takes (a command or an option added to one and not the other shows here).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/CertCommand.h"
#include "app/cert/CommandTable.h"

namespace corvane::certcli {
namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunCert(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  std::istringstream in;
  const int code = RunCertCommand(arguments, out, err, in);
  return {code, out.str(), err.str()};
}

TEST(CertHelp, GoesToStdoutWithExitZeroAndOnlyWhereAnOptionMayStand) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string outStart;  // "" : nothing on stdout
    std::string errStart;  // "" : nothing on stderr
  } cases[] = {
      {{"--help"}, 0, "corvane-cert: an own certificate authority", ""},
      {{"--help", "ca"}, 0, "corvane-cert: an own certificate authority", ""},
      {{"ca", "--help"}, 0, "usage: corvane-cert ca NAME --out DIR --password-file FILE", ""},
      {{"ca", "Lab", "--bits", "1024", "--permit=.test", "--help"},
       0,
       "usage: corvane-cert ca ",
       ""},
      {{"server", "--help"}, 0, "usage: corvane-cert server DOMAIN --ca CA.pfx", ""},
      {{"acme", "a.test", "--help", "--out"}, 0, "usage: corvane-cert acme DOMAIN", ""},
      {{"revoke", "--help"}, 0, "usage: corvane-cert revoke CERT.crt", ""},
      {{"renew", "--help"},
       0,
       "usage: corvane-cert renew DIR [--force] [--then-restart SERVICE] [--scheduled]\n"
       "       corvane-cert renew DIR --schedule",
       ""},
      {{"trust", "--help"}, 0, "usage: corvane-cert trust|untrust CA.pfx|CA.crt", ""},
      {{"untrust", "--help"}, 0, "usage: corvane-cert trust|untrust CA.pfx|CA.crt", ""},
      {{"trusted", "--help"}, 0, "usage: corvane-cert trusted\n", ""},
      // The word after an option that takes a value is that value.
      {{"ca", "--out", "--help"}, 2, "", "corvane-cert: the CA's NAME is missing\nusage: "},
      {{"sign", "--help"}, 2, "", "corvane-cert: unknown command \"sign\"\nusage: "},
      {{"ca", "--help=yes"}, 2, "", "corvane-cert: unknown option --help for ca\n"},
      {{"-h"}, 2, "", "corvane-cert: unknown command \"-h\"\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunCert(c.arguments);
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_TRUE(outcome.out.starts_with(c.outStart) && (c.outStart.empty() == outcome.out.empty()))
        << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(c.errStart) && (c.errStart.empty() == outcome.err.empty()))
        << outcome.err;
  }
}

TEST(CertHelp, NamesEveryCommandAndEveryOptionOfEach) {
  const std::string program = RunCert({"--help"}).out;
  EXPECT_NE(program.find(UsageText()), std::string::npos) << program;
  for (const Command* command : Commands()) {
    SCOPED_TRACE(std::string(command->name));
    EXPECT_NE(program.find("  " + std::string(command->name) + ' '), std::string::npos);
    EXPECT_NE(program.find(command->summary), std::string::npos);
    const std::string own = RunCert({std::string(command->name), "--help"}).out;
    EXPECT_NE(own.find(command->summary), std::string::npos) << own;
    for (const auto& option : command->options) {
      std::string head = "  " + std::string(option.name);
      if (!option.value.empty()) head += ' ' + std::string(option.value);
      EXPECT_NE(own.find(head), std::string::npos) << option.name << '\n' << own;
    }
    for (const auto required : command->required)
      EXPECT_NE(own.find(std::string(required)), std::string::npos) << own;
  }
}

// Reads the usage text as its reader does: the options on a synopsis line and the lines indented
// under it are that command's; those of the OPTIONS: block belong to every command whose synopsis
// ends in [OPTIONS], or to the one a "(ca only" after the option names.
std::map<std::string, std::set<std::string>> OptionsTheUsageShows(const std::string& usage) {
  std::map<std::string, std::set<std::string>> shown;
  std::vector<std::string> current, withOptions;
  bool inOptionsBlock = false;
  const std::regex synopsis(R"(^(?:usage: | {7})corvane-cert (\S+))");
  const std::regex option(R"(--[a-z0-9-]+)");
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, synopsis)) {
      inOptionsBlock = false;
      current.clear();
      std::istringstream names(match[1].str());
      for (std::string name; std::getline(names, name, '|');) {
        current.push_back(name);
        shown[name];  // a command shown even without options
        if (line.ends_with("[OPTIONS]")) withOptions.push_back(name);
      }
    } else if (line.starts_with("OPTIONS:")) {
      inOptionsBlock = true;
    }
    // In the OPTIONS: block an option and its words are set apart by two blanks.
    std::vector<std::string> segments{line};
    if (inOptionsBlock) {
      segments.clear();
      for (std::size_t from = 0; from <= line.size();) {
        const auto gap = std::min(line.find("  ", from), line.size());
        segments.push_back(line.substr(from, gap - from));
        from = gap + 2;
      }
    }
    for (const auto& segment : segments) {
      std::vector<std::string> owners = inOptionsBlock ? withOptions : current;
      if (const std::regex only(R"(\((\w+) (?:only|with))");
          std::regex_search(segment, match, only))
        owners = {match[1].str()};
      for (auto it = std::sregex_iterator(segment.begin(), segment.end(), option);
           it != std::sregex_iterator(); ++it)
        for (const auto& owner : owners) shown[owner].insert(it->str());
    }
  }
  return shown;
}

TEST(CertUsage, ShowsEachCommandWithExactlyTheOptionsTheParserTakes) {
  const auto shown = OptionsTheUsageShows(UsageText());
  std::set<std::string> inTable;
  for (const Command* command : Commands()) {
    const std::string name(command->name);
    inTable.insert(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shown.contains(name)) << "not in the usage text:\n" << UsageText();
    std::set<std::string> takes;
    for (const auto& option : command->options) takes.insert(std::string(option.name));
    EXPECT_EQ(shown.at(name), takes);
    // And the parser, not only the table, takes each one it shows.
    for (const auto& option : shown.at(name)) {
      try {
        Parse({name, option, "value"});
      } catch (const UsageError& e) {
        EXPECT_FALSE(e.problem.starts_with("unknown option")) << e.problem;
      }
    }
  }
  std::set<std::string> inUsage;
  for (const auto& [name, options] : shown) inUsage.insert(name);
  EXPECT_EQ(inUsage, inTable);
}

// The reading above is itself checked: a command's option missing from its text is seen.
TEST(CertUsage, TheReadingSeesAnOptionLeftOut) {
  auto usage = UsageText();
  const auto at = usage.find(" [--http-port N]");
  ASSERT_NE(at, std::string::npos);
  usage.erase(at, std::string(" [--http-port N]").size());
  EXPECT_FALSE(OptionsTheUsageShows(usage).at("acme").contains("--http-port"));
  EXPECT_TRUE(OptionsTheUsageShows(UsageText()).at("acme").contains("--http-port"));
  EXPECT_EQ(OptionsTheUsageShows(UsageText()).at("server").count("--cipher"), 0u);
  EXPECT_EQ(OptionsTheUsageShows(UsageText()).at("ca").count("--cipher"), 1u);
}

}  // namespace
}  // namespace corvane::certcli
