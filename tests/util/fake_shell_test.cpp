/*
 * Checks that run_on_main runs a call where the installed FakeShell reports the main thread, and
 * returns its result to the test thread.
 */
#include "support/fake_shell.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(RunOnMain, CarriesTheCallToTheMainThreadAndBack) {
  auto fake = std::make_shared<test::FakeShell>();
  platform::shell_set(fake);
  EXPECT_FALSE(fake->on_main_thread());
  int answer = platform::run_on_main([&] { return fake->on_main_thread() ? 42 : 0; });
  EXPECT_EQ(answer, 42);
  // Clearing the shell keeps this fake out of the tests that run after this one.
  platform::shell_set(nullptr);
  EXPECT_FALSE(platform::shell_installed());
}

}  // namespace
}  // namespace tally
