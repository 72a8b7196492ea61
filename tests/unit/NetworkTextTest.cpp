// What the about page's interface list and the interface dialog show for an adapter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/FakeNetworkInfo.h"
#include "settings/NetworkText.h"

namespace corvane::testing {
namespace {

using platform::OperStatus;
using settings::PropertyRow;

// The unit is picked from the raw count in steps of 1024, and only then is the quotient rounded to
// two decimals. So 1048575, one short of a megabyte, stays in KB and prints 1023.999 as 1024.00.
// Zero has its own form without decimals.
TEST(NetworkText, ByteCountsInTheLargestUnitReached) {
  struct Case {
    std::uint64_t count;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {0, ".", "0 B"},
      {1, ".", "1.00 B"},
      {1023, ".", "1023.00 B"},
      {1024, ".", "1.00 KB"},
      {1536, ",", "1,50 KB"},
      {1048575, ".", "1024.00 KB"},  // rounds up within its unit, as the format does
      {1048576, ".", "1.00 MB"},
      {5ull * 1073741824 / 4, ".", "1.25 GB"},
      {4398046511104ull, ".", "4096.00 GB"},  // no unit above GB
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::FormatByteCount(c.count, c.separator), c.expected) << c.count;
}

TEST(NetworkText, TrafficCellsOnlyForAnUpAdapterAndNonZeroCounts) {
  struct Case {
    OperStatus status;
    platform::TrafficCounters counters;
    const char *download, *upload;
  };
  // The two directions are decided apart, so one cell can be blank beside a filled one. The Down
  // and Dormant rows carry non-zero counters, which leaves the status as the sole reason for their
  // empty cells.
  const Case cases[] = {
      {OperStatus::Up, {1536, 0}, "1.50 KB", ""},
      {OperStatus::Up, {0, 2048}, "", "2.00 KB"},
      {OperStatus::Down, {1536, 2048}, "", ""},
      {OperStatus::Dormant, {1536, 2048}, "", ""},
  };
  for (const Case& c : cases) {
    const auto cells = settings::TrafficCellTexts(c.status, c.counters);
    EXPECT_EQ(cells.download, c.download);
    EXPECT_EQ(cells.upload, c.upload);
  }
}

TEST(NetworkText, MasksAndHardwareAddresses) {
  // At length 0 a mask built by shifting would move a 32-bit value by 32, which C++ leaves
  // undefined. For 23 the third octet has 23 - 16 = 7 bits set, which is 254.
  EXPECT_EQ(settings::Ipv4MaskText(0), "0.0.0.0");
  EXPECT_EQ(settings::Ipv4MaskText(8), "255.0.0.0");
  EXPECT_EQ(settings::Ipv4MaskText(23), "255.255.254.0");
  EXPECT_EQ(settings::Ipv4MaskText(32), "255.255.255.255");
  EXPECT_EQ(settings::MacAddressText({0x00, 0x1a, 0xff, 0x0b, 0x4d, 0xe5}), "00-1A-FF-0B-4D-E5");
  EXPECT_EQ(settings::MacAddressText({}), "");
}

TEST(NetworkText, InterfaceListRowPerAdapterWithTheDefaultRouteMarked) {
  auto wired = EthernetAdapter();
  // A second address with another prefix shows that addresses and masks are joined in the same
  // order, so the n-th mask belongs to the n-th address.
  wired.ipv4.push_back({"10.0.0.5", 8});
  auto loopback = platform::NetworkAdapter{};
  loopback.ifIndex = 1;
  loopback.alias = "Loopback Pseudo-Interface 1";  // no description: the alias names it
  loopback.type = 24;
  loopback.ipv4 = {{"127.0.0.1", 8}};
  loopback.ipv6 = {{"::1", 128}};
  // The largest 32-bit value has to be printed unsigned; a signed conversion would show -1.
  loopback.mtu = 4294967295u;
  loopback.adminStatus = platform::AdminStatus::Up;
  loopback.operStatus = OperStatus::Up;
  // Link speed counts in whole decimal megabits and is cut, not rounded: 1073741824 / 1000000 =
  // 1073.7 gives 1073. Dividing by 1024 twice would give 1024.
  loopback.transmitBitsPerSecond = 1'073'741'824;

  // The 7 is the interface index of the default route. The loopback adapter has index 1 and stays
  // unmarked.
  const auto rows = settings::InterfaceListRows({{wired, loopback}, 7});

  ASSERT_EQ(rows.size(), 2u);
  EXPECT_THAT(
      rows[0].cells,
      ::testing::ElementsAre("Intel(R) Ethernet Connection I219-V", "", "", "192.168.1.20,10.0.0.5",
                             "fe80::1c2d:3e4f:5a6b:7c8d", "255.255.255.0,255.0.0.0",
                             "00-1A-2B-3C-4D-E5", "Ethernet", "Connected", "Up", "1000", "1500"));
  EXPECT_TRUE(rows[0].defaultRoute);
  EXPECT_THAT(rows[1].cells, ::testing::ElementsAre("Loopback Pseudo-Interface 1", "", "",
                                                    "127.0.0.1", "::1", "255.0.0.0", "", "Loopback",
                                                    "Connected", "Up", "1073", "4294967295"));
  EXPECT_FALSE(rows[1].defaultRoute);
  // kDownloadColumn is an index into kInterfaceColumns, so moving a column without the constant
  // makes it point at another caption.
  EXPECT_STREQ(settings::kInterfaceColumns[settings::kDownloadColumn].caption, "Download");
}

TEST(NetworkText, NoDefaultRouteMarksNoRow) {
  const auto rows = settings::InterfaceListRows({{EthernetAdapter()}, std::nullopt});
  EXPECT_FALSE(rows.at(0).defaultRoute);
}

TEST(NetworkText, InterfaceDialogRowsInOrder) {
  auto a = EthernetAdapter();
  a.transmitBitsPerSecond = 100'000'000;  // the faster direction counts
  const std::vector<PropertyRow> expected = {
      {"Interface", "Intel(R) Ethernet Connection I219-V"},
      {"Alias", "Ethernet"},
      {"MAC Address", "00-1A-2B-3C-4D-E5"},
      {"MTU", "1500"},
      {"Link speed", "1000 Mbps"},
      {"Type", "Ethernet"},
      {"DNS connection suffix", "home.arpa"},
      {"DHCP Enabled", "True"},
      {"IPv4 Mask", "255.255.255.0"},
      {"IPv4 Adress", "192.168.1.20"},
      {"IPv4 DHCP Servers", "192.168.1.1"},
      {"IPv4 Default Gateway", "192.168.1.1"},
      {"IPv4 DNS Servers", "192.168.1.1,9.9.9.9"},
      {"IPv4 WINS Servers", ""},
      {"IPv6", "fe80::1c2d:3e4f:5a6b:7c8d"},
      {"IPv6 DHCP Servers", ""},
      {"IPv6 Default Gateway", "fe80::1"},
      {"IPv6 DNS Servers", "2620:fe::fe"},
      {"IPv6 WINS Servers", ""},
      {"Admin Status", "Up"},
      {"Oper Status", "Connected"},
  };
  const auto rows = settings::InterfaceDialogRows(a);
  // The loop below indexes expected by the number of rows, so a wrong count has to stop the test
  // first. A new row needs the constant and this table changed together.
  ASSERT_EQ(rows.size(), settings::kInterfaceRowCount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].property, expected[i].property) << i;
    EXPECT_EQ(rows[i].value, expected[i].value) << expected[i].property;
  }
}

TEST(NetworkText, AnAdapterWithoutIpv6HasEmptyIpv6Rows) {
  auto a = EthernetAdapter();
  a.ipv6.clear();
  a.ipv6Servers = {};
  a.dhcpEnabled = false;
  a.operStatus = OperStatus::Down;
  for (const auto& row : settings::InterfaceDialogRows(a)) {
    if (row.property.starts_with("IPv6")) {
      EXPECT_EQ(row.value, "") << row.property;
    } else if (row.property == "DHCP Enabled") {
      EXPECT_EQ(row.value, "False");
    } else if (row.property == "Oper Status") {
      EXPECT_EQ(row.value, "Disconnected");
    }
  }
}

TEST(NetworkText, ClipboardTextIsOneLinePerRowSeparatedByCrLf) {
  const auto text =
      settings::InterfaceDialogClipboardText(settings::InterfaceDialogRows(EthernetAdapter()));
  EXPECT_TRUE(text.starts_with(
      "Interface : Intel(R) Ethernet Connection I219-V\r\nAlias : Ethernet\r\nMAC Address : "))
      << text;
  // 21 rows have 20 separators between them and none after the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  // This pair would turn up with a reversed line ending or with a blank line between rows.
  EXPECT_EQ(text.find("\n\r"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\nOper Status : Connected"));
}

}  // namespace
}  // namespace corvane::testing
