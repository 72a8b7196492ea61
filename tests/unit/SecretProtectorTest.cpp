// The host's stand-in for DPAPI, which portable tests use in its place: it must behave like it
// where those tests look (round trip, no clear bytes in the blob, changed blobs refused).
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/InsecureTestOnlySecretProtector.h"

namespace corvane::platform {
namespace {

bool Holds(const std::vector<unsigned char>& blob, const std::string& text) {
  return !text.empty() &&
         std::search(blob.begin(), blob.end(), text.begin(), text.end()) != blob.end();
}

TEST(SecretProtectorStandIn, RoundTripsWithoutTheClearBytesAndRefusesChangedBlobs) {
  InsecureTestOnlySecretProtector protector;
  for (const std::string& secret :
       {std::string("tulip gem&>\""), std::string("p\xC3\xA4sswort \xE2\x82\xAC"), std::string(),
        std::string(300, 'a'), std::string("\0\x01\xFF", 3)}) {
    SCOPED_TRACE(secret);
    std::vector<unsigned char> blob = protector.Protect(secret);
    EXPECT_FALSE(Holds(blob, secret));
    EXPECT_EQ(protector.Unprotect(blob), secret);
    if (secret.empty()) continue;
    blob.back() ^= 0x01;
    EXPECT_EQ(protector.Unprotect(blob), std::nullopt);
    blob.pop_back();
    EXPECT_EQ(protector.Unprotect(blob), std::nullopt);
  }
  const std::string foreign = "tulip gem";
  EXPECT_EQ(protector.Unprotect(std::vector<unsigned char>(foreign.begin(), foreign.end())),
            std::nullopt);
  EXPECT_EQ(protector.Unprotect({}), std::nullopt);
}

}  // namespace
}  // namespace corvane::platform
