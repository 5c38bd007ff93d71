/*
 * Reads environment variables through a swappable view. The process view shows each variable the
 * program set for itself with the value it had before the first such set, while a map view serves
 * tests. env() hands out the current view under its own mutex, and env_text keeps only values that
 * are valid UTF-8.
 */
#include "util/env.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "util/utf8.h"

extern char** environ;

namespace tally {

namespace {

// The variables the program set for itself, each with the value it had before (none: unset).
std::mutex g_own_mutex;
std::map<std::string, std::optional<std::string>>& own_vars() {
  static std::map<std::string, std::optional<std::string>> vars;
  return vars;
}

}  // namespace

void env_own_set(const std::string& name, const std::string& value) {
  std::lock_guard lock(g_own_mutex);
  // Only the first own set records the earlier value, so later sets never overwrite what the user
  // gave.
  if (!own_vars().contains(name)) {
    const char* before = std::getenv(name.c_str());
    own_vars().emplace(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> ProcessEnv::get(const std::string& name) const {
  {
    std::lock_guard lock(g_own_mutex);
    // A recorded entry wins even when empty: a variable that was unset before its own set reads as
    // unset.
    if (auto it = own_vars().find(name); it != own_vars().end()) return it->second;
  }
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::vector<std::pair<std::string, std::string>> ProcessEnv::all() const {
  std::vector<std::pair<std::string, std::string>> out;
  std::lock_guard lock(g_own_mutex);
  // Holding the own-variable lock keeps env_own_set from changing environ during the walk.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Entries without '=' or with an empty name are skipped.
    if (eq == nullptr || eq == *e) continue;
    std::string name(*e, static_cast<std::size_t>(eq - *e));
    auto own = own_vars().find(name);
    if (own == own_vars().end()) {
      out.emplace_back(std::move(name), std::string(eq + 1));
    } else if (own->second) {
      out.emplace_back(std::move(name), *own->second);
    }
  }
  return out;
}

std::optional<std::string> MapEnv::get(const std::string& name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, std::string>> MapEnv::all() const {
  return {vars_.begin(), vars_.end()};
}

namespace {
std::mutex g_env_mutex;
std::shared_ptr<const EnvView>& current_env() {
  static std::shared_ptr<const EnvView> view = std::make_shared<ProcessEnv>();
  return view;
}
}  // namespace

std::shared_ptr<const EnvView> env() {
  std::lock_guard lock(g_env_mutex);
  return current_env();
}

ScopedEnv::ScopedEnv(std::shared_ptr<const EnvView> view) {
  std::lock_guard lock(g_env_mutex);
  previous_ = current_env();
  current_env() = std::move(view);
}

ScopedEnv::~ScopedEnv() {
  std::lock_guard lock(g_env_mutex);
  current_env() = std::move(previous_);
}

std::optional<std::string> env_text(const std::string& name) {
  auto v = env()->get(name);
  // Unset and non-UTF-8 values both give nothing.
  if (!v || !utf8_valid(*v)) return std::nullopt;
  return v;
}

}  // namespace tally
