// Removes personal data and secrets from texts before they leave the computer in an error
// report or go into a log line: paths with the user's name, the user name itself, e-mail
// addresses, link queries, tokens, keys and ids.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// What the whole text becomes when a rule cannot be applied: nothing leaves half-scrubbed.
inline constexpr std::string_view kScrubWithheld = "[not scrubbed, withheld]";

struct ScrubContext {
  std::string home;                      // the home folder; empty when unknown
  std::string user_name;                 // user_name_get(); may be empty
  std::vector<std::string> mask_values;  // texts to hide wherever they occur
  bool message_mode = false;             // true for a report message: numbers go too
};

// Applies the scrub rules in order. Never fails: when a rule cannot be built or applied,
// the result is kScrubWithheld.
std::string error_text_scrub(std::string_view text, const ScrubContext& context);

// One clean line for a log or the screen: terminal escapes removed, scrubbed (hiding the mask
// values of the report context's data folder, report_settings_of), lines joined
// with " | ", control characters dropped, never empty, at most 600 characters (the end kept).
std::string text_scrub(std::string_view text);

// The first of USER, USERNAME and LOGNAME that is set and holds valid text, even an empty
// one; the empty text when none does.
std::string user_name_get();

}  // namespace tally
