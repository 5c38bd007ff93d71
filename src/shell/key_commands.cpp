// The key commands' bodies: saving, showing (masked) and removing the keys of Manus and the
// keyed sources, detection on demand, and the GitHub sign-in with a device code. The
// arguments hold keys: nothing here writes them anywhere, and every answer carries at most a
// key's mask.

#include "keyed/key_commands.h"

#include "keyed/github/device_signin.h"
#include "shell/commands.h"
#include "shell/shell_commands.h"

namespace tally {

namespace {

// Success is an Outcome with a value, which becomes the answer. An absent value is a failure, and
// the Outcome's error text is passed on as the failure's text.
CommandAnswer provider_key_save_body(const CommandArgs& a) {
  Outcome saved = source_key_save(a.text("id"), a.text("key"));
  if (!saved.value) return CommandAnswer::failure(saved.error);
  return CommandAnswer::value(*saved.value);
}

// The error in the result is checked first, so a result with an error never sends its state.
// Otherwise key_state_json builds the answer as raw JSON, which goes out without being encoded
// again.
CommandAnswer provider_key_state_body(const CommandArgs& a) {
  KeyStateResult result = source_key_state(a.text("id"));
  if (result.error) return CommandAnswer::failure(*result.error);
  return CommandAnswer::raw_json(key_state_json(result.state));
}

// source_key_remove returns an error only when it fails; no error means the key is gone, and the
// answer is null.
CommandAnswer provider_key_remove_body(const CommandArgs& a) {
  if (auto error = source_key_remove(a.text("id"))) return CommandAnswer::failure(*error);
  return CommandAnswer::null();
}

// Manus's key, as the Manus source's: the same bodies without an id.
constexpr std::string_view kManusName = "manus";

// Same path as provider_key_save_body, but with the fixed name in place of an id argument; only
// the "key" argument is read.
CommandAnswer manus_key_save_body(const CommandArgs& a) {
  Outcome saved = source_key_save(kManusName, a.text("key"));
  if (!saved.value) return CommandAnswer::failure(saved.error);
  return CommandAnswer::value(*saved.value);
}

CommandAnswer manus_key_state_body(const CommandArgs&) {
  KeyStateResult result = source_key_state(kManusName);
  if (result.error) return CommandAnswer::failure(*result.error);
  return CommandAnswer::raw_json(key_state_json(result.state));
}

CommandAnswer manus_key_remove_body(const CommandArgs&) {
  if (auto error = source_key_remove(kManusName)) return CommandAnswer::failure(*error);
  return CommandAnswer::null();
}

// Detection runs again at each call. The cards are appended to an empty string, which goes out as
// raw JSON.
CommandAnswer providers_detect_body(const CommandArgs&) {
  std::string out;
  provider_cards_write(out, providers_detect());
  return CommandAnswer::raw_json(std::move(out));
}

CommandAnswer github_device_state_body(const CommandArgs&) {
  return CommandAnswer::raw_json(json_dump(github_device_state()));
}

// A start without a flow is a failure answered with started.error; otherwise the flow is dumped to
// JSON.
CommandAnswer github_device_start_body(const CommandArgs&) {
  DeviceStart started = github_device_start();
  if (!started.flow) return CommandAnswer::failure(started.error);
  return CommandAnswer::raw_json(json_dump(*started.flow));
}

// Always answers null: this body has no failure path.
CommandAnswer github_device_cancel_body(const CommandArgs&) {
  github_device_cancel();
  return CommandAnswer::null();
}

CommandAnswer github_sign_out_body(const CommandArgs&) {
  if (auto error = github_sign_out()) return CommandAnswer::failure(*error);
  return CommandAnswer::null();
}

}  // namespace

// Binds each command name to its body. The provider_ names read an "id" argument, while the manus_
// names use the fixed name instead.
void key_commands_install() {
  command_body_set("provider_key_save", provider_key_save_body);
  command_body_set("provider_key_state", provider_key_state_body);
  command_body_set("provider_key_remove", provider_key_remove_body);
  command_body_set("providers_detect", providers_detect_body);
  command_body_set("manus_key_save", manus_key_save_body);
  command_body_set("manus_key_state", manus_key_state_body);
  command_body_set("manus_key_remove", manus_key_remove_body);
  command_body_set("github_device_state", github_device_state_body);
  command_body_set("github_device_start", github_device_start_body);
  command_body_set("github_device_cancel", github_device_cancel_body);
  command_body_set("github_sign_out", github_sign_out_body);
}

}  // namespace tally
