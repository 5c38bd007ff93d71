// Options of the AI Assistant's quota file: the IDE keeps each one as an XML <option> tag
// with a name and a value attribute inside the component AIAssistantQuotaManager2. The file
// is read with four fixed patterns, not a full XML parser; only what the reader needs is
// understood.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/regex.h"

namespace tally {

enum class JetBrainsPattern { component, option, attribute, entity };

// One of the four patterns, compiled once for the process; a pattern that does not compile
// is a fatal fault of the program ("jetbrains regex").
const Regex& jetbrains_regex_get(JetBrainsPattern which);

// The `value` of the component's first option whose `name` is exactly `name`, with its
// character entities replaced (a numeric one that names no Unicode scalar value is removed).
// Nothing when the component, the option or its value is missing.
std::optional<std::string> jetbrains_options_parse(std::string_view xml, std::string_view name);

}  // namespace tally
