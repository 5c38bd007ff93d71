// Error texts and the source states they stand for. Readers report failures as English
// texts; fixed fragments in them decide the card state and whether a sign-in is needed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/source_kinds.h"

namespace tally {

enum class ErrorClass : uint8_t {
  not_installed = 0,
  not_running = 1,
  signin_needed = 2,
  managed_by_org = 3,
  format_changed = 4,
  other = 5,
};

// Lower-cases the text with full Unicode case mapping and looks for the fragments of each
// class in turn; the first class with a hit wins, no hit is `other`.
ErrorClass error_status_classify(std::string_view text);

// The card state of an error class.
SourceState error_class_state(ErrorClass cls);

}  // namespace tally
