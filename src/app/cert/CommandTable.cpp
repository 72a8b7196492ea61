/*
 * Checks a command line against the table of commands and writes the usage and help texts from the
 * same entries. Parse looks the command up by the first argument and sorts the rest into operand,
 * flags, single values and lists. For a command with an operand it goes on to the entry's rules,
 * required options and value checks, and the first problem found is thrown as a UsageError.
 * HelpAsked walks the same arguments without checking them, so it has to be asked before Parse if
 * help is to win over a faulty line.
 */
#include "app/cert/CommandTable.h"

#include <algorithm>
#include <sstream>

namespace corvane::certcli {

// An option given with an empty value and one not given look the same here. Code that must tell
// them apart looks in options directly, as Parse does.
std::string Parsed::Option(std::string_view option) const {
  const auto found = options.find(option);
  return found == options.end() ? std::string() : found->second;
}

const std::vector<std::string>& Parsed::Values(std::string_view option) const {
  // One shared empty list lets the function return a reference even when the option was not given.
  static const std::vector<std::string> kNone;
  const auto found = lists.find(option);
  return found == lists.end() ? kNone : found->second;
}

std::span<const Command* const> Commands() {
  static const Command* const kTable[] = {&kCaCommand,      &kServerCommand, &kAcmeCommand,
                                          &kRevokeCommand,  &kRenewCommand,  &kTrustCommand,
                                          &kUntrustCommand, &kTrustedCommand};
  return kTable;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* command : Commands())
    if (command->name == name) return command;
  return nullptr;
}

const CommandOption* FindOption(const Command& command, std::string_view option) {
  for (const auto& candidate : command.options)
    if (candidate.name == option) return &candidate;
  return nullptr;
}

namespace {

// An option lands in one of the three containers, depending on its table entry. It counts as given
// even when its value is empty.
bool Given(const Parsed& parsed, std::string_view option) {
  return parsed.Flag(option) || parsed.options.contains(option) || parsed.lists.contains(option);
}

std::string RefusalOf(const OptionRule& rule) {
  if (!rule.refusal.empty()) return std::string(rule.refusal);
  return std::string(rule.option) + (rule.kind == RuleKind::Excludes
                                         ? " and " + std::string(rule.other) + " exclude each other"
                                         : " needs " + std::string(rule.other));
}

void CheckRules(const Command& command, const Parsed& parsed, RuleKind kind) {
  for (const auto& rule : command.rules) {
    if (rule.kind != kind || !Given(parsed, rule.option)) continue;
    // For Excludes the right side is true, so the rule is broken when the other option is given;
    // for Requires it is false, so the rule is broken when the other is absent.
    if (Given(parsed, rule.other) == (kind == RuleKind::Excludes))
      throw UsageError{RefusalOf(rule)};
  }
}

// Writes lines as the usage text does; `first` is whether the next synopsis opens the text.
void AppendLines(std::string& text, std::span<const std::string_view> lines, bool& first) {
  for (const auto line : lines) {
    // The seven spaces are as wide as "usage: ", which keeps later synopses aligned under the
    // first.
    if (line.starts_with("corvane-cert ")) {
      text += first ? "usage: " : "       ";
      first = false;
    }
    text += line;
    text += '\n';
  }
}

std::span<const std::string_view> UsageLinesOf(const Command& command) {
  // If usageOf names no command in the table, the command's own lines are used.
  if (!command.usageOf.empty())
    if (const Command* owner = FindCommand(command.usageOf)) return owner->usage;
  return command.usage;
}

}  // namespace

Parsed Parse(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError{"no command"};
  Parsed parsed;
  parsed.command = arguments[0];
  const Command* found = FindCommand(parsed.command);
  if (!found) throw UsageError{"unknown command \"" + parsed.command + "\""};
  const Command& command = *found;
  bool named = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A word with a single dash, or an empty one, is taken as the operand too.
    if (!argument.starts_with("--")) {
      if (named || command.operand.name.empty())
        throw UsageError{"unexpected argument \"" + argument + "\""};
      // Tracked apart from parsed.name, because an empty operand still uses up the one place for
      // it.
      named = true;
      parsed.name = argument;
      if (parsed.name.empty() && command.operand.empty == EmptyOperand::Refused)
        throw UsageError{"empty name"};
      continue;
    }
    std::string option = argument;
    std::optional<std::string> value;
    // The split is at the first equals sign, so "--state=a=b" gives the value "a=b". "--out="
    // gives a value that is present but empty, and the next word is then not consumed.
    if (const auto equals = argument.find('='); equals != std::string::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // This comes before the table lookup so the user is pointed to the file option. By now option
    // has lost its "=value" part, so the message does not repeat the password.
    if (option == "--password" || option == "--ca-password")
      throw UsageError{"passwords are read from files only: use " + option + "-file FILE"};
    const CommandOption* known = FindOption(command, option);
    if (!known) throw UsageError{"unknown option " + option + " for " + parsed.command};
    if (known->value.empty()) {
      if (value) throw UsageError{option + " takes no value"};
      parsed.flags.insert(option);
      continue;
    }
    // The next word becomes the value whatever it looks like, even if it starts with two dashes.
    if (!value) {
      if (i + 1 >= arguments.size()) throw UsageError{option + " needs a value"};
      value = arguments[++i];
    }
    if (known->repeatable) {
      // emplace below leaves an existing entry alone and reports false, which is how a second use
      // of a single-value option is noticed.
      parsed.lists[option].push_back(*value);
    } else if (!parsed.options.emplace(option, *value).second) {
      throw UsageError{option + " is given twice"};
    }
  }
  if (command.operand.name.empty()) return parsed;
  // A Refused empty operand was thrown in the loop, so an empty name here is either Missing,
  // reported as if not given, or Allowed.
  if (!named || (parsed.name.empty() && command.operand.empty != EmptyOperand::Allowed))
    throw UsageError{std::string(command.operand.missing)};
  // The order of the checks decides which problem is named when a line has several: exclusions,
  // empty values, required options, the command's own checks, then Requires rules.
  CheckRules(command, parsed, RuleKind::Excludes);
  for (const auto& option : command.options)
    if (!option.emptyRefusal.empty())
      if (const auto given = parsed.options.find(option.name);
          given != parsed.options.end() && given->second.empty())
        throw UsageError{std::string(option.emptyRefusal)};
  // Presence is enough here; an empty value still counts as given unless emptyRefusal turned it
  // away above.
  for (const auto option : command.required)
    if (!parsed.options.contains(option)) throw UsageError{std::string(option) + " is required"};
  if (command.checkValues) command.checkValues(parsed);
  CheckRules(command, parsed, RuleKind::Requires);
  return parsed;
}

std::string UsageText() {
  std::string text;
  // Shared by all the calls below, so "usage: " appears once in the whole text.
  bool first = true;
  for (const Command* command : Commands()) {
    AppendLines(text, command->usage, first);
    AppendLines(text, command->usageNote, first);
  }
  return text;
}

std::string ProgramHelp() {
  std::size_t width = 0;
  for (const Command* command : Commands()) width = std::max(width, command->name.size());
  std::string text =
      "corvane-cert: an own certificate authority and the server certificates it signs, ACME\n"
      "certificates and their renewal, and the current user's trusted roots, from the command "
      "line.\n\ncommands:\n";
  for (const Command* command : Commands()) {
    text += "  " + std::string(command->name);
    // Pads to the longest name plus two: if that name has 7 letters, "renew" gets 4 spaces.
    text += std::string(width + 2 - command->name.size(), ' ');
    text += std::string(command->summary) + '\n';
  }
  text += '\n' + UsageText();
  text +=
      "\nPasswords are read from files only. corvane-cert COMMAND --help describes a command and "
      "its options.\n";
  return text;
}

std::string CommandHelp(const Command& command) {
  std::string text;
  bool first = true;
  AppendLines(text, UsageLinesOf(command), first);
  text += '\n' + std::string(command.summary) + '\n';
  if (!command.options.empty()) {
    // Help starts at column 24 with at least two spaces before it. "  --force" is 9 characters and
    // gets 15 spaces; "  --then-restart SERVICE" is 24, so its help moves to the next line.
    constexpr std::size_t kColumn = 24;
    text += "\noptions:\n";
    for (const auto& option : command.options) {
      std::string head = "  " + std::string(option.name);
      if (!option.value.empty()) head += ' ' + std::string(option.value);
      text += head;
      text += head.size() + 2 <= kColumn ? std::string(kColumn - head.size(), ' ')
                                         : '\n' + std::string(kColumn, ' ');
      text += option.help;
      if (std::find(command.required.begin(), command.required.end(), option.name) !=
          command.required.end())
        text += " (required)";
      if (option.repeatable) text += " (repeat it for more)";
      text += '\n';
    }
  }
  // Rules may share their wording, so each text is listed once: the six rules of renew give four
  // lines.
  std::vector<std::string> refusals;
  for (const auto& rule : command.rules)
    if (auto refusal = RefusalOf(rule);
        std::find(refusals.begin(), refusals.end(), refusal) == refusals.end())
      refusals.push_back(std::move(refusal));
  if (!refusals.empty()) {
    text += "\nrefused:\n";
    for (const auto& refusal : refusals) text += "  " + refusal + '\n';
  }
  return text;
}

std::optional<std::string> HelpAsked(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  if (arguments[0] == "--help") return ProgramHelp();
  const Command* command = FindCommand(arguments[0]);
  if (!command) return std::nullopt;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // "--out=DIR" matches no table name, so nothing is skipped after it, which is right because
    // its value is in the same word.
    const std::string& argument = arguments[i];
    if (argument == "--help") return CommandHelp(*command);
    // The word after an option that takes a value is that value, even "--help".
    if (const CommandOption* option = FindOption(*command, argument);
        option && !option->value.empty())
      ++i;
  }
  return std::nullopt;
}

}  // namespace corvane::certcli
