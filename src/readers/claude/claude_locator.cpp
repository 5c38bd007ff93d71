#include "readers/claude/claude_locator.h"

#include <string_view>

#include "run/exe_finder.h"
#include "util/env.h"
#include "util/files.h"
#include "util/home_dir.h"

namespace tally {

namespace {

std::string_view ascii_trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string> absolute_home() {
  auto home = home_dir_get();
  if (!home || home->front() != '/') return std::nullopt;
  return home;
}

// The value of the last "prefix = ..." line of an npmrc text.
std::optional<std::string> npmrc_prefix(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = ascii_trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || ascii_trim(line.substr(0, eq)) != "prefix") continue;
    std::string_view value = ascii_trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = std::string(value);
  }
  return found;
}

}  // namespace

std::optional<std::string> npm_prefix_get() {
  auto home = absolute_home();
  std::optional<std::string> prefix;
  for (const char* name : {"NPM_CONFIG_PREFIX", "npm_config_prefix"}) {
    auto value = env_text(name);
    if (value && !value->empty()) {
      prefix = std::move(value);
      break;
    }
  }
  if (!prefix && home) {
    if (auto text = file_read(*home + "/.npmrc")) prefix = npmrc_prefix(*text);
  }
  if (!prefix || prefix->empty()) return std::nullopt;
  if (prefix->rfind("~/", 0) == 0) {
    if (!home) return std::nullopt;
    *prefix = *home + prefix->substr(1);
  }
  if (prefix->front() != '/') return std::nullopt;
  while (prefix->size() > 1 && prefix->back() == '/') prefix->pop_back();
  return prefix;
}

std::vector<std::string> claude_exe_candidates() {
  std::vector<std::string> candidates;
  if (auto home = absolute_home()) {
    candidates.push_back(*home + "/.local/bin/claude");
    candidates.push_back(*home + "/.claude/local/claude");
  }
  if (auto prefix = npm_prefix_get()) {
    candidates.push_back((*prefix == "/" ? std::string() : *prefix) + "/bin/claude");
  }
  return candidates;
}

std::optional<std::string> claude_exe_find() {
  if (auto found = exe_candidates_find(claude_exe_candidates(), {"claude"})) return found;
  for (const auto& dir : node_manager_bin_dirs(absolute_home())) {
    if (auto found = path_dirs_search(dir, {"claude"})) return found;
  }
  for (const char* dir : kClaudeSystemDirs) {
    if (auto found = path_dirs_search(dir, {"claude"})) return found;
  }
  return std::nullopt;
}

}  // namespace tally
