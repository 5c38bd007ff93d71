// Shared pieces of the desktop tests: GTK started once per process, a bounded main-loop
// pump, a test page set served through the shell, and a command handler that records calls.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gtk/gtk_shell.h"
#include "util/json.h"

namespace tally::test {

using namespace tally::platform;
using namespace std::chrono_literals;

inline constexpr const char* kTestPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-src 'none'";

// Runs the default main context until `done` holds or the time is up; answers `done()`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A ticking source so a blocking iteration wakes up to look at the clock.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(tick);
  return ok;
}

// Runs every job already queued on the main loop.
inline void pump_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Starts GTK once for the whole test program.
inline bool gtk_started() {
  static bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

// A text of many of the wire's pieces, more than go at a time, with characters beyond ASCII
// and beyond 16 bits (every line is 24 bytes; pieces are cut by bytes, so some end inside a
// character).
inline const std::string& long_text() {
  static const std::string text = [] {
    std::string t;
    const std::string line = "n\"\\ \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80 </script>\n";
    while (t.size() < (std::size_t{16} << 20)) t += line;
    return t;
  }();
  return text;
}

// One recorded command from a page.
struct Recorded {
  std::string window, command;
  json args;
};

// The command handler of the page tests: records every call, answers "echo" with its
// arguments, "fail" with the failure "boom", "later" from another thread, "twice" twice,
// "long" with `long_text()` through the plain-text path, drops "drop" unanswered, does not
// know "nope"; any other command answers null.
class Recorder {
 public:
  std::function<bool(CommandCall)> handler() {
    return [this](CommandCall call) {
      {
        std::lock_guard lock(mutex_);
        calls_.push_back({call.window, call.command, json_parse(call.args_json).value_or(json())});
      }
      const std::string& c = call.command;
      if (c == "nope") return false;
      if (c == "echo")
        call.respond(true, call.args_json);
      else if (c == "long")
        call.respond_text(text_source_of(long_text()));
      else if (c == "fail")
        call.respond(false, "boom");
      else if (c == "twice") {
        call.respond(true, "1");
        call.respond(true, "2");
      } else if (c == "later") {
        std::thread([respond = call.respond] { respond(true, "\"from a thread\""); }).detach();
      } else if (c == "drop") {
        // no answer
      } else {
        call.respond(true, "null");
      }
      return true;
    };
  }

  std::vector<Recorded> calls(const std::string& command) const {
    std::lock_guard lock(mutex_);
    std::vector<Recorded> out;
    for (const auto& r : calls_) {
      if (r.command == command) out.push_back(r);
    }
    return out;
  }
  size_t count(const std::string& command) const { return calls(command).size(); }
  size_t count(const std::string& command, const std::string& window) const {
    size_t n = 0;
    for (const auto& r : calls(command)) n += r.window == window ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Recorded> calls_;
};

// Exact-key asset source over a fixed table; remembers every key it was asked for.
class TestAssets {
 public:
  explicit TestAssets(std::map<std::string, Asset> files) : files_(std::move(files)) {}
  AssetSource source() {
    return [this](std::string_view key) -> std::optional<Asset> {
      {
        std::lock_guard lock(mutex_);
        asked_.emplace_back(key);
      }
      auto it = files_.find(std::string(key));
      if (it == files_.end()) return std::nullopt;
      return it->second;
    };
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::map<std::string, Asset> files_;
  mutable std::mutex mutex_;
  std::vector<std::string> asked_;
};

}  // namespace tally::test
