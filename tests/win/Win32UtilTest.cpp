/*
 * Checks the Win32 helpers for text conversion, for turning system errors into exceptions and for
 * owning handles. Valid text and lone surrogates must survive the trip in both directions, while
 * broken UTF-8 is checked one way only, because replacement characters do not lead back to the
 * original bytes. Where a helper reads the thread's last error, the test sets it immediately
 * before the call, since another Windows call in between could overwrite it.
 */
#include <gtest/gtest.h>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform::win32 {
namespace {

struct TextCase {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class Utf8WideTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8WideTest, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToWide(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(WideToUtf8(GetParam().wide), GetParam().utf8);
}

// EmbeddedNul passes its length of 3, because a string built from the bare literal would end at
// the NUL. A proper pair takes four UTF-8 bytes, but a lone surrogate takes three: 0xD83D alone is
// ED A0 BD.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8WideTest,
    ::testing::Values(
        TextCase{"Empty", "", L""}, TextCase{"Ascii", "C:\\Temp\\a b.txt", L"C:\\Temp\\a b.txt"},
        TextCase{"TwoAndThreeBytes", "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC",
                 L"Gr\u00FC\u00DF \u65E5\u672C"},
        TextCase{"SurrogatePair", "\xF0\x9F\x98\x80",
                 std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
        TextCase{"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        // A file name holding a lone surrogate must come back as the same name.
        TextCase{"LoneHighSurrogate", "x\xED\xA0\xBDy", std::wstring{L'x', wchar_t(0xD83D), L'y'}},
        TextCase{"LoneLowSurrogateAtEnd", "x\xED\xB8\x80", std::wstring{L'x', wchar_t(0xDE00)}}),
    [](const auto& info) { return info.param.label; });

struct BrokenCase {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class BrokenUtf8Test : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenUtf8Test, BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToWide(GetParam().utf8), GetParam().wide);
}

// The number of replacement characters is part of the contract: the cut-off E6 97 gives one and
// the z after it survives, C0 AF gives two, and the four bytes F4 90 80 80 give one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenUtf8Test,
    ::testing::Values(BrokenCase{"StrayContinuation", "a\x80z", L"a\uFFFDz"},
                      BrokenCase{"TruncatedAtEnd", "a\xE6\x97", L"a\uFFFD"},
                      BrokenCase{"TruncatedBeforeAscii", "\xE6\x97z", L"\uFFFDz"},
                      BrokenCase{"Overlong", "\xC0\xAF", L"\uFFFD\uFFFD"},
                      BrokenCase{"AboveUnicode", "\xF4\x90\x80\x80z", L"\uFFFDz"},
                      BrokenCase{"Latin1Byte", "caf\xE9", L"caf\uFFFD"}),
    [](const auto& info) { return info.param.label; });

TEST(Win32ErrorTest, CarriesCodeAndSystemTextWithoutLineBreak) {
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SERVICE_DOES_NOT_EXIST}}) {
    wchar_t buffer[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, 512, nullptr);
    ASSERT_GT(length, 0u);
    std::string expected = WideToUtf8(buffer);
    // System messages end with a line break, which the exception's text must not carry.
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
      expected.pop_back();

    try {
      SetLastError(code);
      ThrowLastErrorIfNull(static_cast<void*>(nullptr));
      FAIL() << "no exception for " << code;
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_EQ(std::string(e.what()), expected);
      EXPECT_EQ(e.ClassName(), "EOSError");
    }
  }
}

TEST(Win32ErrorTest, UnknownCodeStillNamesTheCode) {
  const EOSError error = Win32Error(0x2ABCDEF);
  EXPECT_EQ(error.ErrorCode(), 0x2ABCDEFu);
  // The message holds the code in decimal, here 44813807, even when the system has no text for it.
  EXPECT_NE(std::string(error.what()).find(std::to_string(0x2ABCDEF)), std::string::npos);
}

TEST(Win32ErrorTest, FailureWithoutCodeIsNotSuccess) {
  // A call can fail without setting a code. The exception must then carry some nonzero code, as 0
  // would read as success.
  SetLastError(ERROR_SUCCESS);
  try {
    ThrowLastErrorIf(true);
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(e.ErrorCode(), 0u);
  }
}

TEST(UniqueHandleTest, ClosesOnResetAndMovesOwnership) {
  unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // A copy that owns nothing, kept to ask Windows about the handle after its owner has let go.
  const HANDLE raw = event.get();
  unique_handle moved(std::move(event));
  EXPECT_FALSE(event);
  EXPECT_EQ(moved.get(), raw);
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(raw, &flags));
  moved.reset();
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

}  // namespace
}  // namespace corvane::platform::win32
