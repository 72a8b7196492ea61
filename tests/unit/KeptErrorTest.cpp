#include "core/KeptError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace corvane {
namespace {

std::string WhatRethrows(KeptError& kept) {
  try {
    kept.Rethrow();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A callback the system calls more than once keeps what failed first: the later failures are
// its consequences, and the user must read the cause.
TEST(KeptError, TheFirstFailureIsThrownOnceOnTheCallersSide) {
  KeptError kept;
  kept.Run([] { throw std::runtime_error("first"); });
  EXPECT_EQ(kept.Run([]() -> int { throw std::runtime_error("second"); }, -1), -1);
  EXPECT_EQ(kept.Run([] { return 7; }, -1), 7);
  EXPECT_TRUE(kept.Kept());
  EXPECT_EQ(WhatRethrows(kept), "first");
  EXPECT_FALSE(kept.Kept());
  EXPECT_NO_THROW(kept.Rethrow());
}

TEST(KeptError, AFailureOnAnotherThreadReachesTheCaller) {
  KeptError kept;
  std::thread worker([&] { kept.Run([] { throw std::logic_error("on the worker"); }); });
  worker.join();
  EXPECT_EQ(WhatRethrows(kept), "on the worker");
}

}  // namespace
}  // namespace corvane
