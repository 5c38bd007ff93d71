/*
 * Builds the requests the program sends to GitHub and turns their results into GithubReply values.
 * github_client_build fixes the two bases, taken from the test seams or GitHub's own, with
 * trailing slashes trimmed. github_form_post and github_get refuse any URL outside those bases
 * before request_new sets the timeout, the no-redirect rule and the user agent. The seams sit
 * behind one mutex and are copied out whole, so no caller holds the lock while it works. Bodies go
 * through github_body_parse, so a body that is not JSON becomes null instead of a failure.
 */
#include "keyed/github/github_client.h"

#include <mutex>

#include "core/answer_text.h"
#include "util/ascii.h"
#include "util/http.h"
#include "util/utf8.h"

#ifndef TALLYMERE_GITHUB_CLIENT_ID
// The empty default fails github_client_id_valid, so a build without the macro has no client id.
#define TALLYMERE_GITHUB_CLIENT_ID ""
#endif

namespace tally {

namespace {

constexpr std::string_view kWebBase = "https://github.com";
constexpr std::string_view kApiBase = "https://api.github.com";
constexpr std::string_view kUserAgent = "Tallymere";
constexpr std::string_view kApiVersion = "2026-03-10";
constexpr std::size_t kClientIdMax = 64;

constexpr const char* kNoRequest = "github: could not start a request";
constexpr const char* kUnreachable = "copilot: could not reach GitHub";
constexpr const char* kAppSignInExpired = "copilot: app sign-in expired (not signed in)";

struct Seams {
  std::mutex mutex;
  GithubTestSeams values;
};

// Allocated once and never freed, so the seams stay usable from any thread, even during static
// destruction.
Seams& seams() {
  static auto* s = new Seams();
  return *s;
}

// Copies the whole value under the lock, so a caller reads the seams as one consistent set.
GithubTestSeams seams_copy() {
  std::lock_guard lock(seams().mutex);
  return seams().values;
}

// Strips every trailing "/", so "X//" becomes "X"; a base made only of slashes becomes empty,
// which github_client_build reports as an error.
std::string base_trim(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

// The URL must be longer than the base and continue with "/", so base B admits "B/x" but neither
// "B" alone nor "Bx"; an empty base admits nothing.
bool starts_with_dir(std::string_view url, std::string_view base) {
  return !base.empty() && url.size() > base.size() && url.substr(0, base.size()) == base &&
         url[base.size()] == '/';
}

HttpRequest request_new(const GithubClient& client, std::string method, std::string url) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = client.timeout;
  // With redirects off, each request reaches only the URL that passed the allow-list check.
  request.follow_redirects = false;
  request.headers.emplace_back("User-Agent", std::string(kUserAgent));
  return request;
}

}  // namespace

bool github_client_id_valid(std::string_view id) {
  if (id.empty() || id.size() > kClientIdMax) return false;
  for (char c : id) {
    if (!ascii_alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::optional<std::string> github_client_id_get() {
  // An unset seam falls back to the built-in id; a seam set to the empty text fails validation and
  // so counts as no id.
  std::string id = seams_copy().client_id.value_or(TALLYMERE_GITHUB_CLIENT_ID);
  if (!github_client_id_valid(id)) return std::nullopt;
  return id;
}

GithubClientBuild github_client_build() {
  const GithubTestSeams s = seams_copy();
  GithubClient client;
  // An empty seam base means GitHub's own address.
  client.web_base = base_trim(s.web_base.empty() ? kWebBase : std::string_view(s.web_base));
  client.api_base = base_trim(s.api_base.empty() ? kApiBase : std::string_view(s.api_base));
  // This is reached only when a seam base is nothing but slashes, since trimming then leaves it
  // empty.
  if (client.web_base.empty() || client.api_base.empty()) return {std::nullopt, kNoRequest};
  return {std::move(client), {}};
}

std::optional<std::string> github_url_allowed(const GithubClient& client, std::string_view url) {
  if (starts_with_dir(url, client.web_base) || starts_with_dir(url, client.api_base)) {
    return std::nullopt;
  }
  return "github: host not allowed";
}

std::string form_fields_encode(const FormFields& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte outside the unreserved set becomes "%" and two upper-case hex digits, high nibble
  // first: a space (0x20) becomes "%20" and "=" (0x3D) becomes "%3D".
  auto encode = [&out](std::string_view text) {
    for (char c : text) {
      if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
    }
  };
  for (const auto& [name, value] : fields) {
    // "&" goes before every pair but the first; no fields give an empty body.
    if (!out.empty()) out += '&';
    encode(name);
    out += '=';
    encode(value);
  }
  return out;
}

json github_body_parse(std::string_view body) {
  // Lossy decoding and trimming come before parsing, so invalid UTF-8 or surrounding white space
  // alone never makes the body null.
  auto parsed = json_parse(trim_white_space(utf8_decode_lossy(body)));
  return parsed ? std::move(*parsed) : json();
}

GithubReply github_form_post(const GithubClient& client, std::string_view base,
                             std::string_view path, const FormFields& fields) {
  // The path is appended as given, so callers pass it with its leading "/", unlike github_get,
  // which adds the "/" itself.
  std::string url = std::string(base) + std::string(path);
  // The check comes before any request is built, so a refused URL sends nothing.
  if (auto refused = github_url_allowed(client, url)) return {std::nullopt, *refused};
  HttpRequest request = request_new(client, "POST", std::move(url));
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.body = form_fields_encode(fields);
  HttpResult result = http_send(request);
  if (!result.ok()) {
    // A setup failure reports that no request could start; any other failure counts as GitHub
    // being unreachable.
    return {std::nullopt, result.failure == HttpFailure::setup ? kNoRequest : kUnreachable};
  }
  const auto status = static_cast<int>(result.response->status);
  return {GithubAnswer{status, github_body_parse(result.response->body)}, {}};
}

GithubReply github_get(const GithubClient& client, std::string_view path,
                       const std::string& access_token) {
  // The token goes into a header: one that is not a plain token sends nothing.
  if (!token_text_valid(access_token)) return {std::nullopt, kAppSignInExpired};
  std::string url = client.api_base + "/" + std::string(path);
  if (auto refused = github_url_allowed(client, url)) return {std::nullopt, *refused};
  HttpRequest request = request_new(client, "GET", std::move(url));
  request.headers.emplace_back("Authorization", "Bearer " + access_token);
  request.headers.emplace_back("Accept", "application/vnd.github+json");
  request.headers.emplace_back("X-GitHub-Api-Version", std::string(kApiVersion));
  HttpResult result = http_send(request);
  if (result.ok()) {
    const auto status = static_cast<int>(result.response->status);
    return {GithubAnswer{status, github_body_parse(result.response->body)}, {}};
  }
  // A response cut short still carries its status, which is kept with a null body so the caller
  // can judge the status.
  if (result.cut_status != 0) {
    return {GithubAnswer{static_cast<int>(result.cut_status), json()}, {}};
  }
  return {std::nullopt, result.failure == HttpFailure::setup ? kNoRequest : kUnreachable};
}

// Replaces all seams at once; later builds and client-id lookups see the new values, while clients
// already built keep their bases.
void github_test_seams_set(GithubTestSeams values) {
  std::lock_guard lock(seams().mutex);
  seams().values = std::move(values);
}

}  // namespace tally
