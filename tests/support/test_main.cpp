#include <gtest/gtest.h>

#include "util/http.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests fork; "threadsafe" re-executes the binary so forked children start clean.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tally::http_global_init();
  return RUN_ALL_TESTS();
}
