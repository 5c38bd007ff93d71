// The program's view of its environment variables. Everything reads variables through
// `env()`, so tests can hand the code a made-up environment without touching the process.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally {

class EnvView {
 public:
  virtual ~EnvView() = default;
  // The raw bytes of a variable, or nothing when it is unset.
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  // Every variable in the order the environment holds them.
  virtual std::vector<std::pair<std::string, std::string>> all() const = 0;
};

// The environment the process was started with: a variable the program set for itself
// (env_own_set) shows as it was before, or not at all where it was not set.
class ProcessEnv final : public EnvView {
 public:
  std::optional<std::string> get(const std::string& name) const override;
  std::vector<std::pair<std::string, std::string>> all() const override;
};

// A fixed set of variables, for tests.
class MapEnv final : public EnvView {
 public:
  MapEnv() = default;
  explicit MapEnv(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  void set(const std::string& name, const std::string& value) { vars_[name] = value; }
  void unset(const std::string& name) { vars_.erase(name); }
  std::optional<std::string> get(const std::string& name) const override;
  std::vector<std::pair<std::string, std::string>> all() const override;

 private:
  std::map<std::string, std::string> vars_;
};

// The environment every part of the program reads.
std::shared_ptr<const EnvView> env();

// Replaces the environment view until the guard goes out of scope (tests only).
class ScopedEnv {
 public:
  explicit ScopedEnv(std::shared_ptr<const EnvView> view);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::shared_ptr<const EnvView> previous_;
};

// Sets a variable in this process's own environment, for the program itself and what its
// libraries start on its behalf (the pages' web processes), while ProcessEnv, and so every
// program started for the user, keeps the value the user gave it, or none. Call it before
// other threads start.
void env_own_set(const std::string& name, const std::string& value);

// A variable's value when it is set and holds valid UTF-8 text.
std::optional<std::string> env_text(const std::string& name);

}  // namespace tally
