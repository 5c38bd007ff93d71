// The program's own way to GitHub, for a build that carries a GitHub application's client id:
// the client id, the client for GitHub's web and API addresses with its allow-list, and the
// form posts to GitHub's sign-in endpoints. A build without a client id (the default) never
// sends anything from here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"

namespace tally {

// Whether a text counts as a client id: 1 to 64 characters, each A-Z, a-z, 0-9, ".", "_" or
// "-".
bool github_client_id_valid(std::string_view id);

// The client id the program was built with, when it counts; nothing otherwise (and always
// in a build without one).
std::optional<std::string> github_client_id_get();

struct GithubClient {
  std::string web_base;  // GitHub's web address, without a trailing "/"
  std::string api_base;  // GitHub's API address, without a trailing "/"
  std::chrono::milliseconds timeout{10000};
};

struct GithubClientBuild {
  std::optional<GithubClient> client;
  std::string error;  // "github: could not start a request" when there is no client
};

// The client: 10 seconds for a whole request, redirects never followed, user agent
// "Tallymere".
GithubClientBuild github_client_build();

// Nothing when the URL lies under one of the client's bases (the base followed by "/"),
// else "github: host not allowed".
std::optional<std::string> github_url_allowed(const GithubClient& client, std::string_view url);

// One answer of GitHub: the status and the body parsed as JSON (null when it is not JSON).
struct GithubAnswer {
  int status = 0;
  json body;
};

struct GithubReply {
  std::optional<GithubAnswer> answer;
  std::string error;  // set when there is no answer
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The fields as an application/x-www-form-urlencoded body, in order; every byte of a name or
// value other than A-Z, a-z, 0-9, "-", ".", "_" and "~" is percent-encoded.
std::string form_fields_encode(const FormFields& fields);

// POSTs the fields to "{base}{path}" asking for JSON. Errors: "github: host not allowed" (no
// request made), "github: could not start a request", and "copilot: could not reach GitHub"
// for a transport failure or a body that could not be read to its end. The status is the
// caller's to judge.
GithubReply github_form_post(const GithubClient& client, std::string_view base,
                             std::string_view path, const FormFields& fields);

// GETs "{API base}/{path}" with the access token as a bearer token. A token that could not go
// into a header as it is sends nothing: "copilot: app sign-in expired (not signed in)".
// A transport failure: "copilot: could not reach GitHub"; a body that could not be read to its
// end keeps its status with a null body.
GithubReply github_get(const GithubClient& client, std::string_view path,
                       const std::string& access_token);

// The answer body as GitHub's clients read it: text (invalid UTF-8 replaced), trimmed, parsed
// as JSON; null when it is not JSON.
json github_body_parse(std::string_view body);

// Test seams, set by tests and by the test-hooks build, never from the shipped program's
// environment. `client_id` in place of the built-in one (nothing: the built-in one; the empty
// text: none); the two bases in place of GitHub's (empty: GitHub's).
struct GithubTestSeams {
  std::optional<std::string> client_id;
  std::string web_base;
  std::string api_base;
};
void github_test_seams_set(GithubTestSeams seams);

}  // namespace tally
