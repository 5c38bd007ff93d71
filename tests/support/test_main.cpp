#include <gtest/gtest.h>

#include <chrono>

#include "core/runtime.h"
#include "support/proc_table_view.h"
#include "util/http.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests fork; "threadsafe" re-executes the binary so forked children start clean.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tally::http_global_init();
  // The machine's processes stay out of every test: the program's process scan reads an empty
  // table of its own, and a test that means to see a process lists it there.
  const tally::test::ProcTableView no_processes;
  const int result = RUN_ALL_TESTS();
  // Jobs that a test left running (a pass's token-history scan, say) end before the
  // program's statics go, as they do when the program quits.
  tally::worker_pool().stop(std::chrono::seconds(10));
  tally::blocking_pool().stop(std::chrono::seconds(10));
  return result;
}
