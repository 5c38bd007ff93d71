/*
 * Maps a reader's English failure text to an error class by searching the lower-cased text for
 * fixed fragments, then maps that class to a card state by using its numeric value as a table
 * index.
 */
#include "core/error_states.h"

#include <array>
#include <initializer_list>
#include <string>

#include "util/utf8.h"

namespace tally {

namespace {

struct FragmentGroup {
  ErrorClass cls;
  std::initializer_list<std::string_view> fragments;
};

// Group order settles ties: "not running: unexpected answer" classes as not_running, because that
// group is checked before format_changed.
const std::array<FragmentGroup, 5> kGroups = {{
    {ErrorClass::not_installed, {"not installed"}},
    {ErrorClass::not_running, {"not running"}},
    {ErrorClass::signin_needed,
     {"not signed in", "authentication required", "not logged in", "log in required",
      "login required", "key not accepted", "needs scope"}},
    {ErrorClass::managed_by_org, {"managed by", "no personal"}},
    {ErrorClass::format_changed, {"format changed", "unexpected answer", "no limits"}},
}};

// Indexed by ErrorClass's value, so entries must stay in the enum's order: signin_needed (2) gives
// auth_needed, other (5) gives error.
constexpr std::array<SourceState, 6> kClassStates = {
    SourceState::not_detected,   SourceState::not_running,    SourceState::auth_needed,
    SourceState::managed_by_org, SourceState::format_changed, SourceState::error,
};

}  // namespace

ErrorClass error_status_classify(std::string_view text) {
  const std::string lowered = lower_full(text);
  for (const auto& group : kGroups) {
    for (std::string_view fragment : group.fragments) {
      if (lowered.find(fragment) != std::string::npos) return group.cls;
    }
  }
  return ErrorClass::other;
}

SourceState error_class_state(ErrorClass cls) {
  return kClassStates[static_cast<std::size_t>(cls)];
}

}  // namespace tally
