/*
 * Turns a list of permitted names into DNS and IP constraints, decides whether a given name falls
 * inside such constraints, and writes them out as text. ConstraintsFromPermitList brings each
 * entry into one normal spelling, in which a slash marks an IP range, and then parses ranges into
 * address and mask bytes. Permits sends a name that parses as an address to the IP lists and any
 * other name to PermitsHostName; both use Allowed, where an exclusion beats a permission.
 * Addresses are byte strings in network order, and their length, 4 or 16, tells the family.
 * Entries that cannot be used end in ENameConstraintError.
 */
#include "certificates/NameConstraints.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "core/AsciiText.h"

namespace corvane::certificates {
namespace {

using Bytes = std::vector<unsigned char>;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Trimmed, lower case, without the one trailing dot a fully qualified name may carry.
std::string Normalised(std::string_view text) {
  std::string name = text::LowerCase(text::TrimView(text));
  // Only one dot goes, so "example.test.." keeps a dot and NormaliseDns refuses it as an entry.
  // The size test leaves a lone "." as it is instead of making it an empty name.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

// Dotted decimal, four parts; a leading zero is refused since some readers take it for octal.
std::optional<Bytes> ParseIpv4(std::string_view text) {
  Bytes bytes;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    // The limit of three digits also means from_chars cannot overflow, which is why its result is
    // not tested. "0" passes, "01" does not.
    if (end == at || end - at > 3 || (end - at > 1 && text[at] == '0')) return std::nullopt;
    int value = 0;
    std::from_chars(text.data() + at, text.data() + end, value);
    if (value > 255) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(value));
    at = end;
  }
  if (at != text.size()) return std::nullopt;
  return bytes;
}

// Groups of up to four hex digits, "::" once for a run of zero groups, an IPv4 tail allowed.
std::optional<Bytes> ParseIpv6(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  // Appends two bytes per group, high byte first, or four for an IPv4 tail. An empty part succeeds
  // because either side of "::" may be empty, as in "::1". The side before "::" may not hold an
  // IPv4 tail, since that form can only end an address.
  const auto parseGroups = [](std::string_view part, Bytes& out, bool tailAllowed) {
    if (part.empty()) return true;
    std::size_t at = 0;
    while (true) {
      const std::size_t colon = part.find(':', at);
      const std::string_view group =
          part.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
      if (colon == std::string_view::npos && tailAllowed &&
          group.find('.') != std::string_view::npos) {
        const auto v4 = ParseIpv4(group);
        if (!v4) return false;
        out.insert(out.end(), v4->begin(), v4->end());
        return true;
      }
      // A single colon at the start or end leaves an empty group and fails here. Four hex digits
      // at most keep the value within two bytes.
      if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), IsHex))
        return false;
      unsigned value = 0;
      std::from_chars(group.data(), group.data() + group.size(), value, 16);
      out.push_back(static_cast<unsigned char>(value >> 8));
      out.push_back(static_cast<unsigned char>(value & 0xff));
      if (colon == std::string_view::npos) return true;
      at = colon + 1;
    }
  };
  Bytes head, tail;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!parseGroups(text, head, true) || head.size() != 16) return std::nullopt;
    return head;
  }
  // Searching from gap + 1 rather than gap + 2 also catches ":::", where the two pairs overlap.
  if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
  // At most 14 bytes may be written out, so "::" stands for at least one group.
  if (!parseGroups(text.substr(0, gap), head, false) ||
      !parseGroups(text.substr(gap + 2), tail, true) || head.size() + tail.size() > 14)
    return std::nullopt;
  // The zeros fill the middle: "fe80::1" has the head fe 80 and the tail 00 01, so the head grows
  // to 14 bytes before the tail is appended.
  head.resize(16 - tail.size(), 0);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::optional<Bytes> ParseAddress(std::string_view text) {
  if (auto v4 = ParseIpv4(text)) return v4;
  return ParseIpv6(text);
}

// Sets bits from the top of each byte: size 4 and prefix 12 give ff f0 00 00. The prefix must not
// exceed size * 8, or the index runs past the mask; NormaliseRange checks this before calling.
Bytes PrefixMask(std::size_t size, int prefix) {
  Bytes mask(size, 0);
  for (int bit = 0; bit < prefix; ++bit)
    mask[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
  return mask;
}

// Gives each address a single spelling, so ranges typed in different ways end up as the same text.
// A length that is neither 4 nor 16 gives "?".
std::string AddressText(const Bytes& address) {
  std::string text;
  if (address.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) text += (i > 0 ? "." : "") + std::to_string(address[i]);
    return text;
  }
  if (address.size() != 16) return "?";
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < 8; ++i) groups[i] = address[2 * i] << 8 | address[2 * i + 1];
  // The longest run of two or more zero groups becomes "::", the first such run on a tie.
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > bestLength) bestStart = i, bestLength = end - i;
    i = end;
  }
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    // The groups 2001:db8:0:0:1:0:0:1 have two runs of equal length, and the first one is
    // shortened: "2001:db8::1:0:0:1". The index moves by one less than the run because the loop
    // adds the last step.
    if (i == bestStart) {
      text += "::";
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    // to_chars writes no terminator, so the text is appended up to the returned end.
    const auto [end, error] = std::to_chars(hex, hex + sizeof hex, groups[i], 16);
    text.append(hex, end);
  }
  return text;
}

// The prefix length of a mask, or -1 when its bits are not one leading run.
int PrefixOf(const Bytes& mask) {
  // Once a clear bit is seen, a later set bit means there is no prefix length: ff f0 00 00 gives
  // 12, ff 00 ff 00 gives -1.
  int prefix = 0;
  bool ended = false;
  for (unsigned char byte : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool set = (byte >> bit) & 1;
      if (set && ended) return -1;
      if (set)
        ++prefix;
      else
        ended = true;
    }
  }
  return prefix;
}

// Callers pass the entry as typed, so users recognise it in the message. Since this never returns,
// the code after a refusal can rely on the check having passed, as NormaliseRange does when it
// uses *address.
[[noreturn]] void Refuse(std::string_view entry, std::string_view why) {
  throw ENameConstraintError("The permitted name \"" + std::string(entry) +
                             "\" cannot be used: " + std::string(why));
}

std::string NormaliseRange(std::string_view entry, const std::string& typed) {
  const std::size_t slash = entry.find('/');
  const std::string_view addressText = entry.substr(0, slash);
  const auto address = ParseAddress(addressText);
  if (!address) {
    Refuse(typed, addressText.find(':') != std::string_view::npos
                      ? "it is not an IPv6 address"
                      : "it is not an IPv4 address (four numbers 0 to 255, as 127.0.0.0/8)");
  }
  const int bits = static_cast<int>(address->size()) * 8;
  int prefix = bits;
  if (slash != std::string_view::npos) {
    const std::string_view prefixText = entry.substr(slash + 1);
    const auto [end, error] =
        std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    // from_chars accepts a minus sign and stops quietly at the first other character, so the
    // first-digit test refuses "-1" and the end test refuses "8x". The empty test must come before
    // front().
    if (prefixText.empty() || prefixText.size() > 3 || error != std::errc() ||
        end != prefixText.data() + prefixText.size() || !IsDigit(prefixText.front()))
      Refuse(typed, "the prefix length after \"/\" must be a number");
    if (prefix > bits) {
      Refuse(typed,
             "the prefix is longer than the address (at most /" + std::to_string(bits) + ")");
    }
  }
  const Bytes mask = PrefixMask(address->size(), prefix);
  Bytes network = *address;
  for (std::size_t i = 0; i < network.size(); ++i) network[i] &= mask[i];
  const std::string normal = AddressText(network) + "/" + std::to_string(prefix);
  if (network != *address)
    Refuse(typed, "the address has bits set beyond the /" + std::to_string(prefix) +
                      " prefix; the range is written " + normal);
  return normal;
}

// Capitals are left out because names reach this point already in lower case.
bool IsLabelCharacter(char c) {
  return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '_';
}

std::string NormaliseDns(const std::string& name, const std::string& typed) {
  // Tested ahead of the character check, which would refuse "*" too but with a less helpful
  // message.
  if (name.find('*') != std::string::npos) {
    Refuse(typed,
           "a wildcard is not a constraint; a name covers the names below it already (write "
           ".example.test or example.test, not *.example.test)");
  }
  if (name.size() > 253) Refuse(typed, "it is longer than 253 characters");
  // One leading dot is allowed and set aside, so ".example.test" is checked as "example.test" and
  // "..test" still fails. The name must not be empty here; NormalisePermitEntry makes sure of
  // that.
  const std::string_view labels = name.front() == '.' ? std::string_view(name).substr(1) : name;
  if (labels.empty() || labels.back() == '.' || labels.find("..") != std::string_view::npos ||
      labels.front() == '.')
    Refuse(typed, "it has an empty label (two dots in a row)");
  if (!std::all_of(labels.begin(), labels.end(),
                   [](char c) { return c == '.' || IsLabelCharacter(c); })) {
    Refuse(typed,
           "a host name holds only letters, digits, \"-\", \"_\" and dots (international names "
           "in their xn-- form)");
  }
  return name;
}

bool DnsMatches(std::string_view name, std::string_view base) {
  if (base.empty()) return true;
  if (name.size() < base.size()) return false;
  if (name.size() > base.size() && base.front() != '.' &&
      name[name.size() - base.size() - 1] != '.')
    return false;
  return text::SameText(name.substr(name.size() - base.size()), base);
}

// Different lengths mean different families, so an IPv4 address never matches an IPv6 range. Both
// sides are masked, so bits of the range address outside the mask do not count.
bool IpMatches(const Bytes& address, const IpRange& range) {
  if (range.address.size() != address.size() || range.mask.size() != address.size()) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if ((address[i] & range.mask[i]) != (range.address[i] & range.mask[i])) return false;
  }
  return true;
}

template <class T, class Match>
bool Allowed(const std::vector<T>& permitted, const std::vector<T>& excluded, Match matches) {
  // Exclusions are tested first, so a name on both lists is refused. An empty permitted list sets
  // no limit.
  if (std::any_of(excluded.begin(), excluded.end(), matches)) return false;
  return permitted.empty() || std::any_of(permitted.begin(), permitted.end(), matches);
}

// Takes only text in the form NormaliseRange returns. The address is used without a check, and
// std::stoi would throw on anything but a number.
IpRange RangeFromText(const std::string& normal) {
  const std::size_t slash = normal.find('/');
  Bytes address = *ParseAddress(std::string_view(normal).substr(0, slash));
  const int prefix = std::stoi(normal.substr(slash + 1));
  return {address, PrefixMask(address.size(), prefix)};
}

}  // namespace

std::string NormalisePermitEntry(std::string_view entry) {
  const std::string typed(entry);
  const std::string name = Normalised(entry);
  if (name.empty()) Refuse(typed, "it is empty");
  if (std::any_of(name.begin(), name.end(), text::IsBlank))
    Refuse(typed, "it holds a space; give one name or range per entry");
  const bool looksNumeric =
      std::all_of(name.begin(), name.end(), [](char c) { return IsDigit(c) || c == '.'; });
  // Text of digits and dots goes to the range parser, so "1.2.3" is refused as a bad IPv4 address
  // instead of passing as a host name. With a leading dot, as in ".5", it counts as a DNS name.
  if (name.find('/') != std::string::npos || name.find(':') != std::string::npos ||
      (looksNumeric && name.front() != '.'))
    return NormaliseRange(name, typed);
  return NormaliseDns(name, typed);
}

NameConstraints ConstraintsFromPermitList(const std::vector<std::string>& entries) {
  NameConstraints constraints;
  for (const std::string& entry : entries) {
    const std::string normal = NormalisePermitEntry(entry);
    // A slash is a sure sign of a range, since NormaliseDns lets none through. Duplicates are
    // compared after normalising, so "Example.test" and "example.test." are stored once.
    if (normal.find('/') != std::string::npos) {
      IpRange range = RangeFromText(normal);
      if (std::find(constraints.permittedIp.begin(), constraints.permittedIp.end(), range) ==
          constraints.permittedIp.end())
        constraints.permittedIp.push_back(std::move(range));
    } else if (std::find(constraints.permittedDns.begin(), constraints.permittedDns.end(),
                         normal) == constraints.permittedDns.end()) {
      constraints.permittedDns.push_back(normal);
    }
  }
  // An empty list means no constraints at all. This return must stay ahead of the checks below, or
  // an empty list would throw for lack of a DNS name.
  if (entries.empty()) return constraints;
  if (constraints.permittedDns.empty()) {
    throw ENameConstraintError(
        "The permitted names hold no DNS name: a CA limited to IP ranges alone could still sign "
        "any host name. Add the names it is for, as localhost or .test.");
  }
  if (constraints.permittedIp.empty()) {
    // No permitted range would leave every address allowed: exclude them all instead.
    constraints.excludedIp = {RangeFromText("0.0.0.0/0"), RangeFromText("::/0")};
  }
  return constraints;
}

bool Permits(const NameConstraints& constraints, std::string_view name) {
  const std::string normal = Normalised(name);
  if (const auto address = ParseAddress(normal)) {
    return Allowed(constraints.permittedIp, constraints.excludedIp,
                   [&](const IpRange& range) { return IpMatches(*address, range); });
  }
  return PermitsHostName(constraints, normal);
}

bool PermitsHostName(const NameConstraints& constraints, std::string_view name) {
  const std::string normal = Normalised(name);
  return Allowed(constraints.permittedDns, constraints.excludedDns,
                 [&](const std::string& base) { return DnsMatches(normal, base); });
}

bool IsIpAddress(std::string_view name) { return ParseAddress(Normalised(name)).has_value(); }

std::string IpRangeText(const IpRange& range) {
  const int prefix = PrefixOf(range.mask);
  if (prefix < 0) return AddressText(range.address) + "/" + AddressText(range.mask);
  return AddressText(range.address) + "/" + std::to_string(prefix);
}

std::string ConstraintsText(const NameConstraints& constraints) {
  const auto list = [](const std::vector<std::string>& dns, const std::vector<IpRange>& ips) {
    std::string text;
    for (const auto& name : dns) text += (text.empty() ? "" : ", ") + name;
    for (const auto& range : ips) text += (text.empty() ? "" : ", ") + IpRangeText(range);
    return text;
  };
  std::string text;
  if (!constraints.permittedDns.empty() || !constraints.permittedIp.empty())
    text = "permitted: " + list(constraints.permittedDns, constraints.permittedIp);
  if (!constraints.excludedDns.empty() || !constraints.excludedIp.empty()) {
    // One operand must be a std::string, because two character pointers cannot be added.
    text += (text.empty() ? "" : "; ") + std::string("excluded: ") +
            list(constraints.excludedDns, constraints.excludedIp);
  }
  return text;
}

// Only builds the message and quotes the name as passed; it does not test the name, so call it
// after Permits or PermitsHostName has said no.
std::string OutsideConstraintsText(std::string_view name, const NameConstraints& constraints) {
  return "The name \"" + std::string(name) + "\" is outside this CA's name constraints (" +
         ConstraintsText(constraints) + ").";
}

}  // namespace corvane::certificates
