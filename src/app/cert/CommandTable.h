#pragma once
// corvane-cert's commands as a table: each command says what it takes (its operand, its options,
// which options exclude or need each other) and how it runs. One parser checks a command line
// against it, and the usage and --help texts are written from it, so the three cannot part.
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/CertCommand.h"

namespace corvane::certcli {

// A bad command line: the problem goes to stderr with the usage, and the exit code is kExitUsage.
struct UsageError {
  std::string problem;
};

// A command line that passed the table.
struct Parsed {
  std::string command;
  std::string name;  // the operand; empty when the command takes none
  std::map<std::string, std::string, std::less<>> options;             // a value given once
  std::map<std::string, std::vector<std::string>, std::less<>> lists;  // a repeatable option's
  std::set<std::string, std::less<>> flags;                            // the options without value

  bool Flag(std::string_view flag) const { return flags.contains(flag); }
  // The value of an option given once; empty when it was not given.
  std::string Option(std::string_view option) const;
  // Every value of a repeatable option, in the order given.
  const std::vector<std::string>& Values(std::string_view option) const;
};

struct CommandOption {
  std::string_view name;   // "--out"
  std::string_view value;  // what its value is called ("DIR"); empty: the option takes none
  bool repeatable = false;
  std::string_view help;
  std::string_view emptyRefusal = {};  // when set, an empty value is refused with these words
};

enum class RuleKind { Excludes, Requires };

// One option given beside another (Excludes) or without it (Requires) is refused.
struct OptionRule {
  std::string_view option;
  RuleKind kind;
  std::string_view other;
  std::string_view refusal = {};  // empty: "A and B exclude each other" / "A needs B"
};

enum class EmptyOperand {
  Refused,  // "empty name", at once
  Missing,  // as if not given
  Allowed,  // the command's own checks answer for it
};

struct Operand {
  std::string_view name;     // "NAME"; empty: the command takes no operand
  std::string_view missing;  // "the CA's NAME is missing"
  EmptyOperand empty = EmptyOperand::Refused;
};

struct CommandContext {
  const CertCommandSeams& seams;
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
};

struct Command {
  std::string_view name;
  std::string_view summary;  // one line, for corvane-cert --help
  // Its lines in the usage text. A line that starts with "corvane-cert " is indented as a
  // synopsis ("usage: " on the text's first); the others are kept as written.
  std::span<const std::string_view> usage;
  // Lines the full usage text shows after `usage` (the options ca and server share).
  std::span<const std::string_view> usageNote;
  // A command whose lines in the usage text are another's ("trust|untrust"): that one's name.
  std::string_view usageOf = {};
  Operand operand;
  std::span<const CommandOption> options;
  std::span<const std::string_view> required;  // options that must be given, in the order checked
  std::span<const OptionRule> rules;  // Excludes before `required`, Requires after `checkValues`
  // Checks the values before the Requires rules are (a bad --bits is named first); may be null.
  void (*checkValues)(const Parsed& parsed) = nullptr;
  int (*run)(const Parsed& parsed, const CommandContext& context);
};

extern const Command kCaCommand;
extern const Command kServerCommand;
extern const Command kAcmeCommand;
extern const Command kRevokeCommand;
extern const Command kRenewCommand;
extern const Command kTrustCommand;
extern const Command kUntrustCommand;
extern const Command kTrustedCommand;

// The commands in the order the usage text shows them.
std::span<const Command* const> Commands();
const Command* FindCommand(std::string_view name);
const CommandOption* FindOption(const Command& command, std::string_view option);

// Checks `arguments` (the program name excluded) against the table; throws UsageError.
Parsed Parse(const std::vector<std::string>& arguments);

// The text printed after a usage error.
std::string UsageText();
// corvane-cert --help
std::string ProgramHelp();
// corvane-cert COMMAND --help
std::string CommandHelp(const Command& command);
// The help a command line asks for (a --help where an option may stand), if it asks for one.
// An unknown command asks for none: it is the parser's to refuse.
std::optional<std::string> HelpAsked(const std::vector<std::string>& arguments);

}  // namespace corvane::certcli
