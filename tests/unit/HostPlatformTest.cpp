// The host stand-ins of the seam: what the Linux build of a tool sees instead of Windows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Exceptions.h"
#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/ServiceControlManager.h"

namespace corvane::platform {
namespace {

template <typename Call>
std::uint32_t ErrorCodeOf(Call call) {
  try {
    call();
  } catch (const EOSError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(HostRegistryTest, HasNoKeysAndMakesNone) {
  auto registry = CreateSystemRegistry();
  // A missing key is a null pointer, not an exception; only creating one throws.
  EXPECT_EQ(registry->OpenKey(RegistryHive::CurrentUser, "Software", false), nullptr);
  EXPECT_EQ(ErrorCodeOf([&] { registry->CreateKey(RegistryHive::CurrentUser, "Software\\X"); }),
            5u);
  // Deleting a key that is not there is no error.
  EXPECT_NO_THROW(registry->DeleteKey(RegistryHive::CurrentUser, "Software\\X"));
}

TEST(HostServiceControlManagerTest, NoServiceExists) {
  auto scm = CreateSystemServiceControlManager();
  EXPECT_EQ(ErrorCodeOf([&] { scm->OpenService("Apache2.4", service_access::kQueryStatus); }),
            1060u);
}

TEST(HostEnvironmentTest, TakesArgumentsAsGivenAndReadsTheProcess) {
  ASSERT_EQ(setenv("CORVANE_HOST_TEST", "value \xC3\xBC", 1), 0);
  auto environment = CreateProcessEnvironment({"/quit", "a b"});
  EXPECT_EQ(environment->Arguments(), (std::vector<std::string>{"/quit", "a b"}));
  // The UTF-8 bytes come through unchanged.
  EXPECT_EQ(environment->Variable("CORVANE_HOST_TEST"), "value \xC3\xBC");
  EXPECT_EQ(environment->Variable("CORVANE_HOST_TEST_UNSET"), std::nullopt);
  const std::string exe = environment->ExecutablePath();
  // Tied to the name of the test program: renaming that target breaks this line.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "corvane_unit_tests");
  unsetenv("CORVANE_HOST_TEST");
}

}  // namespace
}  // namespace corvane::platform
