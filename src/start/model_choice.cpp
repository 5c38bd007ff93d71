/*
 * Picks the model name that a start passes to Antigravity or Codex, working from those tools'
 * listing texts. Antigravity output is split into lines, and the first of the ordered patterns to
 * match any id wins, with a fixed default otherwise. Codex output is read as a JSON listing when
 * it parses as one; otherwise each "slug" is scanned together with the text up to the next slug,
 * looking for a hidden visibility. Codex candidates are ranked by tier words and then by version
 * numbers, after any refused name is removed.
 */
#include "start/model_choice.h"

#include <algorithm>
#include <array>

#include "util/ascii.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace tally {

namespace {

// Fallback candidates, used only when the Codex listing gave none; they are ranked like any listed
// names.
constexpr std::array<const char*, 5> kCodexBuiltIn = {"gpt-5.6-luna", "gpt-6-luna", "gpt-6.1-terra",
                                                      "gpt-5.6-terra", "gpt-6.1-sol"};

// The patterns are tried in order, each against every id, so an earlier pattern beats list order:
// for ids ["gemini-x-low", "gemini-y-flash-low"] the first pattern picks the second id.
constexpr std::array<const char*, 3> kGeminiPatterns = {"(?i)^gemini-.*flash.*-low$",
                                                        "(?i)^gemini-.*-low$", "(?i)^gemini-"};
constexpr std::array<const char*, 3> kClaudePatterns = {"(?i)^claude-sonnet.*-low$",
                                                        "(?i)^claude-.*-low$", "(?i)^claude-"};

// Group 1 catches the quoted-name-then-"model" form and group 2 the "model"-then-quoted-name form;
// whichever alternative matched supplies the name.
constexpr const char* kRejectedPattern =
    R"re((?i)(?:the\s+)?['"`]([A-Za-z0-9._-]+)['"`]\s+model\b|model\s+['"`]([A-Za-z0-9._-]+)['"`])re";
constexpr const char* kSlugPattern = R"re("slug"\s*:\s*"([^"]+)")re";
constexpr const char* kHiddenPattern = R"re("visibility"\s*:\s*"(hide|hidden|none)")re";

// 0, 1 or 2 by the tier words the lowered name contains.
int model_tier(std::string_view name) {
  const std::string lowered = ascii_lower(name);
  auto holds_any = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lowered.find(w) != std::string::npos; });
  };
  // The tiers are checked in this order, so a name holding both "flash" and "lite" is tier 0.
  if (holds_any({"luna", "mini", "nano", "lite"})) return 0;
  if (holds_any({"terra", "spark", "flash"})) return 1;
  return 2;
}

// One `agy models` line: the id before its first tab, or nothing.
std::optional<std::string> agy_model_line_parse(std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  std::string id = trim_white_space(utf8_decode_lossy(line.substr(0, tab)));
  // Only the text before the first tab is checked; any line that fails these tests is skipped.
  if (id.empty() || !ascii_alnum(id.front())) return std::nullopt;
  for (char c : id) {
    if (!ascii_alnum(c) && c != '-' && c != '.') return std::nullopt;
  }
  return id;
}

bool slug_listed(const json& element) {
  if (!element.is_object()) return false;
  if (auto v = element.find("visibility");
      v != element.end() && v->is_string() && v->get_ref<const std::string&>() != "list") {
    return false;
  }
  auto slug = element.find("slug");
  return slug != element.end() && slug->is_string() &&
         model_name_valid(slug->get_ref<const std::string&>());
}

}  // namespace

std::vector<std::string> agy_models_parse(std::string_view text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  // The <= lets a final line without a trailing newline be read; a text ending in a newline adds
  // one empty last line, which parses to nothing.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto id = agy_model_line_parse(line)) ids.push_back(std::move(*id));
    start = end + 1;
  }
  return ids;
}

std::string agy_model_choose(WakeTarget target, const std::vector<std::string>& models) {
  const bool claude = target == WakeTarget::antigravityClaude;
  const auto& patterns = claude ? kClaudePatterns : kGeminiPatterns;
  for (const char* pattern : patterns) {
    const Regex* re = regex_cached(pattern);
    if (re == nullptr) continue;
    for (const auto& id : models) {
      if (re->search(id)) return id;
    }
  }
  return claude ? kAgyClaudeDefault : kAgyGeminiDefault;
}

std::optional<std::string> rejected_model_extract(std::string_view failure_text) {
  const Regex* re = regex_cached(kRejectedPattern);
  if (re == nullptr) return std::nullopt;
  auto m = re->find(failure_text);
  if (!m) return std::nullopt;
  return std::string(m->group(failure_text, m->has(1) ? 1 : 2));
}

std::vector<std::string> codex_models_parse(std::string_view text) {
  std::vector<std::string> out;
  if (auto parsed = json_parse(trim_white_space(utf8_decode_lossy(text)));
      parsed && parsed->is_object()) {
    if (auto models = parsed->find("models"); models != parsed->end() && models->is_array()) {
      for (const auto& element : *models) {
        // The JSON path returns as soon as a models array exists, even when no element passes, so
        // the regex fallback runs only for text that is not such a listing.
        if (slug_listed(element)) out.push_back(element["slug"].get<std::string>());
      }
      return out;
    }
  }
  const Regex* slug = regex_cached(kSlugPattern);
  const Regex* hidden = regex_cached(kHiddenPattern);
  if (slug == nullptr || hidden == nullptr) return out;
  const auto matches = slug->find_all(text);
  if (!matches) return out;
  for (std::size_t i = 0; i < matches->size(); ++i) {
    const RegexMatch& m = (*matches)[i];
    // Each slug's segment runs to the next slug's start (or the end of the text), so a hidden
    // visibility counts against the slug it follows.
    const std::size_t segment_end =
        i + 1 < matches->size() ? (*matches)[i + 1].start() : text.size();
    const std::string_view segment = text.substr(m.start(), segment_end - m.start());
    const std::string_view name = m.group(text, 1);
    if (hidden->search(segment) || !model_name_valid(name)) continue;
    // This name filter applies only on the regex fallback, not to slugs taken from the JSON
    // listing.
    if (name.find("review") != std::string_view::npos ||
        name.find("reserve") != std::string_view::npos) {
      continue;
    }
    out.emplace_back(name);
  }
  return out;
}

std::optional<std::string> codex_model_choose(const std::vector<std::string>& models,
                                              const std::optional<std::string>& rejected) {
  std::vector<std::string> candidates = models;
  if (candidates.empty()) candidates.assign(kCodexBuiltIn.begin(), kCodexBuiltIn.end());
  // std::erase removes every copy of the refused name; if that leaves no candidates, nothing is
  // returned.
  if (rejected) std::erase(candidates, *rejected);
  if (candidates.empty()) return std::nullopt;
  // stable_sort keeps listing order among names that compare equal, and the front is the lowest
  // tier with the smallest version: ["x-9-pro", "gpt-6-mini", "gpt-5-mini"] gives "gpt-5-mini".
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const std::string& a, const std::string& b) { return model_order_less(a, b); });
  return candidates.front();
}

bool model_order_less(std::string_view a, std::string_view b) {
  const int ta = model_tier(a), tb = model_tier(b);
  if (ta != tb) return ta < tb;
  // Element by element; a list that is a prefix of the other sorts first.
  return model_version_parse(a) < model_version_parse(b);
}

std::vector<uint32_t> model_version_parse(std::string_view name) {
  constexpr uint32_t kMax = UINT32_MAX;
  std::size_t i = 0;
  while (i < name.size() && !ascii_digit(name[i])) ++i;
  // A name with no digits gets the largest version, so it sorts after every numbered name of its
  // tier.
  if (i == name.size()) return {kMax};
  std::vector<uint32_t> out;
  // "gpt-5.6-terra" yields [5, 6]: the digits start at 5, the dot before 6 continues the list, and
  // "-" ends it; "v2." yields [2] because no digit follows the dot.
  for (;;) {
    uint64_t value = 0;
    while (i < name.size() && ascii_digit(name[i])) {
      // Each number saturates at UINT32_MAX instead of wrapping, and the 64-bit accumulator keeps
      // value * 10 from overflowing before the clamp.
      value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(name[i] - '0'), kMax);
      ++i;
    }
    out.push_back(static_cast<uint32_t>(value));
    // A dot continues the list only when a digit follows it.
    if (i + 1 < name.size() && name[i] == '.' && ascii_digit(name[i + 1])) {
      ++i;
      continue;
    }
    return out;
  }
}

bool model_name_valid(std::string_view name) {
  if (name.empty() || name.size() > 80 || !ascii_alnum(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace tally
