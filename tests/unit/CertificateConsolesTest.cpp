// The certificate console buttons: which file is opened how, and which system text a failure
// shows (the shell's last error when it left one, its own value otherwise).
#include <gtest/gtest.h>

#include "certificates/CertificateConsoles.h"
#include "fakes/FakeActionSeams.h"
#include "platform/SystemMessages.h"

namespace corvane::certificates {
namespace {

using corvane::testing::EventLog;
using corvane::testing::FakeShell;

TEST(CertificateConsoles, EachButtonOpensItsConsoleInANormalWindow) {
  for (const auto& [console, file] : {std::pair{CertificateConsole::CurrentUser, "certmgr.msc"},
                                      std::pair{CertificateConsole::LocalComputer, "certlm.msc"}}) {
    EventLog log;
    FakeShell shell(log);
    const Outcome outcome = OpenCertificateConsole(shell, console);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.text, "");
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].verb, "open");
    EXPECT_EQ(shell.calls[0].file, file);
    EXPECT_EQ(shell.calls[0].parameters, "");
    EXPECT_EQ(shell.calls[0].showCmd, 1);  // SW_SHOWNORMAL
  }
}

TEST(CertificateConsoles, AFailureShowsTheSystemsTextForTheBestCodeAtHand) {
  const struct {
    std::uint32_t shellValue, lastError, shownCode;
  } cases[] = {
      {2, 0, 2},         // missing file, no last error: the shell's value is the system code
      {31, 0, 1155},     // no association: the shell's own value stands for the system's
      {5, 1223, 1223},   // the elevation prompt cancelled: the last error says so
      {0, 0, 14},        // out of resources
      {32, 1157, 1157},  // a library missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shellValue);
    EventLog log;
    FakeShell shell(log);
    shell.result = c.shellValue;
    shell.lastError = c.lastError;
    const Outcome outcome = OpenCertificateConsole(shell, CertificateConsole::LocalComputer);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.text, platform::SystemErrorMessage(c.shownCode));
    EXPECT_FALSE(outcome.text.empty());
  }
}

}  // namespace
}  // namespace corvane::certificates
