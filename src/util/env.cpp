#include "util/env.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/utf8.h"

extern char** environ;

namespace tally {

std::optional<std::string> ProcessEnv::get(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::vector<std::pair<std::string, std::string>> ProcessEnv::all() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr || eq == *e) continue;
    out.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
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
  if (!v || !utf8_valid(*v)) return std::nullopt;
  return v;
}

}  // namespace tally
