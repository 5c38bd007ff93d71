#include "util/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "util/utf8.h"

namespace tally {

namespace {
pcre2_code* as_code(void* p) { return static_cast<pcre2_code*>(p); }

struct MatchData {
  explicit MatchData(pcre2_code* code) : md(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(md); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* md;
};
}  // namespace

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern) {
  int err = 0;
  PCRE2_SIZE off = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &err, &off, nullptr);
  if (code == nullptr) return nullptr;
  // Compiled to machine code where PCRE2 can; matching falls back to the interpreter when
  // it cannot, with the same results.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return std::shared_ptr<const Regex>(new Regex(code));
}

Regex::~Regex() { pcre2_code_free(as_code(code_)); }

namespace {

// pcre2_match, on machine code where the pattern has it. Machine code runs on a small fixed
// stack; a match that outgrows it runs again in the interpreter, whose results are the
// same and whose memory grows as needed.
int match_raw(pcre2_code* code, std::string_view subject, std::size_t from, uint32_t options,
              pcre2_match_data* md) {
  auto run = [&](uint32_t extra) {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       options | extra, md, nullptr);
  };
  int rc = run(0);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = run(PCRE2_NO_JIT);
  return rc;
}

bool char_start(std::string_view subject, std::size_t at) {
  return at >= subject.size() || (static_cast<unsigned char>(subject[at]) & 0xC0) != 0x80;
}

// One match at or after `from` in text already known to be valid UTF-8, `from` at the start
// of a character: PCRE2 skips its own check, which would otherwise run over the whole rest
// of the text on every call. Fills `m` (reusing its storage); 1 on a match, 0 on none, a
// negative number when matching failed.
int match_checked(pcre2_code* code, std::string_view subject, std::size_t from,
                  pcre2_match_data* md, RegexMatch& m) {
  int rc = match_raw(code, subject, from, PCRE2_NO_UTF_CHECK, md);
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) return -1;
  uint32_t count = pcre2_get_ovector_count(md);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  m.groups.clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) {
      m.groups.emplace_back(std::string_view::npos, std::string_view::npos);
    } else {
      m.groups.emplace_back(ov[2 * i], ov[2 * i + 1]);
    }
  }
  return 1;
}

}  // namespace

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t from,
                                      bool* error) const {
  if (error != nullptr) *error = false;
  if (from > subject.size()) return std::nullopt;
  MatchData data(as_code(code_));
  if (data.md == nullptr || !utf8_valid(subject) || !char_start(subject, from)) {
    if (error != nullptr) *error = true;
    return std::nullopt;
  }
  RegexMatch m;
  const int rc = match_checked(as_code(code_), subject, from, data.md, m);
  if (rc < 0 && error != nullptr) *error = true;
  if (rc <= 0) return std::nullopt;
  return m;
}

bool Regex::full_match(std::string_view subject) const {
  MatchData data(as_code(code_));
  if (data.md == nullptr) return false;
  int rc = match_raw(as_code(code_), subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.md);
  return rc >= 0;
}

bool Regex::for_each_match(std::string_view subject,
                           const std::function<void(const RegexMatch&)>& fn) const {
  // The text is checked once here; every match after that skips the check.
  if (!utf8_valid(subject)) return false;
  MatchData data(as_code(code_));
  if (data.md == nullptr) return false;
  RegexMatch m;
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    const int rc = match_checked(as_code(code_), subject, pos, data.md, m);
    if (rc < 0) return false;
    if (rc == 0) break;
    fn(m);
    if (m.end() == m.start()) {
      // An empty match: step over one whole character so the search moves on.
      if (m.end() >= subject.size()) break;
      std::size_t step = 1;
      while (!char_start(subject, m.end() + step)) ++step;
      pos = m.end() + step;
    } else {
      pos = m.end();
    }
  }
  return true;
}

std::optional<std::vector<RegexMatch>> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  if (!for_each_match(subject, [&](const RegexMatch& m) { matches.push_back(m); })) {
    return std::nullopt;
  }
  return matches;
}

bool Regex::replace_each(std::string_view subject, std::string& out,
                         const std::function<void(std::string&, const RegexMatch&)>& put) const {
  out.clear();
  out.reserve(subject.size());
  std::size_t copied = 0;
  const bool ok = for_each_match(subject, [&](const RegexMatch& m) {
    out.append(subject.substr(copied, m.start() - copied));
    put(out, m);
    copied = m.end();
  });
  if (!ok) return false;
  out.append(subject.substr(std::min(copied, subject.size())));
  return true;
}

bool Regex::replace_all_to(
    std::string_view subject,
    const std::function<std::string(std::string_view, const RegexMatch&)>& fn,
    std::string& out) const {
  return replace_each(subject, out,
                      [&](std::string& o, const RegexMatch& m) { o += fn(subject, m); });
}

bool Regex::replace_all_to(std::string_view subject, std::string_view replacement,
                           std::string& out) const {
  return replace_each(subject, out, [&](std::string& o, const RegexMatch& m) {
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      char c = replacement[i];
      if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
          replacement[i + 1] <= '9') {
        o.append(m.group(subject, static_cast<std::size_t>(replacement[i + 1] - '0')));
        ++i;
      } else {
        o += c;
      }
    }
  });
}

std::optional<std::string> Regex::replace_all(
    std::string_view subject,
    const std::function<std::string(std::string_view, const RegexMatch&)>& fn) const {
  std::string out;
  if (!replace_all_to(subject, fn, out)) return std::nullopt;
  return out;
}

std::optional<std::string> Regex::replace_all(std::string_view subject,
                                              std::string_view replacement) const {
  std::string out;
  if (!replace_all_to(subject, replacement, out)) return std::nullopt;
  return out;
}

const Regex* regex_cached(std::string_view pattern) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Regex>, std::less<>> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(pattern);
  if (it == cache.end()) it = cache.emplace(std::string(pattern), Regex::compile(pattern)).first;
  return it->second.get();
}

std::string regex_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-/#&~ ").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace tally
