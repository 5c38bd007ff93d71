#include "run/command_line.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(CommandLine, QuoteTrim) {
  EXPECT_EQ(quote_trim(R"(""a"b"")"), R"(a"b)");
  EXPECT_EQ(quote_trim(R"(""")"), "");
  EXPECT_EQ(quote_trim(" \"a\" "), " \"a\" ");  // only quotes at the very ends
}

}  // namespace
}  // namespace tally
