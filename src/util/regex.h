// Regular expressions on PCRE2 in UTF mode with Unicode properties, so \d, \s, \w and \b
// cover all of Unicode. Fixed patterns are compiled once per process and shared.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

struct RegexMatch {
  // Byte offsets into the subject; a group that did not take part is (npos, npos).
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t start() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
  bool has(std::size_t i) const {
    return i < groups.size() && groups[i].first != std::string_view::npos;
  }
  std::string_view group(std::string_view subject, std::size_t i) const {
    if (!has(i)) return {};
    return subject.substr(groups[i].first, groups[i].second - groups[i].first);
  }
};

class Regex {
 public:
  // Compiles a pattern; nothing when it does not compile.
  static std::shared_ptr<const Regex> compile(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The first match at or after `from`. `error` (when given) is set when matching failed
  // for a reason other than no match, for example a subject that is not valid UTF-8 or a
  // `from` inside a character. Checks the whole subject: loops over matches use find_all
  // or replace_all, which check it once.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t from = 0,
                                 bool* error = nullptr) const;
  bool search(std::string_view subject) const { return find(subject).has_value(); }
  // Whether the whole subject matches.
  bool full_match(std::string_view subject) const;

  // Every non-overlapping match from left to right (an empty match steps over one
  // character); nothing when matching failed part way, for example on text that is not
  // valid UTF-8. The text is checked once, not once per match.
  std::optional<std::vector<RegexMatch>> find_all(std::string_view subject) const;

  // Replaces every non-overlapping match from left to right with what `fn` answers.
  // Nothing when matching failed part way.
  std::optional<std::string> replace_all(
      std::string_view subject,
      const std::function<std::string(std::string_view subject, const RegexMatch&)>& fn) const;
  // Replacement text in which "$1".."$9" stand for groups.
  std::optional<std::string> replace_all(std::string_view subject,
                                         std::string_view replacement) const;
  // The same, written into `out` (its content replaced, its storage reused, which spares a
  // fresh allocation per pass over a long text); false when matching failed part way.
  bool replace_all_to(
      std::string_view subject,
      const std::function<std::string(std::string_view subject, const RegexMatch&)>& fn,
      std::string& out) const;
  bool replace_all_to(std::string_view subject, std::string_view replacement,
                      std::string& out) const;

 private:
  explicit Regex(void* code) : code_(code) {}
  // Calls `fn` for each match of find_all; false when matching failed.
  bool for_each_match(std::string_view subject,
                      const std::function<void(const RegexMatch&)>& fn) const;
  // Copies the subject into `out` with each match replaced by what `put` appends.
  bool replace_each(std::string_view subject, std::string& out,
                    const std::function<void(std::string&, const RegexMatch&)>& put) const;
  void* code_;
};

// A process-wide compiled pattern: compiled on first use, shared by all threads. A
// pattern that failed to compile stays failed (nullptr) for the life of the process.
const Regex* regex_cached(std::string_view pattern);

// Escapes every character that is special in a pattern.
std::string regex_escape(std::string_view text);

}  // namespace tally
