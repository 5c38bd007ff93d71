// Test-only hooks of the smoke-test build (tallymere_test_app, built with TALLYMERE_TEST_HOOKS;
// never part of the shipped program). Driven by the environment:
//   TALLYMERE_TEST_SCRIPT        a file whose script runs in the panel page and the meter page
//                                after each load (window.__tallymereTestLabel tells which)
//   TALLYMERE_TEST_THIRD_WINDOW  "1": also open a third window with the panel page (no bridge)
//   TALLYMERE_TEST_REPORT        a file that receives one JSON object a line: what the pages
//                                post to the "tallymeretest" handler, script failures, the
//                                panel's visibility changes, and when the window manager
//                                takes and gives back the pointer over the meter (a move it
//                                runs: {"window": "strip", "pointer_grab": true/false})
//   TALLYMERE_TEST_NTFY_BASE     the base address phone copies of alerts go to, in place of
//                                the public ntfy server (a loopback stand-in)
//   TALLYMERE_TEST_KEYED_BASE    a base address that replaces every keyed provider's host
//                                ("{base}/{id}/{region}{path}"), for a loopback fake
//   TALLYMERE_TEST_KEYED_TRUST   a PEM file of certificates trusted for the keyed requests in
//                                place of the system's (the fake's own authority)
//   TALLYMERE_TEST_MANUS_BASE    an address ("http://127.0.0.1:port") in place of the Manus
//                                API's host, for a loopback fake
//   TALLYMERE_TEST_GITHUB_CLIENT_ID  a GitHub application client id in place of the build's
//   TALLYMERE_TEST_GITHUB_WEB/_API   GitHub's web and API addresses (loopback fakes)
//   TALLYMERE_TEST_UPDATE_ENDPOINT, TALLYMERE_TEST_UPDATE_PUBKEY
//                                the updater's manifest address and signing key (base64 of a
//                                minisign public-key file) in place of the build's
//   TALLYMERE_TEST_UPDATE_CA     a PEM file: the only certificates the updater trusts
//   TALLYMERE_TEST_RUNNING_VERSION
//                                the version the updater takes this run for; the variable is
//                                removed once read, so a restarted program is its own version
//   TALLYMERE_TEST_CLOCK_START_MS, TALLYMERE_TEST_CLOCK_SPEED
//                                a wall clock that starts at that Unix time (ms) and runs SPEED
//                                times as fast as the real one (1 when not given)
//   TALLYMERE_TEST_AUTOSTART_TICK_MS
//                                the Auto-Starter's tick period in place of 20 seconds
//   TALLYMERE_TEST_PASS_PERIOD_MS
//                                the refresh loop's period in place of a minute (the program's
//                                own passes, for the panel benchmark)
//   TALLYMERE_TEST_PROC_ROOT     a folder read in place of /proc by the program's process scan:
//                                a made-up table that lists only the processes a test means
//                                the program to see (an empty folder lists none)
// The hooks start themselves once the main loop runs, so the program's main stays the same.
#pragma once

#ifdef TALLYMERE_TEST_HOOKS

namespace tally {

// Starts watching for the shell and the panel page (idempotent). Called from a static
// initialiser in test_hooks.cpp.
void test_hooks_start();

}  // namespace tally

#endif  // TALLYMERE_TEST_HOOKS
