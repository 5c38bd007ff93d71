// What a read hands back: a JSON answer, or an error text when there is none.
#pragma once

#include <optional>
#include <string>

#include "util/json.h"

namespace tally {

struct Outcome {
  std::optional<json> value;
  std::string error;  // set when there is no value

  static Outcome answer(json v) { return Outcome{std::move(v), {}}; }
  static Outcome failure(std::string e) { return Outcome{std::nullopt, std::move(e)}; }
  // The error text, or nothing when there is a value or no text.
  std::optional<std::string> error_text() const {
    if (value || error.empty()) return std::nullopt;
    return error;
  }
};

}  // namespace tally
