#include "core/error_states.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(ErrorStatusClassify, FragmentsDecideTheClassInOrder) {
  using E = ErrorClass;
  struct Case {
    const char* text;
    ErrorClass cls;
  };
  const Case cases[] = {
      {"Claude Code is not installed", E::not_installed},
      {"GROK CLI IS NOT INSTALLED", E::not_installed},
      {"Antigravity is not running", E::not_running},
      {"not signed in", E::signin_needed},
      {"copilot: app sign-in expired (not signed in)", E::signin_needed},
      {"codex: Authentication Required", E::signin_needed},
      {"kiro: not logged in", E::signin_needed},
      {"Log In Required", E::signin_needed},
      {"login required", E::signin_needed},
      {"Manus key not accepted", E::signin_needed},
      {"copilot: needs scope read:user", E::signin_needed},
      {"kiro: plan managed by admin", E::managed_by_org},
      {"copilot: no personal Copilot billing", E::managed_by_org},
      {"grok: format changed, method not found", E::format_changed},
      {"deepseek: unexpected answer, fields [a]", E::format_changed},
      {"no limits", E::format_changed},
      // Earlier groups win over later ones.
      {"not installed and not signed in", E::not_installed},
      {"not installed, no limits", E::not_installed},
      {"not running: login required", E::not_running},
      // The Kelvin sign lower-cases to "k", so this reads "key not accepted".
      {"OpenRouter \xE2\x84\xAA" "EY NOT ACCEPTED", E::signin_needed},
      {"grok timed out (billing)", E::other},
      {"could not reach the Antigravity server", E::other},
      {"unreadable answer (exit 1)", E::other},
      {"no reader", E::other},
      {"", E::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_status_classify(c.text), c.cls) << c.text;
  }
}

TEST(ErrorStatusClassify, ClassesMapToCardStates) {
  EXPECT_EQ(error_class_state(ErrorClass::not_installed), SourceState::not_detected);
  EXPECT_EQ(error_class_state(ErrorClass::not_running), SourceState::not_running);
  EXPECT_EQ(error_class_state(ErrorClass::signin_needed), SourceState::auth_needed);
  EXPECT_EQ(error_class_state(ErrorClass::managed_by_org), SourceState::managed_by_org);
  EXPECT_EQ(error_class_state(ErrorClass::format_changed), SourceState::format_changed);
  EXPECT_EQ(error_class_state(ErrorClass::other), SourceState::error);
  EXPECT_EQ(error_class_state(error_status_classify("")), SourceState::error);
}

}  // namespace
}  // namespace tally
