// The read of GitHub Copilot's usage: through gh when it is installed and signed in, else,
// in a build with a GitHub application's client id and stored tokens, over HTTPS with the
// program's own tokens. Blocks on child processes and requests: runs on a worker thread,
// under the command-line permit the dispatcher holds.
#pragma once

#include <chrono>
#include <string>

#include "keyed/copilot/copilot_gh.h"
#include "keyed/github/github_client.h"
#include "util/outcome.h"

namespace tally {

// The cached answer of the current month, or the error text.
Outcome copilot_read(std::chrono::milliseconds gh_timeout = std::chrono::seconds(20));

// The gh path alone: the user, then the AI-credit and premium-request reports of the month
// of one instant, which also labels the answer. A sign-in error of the AI-credit report ends
// the read before the premium report is asked.
Outcome copilot_gh_read(const std::string& gh, std::chrono::milliseconds timeout);

// The path with the program's own tokens: refreshed first when the access token expires
// within a minute, and once more when GitHub rejects it; refreshed tokens are stored at once
// (GitHub takes each refresh token once).
Outcome copilot_app_read();

// GETs a request's path from GitHub's API with the access token.
GithubReply github_api_get(const GithubClient& client, const CopilotRequest& request,
                           const std::string& access_token);

// Copilot counts as installed when gh is on the PATH or, in a build with a client id, when
// the GitHub slot is known to hold tokens (a slot not loaded yet does not count).
bool copilot_detect();

}  // namespace tally
