/*
 * Asks GitHub's API through the `gh` tool and turns what it prints into an answer or an error text
 * that tells the user what to do. copilot_api_path builds the request path, copilot_gh_api_get
 * runs `gh api --include` with prompts, pager and colours off, gh_output_parse splits the output
 * into status, scope headers and JSON body, and gh_run_judge chooses among not signed in, missing
 * scope, failed run, cut output and a plain answer. Missing scopes are found two ways: gh's own
 * "gh auth refresh … -s" hint on standard error, or the x-oauth-scopes and x-accepted-oauth-scopes
 * headers of a 403 or 404.
 */
#include "keyed/copilot/copilot_gh.h"

#include <algorithm>
#include <utility>

#include "run/exe_finder.h"
#include "util/utf8.h"

namespace tally {

namespace {

// A scope word longer than kScopeMax is cut to 40 characters before its characters are checked,
// not refused.
constexpr std::size_t kLoginMax = 39;
constexpr std::size_t kScopeMax = 40;
// Inclusive bounds that copilot_api_path applies to billing requests.
constexpr int32_t kYearFirst = 2000, kYearLast = 2100;
constexpr const char* kNotLoggedIn = "copilot: gh is not logged in";
constexpr int32_t kGhAuthExit = 4;  // gh's exit code when it has no sign-in

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Splits on runs of ASCII white space, so " a  b\n" gives {"a", "b"}; the views point into `text`,
// which must outlive them.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && ascii_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !ascii_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A decimal number of at most 16 bits with an optional leading "+".
std::optional<uint16_t> status_number(std::string_view word) {
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so "70000" fails at its fifth digit; value is at most 65535 before
    // the multiply, so the uint32_t arithmetic cannot overflow.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::string_view line_without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Splits on commas, trims each part and drops empty ones: "repo, ,user" gives {"repo", "user"}.
// Running while start <= size reads the part after the last comma; "repo," ends with start 6 > 5
// after dropping the empty tail, and an empty value gives an empty list.
std::vector<std::string> scope_list(std::string_view value) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string part = trim_white_space(value.substr(start, comma - start));
    if (!part.empty()) parts.push_back(std::move(part));
    start = comma + 1;
  }
  return parts;
}

// A scope word as the page may put it into a command: white space and double quotes removed
// at both ends, at most 40 characters, only a-z, ":" and "_".
std::optional<std::string> scope_text(std::string_view word) {
  auto strip = [](char c) { return ascii_space(c) || c == '"'; };
  while (!word.empty() && strip(word.front())) word.remove_prefix(1);
  while (!word.empty() && strip(word.back())) word.remove_suffix(1);
  word = word.substr(0, std::min(word.size(), kScopeMax));
  if (word.empty()) return std::nullopt;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || c == ':' || c == '_')) return std::nullopt;
  }
  return std::string(word);
}

// The scope named by gh's hint "… gh auth refresh … -s {scope}" on standard error.
std::optional<std::string> hinted_scope(std::string_view err) {
  const std::size_t at = err.find("gh auth refresh");
  if (at == std::string_view::npos) return std::nullopt;
  // Only the words from the hint phrase onward are searched, so a "-s" earlier on standard error
  // is ignored.
  const auto words = words_of(err.substr(at));
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    // The first "-s" decides: if scope_text refuses its word, the result is nothing and later "-s"
    // words are not tried.
    if (words[i] == "-s") return scope_text(words[i + 1]);
  }
  return std::nullopt;
}

// Whether the token's scopes meet one the endpoint accepts ("user" covers "user:*" and
// "read:user").
bool scopes_satisfy(const std::vector<std::string>& scopes,
                    const std::vector<std::string>& accepted) {
  for (const auto& a : accepted) {
    if (std::find(scopes.begin(), scopes.end(), a) != scopes.end()) return true;
  }
  // A granted "user" also meets any accepted "user:…" scope or "read:user": scopes {"user"} with
  // accepted {"read:user"} gives true, while scopes {"repo"} with the same accepted list gives
  // false.
  if (std::find(scopes.begin(), scopes.end(), "user") == scopes.end()) return false;
  return std::any_of(accepted.begin(), accepted.end(), [](const std::string& a) {
    return a.rfind("user:", 0) == 0 || a == "read:user";
  });
}

}  // namespace

bool github_login_valid(std::string_view login) {
  if (login.empty() || login.size() > kLoginMax || login.front() == '-') return false;
  return std::all_of(login.begin(), login.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// User requests skip every check. A billing login is checked before it is pasted into the path, so
// it cannot add path segments or query parts; the month is not zero-padded, so March gives
// "month=3".
ApiPath copilot_api_path(const CopilotRequest& request) {
  if (request.kind == CopilotRequest::Kind::user) return {"user", {}};
  if (!github_login_valid(request.login) || request.year < kYearFirst || request.year > kYearLast ||
      request.month < 1 || request.month > 12) {
    return {std::nullopt, "copilot: not asked"};
  }
  const char* kind =
      request.kind == CopilotRequest::Kind::ai_credit ? "ai_credit" : "premium_request";
  return {"users/" + request.login + "/settings/billing/" + kind + "/usage?year=" +
              std::to_string(request.year) + "&month=" + std::to_string(request.month),
          {}};
}

std::optional<GhAnswer> gh_output_parse(std::string_view out) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // A leading UTF-8 byte order mark is dropped so the "HTTP/" prefix check still sees the status
  // line.
  if (out.substr(0, kBom.size()) == kBom) out.remove_prefix(kBom.size());
  std::size_t end = out.find('\n');
  const std::string_view first = line_without_cr(out.substr(0, end));
  if (first.substr(0, 5) != "HTTP/") return std::nullopt;
  const auto words = words_of(first);
  if (words.size() < 2) return std::nullopt;
  // The status is the second word: "HTTP/2.0 404 Not Found" gives 404.
  const auto status = status_number(words[1]);
  if (!status) return std::nullopt;

  GhAnswer answer;
  answer.status = *status;
  std::size_t pos = end == std::string_view::npos ? out.size() : end + 1;
  while (pos < out.size()) {
    end = out.find('\n', pos);
    const std::string_view line = line_without_cr(
        end == std::string_view::npos ? out.substr(pos) : out.substr(pos, end - pos));
    pos = end == std::string_view::npos ? out.size() : end + 1;
    // The first empty line ends the headers; pos already points past it, so the body read below
    // starts there.
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped, not treated as the end of the headers.
    if (colon == std::string_view::npos) continue;
    std::string name = trim_white_space(line.substr(0, colon));
    // Header names are compared in lower case because HTTP header names are case-insensitive.
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name == "x-oauth-scopes") {
      // An empty header value still sets `scopes` to an empty list, which gh_run_judge tells apart
      // from an absent header.
      answer.scopes = scope_list(line.substr(colon + 1));
    } else if (name == "x-accepted-oauth-scopes") {
      answer.accepted = scope_list(line.substr(colon + 1));
    }
  }
  auto body = json_parse(out.substr(std::min(pos, out.size())));
  // A body that does not parse becomes null; output with no empty line after the headers leaves
  // pos at the end, so the body is parsed from an empty view.
  answer.body = body ? std::move(*body) : json();
  return answer;
}

GhResult gh_run_judge(const CliOutput& output) {
  std::optional<GhAnswer> answer = gh_output_parse(output.stdout_text);
  const std::string& err = output.stderr_text;
  // Sign-in is judged first: exit code 4, a 401, or, only when there is no status line, gh's "gh
  // auth login" advice on standard error.
  if (output.code == kGhAuthExit || (!answer && err.find("gh auth login") != std::string::npos) ||
      (answer && answer->status == 401)) {
    return {std::nullopt, kNotLoggedIn};
  }
  // gh's scope hint wins even when a status line was read.
  if (auto scope = hinted_scope(err)) return {std::nullopt, "copilot: needs scope " + *scope};
  if (!answer) {
    std::string text = "copilot: gh failed";
    // The exit code is added only when the run has one, e.g. "copilot: gh failed (1)".
    if (output.code) text += " (" + std::to_string(*output.code) + ")";
    return {std::nullopt, std::move(text)};
  }
  // Only a 403 or 404 carrying both scope headers whose scopes fall short; the first accepted
  // scope that scope_text takes is named, and if none passes, the answer goes on to the checks
  // below.
  if ((answer->status == 403 || answer->status == 404) && answer->scopes &&
      !answer->accepted.empty() && !scopes_satisfy(*answer->scopes, answer->accepted)) {
    for (const auto& accepted : answer->accepted) {
      if (auto scope = scope_text(accepted)) {
        return {std::nullopt, "copilot: needs scope " + *scope};
      }
    }
  }
  // A report cut at the output cap would read as an answer of unknown shape.
  if (output.stdout_cut) return {std::nullopt, "copilot: gh answer too long"};
  // Any other status, 404 and 500 included, comes back as an answer for the caller to read.
  return {std::move(answer), {}};
}

std::optional<std::string> gh_cli_locate() { return exe_candidates_find({}, {"gh"}); }

GhResult copilot_gh_api_get(const std::string& gh, const CopilotRequest& request,
                            std::chrono::milliseconds timeout) {
  ApiPath path = copilot_api_path(request);
  if (!path.path) return {std::nullopt, std::move(path.error)};
  // `--include` makes gh print the status line and headers that gh_output_parse needs.
  const std::vector<std::string> args = {"api",     "--method",
                                         "GET",     "--include",
                                         "-H",      "Accept: application/vnd.github+json",
                                         "-H",      "X-GitHub-Api-Version: 2026-03-10",
                                         *path.path};
  // The run has no terminal to answer prompts, and pagers, colour codes, spinners and update
  // notices would change or block the output that is parsed.
  const std::vector<std::pair<std::string, std::string>> env = {{"GH_PROMPT_DISABLED", "1"},
                                                                {"GH_NO_UPDATE_NOTIFIER", "1"},
                                                                {"NO_COLOR", "1"},
                                                                {"GH_PAGER", ""},
                                                                {"GH_SPINNER_DISABLED", "1"}};
  CliResult run = cli_run(gh, args, env, "copilot: gh", timeout);
  // The runner's failures, such as a timeout, are returned with their text unchanged.
  if (!run.ok()) return {std::nullopt, std::move(run.error)};
  return gh_run_judge(*run.output);
}

}  // namespace tally
