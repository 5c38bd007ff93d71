// Test-only hooks of the smoke-test build (tallymere_test_app, built with TALLYMERE_TEST_HOOKS;
// never part of the shipped program). Driven by the environment:
//   TALLYMERE_TEST_SCRIPT        a file whose script runs in the panel page after each load
//   TALLYMERE_TEST_THIRD_WINDOW  "1": also open a third window with the panel page (no bridge)
//   TALLYMERE_TEST_REPORT        a file that receives one JSON object a line: what the pages
//                                post to the "tallymeretest" handler, script failures, and
//                                the panel's visibility changes
//   TALLYMERE_TEST_GITHUB_CLIENT_ID  a GitHub application client id in place of the build's
//   TALLYMERE_TEST_GITHUB_WEB/_API   GitHub's web and API addresses (loopback fakes)
// The hooks start themselves once the main loop runs, so the program's main stays the same.
#pragma once

#ifdef TALLYMERE_TEST_HOOKS

namespace tally {

// Starts watching for the shell and the panel page (idempotent). Called from a static
// initialiser in test_hooks.cpp.
void test_hooks_start();

}  // namespace tally

#endif  // TALLYMERE_TEST_HOOKS
