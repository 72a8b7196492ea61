// The permit list a user gives a local CA, and which server names its constraints let through.
#include <gtest/gtest.h>

#include "certificates/NameConstraints.h"

namespace corvane::certificates {
namespace {

struct PermitCase {
  std::vector<std::string> permit;
  std::string name;
  bool permitted;
};

TEST(NameConstraints, WhichNamesAListPermits) {
  const std::vector<std::string> example{"example.com"};
  const std::vector<std::string> local{"localhost", ".test", "127.0.0.0/8", "::1/128"};
  const PermitCase cases[] = {
      {example, "example.com", true},                 // the name itself
      {example, "a.example.com", true},               // below it
      {example, "a.b.example.com", true},             // deeper below it
      {example, "badexample.com", false},             // only at a label boundary
      {example, "example.com.evil.test", false},      // a suffix, not a prefix
      {example, "com", false},                        // above it
      {example, "WWW.Example.COM", true},             // case does not matter
      {example, "www.example.com.", true},            // nor a trailing dot
      {example, "*.example.com", true},               // every subdomain fits
      {example, "*.com", false},                      // a wildcard reaching above it
      {{"dev.example.com"}, "*.example.com", false},  // covers more than the subtree
      {{".example.com"}, "example.com", false},       // leading dot: below only
      {{".example.com"}, "x.example.com", true},
      {{".example.com"}, "*.example.com", true},
      {local, "localhost", true},
      {local, "my.localhost", true},  // "localhost" covers its subdomains too
      {local, "app.test", true},
      {local, "test", false},
      {local, "bank.example", false},
      {local, "127.0.0.1", true},
      {local, "127.255.1.2", true},
      {local, "128.0.0.1", false},
      {local, "::1", true},
      {local, "0:0:0:0:0:0:0:1", true},
      {local, "::2", false},
      {{"x.test", "10.0.0.0/8"}, "10.200.3.4", true},
      {{"x.test", "10.0.0.0/8"}, "11.0.0.1", false},
      {{"x.test", "fd00::/8"}, "FD12:3456::1", true},
      {{"x.test", "fd00::/8"}, "fe80::1", false},
      {{"x.test", "fd00::/8"},
       "10.0.0.1",
       false},  // no IPv4 range given: an IPv6 one is no IPv4 one
      // An address is no DNS name: with DNS names only, every address is excluded.
      {{"localhost"}, "127.0.0.1", false},
      {{"localhost"}, "::1", false},
  };
  for (const auto& c : cases) {
    std::string list;
    for (const auto& entry : c.permit) list += entry + " ";
    SCOPED_TRACE(c.name + " against " + list);
    EXPECT_EQ(Permits(ConstraintsFromPermitList(c.permit), c.name), c.permitted);
  }
}

TEST(NameConstraints, NoListConstrainsNothing) {
  const NameConstraints none = ConstraintsFromPermitList({});
  EXPECT_TRUE(none.Empty());
  for (const char* name : {"bank.example", "127.0.0.1", "*.com", "::1"})
    EXPECT_TRUE(Permits(none, name)) << name;
}

TEST(NameConstraints, EntriesAreNormalisedOrRefusedWithTheirReason) {
  struct EntryCase {
    std::string typed;
    std::string normal;  // empty: refused
    std::string reason;  // a part of the refusal's text
  };
  const EntryCase cases[] = {
      {"  LocalHost. ", "localhost", ""},
      {".Test", ".test", ""},
      {"dev.example.com", "dev.example.com", ""},
      {"xn--bcher-kva.test", "xn--bcher-kva.test", ""},
      {"127.0.0.0/8", "127.0.0.0/8", ""},
      {"10.0.0.0/8", "10.0.0.0/8", ""},
      {"192.168.1.7", "192.168.1.7/32", ""},  // one address
      {"::1", "::1/128", ""},
      {"FD00::/8", "fd00::/8", ""},
      {"fd00:0:0:0::/16", "fd00::/16", ""},
      {"0.0.0.0/0", "0.0.0.0/0", ""},
      {"", "", "empty"},
      {"   ", "", "empty"},
      {"local host", "", "space"},
      {"*.test", "", "wildcard"},
      {"a.*.test", "", "wildcard"},
      {"a..test", "", "empty label"},
      {".", "", "empty label"},
      {"bücher.test", "", "xn--"},
      {"a/b.test", "", "IPv4"},
      {"10.0.0.1/8", "", "10.0.0.0/8"},  // host bits set: refused, naming the range meant
      {"fd00::1/8", "", "fd00::/8"},
      {"10.0.0.0/33", "", "at most /32"},
      {"::/129", "", "at most /128"},
      {"10.0.0.0/", "", "prefix length"},
      {"10.0.0.0/x", "", "prefix length"},
      {"10.0.0.0/-1", "", "prefix length"},
      {"10.0.0/8", "", "IPv4"},
      {"256.0.0.0/8", "", "IPv4"},
      {"010.0.0.0/8", "", "IPv4"},
      {"10.0.0", "", "IPv4"},
      {"fd00:::/8", "", "IPv6"},
      {"1:2:3:4:5:6:7:8:9", "", "IPv6"},
      {"fe80::1%eth0", "", "IPv6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    if (!c.normal.empty()) {
      EXPECT_EQ(NormalisePermitEntry(c.typed), c.normal);
      continue;
    }
    try {
      NormalisePermitEntry(c.typed);
      ADD_FAILURE() << "accepted";
    } catch (const ENameConstraintError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("\"" + c.typed + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
  }
}

TEST(NameConstraints, AListWithoutADnsNameIsRefused) {
  for (const std::vector<std::string>& list :
       {std::vector<std::string>{"127.0.0.0/8"}, std::vector<std::string>{"::1", "10.0.0.0/8"}}) {
    try {
      ConstraintsFromPermitList(list);
      ADD_FAILURE() << list.front();
    } catch (const ENameConstraintError& e) {
      EXPECT_NE(std::string(e.what()).find("no DNS name"), std::string::npos) << e.what();
    }
  }
}

TEST(NameConstraints, WithoutARangeEveryAddressIsExcluded) {
  const NameConstraints dnsOnly = ConstraintsFromPermitList({"localhost", ".test", ".Test."});
  EXPECT_EQ(dnsOnly.permittedDns, (std::vector<std::string>{"localhost", ".test"}));
  EXPECT_TRUE(dnsOnly.permittedIp.empty());
  EXPECT_EQ(ConstraintsText(dnsOnly), "permitted: localhost, .test; excluded: 0.0.0.0/0, ::/0");
  EXPECT_TRUE(ConstraintsFromPermitList({"localhost", "::1"}).excludedIp.empty());
}

TEST(NameConstraints, TheOutsideMessageNamesTheNameAndTheConstraints) {
  EXPECT_EQ(OutsideConstraintsText(
                "bank.example", ConstraintsFromPermitList({"localhost", ".test", "127.0.0.0/8"})),
            "The name \"bank.example\" is outside this CA's name constraints (permitted: "
            "localhost, .test, 127.0.0.0/8).");
}

TEST(NameConstraints, RangesReadFromACertificateAreShownAsTheyAre) {
  EXPECT_EQ(IpRangeText({{10, 0, 0, 0}, {255, 0, 255, 0}}), "10.0.0.0/255.0.255.0");
  EXPECT_EQ(IpRangeText({{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}}),
            "2001:db8:0:1::/64");
  // A DNS subtree read from a certificate may be empty: it matches every name.
  NameConstraints any;
  any.permittedDns = {""};
  EXPECT_TRUE(Permits(any, "bank.example"));
}

}  // namespace
}  // namespace corvane::certificates
