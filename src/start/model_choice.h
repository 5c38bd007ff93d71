// Choosing the model a start names. Antigravity is always told a model, picked from its own
// list by ordered patterns; Codex first runs with its default, and only when the account may
// not use that one is another picked from its list (or a built-in one) by tier words and
// version numbers. Pure functions of the listings' texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "start/wake_target.h"

namespace tally {

inline constexpr const char* kAgyGeminiDefault = "gemini-4-neon-low";
inline constexpr const char* kAgyClaudeDefault = "claude-sonnet-5-5-low";

// Model ids from `agy models`: per line the text before the first tab, trimmed, when it starts
// with an ASCII letter or digit and holds only letters, digits, "-" and ".". Line order.
std::vector<std::string> agy_models_parse(std::string_view stdout_text);

// The first id that the first matching pattern of the target finds; the target's default when
// none does. antigravityClaude uses the Claude patterns, every other target the Gemini ones.
std::string agy_model_choose(WakeTarget target, const std::vector<std::string>& models);

// The model a failure text says was refused ("the 'x' model", "model `x`"), or nothing.
std::optional<std::string> rejected_model_extract(std::string_view failure_text);

// Slugs from `codex debug models`: the JSON listing's `models` array when the text is one,
// else every "slug" found in the text, each without a hidden visibility.
std::vector<std::string> codex_models_parse(std::string_view text);

// The best candidate: the list (the built-in list when it is empty) without the refused name,
// ordered by model_order_less. Nothing when no candidate is left.
std::optional<std::string> codex_model_choose(const std::vector<std::string>& models,
                                              const std::optional<std::string>& rejected);

// Lower tier first ("luna", "mini", "nano", "lite"; then "terra", "spark", "flash"; then the
// rest), then the smaller version list.
bool model_order_less(std::string_view a, std::string_view b);

// The first run of digits and dots in the name as numbers (each saturating at 2^32 - 1);
// [2^32 - 1] for a name without digits.
std::vector<uint32_t> model_version_parse(std::string_view name);

// 1 to 80 bytes of ASCII letters, digits, ".", "_" and "-", the first a letter or a digit (a
// name starting with "-" would be read by the tool as an option).
bool model_name_valid(std::string_view name);

}  // namespace tally
