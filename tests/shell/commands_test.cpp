/*
 * Tests how calls are dispatched through the command table: each test sets bodies with
 * command_body_set, sends calls through test::dispatch or test::call, and checks each reply's
 * text, ok flag and answer count. The Dispatcher fixture installs a FakeShell as the platform
 * shell before each test and afterwards clears every body and the shell, so bodies set in one test
 * do not answer in the next. expected_commands gives each command's run kind, which decides
 * whether its body must run on the main thread, and valid_args builds arguments every reader
 * accepts. Tests that install the real bodies also touch the shared refresh_flags and put them
 * back at the end.
 */
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <map>
#include <set>

#include "core/events.h"
#include "core/refresh.h"
#include "core/slots.h"
#include "shell/commands_test_support.h"
#include "shell/shell_commands.h"
#include "support/eventually.h"
#include "support/fake_shell.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"
#include "util/regex.h"

namespace tally {
namespace {

using namespace std::chrono_literals;
using test::call;
using test::dispatch;

// The pages' contract: every command name and where it runs.
const std::map<std::string, RunKind>& expected_commands() {
  // The map is built once as a static; a table command missing from it makes the later `.at(name)`
  // throw, failing the thread test.
  constexpr RunKind N = RunKind::now;
  constexpr RunKind T = RunKind::task;
  constexpr RunKind Q = RunKind::queued;
  // clang-format off
  static const std::map<std::string, RunKind> m = {
      {"ack", N}, {"quit", N}, {"notify", N}, {"settings_read", Q}, {"settings_write", Q},
      {"set_aside_take", N},
      {"history_append", Q}, {"history_read", Q}, {"history_rewrite", Q}, {"history_drop", Q},
      {"history_judge", Q},
      {"resize_popover", N}, {"close_panel", N}, {"app_version", N}, {"is_pinned", N},
      {"set_pinned", Q}, {"autostart_get", Q}, {"autostart_set", Q}, {"is_store", N},
      {"error_reports_available", N}, {"error_report_lang", N}, {"report_js_error", T},
      {"open_link", N}, {"claude_login", N}, {"accounts_enable", N}, {"grok_set", N},
      {"providers_state", N}, {"provider_visibility_set", Q}, {"provider_open_app", N},
      {"set_dock", T}, {"strip_set", T}, {"strip_items", N}, {"set_strip_items", N},
      {"strip_resize", N}, {"strip_layout", N}, {"strip_layout_get", N}, {"strip_reorder", N},
      {"strip_open_panel", N}, {"strip_show_panel", N}, {"set_on_top", N},
      {"set_tray_items", N}, {"tray_visible", N}, {"ready", T}, {"refresh", T},
      {"demo_set", T}, {"accounts_state", T}, {"account_add", T}, {"account_login", T},
      {"account_remove", T}, {"manus_key_state", T}, {"manus_key_save", T},
      // The two key removals touch the credential store, which never runs on the main thread.
      {"manus_key_remove", T}, {"providers_detect", T}, {"provider_key_save", T},
      {"provider_key_state", T}, {"provider_key_remove", T}, {"github_device_state", T},
      {"github_device_start", T}, {"github_device_cancel", N}, {"github_sign_out", T},
      {"autostart_state", Q}, {"start_now_state", Q}, {"start_now", T}, {"check_update", T},
      {"install_update", T}, {"ntfy_send", T}, {"ntfy_host", N},
  };
  // clang-format on
  return m;
}

// Arguments that every reader of the row accepts.
json valid_args(const CommandSpec& spec) {
  // One value per argument type; for ack, whose `at` is read as an integer, this gives {"at":7}.
  json args = json::object();
  for (const auto& arg : spec.args) {
    const std::string key(arg.key);
    switch (arg.type) {
      case ArgType::text:
        args[key] = "x";
        break;
      case ArgType::boolean:
        args[key] = true;
        break;
      case ArgType::number:
        args[key] = 1.5;
        break;
      case ArgType::integer:
        args[key] = 7;
        break;
      // Left out, since an optional number may be absent.
      case ArgType::optional_number:
        break;
      case ArgType::text_list:
        args[key] = json::array({"a"});
        break;
      case ArgType::any:
        args[key] = json::array();
        break;
    }
  }
  return args;
}

class Dispatcher : public testing::Test {
 protected:
  void SetUp() override { platform::shell_set(shell_); }
  // Bodies live in the global table, so each one is reset to the empty function, which brings back
  // the "is not available yet" answer before the shell is removed.
  void TearDown() override {
    for (const auto& spec : command_table()) command_body_set(spec.name, {});
    platform::shell_set(nullptr);
  }
  std::shared_ptr<test::FakeShell> shell_ = std::make_shared<test::FakeShell>();
};

// The names of the commands the pages send: every `invoke("<name>"` in their sources.
std::set<std::string> page_command_names() {
  namespace fs = std::filesystem;
  // The page sources are looked for two folders above the fixtures folder; if that folder is
  // missing, or the pattern cannot be built, the set stays empty and the test using it fails on
  // that.
  const fs::path sources = fs::path(TALLYMERE_FIXTURES).parent_path().parent_path() / "ui" / "src";
  // Matches the first string argument of an invoke call made of lowercase letters and underscores,
  // so `invoke("app_version", …)` yields app_version; a name built at run time is not seen.
  const Regex* call = regex_cached(R"re(\binvoke\(\s*"([a-z_]+)")re");
  std::set<std::string> names;
  if (call == nullptr || !fs::is_directory(sources)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ts") continue;
    const std::string text = file_read(entry.path()).value_or("");
    for (const auto& m : call->find_all(text).value_or(std::vector<RegexMatch>{})) {
      names.emplace(m.group(text, 1));
    }
  }
  return names;
}

// A name twice in the table leaves the second row unreachable; a command a page sends that
// the table lacks fails on every call.
TEST_F(Dispatcher, TheTableHoldsEveryCommandOnceAndEveryCommandThePagesSend) {
  std::set<std::string> table;
  for (const auto& spec : command_table()) {
    // insert answers false as its second value for a name already seen, which flags the repeat.
    EXPECT_TRUE(table.insert(std::string(spec.name)).second) << "twice: " << spec.name;
  }
  const auto sent = page_command_names();
  ASSERT_FALSE(sent.empty()) << "no page sources found";
  for (const auto& name : sent) {
    EXPECT_TRUE(table.contains(name)) << "the pages send " << name << ", which the table lacks";
  }
}

TEST_F(Dispatcher, EveryCommandReachesItsOwnBodyOnItsThreadAndIsAnsweredOnce) {
  struct Seen {
    std::mutex m;
    std::map<std::string, std::pair<int, bool>> calls;  // body runs, ran on the main thread
  };
  auto seen = std::make_shared<Seen>();
  for (const auto& spec : command_table()) {
    // Each body answers with its own command's name, so a reply equal to the JSON-encoded name
    // proves that this command's body, and no other, answered it; the shared pointers keep the
    // record and shell alive for bodies that run on other threads.
    command_body_set(spec.name, [seen, shell = shell_](const CommandArgs& a) {
      std::lock_guard lock(seen->m);
      auto& entry = seen->calls[std::string(a.command())];
      ++entry.first;
      entry.second = shell->on_main_thread();
      return CommandAnswer::value(std::string(a.command()));
    });
  }
  std::vector<std::pair<std::string, test::Dispatched>> calls;
  for (const auto& spec : command_table()) {
    calls.emplace_back(std::string(spec.name), dispatch(std::string(spec.name), valid_args(spec)));
  }
  // All calls are sent before any reply is awaited, so task and queued bodies can run side by
  // side.
  for (auto& [name, d] : calls) {
    EXPECT_TRUE(d.handled) << name;
    ASSERT_TRUE(d.reply->wait()) << name;
    EXPECT_TRUE(d.reply->ok()) << name << ": " << d.reply->text();
    EXPECT_EQ(d.reply->text(), json(name).dump());
  }
  // Work still posted to the main thread runs here, so the answer and run counts are read only
  // once nothing more is queued.
  shell_->drain();
  std::lock_guard lock(seen->m);
  for (auto& [name, d] : calls) {
    EXPECT_EQ(d.reply->count(), 1) << name;
    EXPECT_EQ(seen->calls[name].first, 1) << name;
    // Task and queued commands must both have run off the main thread; only now commands run on
    // it.
    const bool now = expected_commands().at(name) == RunKind::now;
    EXPECT_EQ(seen->calls[name].second, now) << name << " ran on the wrong thread";
  }
}

// No body is set, so every table command answers with the fixed failure text rather than success.
TEST_F(Dispatcher, ACommandWithoutABodySaysSoInsteadOfSucceeding) {
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    auto answer = call(name, valid_args(spec));
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.text, name + " is not available yet");
  }
}

// Each message names the first failing key in table order, the command and the reason. Arguments
// that are not an object, such as "[5]" or "not json", read as a missing key; 1e3 is rejected as
// the floating point 1000.0 even though it is whole; and 18446744073709551615 does not fit an i64.
TEST_F(Dispatcher, ArgumentFailuresNameTheKeyTheCommandAndTheReason) {
  const struct {
    const char* command;
    const char* args;
    const char* text;
  } cases[] = {
      {"ack", "{}", "invalid args `at` for command `ack`: missing required key at"},
      {"ack", R"({"at":1.5})",
       "invalid args `at` for command `ack`: invalid type: floating point `1.5`, expected i64"},
      {"ack", R"({"at":1e3})",
       "invalid args `at` for command `ack`: invalid type: floating point `1000.0`, expected i64"},
      {"ack", R"({"at":"5"})",
       "invalid args `at` for command `ack`: invalid type: string \"5\", expected i64"},
      {"ack", R"({"at":null})",
       "invalid args `at` for command `ack`: invalid type: null, expected i64"},
      {"ack", R"({"at":[1]})",
       "invalid args `at` for command `ack`: invalid type: sequence, expected i64"},
      {"ack", R"({"at":18446744073709551615})",
       "invalid args `at` for command `ack`: invalid value: integer `18446744073709551615`, "
       "expected i64"},
      {"ack", "[5]", "invalid args `at` for command `ack`: missing required key at"},
      {"ack", "not json", "invalid args `at` for command `ack`: missing required key at"},
      // The first failing key in table order is the one named.
      {"ntfy_send", R"({"message":"m"})",
       "invalid args `topic` for command `ntfy_send`: missing required key topic"},
      {"notify", R"({"title":5,"body":true})",
       "invalid args `title` for command `notify`: invalid type: integer `5`, expected a string"},
      {"notify", R"({"title":"t","body":true})",
       "invalid args `body` for command `notify`: invalid type: boolean `true`, expected a string"},
      {"settings_write", R"({"text":{"a":1}})",
       "invalid args `text` for command `settings_write`: invalid type: map, expected a string"},
      {"set_dock", R"({"on":1})",
       "invalid args `on` for command `set_dock`: invalid type: integer `1`, expected a boolean"},
      {"resize_popover", R"({"height":"400"})",
       "invalid args `height` for command `resize_popover`: invalid type: string \"400\", expected "
       "f64"},
      {"strip_resize", R"({"width":10,"height":"x"})",
       "invalid args `height` for command `strip_resize`: invalid type: string \"x\", expected "
       "f64"},
      {"strip_resize", R"({"height":1})",
       "invalid args `width` for command `strip_resize`: missing required key width"},
      {"strip_reorder", R"({"ids":["a",3]})",
       "invalid args `ids` for command `strip_reorder`: invalid type: integer `3`, expected a "
       "string"},
      {"strip_reorder", R"({"ids":"a"})",
       "invalid args `ids` for command `strip_reorder`: invalid type: string \"a\", expected a "
       "sequence"},
      {"set_tray_items", "{}",
       "invalid args `items` for command `set_tray_items`: missing required key items"},
      {"demo_set", R"({"on":"yes"})",
       "invalid args `on` for command `demo_set`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  // Every body counts its runs, so a count still at zero proves each bad call was refused before
  // any body ran.
  int bodies_run = 0;
  for (const auto& spec : command_table()) {
    command_body_set(spec.name, [&bodies_run](const CommandArgs&) {
      ++bodies_run;
      return CommandAnswer::null();
    });
  }
  for (const auto& c : cases) {
    auto d = dispatch(c.command, std::string(c.args));
    ASSERT_TRUE(d.handled) << c.command;
    ASSERT_TRUE(d.reply->wait()) << c.command;
    EXPECT_FALSE(d.reply->ok()) << c.command << " " << c.args;
    EXPECT_EQ(d.reply->text(), c.text);
  }
  // Queued and task replies are awaited above, but any main-thread work is run here before the
  // count is read.
  shell_->drain();
  EXPECT_EQ(bodies_run, 0);
}

// The number reader takes the integer 400 as 400.0, a null or absent optional number reads as
// absent, keys the body does not read are ignored, INT64_MAX passes through the integer reader
// unchanged, and an empty list is accepted.
TEST_F(Dispatcher, ReadersConvertWhatTheyAccept) {
  json got;
  command_body_set("resize_popover", [&got](const CommandArgs& a) {
    got = a.number("height");
    return CommandAnswer::null();
  });
  command_body_set("strip_resize", [&got](const CommandArgs& a) {
    auto h = a.optional_number("height");
    auto s = a.optional_number("shift");
    got = json::array({a.number("width"), h ? json(*h) : json(), s ? json(*s) : json()});
    return CommandAnswer::null();
  });
  command_body_set("ack", [&got](const CommandArgs& a) {
    got = a.integer("at");
    return CommandAnswer::null();
  });
  command_body_set("strip_reorder", [&got](const CommandArgs& a) {
    got = a.texts("ids");
    return CommandAnswer::null();
  });

  EXPECT_TRUE(call("resize_popover", json{{"height", 400}}).ok);
  EXPECT_EQ(got, json(400.0));
  // With width 220 and height null, and shift absent, the body builds [220.0, null, null].
  EXPECT_TRUE(call("strip_resize", json{{"width", 220}, {"height", nullptr}}).ok);
  EXPECT_EQ(got, json::array({220.0, nullptr, nullptr}));
  EXPECT_TRUE(call("strip_resize", json{{"width", 220.5}, {"height", 40}, {"shift", -64}}).ok);
  EXPECT_EQ(got, json::array({220.5, 40.0, -64.0}));
  EXPECT_TRUE(call("ack", json{{"at", -5}, {"unread", "ignored"}}).ok);
  EXPECT_EQ(got, json(-5));
  EXPECT_TRUE(call("ack", json{{"at", INT64_MAX}}).ok);
  EXPECT_EQ(got, json(INT64_MAX));
  EXPECT_TRUE(call("strip_reorder", json{{"ids", json::array()}}).ok);
  EXPECT_EQ(got, json::array());
}

// Uses the real ack body: each mistyped call fails and leaves last_ack_ms at 42, and only the
// valid call stores its value; the flag is set back to 0 since refresh_flags outlives the test.
TEST_F(Dispatcher, AMistypedAckChangesNothing) {
  core_commands_install();
  refresh_flags().last_ack_ms = 42;
  for (const char* args : {"{}", R"({"at":1.5})", R"({"at":"99"})"}) {
    auto d = dispatch("ack", std::string(args));
    ASSERT_TRUE(d.reply->wait());
    EXPECT_FALSE(d.reply->ok()) << args;
    EXPECT_EQ(refresh_flags().last_ack_ms, 42) << args;
  }
  auto answer = call("ack", json{{"at", 1700000000123}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(refresh_flags().last_ack_ms, 1700000000123);
  refresh_flags().last_ack_ms = 0;
}

TEST_F(Dispatcher, NamesAreMatchedExactly) {
  for (const auto& spec : command_table()) {
    command_body_set(spec.name, [](const CommandArgs&) { return CommandAnswer::null(); });
  }
  // Names are matched case-sensitively and untrimmed; an unmatched name is not handled and gets no
  // reply at all, which the count of zero shows.
  for (const char* name : {"Quit", "quit ", " quit", "QUIT", "", "quit\n", "unknown"}) {
    auto d = dispatch(name, std::string("{}"));
    EXPECT_FALSE(d.handled) << "'" << name << "'";
    shell_->drain();
    EXPECT_EQ(d.reply->count(), 0) << "'" << name << "'";
  }
  EXPECT_TRUE(dispatch("quit", std::string("{}")).handled);
}

TEST_F(Dispatcher, ABlockedTaskNeverDelaysNowCommands) {
  // started makes sure the task body is already running before the now commands go out; release
  // keeps it blocked until the checks are done.
  std::latch started(1);
  std::latch release(1);
  command_body_set("check_update", [&](const CommandArgs&) {
    started.count_down();
    release.wait();
    return CommandAnswer::value(json{{"newer", false}});
  });
  command_body_set("app_version", [](const CommandArgs&) { return CommandAnswer::value("v"); });

  auto blocked = dispatch("check_update", json::object());
  EXPECT_TRUE(blocked.handled);  // returned while its body waits
  started.wait();
  for (int i = 0; i < 3; ++i) {
    auto now = dispatch("app_version", json::object());
    // Now-commands are answered before the dispatcher returns.
    EXPECT_EQ(now.reply->count(), 1);
    EXPECT_EQ(now.reply->text(), "\"v\"");
  }
  // Dispatching a second task while the first is blocked must still return, and the first stays
  // unanswered until released.
  auto second = dispatch("check_update", json::object());  // another task is not held up
  EXPECT_EQ(blocked.reply->count(), 0);
  release.count_down();
  ASSERT_TRUE(blocked.reply->wait());
  ASSERT_TRUE(second.reply->wait());
  EXPECT_EQ(blocked.reply->text(), R"({"newer":false})");
  EXPECT_EQ(blocked.reply->count(), 1);
}

TEST_F(Dispatcher, ANowCommandDeliveredOnTheMainThreadRunsThere) {
  bool on_main = false;
  command_body_set("is_store", [&](const CommandArgs&) {
    on_main = shell_->on_main_thread();
    return CommandAnswer::value(false);
  });
  // The dispatch itself happens on the main thread via post_to_main, and the promise carries its
  // result back to the test thread.
  std::promise<test::Dispatched> result;
  shell_->post_to_main([&] { result.set_value(dispatch("is_store", json::object())); });
  auto d = result.get_future().get();
  EXPECT_EQ(d.reply->count(), 1);
  EXPECT_EQ(d.reply->text(), "false");
  EXPECT_TRUE(on_main);
}

// A body that throws a standard exception is answered with its name, "failed: " and the
// exception's text; anything else thrown gives only the name and "failed".
TEST_F(Dispatcher, AThrowingBodyIsAnsweredOnceWithItsError) {
  command_body_set("check_update", [](const CommandArgs&) -> CommandAnswer {
    throw std::runtime_error("network down");
  });
  command_body_set("app_version", [](const CommandArgs&) -> CommandAnswer { throw 5; });
  auto task = call("check_update");
  EXPECT_FALSE(task.ok);
  EXPECT_EQ(task.text, "check_update failed: network down");
  auto now = call("app_version");
  EXPECT_FALSE(now.ok);
  EXPECT_EQ(now.text, "app_version failed");
}

// Setting a body for a name that differs from the table only in case throws; setting the empty
// function removes a body, and the command answers as not available again.
TEST_F(Dispatcher, OnlyTableNamesTakeBodies) {
  EXPECT_THROW(command_body_set("Quit", [](const CommandArgs&) { return CommandAnswer::null(); }),
               std::logic_error);
  command_body_set("quit", [](const CommandArgs&) { return CommandAnswer::value(1); });
  EXPECT_EQ(call("quit").text, "1");
  command_body_set("quit", {});
  EXPECT_EQ(call("quit").text, "quit is not available yet");
}

TEST_F(Dispatcher, TwoRefreshCallsAreBothAnswered) {
  test::TempDir home;
  // HOME and PATH point at an empty temporary folder, so the refresh pass finds nothing of the
  // real machine.
  ScopedEnv env(std::make_shared<MapEnv>(std::map<std::string, std::string>{
      {"HOME", home.path().string()}, {"PATH", home.path().string()}}));
  auto sink = std::make_shared<test::RecordingSink>();
  event_sink_set(sink);
  shared_state_reset();
  refresh_flags().demo = true;  // a pass that reads nothing and emits its snapshot
  core_commands_install();

  // Both refresh calls are sent before either is awaited, so the second arrives while the first
  // may still be running, and each must still get its own "null" answer.
  auto first = dispatch("refresh", json::object());
  auto second = dispatch("refresh", json::object());
  ASSERT_TRUE(first.reply->wait());
  ASSERT_TRUE(second.reply->wait());
  EXPECT_TRUE(first.reply->ok());
  EXPECT_TRUE(second.reply->ok());
  EXPECT_EQ(first.reply->text(), "null");
  EXPECT_GE(sink->payloads("snapshot").size(), 1u);
  // The pass is awaited to finish before the demo flag, sink and shared state are cleared, so it
  // does not run on into the next test.
  EXPECT_TRUE(test::eventually([] { return !refresh_flags().running; }));
  refresh_flags().demo = false;
  event_sink_set(nullptr);
  shared_state_reset();
}

}  // namespace
}  // namespace tally
