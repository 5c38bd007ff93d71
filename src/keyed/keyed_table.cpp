#include "keyed/keyed_table.h"

#include "core/source_table.h"
#include "keyed/anthropic/anthropic_costs.h"
#include "keyed/deepseek/deepseek_balance.h"
#include "keyed/kimi/kimi_balance.h"
#include "keyed/minimax/minimax_remains.h"
#include "keyed/openai/openai_costs.h"
#include "keyed/openrouter/openrouter_key.h"

namespace tally {

namespace {

// Credential slots of the keyed sources.
constexpr std::size_t kSlotOpenRouterKey = 1, kSlotDeepSeekKey = 2, kSlotKimiKey = 3,
                      kSlotMiniMaxKey = 4, kSlotOpenAiKey = 5, kSlotAnthropicKey = 6;

constexpr KeyedEndpoint kOpenRouterEndpoints[] = {{"intl", "https://openrouter.ai", "/api/v1/key"}};
constexpr KeyedEndpoint kDeepSeekEndpoints[] = {
    {"intl", "https://api.deepseek.com", "/user/balance"}};
constexpr KeyedEndpoint kKimiEndpoints[] = {
    {"intl", "https://api.moonshot.ai", "/v1/users/me/balance"},
    {"cn", "https://api.moonshot.cn", "/v1/users/me/balance"}};
constexpr KeyedEndpoint kMiniMaxEndpoints[] = {
    {"intl", "https://api.minimax.io", "/v1/token_plan/remains"},
    {"cn", "https://api.minimaxi.com", "/v1/token_plan/remains"}};
constexpr KeyedEndpoint kOpenAiEndpoints[] = {
    {"intl", "https://api.openai.com", "/v1/organization/costs"}};
constexpr KeyedEndpoint kAnthropicEndpoints[] = {
    {"intl", "https://api.anthropic.com", "/v1/organizations/cost_report"}};

// The vendors' published prefixes of organisation admin keys.
constexpr std::string_view kOpenAiPrefixes[] = {"sk-admin-"};
constexpr std::string_view kAnthropicPrefixes[] = {"sk-ant-admin"};

constexpr KeyedHeader kAnthropicHeaders[] = {{"anthropic-version", "2023-06-01"}};

constexpr KeyedSource kTable[] = {
    {"openrouter",
     "OpenRouter",
     kSlotOpenRouterKey,
     kOpenRouterEndpoints,
     openrouter_key_parse,
     openrouter_reading_build,
     {},
     {},
     {},
     nullptr,
     kOpenRouter},
    {"deepseek",
     "DeepSeek",
     kSlotDeepSeekKey,
     kDeepSeekEndpoints,
     deepseek_balance_parse,
     deepseek_reading_build,
     {},
     {},
     {},
     nullptr,
     kDeepSeek},
    {"kimi",
     "Kimi",
     kSlotKimiKey,
     kKimiEndpoints,
     kimi_balance_parse,
     kimi_reading_build,
     {},
     {},
     {},
     nullptr,
     kKimi},
    {"minimax",
     "MiniMax",
     kSlotMiniMaxKey,
     kMiniMaxEndpoints,
     minimax_remains_parse,
     minimax_reading_build,
     {},
     {},
     {},
     nullptr,
     kMiniMax},
    {"openai",
     "OpenAI",
     kSlotOpenAiKey,
     kOpenAiEndpoints,
     openai_cost_parse,
     openai_reading_build,
     kOpenAiPrefixes,
     {},
     {},
     openai_cost_query,
     kOpenAi},
    {"anthropic", "Anthropic", kSlotAnthropicKey, kAnthropicEndpoints, anthropic_cost_parse,
     anthropic_reading_build, kAnthropicPrefixes, "x-api-key", kAnthropicHeaders,
     anthropic_cost_query, kAnthropic},
};

}  // namespace

std::span<const KeyedSource> keyed_sources() { return kTable; }

const KeyedSource* keyed_source_by_index(std::size_t source) {
  for (const KeyedSource& row : kTable) {
    if (row.source_index == source) return &row;
  }
  return nullptr;
}

const KeyedSource* keyed_source_by_id(std::string_view id) {
  for (const KeyedSource& row : kTable) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace tally
