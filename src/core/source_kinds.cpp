/*
 * Maps each value of the source, state, visibility and window enumerations to the word it has in
 * JSON, and reads a visibility word back.
 */
#include "core/source_kinds.h"

namespace tally {

std::string_view source_kind_word(SourceKind kind) {
  switch (kind) {
    case SourceKind::local_process:
      return "local_process";
    case SourceKind::local_cli:
      return "local_cli";
    case SourceKind::local_file:
      return "local_file";
    case SourceKind::user_key:
      return "user_key";
    case SourceKind::oauth_device:
      return "oauth_device";
  }
  // Reached only by a value outside the enumerators, such as one cast from a stray byte. Like the
  // three functions below it, it falls back to a default word.
  return "local_cli";
}

std::string_view source_state_word(SourceState state) {
  switch (state) {
    case SourceState::not_detected:
      return "not_detected";
    case SourceState::detected_not_configured:
      return "detected_not_configured";
    case SourceState::ok:
      return "ok";
    case SourceState::auth_needed:
      return "auth_needed";
    case SourceState::format_changed:
      return "format_changed";
    case SourceState::managed_by_org:
      return "managed_by_org";
    case SourceState::error:
      return "error";
    case SourceState::not_running:
      return "not_running";
  }
  // An unknown state reads as a plain error.
  return "error";
}

std::string_view visibility_word(Visibility visibility) {
  switch (visibility) {
    case Visibility::auto_:
      return "auto";
    case Visibility::show:
      return "show";
    case Visibility::hide:
      return "hide";
  }
  return "auto";
}

std::string_view window_kind_word(WindowKind kind) {
  switch (kind) {
    case WindowKind::s:
      return "s";
    case WindowKind::d:
      return "d";
    case WindowKind::w:
      return "w";
    case WindowKind::mo:
      return "mo";
  }
  return "s";
}

std::optional<Visibility> visibility_parse(std::string_view text) {
  // This is the exact inverse of visibility_word. Case and spaces matter, so "Show" or " show"
  // gives nothing.
  if (text == "auto") return Visibility::auto_;
  if (text == "show") return Visibility::show;
  if (text == "hide") return Visibility::hide;
  return std::nullopt;
}

}  // namespace tally
