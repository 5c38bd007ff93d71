#include "core/source_table.h"

namespace tally {

namespace {

constexpr SourceLink kManusLinks[] = {
    {"manus-keys", "https://manus.im/app?show_settings=integrations"}};
constexpr SourceLink kAntigravityLinks[] = {
    {"antigravity-download", "https://antigravity.google/download"}};
constexpr SourceLink kCodexLinks[] = {{"codex-app", "https://openai.com/codex/"},
                                      {"codex-install", "https://developers.openai.com/codex/cli"}};
constexpr SourceLink kClaudeLinks[] = {
    {"claude-desktop", "https://claude.ai/download"},
    {"claude-install", "https://docs.anthropic.com/en/docs/claude-code/quickstart"}};
constexpr SourceLink kGrokLinks[] = {{"grok-install", "https://docs.x.ai/docs/overview"}};
constexpr SourceLink kOpenRouterLinks[] = {
    {"openrouter-keys", "https://openrouter.ai/settings/keys"}};
constexpr SourceLink kDeepSeekLinks[] = {
    {"deepseek-keys", "https://platform.deepseek.com/api_keys"}};
constexpr SourceLink kKimiLinks[] = {
    {"kimi-keys", "https://platform.moonshot.ai/console/api-keys"},
    {"kimi-keys-cn", "https://platform.moonshot.cn/console/api-keys"}};
constexpr SourceLink kMiniMaxLinks[] = {
    {"minimax-keys", "https://www.minimax.io/platform/user-center/basic-information/interface-key"},
    {"minimax-keys-cn",
     "https://platform.minimaxi.com/user-center/basic-information/interface-key"}};
constexpr SourceLink kOpenAiLinks[] = {
    {"openai-admin-keys", "https://platform.openai.com/settings/organization/admin-keys"}};
constexpr SourceLink kAnthropicLinks[] = {
    {"anthropic-admin-keys", "https://console.anthropic.com/settings/admin-keys"}};
constexpr SourceLink kCopilotLinks[] = {
    {"gh-install", "https://cli.github.com/"},
    {"copilot-usage",
     "https://docs.github.com/en/copilot/how-tos/monitoring-your-copilot-usage-and-entitlements"},
    {"github-device", "https://github.com/login/device"},
    {"github-authorizations", "https://github.com/settings/applications"}};
constexpr SourceLink kKiroLinks[] = {{"kiro-install", "https://kiro.dev/docs/cli/"}};
constexpr SourceLink kJetBrainsLinks[] = {
    {"jetbrains-ai",
     "https://www.jetbrains.com/help/ai-assistant/installation-guide-ai-assistant.html"}};

constexpr uint64_t kRetryManus[] = {60000, 120000};
constexpr uint64_t kRetryStandard[] = {120000, 300000};
constexpr uint64_t kRetryKiro[] = {300000};
constexpr uint64_t kRetryJetBrains[] = {60000};

using K = SourceKind;

const std::array<SourceSpec, kSourceCount> kTable = {{
    {12, "m", "manus", kManusLinks, kRetryManus, 270000, false, K::user_key, 0},
    {20, "a", "antigravity", kAntigravityLinks, {}, 0, false, K::local_process, 1},
    {20, "x", "codex", kCodexLinks, {}, 0, false, K::local_cli, 2},
    {0, "c", "claude", kClaudeLinks, {}, 0, true, K::local_cli, 3},
    {8, "g", "grok", kGrokLinks, kRetryStandard, 900000, true, K::local_cli, 4},
    {12, "openrouter", "openrouter", kOpenRouterLinks, kRetryStandard, 900000, false, K::user_key,
     5},
    {12, "deepseek", "deepseek", kDeepSeekLinks, kRetryStandard, 900000, false, K::user_key, 6},
    {12, "kimi", "kimi", kKimiLinks, kRetryStandard, 900000, false, K::user_key, 7},
    {12, "minimax", "minimax", kMiniMaxLinks, kRetryStandard, 900000, false, K::user_key, 8},
    {12, "openai", "openai", kOpenAiLinks, kRetryStandard, 900000, false, K::user_key, 9},
    {12, "anthropic", "anthropic", kAnthropicLinks, kRetryStandard, 900000, false, K::user_key, 10},
    {10, "copilot", "copilot", kCopilotLinks, kRetryStandard, 900000, true, K::local_cli, 11},
    {10, "kiro", "kiro", kKiroLinks, kRetryKiro, 900000, true, K::local_cli, 12},
    {2, "jetbrains", "jetbrains", kJetBrainsLinks, kRetryJetBrains, 60000, false, K::local_file,
     13},
}};

}  // namespace

const std::array<SourceSpec, kSourceCount>& source_table() { return kTable; }

const SourceSpec* source_find(std::string_view text) {
  for (const auto& row : kTable) {
    if (row.name == text || row.id == text) return &row;
  }
  return nullptr;
}

std::optional<std::string_view> source_link_find(std::string_view key) {
  for (const auto& row : kTable) {
    for (const auto& link : row.links) {
      if (link.key == key) return link.url;
    }
  }
  return std::nullopt;
}

}  // namespace tally
