// Keeps a stored key out of what a failed read or key test shows: the failure texts of every
// source read with a key the user entered go through here before they reach a card or the page.
#pragma once

#include <string>
#include <string_view>

#include "util/outcome.h"

namespace tally {

// A live test's failure as the page may show it: the key, and every run of letters, digits
// and underscores that shares 8 characters in a row with the key's own, become "<key>" (a
// server may echo the key in an error code or a member's name, which the parsers quote cut
// and without punctuation); then the text is scrubbed as every shown tool text is.
std::string key_failure_scrub(std::string_view text, std::string_view key);

// A keyed read's outcome with its failure scrubbed of the key it was read with (a provider
// that quotes the key back in its error must not get it onto the card).
Outcome key_outcome_scrub(Outcome got, std::string_view key);

}  // namespace tally
