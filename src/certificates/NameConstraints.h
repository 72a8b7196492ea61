#pragma once
// Name constraints of a local CA: the DNS subtrees and IP ranges it may sign for. A CA key that
// leaks then impersonates only these names, not every site the user visits. The rules here are
// those OpenSSL's verifier applies to a CA's nameConstraints extension, so a name the engine
// refuses is one a browser would refuse too, and the other way round.
#include <string>
#include <string_view>
#include <vector>

#include "certificates/CertificateRules.h"

namespace corvane::certificates {

// A permit entry the rules refuse; what() says which entry and why.
class ENameConstraintError : public ECertificateError {
 public:
  using ECertificateError::ECertificateError;
  std::string_view ClassName() const noexcept override { return "ENameConstraintError"; }
};

// An address range: the network's address and its mask, 4 bytes each for IPv4, 16 for IPv6 (the
// form the extension stores). A mask read from a certificate need not be a prefix.
struct IpRange {
  std::vector<unsigned char> address;
  std::vector<unsigned char> mask;
  bool operator==(const IpRange&) const = default;
};

struct NameConstraints {
  // DNS subtrees, lower case without a trailing dot: "example.com" (itself and below) or
  // ".test" (below only). An empty one (read from a certificate) matches every name.
  std::vector<std::string> permittedDns;
  std::vector<IpRange> permittedIp;
  std::vector<std::string> excludedDns;
  std::vector<IpRange> excludedIp;

  bool Empty() const {
    return permittedDns.empty() && permittedIp.empty() && excludedDns.empty() && excludedIp.empty();
  }
  bool operator==(const NameConstraints&) const = default;
};

// One entry as the user types it: a DNS name ("localhost", "dev.example.com"), a DNS subtree
// with a leading dot (".test"), an IP range in CIDR ("127.0.0.0/8", "fd00::/8") or a single
// address ("::1", taken as /32 or /128). Trimmed, lower-cased, a trailing dot dropped. Refused
// with ENameConstraintError: an empty entry, spaces inside, a wildcard, a character a host name
// cannot hold, a bad address or prefix, and a range whose address has bits set beyond its prefix
// (the text names the network meant, as "10.0.0.0/8" for "10.1.2.3/8").
// Returns the entry in its normal form.
std::string NormalisePermitEntry(std::string_view entry);

// The constraints a CA gets for the user's list; an empty list gives none. The list must hold at
// least one DNS name (otherwise every DNS name would stay allowed). Without an IP range, all of
// IPv4 and IPv6 are excluded, so the CA signs no IP address at all. Duplicates are dropped.
NameConstraints ConstraintsFromPermitList(const std::vector<std::string>& entries);

// Whether a certificate for this server name (a DNS name, a wildcard "*.x.test", an IPv4 or
// IPv6 address; normalised like a server name) satisfies the constraints. An address is checked
// against the IP ranges only, any other name against the DNS subtrees only.
bool Permits(const NameConstraints& constraints, std::string_view name);

// The same for a name taken as a host name whatever it looks like (the DNS subtrees only): how
// verifiers read a common name.
bool PermitsHostName(const NameConstraints& constraints, std::string_view name);

// Whether a server name is an IPv4 or IPv6 address (rather than a host name).
bool IsIpAddress(std::string_view name);

// "permitted: localhost, .test, 127.0.0.0/8" (with "; excluded: …" when there are exclusions),
// for messages and the CA's description.
std::string ConstraintsText(const NameConstraints& constraints);

// "127.0.0.0/8", "fd00::/8"; an address with a mask that is no prefix as "address/mask".
std::string IpRangeText(const IpRange& range);

// The message for a name outside a CA's constraints.
std::string OutsideConstraintsText(std::string_view name, const NameConstraints& constraints);

}  // namespace corvane::certificates
