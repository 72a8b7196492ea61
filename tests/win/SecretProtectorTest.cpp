// Secrets through the real DPAPI: they come back, the blob holds them in neither UTF-8 nor
// UTF-16, a changed blob or one made without the program's entropy gives nothing back.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/SecretProtector.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::testing {
namespace {

template <class Bytes>
bool Holds(const std::vector<unsigned char>& blob, const Bytes& bytes) {
  const auto* first = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* last = first + bytes.size() * sizeof(bytes[0]);
  return first != last && std::search(blob.begin(), blob.end(), first, last) != blob.end();
}

TEST(SecretProtector, DpapiRoundTripsAndTheBlobHidesTheSecret) {
  auto protector = platform::CreateUserSecretProtector();
  for (const std::string& secret : {std::string("tulip gem&>\" %PATH%"),
                                    std::string("p\xC3\xA4sswort \xE2\x82\xAC\xF0\x9F\x94\x91"),
                                    std::string(2000, 'x'), std::string()}) {
    SCOPED_TRACE(secret.substr(0, 40));
    std::vector<unsigned char> blob = protector->Protect(secret);
    EXPECT_FALSE(Holds(blob, secret));
    EXPECT_FALSE(Holds(blob, platform::win32::Utf8ToWide(secret)));
    EXPECT_EQ(protector->Unprotect(blob), secret);
    if (secret.empty()) continue;
    // A bit changed in the encrypted data or in the signature after it (Wine checks only
    // those; Windows checks the header too), then the blob cut short.
    for (const std::size_t fromEnd : {std::size_t{1}, std::size_t{30}}) {
      std::vector<unsigned char> changed = blob;
      changed[changed.size() - fromEnd] ^= 0x10;
      EXPECT_EQ(protector->Unprotect(changed), std::nullopt) << fromEnd;
    }
    blob.resize(blob.size() / 2);
    EXPECT_EQ(protector->Unprotect(blob), std::nullopt);
  }
  EXPECT_EQ(protector->Unprotect({}), std::nullopt);
}

TEST(SecretProtector, ABlobOfAnotherProgramOfTheSameUserIsRefused) {
  // What another program gets from DPAPI for the same user, without our entropy.
  std::string secret = "tulip gem";
  DATA_BLOB in{static_cast<DWORD>(secret.size()), reinterpret_cast<BYTE*>(secret.data())};
  DATA_BLOB out{};
  ASSERT_TRUE(
      CryptProtectData(&in, L"other", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  const std::vector<unsigned char> foreign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  EXPECT_EQ(platform::CreateUserSecretProtector()->Unprotect(foreign), std::nullopt);
}

}  // namespace
}  // namespace corvane::testing
