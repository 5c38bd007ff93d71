// Opening a web or mail address with the desktop's default handler. Only https://, http://
// and mailto: addresses are opened; anything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace tally::platform {

// "" when the address may be opened, else why not.
std::string url_open_refusal(std::string_view url);

// Checks the address, then hands it to GIO. "" or the failure text.
std::string url_open(std::string_view url);

}  // namespace tally::platform
