// The Registry seam against Wine's registry, in a key of its own under HKEY_CURRENT_USER.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "core/Exceptions.h"
#include "platform/Registry.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform {
namespace {

using ::testing::UnorderedElementsAre;
// The tests stay in the current user's hive, which an ordinary account can write without
// elevation; paths passed along with it are relative to the hive.
constexpr auto kHive = RegistryHive::CurrentUser;

// Google Test builds a new fixture object for each test, so each one works under its own root_.
// The constructor only picks the name: the key does not exist until a test calls CreateKey or
// WriteRaw, and opening root_ before that gives null.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    // The process id keeps test programs running side by side apart, and the static counter
    // outlives the fixture objects to separate tests within one process. In process 4120 the first
    // two fixtures get Software\CorvaneTest_4120_1 and Software\CorvaneTest_4120_2.
    static std::atomic<int> counter{0};
    root_ = "Software\\CorvaneTest_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
  }
  // Removed with the system call itself, so a broken DeleteKey cannot leave keys behind.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, win32::Utf8ToWide(root_).c_str()); }

  std::string Path(const std::string& below) const { return root_ + "\\" + below; }
  // Stores raw bytes, as another program might have written them.
  void WriteRaw(const std::string& name, DWORD type, const void* data, DWORD size) {
    win32::unique_hkey key;
    // Creates root_ or opens it if it is there, so a test needs no CreateKey first. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, win32::Utf8ToWide(root_).c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // The size counts bytes and is stored as given, with no terminator added; that is what lets a
    // case hold malformed text.
    ASSERT_EQ(RegSetValueExW(key.get(), win32::Utf8ToWide(name).c_str(), 0, type,
                             static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }

  std::unique_ptr<Registry> registry_ = CreateSystemRegistry();
  std::string root_;
};

// The test compares text and number for every kind, so the field a kind does not use must stay at
// "" or 0 here.
struct ValueCase {
  const char* label;
  RegistryValue value;
};

class RegistryValueTest : public RegistryTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTest, ReadsBackWhatWasWritten) {
  const RegistryValue& written = GetParam().value;
  {
    // The inner block destroys the writing key first, so the value is read back through a
    // separate, read-only open.
    auto key = registry_->CreateKey(kHive, root_);
    switch (written.kind) {
      case RegistryValueKind::String:
        key->WriteString("Value", written.text);
        break;
      case RegistryValueKind::ExpandString:
        key->WriteExpandString("Value", written.text);
        break;
      // Only DWord cases are meant to land here; a case of a new kind needs a branch of its own,
      // or it would be written as a number.
      default:
        key->WriteDWord("Value", written.number);
        break;
    }
  }
  auto key = registry_->OpenKey(kHive, root_, false);
  ASSERT_NE(key, nullptr);
  const auto read = key->ReadValue("Value");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kind, written.kind);
  // Both fields are checked, so reading text must leave number at 0 and reading a number must
  // leave text empty.
  EXPECT_EQ(read->text, written.text);
  EXPECT_EQ(read->number, written.number);
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
// LongString has 5003 characters, 10006 bytes in UTF-16, and its "end" shows that the tail
// survives the growing buffer.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueTest,
    ::testing::Values(
        ValueCase{"String", {RegistryValueKind::String, "C:\\Web\\bin\\httpd.exe", 0}},
        ValueCase{"EmptyString", {RegistryValueKind::String, "", 0}},
        ValueCase{"NonAsciiString",
                  {RegistryValueKind::String, "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC", 0}},
        // Longer than the first read buffer, so the read has to grow it.
        ValueCase{"LongString", {RegistryValueKind::String, std::string(5000, 'x') + "end", 0}},
        // Stays as written: the reader decides when to expand.
        ValueCase{"ExpandStringUnexpanded",
                  {RegistryValueKind::ExpandString, "%SystemRoot%\\system32;%PATH%", 0}},
        ValueCase{"DWordZero", {RegistryValueKind::DWord, "", 0}},
        ValueCase{"DWordHighest", {RegistryValueKind::DWord, "", 0xFFFFFFFFu}}),
    [](const auto& info) { return info.param.label; });

// The bytes in data go to the registry untouched, text as little-endian UTF-16; kind and text are
// what ReadValue must make of them.
struct RawCase {
  const char* label;
  DWORD type;
  std::vector<BYTE> data;
  RegistryValueKind kind;
  std::string text;
};

class RegistryRawValueTest : public RegistryTest, public ::testing::WithParamInterface<RawCase> {};

// Other programs store text without its NUL, with an odd byte count, or with trailing garbage
// after a NUL; reading must neither run past the data nor keep the garbage.
TEST_P(RegistryRawValueTest, ReadsDataOtherProgramsWrote) {
  const RawCase& c = GetParam();
  WriteRaw("Raw", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  // WriteRaw has created root_, which is why the opened key is used without a null check.
  const auto read = registry_->OpenKey(kHive, root_, false)->ReadValue("Raw");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kind, c.kind);
  EXPECT_EQ(read->text, c.text);
}

// OddByteCount has five bytes: two whole UTF-16 units give "ab" and the fifth byte is dropped. The
// stored type decides before the size does: four bytes of REG_BINARY are not a DWord, and a
// REG_DWORD of two bytes is Other too.
INSTANTIATE_TEST_SUITE_P(
    Data, RegistryRawValueTest,
    ::testing::Values(
        RawCase{"StringWithoutNul", REG_SZ, {'a', 0, 'b', 0}, RegistryValueKind::String, "ab"},
        RawCase{"OddByteCount", REG_SZ, {'a', 0, 'b', 0, 'c'}, RegistryValueKind::String, "ab"},
        RawCase{"TextAfterNul",
                REG_EXPAND_SZ,
                {'a', 0, 0, 0, 'z', 0, 0, 0},
                RegistryValueKind::ExpandString,
                "a"},
        RawCase{"NoData", REG_SZ, {}, RegistryValueKind::String, ""},
        RawCase{"Binary", REG_BINARY, {1, 2, 3, 4}, RegistryValueKind::Other, ""},
        RawCase{"ShortDWord", REG_DWORD, {1, 2}, RegistryValueKind::Other, ""},
        RawCase{"MultiString", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}, RegistryValueKind::Other, ""}),
    [](const auto& info) { return info.param.label; });

TEST_F(RegistryTest, TypedReadsGiveNothingForOtherKindsAndMissingValues) {
  auto key = registry_->CreateKey(kHive, root_);
  key->WriteString("Text", "12");
  key->WriteDWord("Number", 12);
  EXPECT_EQ(key->ReadString("Text"), "12");
  EXPECT_EQ(key->ReadDWord("Number"), 12u);
  // "12" would parse as a number, but typed reads do not convert. They answer a wrong kind just as
  // they answer a missing value, with nullopt.
  EXPECT_EQ(key->ReadDWord("Text"), std::nullopt);
  EXPECT_EQ(key->ReadString("Number"), std::nullopt);
  EXPECT_EQ(key->ReadValue("Missing"), std::nullopt);
}

TEST_F(RegistryTest, MissingKeyOpensAsNothing) {
  EXPECT_EQ(registry_->OpenKey(kHive, Path("Missing"), false), nullptr);
  // Asking for write access does not create the key either; that is left to CreateKey.
  EXPECT_EQ(registry_->OpenKey(kHive, Path("Missing\\Deeper"), true), nullptr);
}

TEST_F(RegistryTest, CreateKeyMakesMissingParentsAndOpensExistingKey) {
  registry_->CreateKey(kHive, Path("A\\B\\C"))->WriteDWord("Depth", 3);
  // The second call must open the same key without resetting it, so the 3 is still there.
  EXPECT_EQ(registry_->CreateKey(kHive, Path("A\\B\\C"))->ReadDWord("Depth"), 3u);
  EXPECT_NE(registry_->OpenKey(kHive, Path("A\\B"), false), nullptr);
}

TEST_F(RegistryTest, EnumeratesSubKeysAndValues) {
  auto key = registry_->CreateKey(kHive, root_);
  registry_->CreateKey(kHive, Path("Apache"));
  // Nested must not show up below, as only direct children are listed.
  registry_->CreateKey(kHive, Path("MySQL\\Nested"));
  // The empty name addresses the key's default value, which ValueNames lists as "" once it is set.
  key->WriteString("", "default");
  key->WriteString("Path", "x");
  key->WriteDWord("Port", 80);

  EXPECT_THAT(key->SubKeyNames(), UnorderedElementsAre("Apache", "MySQL"));
  EXPECT_THAT(key->ValueNames(), UnorderedElementsAre("", "Path", "Port"));
  auto empty = registry_->OpenKey(kHive, Path("Apache"), false);
  EXPECT_TRUE(empty->SubKeyNames().empty());
  EXPECT_TRUE(empty->ValueNames().empty());
}

TEST_F(RegistryTest, NonAsciiKeyAndValueNamesRoundTrip) {
  const std::string keyName = "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC";
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "e"
  // would join \x9F. The last four bytes are a single character that needs a surrogate pair in
  // UTF-16.
  const std::string valueName =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xF0\x9F\x98\x80";
  registry_->CreateKey(kHive, Path(keyName))->WriteString(valueName, keyName);

  EXPECT_THAT(registry_->OpenKey(kHive, root_, false)->SubKeyNames(),
              UnorderedElementsAre(keyName));
  auto key = registry_->OpenKey(kHive, Path(keyName), false);
  ASSERT_NE(key, nullptr);
  EXPECT_THAT(key->ValueNames(), UnorderedElementsAre(valueName));
  EXPECT_EQ(key->ReadString(valueName), keyName);
}

TEST_F(RegistryTest, DeleteValueRemovesItAndIgnoresMissingOnes) {
  auto key = registry_->CreateKey(kHive, root_);
  key->WriteString("Gone", "x");
  key->WriteString("Kept", "y");
  key->DeleteValue("Gone");
  key->DeleteValue("NeverThere");
  EXPECT_EQ(key->ReadValue("Gone"), std::nullopt);
  EXPECT_THAT(key->ValueNames(), UnorderedElementsAre("Kept"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndIgnoresMissingKeys) {
  registry_->CreateKey(kHive, Path("Tree\\Branch\\Leaf"))->WriteString("v", "x");
  registry_->CreateKey(kHive, Path("Tree"))->WriteDWord("w", 1);
  registry_->CreateKey(kHive, Path("Sibling"));

  registry_->DeleteKey(kHive, Path("Tree"));
  // By now the tree is gone, so this repeat has to pass without an exception, as does the next
  // call, whose parent is missing too.
  registry_->DeleteKey(kHive, Path("Tree"));
  registry_->DeleteKey(kHive, Path("NeverThere\\Deeper"));

  EXPECT_EQ(registry_->OpenKey(kHive, Path("Tree"), false), nullptr);
  EXPECT_THAT(registry_->OpenKey(kHive, root_, false)->SubKeyNames(),
              UnorderedElementsAre("Sibling"));
}

// An empty path names the hive itself; deleting "it" would empty the user's whole hive.
TEST_F(RegistryTest, DeleteKeyRefusesTheHiveItself) {
  // Gives the hive a key whose survival is checked at the end.
  registry_->CreateKey(kHive, root_);
  // The second path is a lone backslash, which names no subkey either and must be refused like the
  // empty one.
  for (const char* path : {"", "\\"}) {
    EXPECT_THROW(registry_->DeleteKey(kHive, path), EOSError) << '"' << path << '"';
  }
  EXPECT_NE(registry_->OpenKey(kHive, root_, false), nullptr);
}

TEST_F(RegistryTest, WritingThroughReadOnlyKeyIsAccessDenied) {
  registry_->CreateKey(kHive, root_)->WriteString("Value", "before");
  auto key = registry_->OpenKey(kHive, root_, false);
  try {
    key->WriteString("Value", "after");
    FAIL() << "wrote through a read-only key";
  } catch (const EOSError& e) {
    // 5 is ERROR_ACCESS_DENIED; the exception carries the system's code unchanged.
    EXPECT_EQ(e.ErrorCode(), 5u);
  }
  EXPECT_THROW(key->DeleteValue("Value"), EOSError);
  // Reading still works through the same key, and neither refused call has touched the value.
  EXPECT_EQ(key->ReadString("Value"), "before");
}

}  // namespace
}  // namespace corvane::platform
