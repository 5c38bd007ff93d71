/*
 * Turns Grok on or off by the "on" argument, then starts a refresh either way.
 */
#include "readers/grok/grok_commands.h"

#include "core/refresh.h"
#include "core/slots.h"

namespace tally {

CommandAnswer grok_set_body(const CommandArgs& a) {
  if (a.boolean("on")) {
    source_force(kGrok);
  } else {
    source_reset(kGrok);
  }
  sources_refresh_spawn();
  return CommandAnswer::null();
}

}  // namespace tally
