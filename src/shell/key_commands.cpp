// The key commands' bodies: saving, showing (masked) and removing the keys of Manus and the
// keyed sources, and detection on demand. The arguments hold keys: nothing here writes them
// anywhere, and every answer carries at most a key's mask.

#include "keyed/key_commands.h"

#include "shell/commands.h"
#include "shell/shell_commands.h"

namespace tally {

namespace {

CommandAnswer provider_key_save_body(const CommandArgs& a) {
  Outcome saved = source_key_save(a.text("id"), a.text("key"));
  if (!saved.value) return CommandAnswer::failure(saved.error);
  return CommandAnswer::value(*saved.value);
}

CommandAnswer provider_key_state_body(const CommandArgs& a) {
  KeyStateResult result = source_key_state(a.text("id"));
  if (result.error) return CommandAnswer::failure(*result.error);
  return CommandAnswer::raw_json(key_state_json(result.state));
}

CommandAnswer provider_key_remove_body(const CommandArgs& a) {
  if (auto error = source_key_remove(a.text("id"))) return CommandAnswer::failure(*error);
  return CommandAnswer::null();
}

CommandAnswer providers_detect_body(const CommandArgs&) {
  std::string out;
  provider_cards_write(out, providers_detect());
  return CommandAnswer::raw_json(std::move(out));
}

}  // namespace

void key_commands_install() {
  command_body_set("provider_key_save", provider_key_save_body);
  command_body_set("provider_key_state", provider_key_state_body);
  command_body_set("provider_key_remove", provider_key_remove_body);
  command_body_set("providers_detect", providers_detect_body);
}

}  // namespace tally
