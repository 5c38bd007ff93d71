/*
 * Runs the install function of every source listed in one table, so start-up reaches all of them
 * with a single call.
 */
#include "sources.h"

#include "keyed/anthropic/anthropic_source.h"
#include "keyed/copilot/copilot_source.h"
#include "keyed/deepseek/deepseek_source.h"
#include "keyed/kimi/kimi_source.h"
#include "keyed/minimax/minimax_source.h"
#include "keyed/openai/openai_source.h"
#include "keyed/openrouter/openrouter_source.h"
#include "readers/antigravity/antigravity_source.h"
#include "readers/claude/claude_read.h"
#include "readers/codex/codex_source.h"
#include "readers/grok/grok_source.h"
#include "readers/jetbrains/jetbrains_source.h"
#include "readers/kiro/kiro_source.h"
#include "readers/manus/manus_source.h"

namespace tally {

namespace {

using SourceInstall = void (*)();

// One row per source that has a folder of its own.
constexpr SourceInstall kInstalls[] = {
    manus_source_install,    antigravity_source_install, codex_source_install,
    claude_source_install,   grok_source_install,        copilot_source_install,
    kiro_source_install,     jetbrains_source_install,   openrouter_source_install,
    deepseek_source_install, kimi_source_install,        minimax_source_install,
    openai_source_install,   anthropic_source_install,
};

}  // namespace

// Each install runs once per call, in the table's order; a source left out of kInstalls is never
// installed.
void sources_install() {
  for (SourceInstall install : kInstalls) install();
}

}  // namespace tally
