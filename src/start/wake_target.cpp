/*
 * Converts start targets, outcomes and reasons to and from fixed words, and writes result records
 * as compact JSON. Each word table is indexed by its enum's code, so the text and parse functions
 * are inverses, and each table's order must follow its enum's declaration.
 */
#include "start/wake_target.h"

#include "accounts/accounts_file.h"

namespace tally {

namespace {

constexpr std::string_view kTargetWords[] = {"claudeCode", "codex", "antigravityGemini",
                                             "antigravityClaude"};
constexpr std::string_view kOutcomeWords[] = {"ok", "exit", "timeout", "notReady", "noStart"};
constexpr std::string_view kReasonWords[] = {"modelUnsupported", "signedOut", "limit", "network"};

template <typename Enum, std::size_t N>
std::optional<Enum> word_find(const std::string_view (&words)[N], std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<WakeTarget> wake_target_parse(std::string_view text) {
  return word_find<WakeTarget>(kTargetWords, text);
}

std::string_view wake_target_word(WakeTarget target) {
  // Only declared enum values may index the table; there is no range check.
  return kTargetWords[static_cast<std::size_t>(target)];
}

void wake_target_name(WakeTarget target, std::string& out) {
  json_write_string(out, wake_target_word(target));
}

std::optional<WakeKey> wake_key_parse(std::string_view text) {
  // Split at the first '@': in "codex@codex-3" the target is "codex" and the id is "codex-3"; any
  // later '@' stays in the id for account_id_parse to judge.
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto target = wake_target_parse(text.substr(0, at));
  // Antigravity targets have no accounts, so they never form a key.
  if (!target || (*target != WakeTarget::claudeCode && *target != WakeTarget::codex)) {
    return std::nullopt;
  }
  const std::string_view id = text.substr(at + 1);
  const auto parts = account_id_parse(id);
  if (!parts) return std::nullopt;
  const AccountTool tool =
      *target == WakeTarget::claudeCode ? AccountTool::claude : AccountTool::codex;
  // The id must name an account of the target's own tool, so claudeCode@codex-3 is refused.
  if (parts->tool != tool) return std::nullopt;
  return WakeKey{std::string(id), *target};
}

std::string wake_key_text(const WakeKey& key) {
  return std::string(wake_target_word(key.target)) + "@" + key.account;
}

std::string_view wake_outcome_text(WakeOutcome outcome) {
  return kOutcomeWords[static_cast<std::size_t>(outcome)];
}

std::string_view wake_reason_text(WakeReason reason) {
  return kReasonWords[static_cast<std::size_t>(reason)];
}

json wake_outcome_json(WakeOutcome outcome) { return std::string(wake_outcome_text(outcome)); }

json wake_reason_json(WakeReason reason) { return std::string(wake_reason_text(reason)); }

std::optional<WakeOutcome> wake_outcome_parse(std::string_view text) {
  return word_find<WakeOutcome>(kOutcomeWords, text);
}

std::optional<WakeReason> wake_reason_parse(std::string_view text) {
  return word_find<WakeReason>(kReasonWords, text);
}

void wake_result_write(const TargetResult& r, std::string& out) {
  JsonObjectWriter w(out);
  // key() receives the target's word as a JSON string value; each optional member is written only
  // when present.
  wake_target_name(r.target, w.key("target"));
  w.string("outcome", wake_outcome_text(r.outcome));
  if (r.code) w.integer("code", *r.code);
  if (r.reason) w.string("reason", wake_reason_text(*r.reason));
  if (r.model) w.string("model", *r.model);
  if (r.account) w.string("account", *r.account);
}

std::string wake_results_json(const std::vector<TargetResult>& results) {
  // An empty list gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += ',';
    wake_result_write(results[i], out);
  }
  out += ']';
  return out;
}

}  // namespace tally
