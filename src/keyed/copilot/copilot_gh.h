// GitHub Copilot's billing reports asked through GitHub's command-line tool `gh`, which the
// user has signed in already: the request paths, the run, and the reading of its output
// (status line, headers and body, as `gh api --include` prints them) into an answer or the
// error text that tells the user what to do.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/child_process.h"
#include "util/json.h"

namespace tally {

struct CopilotRequest {
  enum class Kind { user, ai_credit, premium_request };
  Kind kind = Kind::user;
  std::string login;
  int32_t year = 0;
  uint32_t month = 0;

  static CopilotRequest user() { return {}; }
  static CopilotRequest ai_credit(std::string login, int32_t year, uint32_t month) {
    return {Kind::ai_credit, std::move(login), year, month};
  }
  static CopilotRequest premium_request(std::string login, int32_t year, uint32_t month) {
    return {Kind::premium_request, std::move(login), year, month};
  }
};

// A GitHub login: 1 to 39 characters, each A-Z, a-z, 0-9 or "-", not beginning with "-".
bool github_login_valid(std::string_view login);

struct ApiPath {
  std::optional<std::string> path;
  std::string error;  // "copilot: not asked" when there is no path
};

// "user", or "users/{login}/settings/billing/{ai_credit|premium_request}/usage?year=&month=";
// a billing request with a login that is not one, a year outside 2000..2100 or a month
// outside 1..12 is refused.
ApiPath copilot_api_path(const CopilotRequest& request);

// One answer of a gh run.
struct GhAnswer {
  uint16_t status = 0;
  std::optional<std::vector<std::string>> scopes;  // x-oauth-scopes; absent without the header
  std::vector<std::string> accepted;               // x-accepted-oauth-scopes
  json body;                                       // null when the body is not JSON
};

// The answer in gh's standard output: a status line "HTTP/… {status} …" (after a leading
// U+FEFF), headers up to the first empty line, then the body. Nothing without a status line.
std::optional<GhAnswer> gh_output_parse(std::string_view stdout_text);

struct GhResult {
  std::optional<GhAnswer> answer;
  std::string error;  // set when there is no answer
};

// Judges a finished run: "copilot: gh is not logged in", "copilot: needs scope {scope}",
// "copilot: gh failed[ ({code})]", "copilot: gh answer too long", else the answer whatever
// its status.
GhResult gh_run_judge(const CliOutput& output);

// The gh executable on the PATH, or nothing.
std::optional<std::string> gh_cli_locate();

// Runs `gh api` for the request with prompts, pagers, colours and spinners off, and judges
// the run. The runner's failures come back unchanged ("copilot: gh timed out", …).
GhResult copilot_gh_api_get(const std::string& gh, const CopilotRequest& request,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace tally
