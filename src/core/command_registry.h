// The pages' commands: the fixed table of every command with its arguments and whether it
// runs at once on the main thread or as a task, the argument readers, and the registry
// through which each module hands the shell's dispatcher the bodies it owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_source.h"
#include "util/json.h"

namespace tally {

enum class ArgType {
  text,             // JSON string
  boolean,          // JSON boolean
  number,           // any JSON number, as double
  integer,          // a JSON number without a fraction, as int64
  optional_number,  // absent or null: none; else any JSON number
  text_list,        // JSON array of strings
  any,              // any JSON value, present (bodies that parse their own records)
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// Where a command's body runs: `now` on the main thread inside the call; `task` on the worker
// pool; `queued` off the main thread as well, one at a time in the order of the calls, with the
// other commands of its queue (the commands of one file: a file that is slow to reach never
// holds the main thread, its writes keep the page's order, and a read after a write sees it).
enum class RunKind { now, task, queued };

// Arguments already checked against the command's table row.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, json values)
      : command_(command), values_(std::move(values)) {}
  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  int64_t integer(std::string_view key) const;
  std::optional<double> optional_number(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  const json& raw(std::string_view key) const;
  std::string_view command() const { return command_; }

 private:
  std::string command_;
  json values_;
};

// A command's answer: a JSON result text, a plain text value (handed to the page as a string
// without going through JSON on this side, read from its source as it goes; bytes that are not
// UTF-8 become U+FFFD), or an English failure text.
struct CommandAnswer {
  bool ok = true;
  std::string text = "null";
  bool plain = false;
  std::shared_ptr<platform::TextSource> source{};  // a plain text's bytes
  static CommandAnswer null() { return {}; }
  static CommandAnswer value(const json& v) { return {true, json_dump(v)}; }
  static CommandAnswer raw_json(std::string text) { return {true, std::move(text)}; }
  static CommandAnswer plain_text(std::string text) {
    return plain_source(platform::text_source_of(std::move(text)));
  }
  static CommandAnswer plain_source(std::shared_ptr<platform::TextSource> source) {
    return {true, std::string(), true, std::move(source)};
  }
  static CommandAnswer failure(std::string message) { return {false, std::move(message)}; }
};

using CommandBody = std::function<CommandAnswer(const CommandArgs&)>;

// What an argument reader says it found, e.g. "floating point `1.5`", "string \"5\"", "map".
std::string json_value_found_text(const json& value);

// The failure text for a missing or mistyped argument.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// Hands the dispatcher the body of one of the table's commands. Until a body is set, the
// command answers "{command} is not available yet"; an empty body takes a registration
// back. A name outside the table is a programming error (std::logic_error).
void command_body_set(std::string_view command, CommandBody body);

// Whether a body has been handed over for the command.
bool command_has_body(std::string_view command);

// The table row of a command, when it is one of the table's.
struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunKind run;
  // A queued command's queue, named after the file its commands share; the queued commands
  // that name none share one queue. Queues run beside each other: a slow file holds only the
  // commands of its own.
  std::string_view queue{};
  // A queued command that writes its file whole, so that only the newest of its calls needs to
  // land: a call made while an older one still waits last in the queue takes its place, and
  // answers that call's caller with its own outcome (SerialQueue).
  bool whole = false;
  // A command that writes none of the user's files or keys (a queued one writes nothing the
  // next read would not write as well): at the program's end, which waits for the writes
  // alone, a call not yet under way is left out, its caller told the program is ending, and a
  // task under way is not waited for (its reads are cut). Every other command writes: its
  // task or its queued call is waited for as the files' writes are.
  bool reads = false;
};
const std::vector<CommandSpec>& command_table();

// The table row of the name, or nothing for a name outside the table.
const CommandSpec* command_spec_find(std::string_view name);

// Checks the arguments against the row and runs the command's body: the failure text of the
// first argument that does not fit, "{command} is not available yet" without a body, the
// body's answer, or "{command} failed[: what]" when the body throws.
CommandAnswer command_run(const CommandSpec& spec, const json& args);

}  // namespace tally
