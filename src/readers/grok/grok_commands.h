// The command bodies that belong to Grok; the command table registers them by name.
#pragma once

#include "core/command_registry.h"

namespace tally {

// grok_set: turning Grok on asks for a read at once; turning it off forgets its reading.
CommandAnswer grok_set_body(const CommandArgs& args);

}  // namespace tally
