#include "shell/commands.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "util/utf8.h"

namespace tally {

namespace {

using platform::CommandCall;

// Hands on the first answer and drops any further one. A plain text goes to the host's text
// path when it has one (its source handed on, not read here), else as a JSON string. A call
// whose job was dropped unrun (a pool stopped for the program's end) is answered so as it goes.
class Responder {
 public:
  Responder(std::string_view command, std::function<void(bool, std::string)> respond,
            std::function<void(std::shared_ptr<platform::TextSource>)> respond_text)
      : command_(command), respond_(std::move(respond)), respond_text_(std::move(respond_text)) {}
  ~Responder() {
    if (!answered_.load()) {
      answer(CommandAnswer::failure(std::string(command_) + " failed: " + kProgramEnding));
    }
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  void answer(CommandAnswer a) {
    if (answered_.exchange(true)) return;
    try {
      if (a.plain && !a.source) a.source = platform::text_source_of(std::string());
      if (a.ok && a.plain && respond_text_) {
        respond_text_(std::move(a.source));
      } else if (a.ok && a.plain) {
        if (!respond_) return;
        std::string error;
        auto text = platform::text_source_drain(*a.source, &error);
        if (text) {
          respond_(true, json_dump(json(utf8_decode_lossy(*text))));
        } else {
          respond_(false, error);
        }
      } else if (respond_) {
        respond_(a.ok, std::move(a.text));
      }
    } catch (...) {
      // The page is gone; nothing is left to tell.
    }
  }

 private:
  std::string_view command_;  // the name in the command table
  std::function<void(bool, std::string)> respond_;
  std::function<void(std::shared_ptr<platform::TextSource>)> respond_text_;
  std::atomic<bool> answered_{false};
};

// A call of a queued command. A call of a command that writes its file whole takes the place of
// an older call of the same command still waiting last in the queue, and answers its caller
// too, with its own outcome: the newest text is the one the file ends with either way.
class QueuedCall final : public QueueJob {
 public:
  QueuedCall(const CommandSpec& spec, json args, std::shared_ptr<Responder> caller)
      : spec_(spec), args_(std::move(args)) {
    callers_.push_back(std::move(caller));
  }
  void run() override {
    // The rows that write whole answer JSON, which every caller can take a copy of.
    const CommandAnswer answer = command_run(spec_, args_);
    for (const auto& caller : callers_) caller->answer(answer);
  }
  bool writes() const override { return !spec_.reads; }
  bool take_place_of(QueueJob& older) override {
    auto* call = dynamic_cast<QueuedCall*>(&older);
    if (!spec_.whole || call == nullptr || &call->spec_ != &spec_) return false;
    callers_.insert(callers_.begin(), std::make_move_iterator(call->callers_.begin()),
                    std::make_move_iterator(call->callers_.end()));
    call->callers_.clear();
    return true;
  }

 private:
  const CommandSpec& spec_;
  json args_;
  std::vector<std::shared_ptr<Responder>> callers_;  // the older callers first
};

}  // namespace

SerialQueue& file_queue(std::string_view name) {
  static std::mutex mutex;
  static auto* queues = new std::map<std::string, std::unique_ptr<SerialQueue>, std::less<>>();
  std::lock_guard lock(mutex);
  auto it = queues->find(name);
  if (it == queues->end()) {
    it = queues->emplace(std::string(name), std::make_unique<SerialQueue>()).first;
  }
  return *it->second;
}

bool file_queue_post(std::string_view name, std::function<void()> job, bool whole) noexcept {
  try {
    file_queue(name).post(
        std::make_unique<FunctionJob>(std::move(job), whole ? std::string(name) : std::string()));
    return true;
  } catch (...) {
    return false;
  }
}

bool ipc_dispatch(CommandCall call) {
  const CommandSpec* spec = command_spec_find(call.command);
  if (spec == nullptr) return false;

  auto responder = std::make_shared<Responder>(spec->name, std::move(call.respond),
                                               std::move(call.respond_text));
  // Once the program ends the pages' calls are refused, told so; a Quit again changes nothing
  // and is answered.
  if (program_ending() && spec->name != "quit") {
    responder->answer(
        CommandAnswer::failure(std::string(spec->name) + " failed: " + kProgramEnding));
    return true;
  }
  json args = json::object();
  if (auto parsed = json_parse(call.args_json); parsed && parsed->is_object()) {
    args = std::move(*parsed);
  }

  if (spec->run != RunKind::now) {
    try {
      if (spec->run == RunKind::task) {
        // A task that writes is waited for at the end as the files' writes are.
        worker_pool().post(
            [spec, responder, args = std::move(args)] {
              responder->answer(command_run(*spec, args));
            },
            spec->reads ? JobKind::reads : JobKind::writes);
      } else {
        // The commands of one queue run in the order the page called them.
        file_queue(spec->queue)
            .post(std::make_unique<QueuedCall>(*spec, std::move(args), responder));
      }
    } catch (const std::exception& e) {
      responder->answer(CommandAnswer::failure(std::string(spec->name) + " failed: " + e.what()));
    }
    return true;
  }

  // Now-commands: on the main thread, answered before this returns.
  try {
    if (!platform::shell_installed() || platform::shell().on_main_thread()) {
      responder->answer(command_run(*spec, args));
    } else {
      responder->answer(platform::run_on_main([spec, &args] { return command_run(*spec, args); }));
    }
  } catch (const std::exception& e) {
    responder->answer(CommandAnswer::failure(std::string(spec->name) + " failed: " + e.what()));
  }
  return true;
}

}  // namespace tally
