#include "readers/grok/grok_read.h"

#include <utility>

#include "core/poll_log.h"
#include "platform/process.h"
#include "readers/grok/grok_billing.h"
#include "readers/grok/grok_rpc.h"
#include "reports/scrub.h"
#include "run/child_env.h"
#include "run/child_process.h"
#include "run/exe_finder.h"
#include "util/ending.h"
#include "util/utf8.h"

namespace tally {

namespace {

// Bytes of the tool's standard error a failed read shows: its last ones.
constexpr std::size_t kStderrTail = 16384;

platform::Deadline deadline_in(std::chrono::milliseconds wait) { return child_deadline_new(wait); }

// The answer's `error` member, when it has one (even null).
const json* at_error(const json& answer) {
  auto it = answer.find("error");
  return it == answer.end() ? nullptr : &*it;
}

// One request and its answer. A failure of the exchange answers its error text; `ended`: the
// program's end cut it, which is no failure of the tool's.
struct Exchange {
  std::optional<json> answer;
  std::string error;
  bool ended = false;
};

Exchange exchange(platform::Child& child, int64_t id, std::string_view method,
                  std::chrono::milliseconds wait, const char* step) {
  GrokRequest request = grok_request_write(id, method);
  if (!request.line) return Exchange{std::nullopt, request.error};
  // The wait covers the write as well as the whole read of the answer.
  const platform::Deadline deadline = deadline_in(wait);
  if (int error = child.write_all(*request.line, deadline); error != 0) {
    return Exchange{std::nullopt, "grok: " + platform::error_text(error)};
  }
  GrokAnswer got = grok_answer_read([&] { return child.read_line(deadline, kGrokLineMax); }, id);
  switch (got.status) {
    case GrokAnswerStatus::answer:
      return Exchange{std::move(got.answer), {}};
    case GrokAnswerStatus::timed_out:
      return Exchange{std::nullopt, std::string("grok timed out (") + step + ")"};
    case GrokAnswerStatus::ended:
      return Exchange{std::nullopt, std::string("grok: ") + kProgramEnding, true};
    case GrokAnswerStatus::closed:
      break;
  }
  return Exchange{std::nullopt, "grok closed before answering"};
}

// Ends the tool with its whole process group, then takes what is left of its stderr for at
// most `rest`; answers the last kStderrTail bytes it wrote.
std::string stop_and_take_stderr(platform::Child& child, std::chrono::milliseconds rest) {
  if (auto pid = child.pid()) platform::process_group_kill(*pid);
  platform::Collected got = child.collect(deadline_in(rest), platform::StreamLimit{0},
                                          platform::StreamLimit{kStderrTail, true});
  if (got.err.size() > kStderrTail) got.err.erase(0, got.err.size() - kStderrTail);
  return std::move(got.err);
}

// The outcome of a failed exchange, after the poll line that shows the end of the stderr; an
// exchange the program's end cut has no line.
Outcome exchange_failed(platform::Child& child, const Exchange& failed,
                        std::chrono::milliseconds rest) {
  if (failed.ended) return Outcome::failure(failed.error);
  const std::string& error = failed.error;
  const std::string stderr_text = utf8_decode_lossy(stop_and_take_stderr(child, rest));
  poll_log_append("grok-read failed: " + text_scrub(error) + "; stderr=\"" +
                  text_scrub(stderr_text) + "\"");
  return Outcome::failure(error);
}

ToolPlaces grok_places() { return {{"/.grok/bin/grok", "/.local/bin/grok"}, {"grok"}}; }

}  // namespace

std::atomic<bool>& grok_first_run() {
  static std::atomic<bool> started{false};
  return started;
}

std::vector<std::string> grok_exe_candidates() { return tool_exe_candidates(grok_places()); }

std::optional<std::string> grok_exe_find() { return tool_exe_find(grok_places()); }

Outcome grok_read(const GrokWaits& waits) {
  auto exe = grok_exe_find();
  if (!exe) return Outcome::failure("Grok CLI is not installed");

  // Chosen before the start: the first start gets the longer wait even when it fails.
  const bool first = !grok_first_run().exchange(true);
  const auto initialize_wait = first ? waits.first_initialize : waits.initialize;

  ChildCommand command =
      child_command_new(*exe, {"--no-auto-update", "agent", "--no-leader", "stdio"});
  command.cwd = child_temp_dir();
  command.in = platform::Stdio::pipe;
  command.out = platform::Stdio::pipe;
  command.err = platform::Stdio::pipe;
  platform::SpawnResult started = child_command_spawn(command);
  if (started.error != 0) return Outcome::failure("grok: " + platform::error_text(started.error));
  platform::Child& child = started.child;

  Exchange init = exchange(child, 1, "initialize", initialize_wait, "initialize");
  if (!init.answer) return exchange_failed(child, init, waits.stderr_rest);
  if (const json* error = at_error(*init.answer)) {
    return exchange_failed(child, Exchange{std::nullopt, grok_error_text(*error)},
                           waits.stderr_rest);
  }
  Exchange billing = exchange(child, 2, kGrokBillingMethod, waits.billing, "billing");
  if (!billing.answer) return exchange_failed(child, billing, waits.stderr_rest);
  child.kill_tree();

  if (const json* error = at_error(*billing.answer))
    return Outcome::failure(grok_error_text(*error));
  auto result = billing.answer->find("result");
  return grok_billing_parse(result == billing.answer->end() ? json(nullptr) : *result);
}

}  // namespace tally
