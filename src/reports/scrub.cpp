/*
 * Scrubs a text by running fixed rules in a set order. The order is: the user's mask values, home
 * and profile paths, the user name, e-mail addresses, web links and link queries, key parameters
 * and credentials, tokens, ids and long mixed runs, and, in message mode, numbers. Each regex rule
 * goes through apply, and any failure makes scrub_rules return nullopt, which error_text_scrub
 * turns into kScrubWithheld. text_scrub builds the context, strips terminal escapes, scrubs, and
 * folds the result onto one line of at most kLineLimit characters.
 */
#include "reports/scrub.h"

#include <functional>
#include <optional>
#include <utility>

#include "reports/error_context.h"
#include "reports/error_report.h"
#include "reports/local_hosts.h"
#include "util/ascii.h"
#include "util/env.h"
#include "util/home_dir.h"
#include "util/json.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The fixed rules, in the order they run.
constexpr std::string_view kHomePathAnyUser = R"re(/(?:Users|home)/[^/\s'"`():]+)re";
// A drive-letter profile path written with single, doubled or forward separators, so
// "C:\Users\ann\doc" becomes "~\doc".
constexpr std::string_view kDriveProfilePath =
    R"re((?i)\b[A-Z]:(?:\\\\|\\|/)+Users(?:\\\\|\\|/)+[^\\/\s'"`():]+)re";
constexpr std::string_view kEmail = R"re([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})re";
// Group 1 is the scheme, group 2 the host up to the first '/', '?', '#' or space, and group 3 the
// path, query and fragment; web_links_apply reads all three.
constexpr std::string_view kWebLink =
    R"re((?i)\b(https?)://([^/\s'"`<>?#]+)((?:[/?#][^\s'"`<>)]*)?))re";
constexpr std::string_view kLinkQuery = R"re([?#][^\s'"`<>)]*)re";
// Catches links of any scheme that are still left after web_links_apply; "$1" keeps the scheme and
// path and drops the query or fragment.
constexpr std::string_view kAnyLinkQuery =
    R"re((?i)(\b[a-z][a-z0-9+.-]*://[^\s?#'"`<>()]*)[?#][^\s'"`<>()]*)re";
// The leading '?' or '&' goes with the parameter, so "x&token=abc" becomes "x".
constexpr std::string_view kKeyParameter =
    R"re((?i)[?&](?:token|key|secret|password|pass|auth|sig|signature|code|access_token|csrf|topic)=[^\s&'"`]*)re";
constexpr std::string_view kAuthScheme =
    R"re((?i)\b(Bearer|Basic|Token)\s+[A-Za-z0-9._~+/=-]{6,})re";
// Groups 1 and 2 keep the field name and separator, so "api_key: abc" becomes "api_key:
// <redacted>".
constexpr std::string_view kKeyField =
    R"re((?i)\b(x-codeium-csrf-token|csrf[_-]?token|api[_-]?key|authorization)(\s*[:=]\s*)\S+)re";
constexpr std::string_view kJwt =
    R"re(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(?:\.[A-Za-z0-9_-]+)?)re";
constexpr std::string_view kBotToken = R"re(\bbot\d{5,}:[A-Za-z0-9_-]{20,})re";
// Runs after kBotToken, so a bot token has already become "bot<token>".
constexpr std::string_view kNumericToken = R"re(\b\d{6,}:[A-Za-z0-9_-]{20,})re";
constexpr std::string_view kUuid =
    R"re((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)re";
constexpr std::string_view kHexRun = R"re((?i)\b[0-9a-f]{16,}\b)re";
// The callback at the kLongRun rule redacts a run only when it holds both a digit and a letter, so
// 24 plain letters stay.
constexpr std::string_view kLongRun = R"re([A-Za-z0-9_\-+=]{24,})re";
constexpr std::string_view kPercent = R"re(\d+(?:[.,]\d+)?\s?%)re";
// A number after a label such as "status " or "HTTP " is kept whole, so "status 404" stays while
// "took 35 ms" becomes "took <n> ms". Dotted runs like "1.2.3" become one "<n>".
constexpr std::string_view kNumber =
    R"re((?i)\b((?:HTTP|status|os error|code)\s+)(\d+)|\b\d+(?:[.,:]\d+)*\b)re";

// Terminal control sequences that begin with ESC and '['.
constexpr std::string_view kTerminalEscape = R"re(\x1b\[[0-9;?]*[ -/]*[@-~])re";

// Counted in characters (utf8_count), not bytes.
constexpr std::size_t kLineLimit = 600;

// Replaces every match of a fixed pattern; false when the pattern cannot be built or
// matching fails, so the caller withholds the whole text. The result is built in `scratch`
// and swapped in, so the rules share two buffers instead of allocating one each.
bool apply(std::string& text, std::string& scratch, std::string_view pattern,
           std::string_view replacement) {
  const Regex* re = regex_cached(pattern);
  if (re == nullptr || !re->replace_all_to(text, replacement, scratch)) return false;
  // The old text stays in scratch as the buffer for the next rule.
  text.swap(scratch);
  return true;
}

// The callback gets the whole subject with the match, so it can read groups and build each
// replacement.
bool apply(std::string& text, std::string& scratch, std::string_view pattern,
           const std::function<std::string(std::string_view, const RegexMatch&)>& fn) {
  const Regex* re = regex_cached(pattern);
  if (re == nullptr || !re->replace_all_to(text, fn, scratch)) return false;
  text.swap(scratch);
  return true;
}

// Case-sensitive and non-overlapping, from left to right; its only caller passes needles of at
// least 4 characters.
std::string replace_plain(const std::string& text, const std::string& needle,
                          std::string_view replacement) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = text.find(needle, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += replacement;
    pos = at + needle.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Runs first, so a masked value is hidden before later rules reshape its surroundings. Values
// shorter than 4 characters after trimming are skipped.
void mask_values_apply(std::string& text, const std::vector<std::string>& values) {
  for (const auto& raw : values) {
    std::string value = trim_white_space(utf8_decode_lossy(raw));
    if (utf8_count(value) < 4) continue;
    text = replace_plain(text, value, "<secret>");
  }
}

// Trailing separators are trimmed, so "C:\Users\ann\" matches as "C:\Users\ann". A home shorter
// than 2 bytes is skipped without failing.
bool home_apply(std::string& text, std::string_view raw_home) {
  std::string home = utf8_decode_lossy(raw_home);
  while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.pop_back();
  if (home.size() < 2) return true;
  // Besides the text as given, three more spellings are matched without regard to case: all '/',
  // all '\', and each '\' doubled as in escaped JSON.
  std::string forward = home, backward = home, doubled;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  for (char& c : backward) {
    if (c == '/') c = '\\';
  }
  for (char c : home) {
    doubled += c;
    if (c == '\\') doubled += '\\';
  }
  for (const std::string* form : {&home, &forward, &backward, &doubled}) {
    auto re = Regex::compile("(?i)" + regex_escape(*form));
    if (re == nullptr) return false;
    auto out = re->replace_all(text, "~");
    if (!out) return false;
    text = std::move(*out);
  }
  return true;
}

// The user name where it stands as a word of its own: the characters around it are not
// ASCII letters or digits. Only ASCII letters are compared without regard to case.
void user_name_apply(std::string& text, std::string_view raw_name) {
  // Names of fewer than 3 characters are skipped.
  std::string name = trim_white_space(utf8_decode_lossy(raw_name));
  if (utf8_count(name) < 3) return;
  const std::size_t n = name.size();
  std::string out;
  std::size_t copied = 0, pos = 0;
  while (pos + n <= text.size()) {
    std::size_t at = std::string::npos;
    for (std::size_t i = pos; i + n <= text.size(); ++i) {
      if (ascii_iequals(std::string_view(text).substr(i, n), name)) {
        at = i;
        break;
      }
    }
    if (at == std::string::npos) break;
    // A match inside a longer word is left as it is, but the scan still moves past it. With name
    // "ann", "Annex" stays while "ANN/x" becomes "~/x".
    bool free_before = at == 0 || !ascii_alnum(text[at - 1]);
    bool free_after = at + n == text.size() || !ascii_alnum(text[at + n]);
    if (free_before && free_after) {
      out.append(text, copied, at - copied);
      out += "~";
      copied = at + n;
    }
    pos = at + n;
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// A host part naming this computer: a loopback name or one of the shell's own hosts,
// with an optional port of digits.
bool host_is_local(std::string_view host) {
  // The host is lowered and compared by prefix; the rest must be empty or ':' plus digits.
  // "localhost:8080" is local, but "localhost.net" and "localhost:" are not.
  std::string lower;
  for (char c : host) lower += ascii_lower(c);
  for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost"),
                                std::string_view("[::1]"), kShellPageHost, kShellCommandHost}) {
    if (lower.compare(0, name.size(), name) != 0) continue;
    std::string_view rest = std::string_view(lower).substr(name.size());
    if (rest.empty()) return true;
    if (rest.size() >= 2 && rest[0] == ':') {
      bool digits = true;
      for (char c : rest.substr(1)) digits = digits && ascii_digit(c);
      if (digits) return true;
    }
  }
  return false;
}

bool web_links_apply(std::string& text, std::string& scratch) {
  const Regex* query = regex_cached(kLinkQuery);
  if (query == nullptr) return false;
  bool failed = false;
  // A failure inside the callback cannot stop the replacement, so it is carried out through
  // `failed`.
  bool ok = apply(text, scratch, kWebLink, [&](std::string_view s, const RegexMatch& m) {
    std::string scheme(m.group(s, 1)), host(m.group(s, 2)), rest(m.group(s, 3));
    if (host_is_local(host)) {
      auto path = query->replace_all(rest, "");
      if (!path) {
        failed = true;
        return std::string();
      }
      return scheme + "://" + host + *path;
    }
    auto at = host.rfind('@');
    std::string bare = at == std::string::npos ? host : host.substr(at + 1);
    return scheme + "://" + bare + (rest.empty() ? "" : "/<path>");
  });
  return ok && !failed;
}

std::optional<std::string> scrub_rules(std::string text, const ScrubContext& c) {
  std::string scratch;
  mask_values_apply(text, c.mask_values);
  if (!home_apply(text, c.home)) return std::nullopt;
  if (!apply(text, scratch, kHomePathAnyUser, "~")) return std::nullopt;
  if (!apply(text, scratch, kDriveProfilePath, "~")) return std::nullopt;
  user_name_apply(text, c.user_name);
  if (!apply(text, scratch, kEmail, "<email>")) return std::nullopt;
  if (!web_links_apply(text, scratch)) return std::nullopt;
  if (!apply(text, scratch, kAnyLinkQuery, "$1")) return std::nullopt;
  if (!apply(text, scratch, kKeyParameter, "")) return std::nullopt;
  if (!apply(text, scratch, kAuthScheme, "$1 <redacted>")) return std::nullopt;
  if (!apply(text, scratch, kKeyField, "$1$2<redacted>")) return std::nullopt;
  if (!apply(text, scratch, kJwt, "<jwt>")) return std::nullopt;
  if (!apply(text, scratch, kBotToken, "bot<token>")) return std::nullopt;
  if (!apply(text, scratch, kNumericToken, "<token>")) return std::nullopt;
  if (!apply(text, scratch, kUuid, "<id>")) return std::nullopt;
  if (!apply(text, scratch, kHexRun, "<hex>")) return std::nullopt;
  // For example, "a1b2c3d4e5f6g7h8i9j0k1l2" becomes "<redacted>".
  bool long_runs = apply(text, scratch, kLongRun, [](std::string_view s, const RegexMatch& m) {
    std::string_view run = m.group(s, 0);
    bool digit = false, letter = false;
    for (char ch : run) {
      digit = digit || ascii_digit(ch);
      letter = letter || ascii_letter(ch);
    }
    return digit && letter ? std::string("<redacted>") : std::string(run);
  });
  if (!long_runs) return std::nullopt;
  if (c.message_mode) {
    // Percentages go first, so "12.5 %" becomes "<n>%" and the number rule finds no digits left
    // there.
    if (!apply(text, scratch, kPercent, "<n>%")) return std::nullopt;
    bool numbers = apply(text, scratch, kNumber, [](std::string_view s, const RegexMatch& m) {
      return m.has(1) ? std::string(m.group(s, 0)) : std::string("<n>");
    });
    if (!numbers) return std::nullopt;
  }
  return text;
}

std::string drop_control_chars(std::string_view text) {
  std::string out;
  for (char32_t c : utf8_to_u32(text)) {
    // Drops the C0 controls (tab included), DEL and the C1 controls.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    utf8_append(out, c);
  }
  return out;
}

}  // namespace

std::string error_text_scrub(std::string_view text, const ScrubContext& context) {
  // The input is first decoded lossily into valid UTF-8 text.
  auto out = scrub_rules(utf8_decode_lossy(text), context);
  return out ? std::move(*out) : std::string(kScrubWithheld);
}

std::string text_scrub(std::string_view input) {
  ScrubContext context;
  std::optional<std::filesystem::path> data_dir;
  {
    // The lock is held only long enough to copy the data folder.
    auto guard = error_context_lock();
    data_dir = guard->data_dir;
  }
  if (data_dir) context.mask_values = report_settings_of(*data_dir).mask_values;
  context.home = home_dir_get().value_or("");
  context.user_name = user_name_get();

  std::string text = utf8_decode_lossy(input);
  if (const Regex* escape = regex_cached(kTerminalEscape)) {
    // A failed escape removal keeps the text as it is, unlike a failed scrub rule.
    if (auto plain = escape->replace_all(text, "")) text = std::move(*plain);
  }
  text = error_text_scrub(text, context);

  // One line: every line break splits; each piece loses its control characters and its
  // white space at both ends, and the pieces left are joined.
  std::string joined;
  std::size_t start = 0;
  // i runs up to text.size() so that the last piece is flushed. The empty piece between "\r" and
  // "\n" is dropped, so "a\r\n b\n" becomes "a | b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    std::string piece =
        trim_white_space(drop_control_chars(std::string_view(text).substr(start, i - start)));
    if (!piece.empty()) {
      if (!joined.empty()) joined += " | ";
      joined += piece;
    }
    start = i + 1;
  }
  std::size_t count = utf8_count(joined);
  if (count == 0) return "(nothing)";
  if (count <= kLineLimit) return joined;
  // A text of 700 characters keeps its last 599, and with the one-character marker in front the
  // result is exactly 600.
  return "\xE2\x80\xA6" + utf8_last(joined, kLineLimit - 1);
}

std::string user_name_get() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    // The first variable that is set stops the search, even when its value is empty.
    if (auto value = env_text(name)) return *value;
  }
  return {};
}

}  // namespace tally
