// The enumerations of sources, states, visibility and window kinds, with their JSON words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tally {

enum class SourceKind : uint8_t { local_process, local_cli, local_file, user_key, oauth_device };

enum class SourceState : uint8_t {
  not_detected,
  detected_not_configured,
  ok,
  auth_needed,
  format_changed,
  managed_by_org,
  error,
  not_running,
};

enum class Visibility : uint8_t { auto_, show, hide };

enum class WindowKind : uint8_t { s, d, w, mo };

std::string_view source_kind_word(SourceKind kind);
std::string_view source_state_word(SourceState state);
std::string_view visibility_word(Visibility visibility);
std::string_view window_kind_word(WindowKind kind);

// "auto", "show" or "hide", compared exactly; anything else is nothing.
std::optional<Visibility> visibility_parse(std::string_view text);

}  // namespace tally
