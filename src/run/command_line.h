// Pieces of another program's command line as a process list shows it.
#pragma once

#include <string_view>

namespace tally {

// The text without the double quotes at either end.
std::string_view quote_trim(std::string_view text);

}  // namespace tally
