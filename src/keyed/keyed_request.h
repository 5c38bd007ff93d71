// The requests of the keyed sources: one GET per endpoint with the key in its header, tried
// in table order (or only the remembered region's), and the read that keeps the first error
// and the last rejection. The key commands test a pasted key with the same requests.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyed/keyed_table.h"
#include "util/outcome.h"

namespace tally {

struct KeyedRequest {
  std::string url;
  std::string region;
};

// One request per endpoint in table order: the endpoint's URL followed by the source's query
// for that time, when it has one.
std::vector<KeyedRequest> keyed_requests_build(const KeyedSource& source, double now_ms);

struct KeyedGet {
  std::optional<KeyedAnswer> answer;
  std::string error;  // set when there is no answer
};

// Sends one GET with the key. A key that could not go into a header as it is (empty, over
// 512 bytes, white space or control characters) sends nothing: "{label} key looks wrong".
// Transport failures: "{id}: timed out", "{id}: could not connect", "{id}: request failed",
// "{id}: could not start a request". Redirects are never followed, so the key never goes
// to another host; an answer whose body is cut short keeps its status with a null body.
KeyedGet keyed_get(const std::string& url, const std::string& key, const KeyedSource& source);

// What trying a list of requests came to: the value or the error, and the region of the
// endpoint that ended the tries with a value or an answer of unknown shape.
struct KeyedTry {
  Outcome outcome;
  std::optional<std::string> region;
};

// Tries the requests one after the other until one gives a value or an answer of unknown
// shape. When all fail: the first error that is not a rejection, else the last rejection,
// else "{label} key not accepted".
KeyedTry keyed_try(const KeyedSource& source, std::span<const KeyedRequest> requests,
                   const std::string& key);

// The scheduled read of a keyed source: the region remembered in key-hosts.json alone when
// it names an endpoint, else every endpoint; a region that answers is remembered when none
// was and the source has two or more endpoints.
Outcome keyed_read(const KeyedSource& source, const std::string& key,
                   const std::filesystem::path& data_dir);

// Test seams, set by tests and by the test-hooks build, never from the shipped program's
// environment: a base address that replaces every provider's host (the endpoint's URL
// becomes "{base}/{id}/{region}{path}"), a PEM file of trusted certificates in place of the
// system's, and the time limit of one request (10 seconds). Empty texts and a zero limit
// restore the defaults.
void keyed_test_base_set(std::string base);
void keyed_test_trust_set(std::string pem_file);
void keyed_time_limit_set(std::chrono::milliseconds limit);

}  // namespace tally
