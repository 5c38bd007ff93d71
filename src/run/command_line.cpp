/*
 * Strips every leading and trailing double quote; inner quotes stay, and text made only of quotes
 * becomes empty.
 */
#include "run/command_line.h"

namespace tally {

std::string_view quote_trim(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace tally
