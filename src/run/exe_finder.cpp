/*
 * Locates a tool's executable by probing the file system in a fixed order. exe_candidates_find
 * checks fixed paths from tool_exe_candidates, then the PATH folders from path_dirs_split.
 * tool_exe_find then falls back to node version manager folders and the system folders, searched
 * with path_dirs_search. The helpers read environment variables, ~/.npmrc and folder listings but
 * change nothing, and they order version folder names numerically, newest first.
 */
#include "run/exe_finder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include "util/env.h"
#include "util/files.h"
#include "util/home_dir.h"

namespace tally {

std::vector<std::string> path_dirs_split(std::string_view path_value) {
  std::vector<std::string> dirs;
  std::size_t start = 0;
  // Looping while start <= size still yields an empty last entry after a trailing ':', which is
  // then dropped. "/a::b:/c" gives {"/a", "/c"}.
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    std::string_view entry = path_value.substr(start, end - start);
    // Quotes are removed only as a pair around the whole entry; an entry with a lone leading quote
    // does not start with '/' and is dropped.
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    start = end + 1;
  }
  return dirs;
}

std::optional<std::string> path_dirs_search(const std::string& dir,
                                            const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // An empty name is skipped, so the folder itself is never tested.
    if (name.empty()) continue;
    std::string path = dir;
    // A slash is added only when missing, so "/usr/bin" and "/usr/bin/" both give "/usr/bin/name".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    struct stat st {};
    // stat follows symbolic links, so a link to an executable file counts; access checks execute
    // permission for this process's user.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> exe_candidates_find(std::vector<std::string> candidates,
                                               const std::vector<std::string>& names) {
  for (auto& candidate : candidates) {
    struct stat st {};
    // A candidate only has to exist and is not checked for being executable; the by-value vector
    // lets it be moved out.
    if (!candidate.empty() && ::stat(candidate.c_str(), &st) == 0) return std::move(candidate);
  }
  auto path = env()->get("PATH");
  // Without PATH this ends, but tool_exe_find still searches its own folders afterwards.
  if (!path) return std::nullopt;
  for (const auto& dir : path_dirs_split(*path)) {
    if (auto hit = path_dirs_search(dir, names)) return hit;
  }
  return std::nullopt;
}

namespace {

// The numbers of a version name, "v20.11.1" -> {20, 11, 1}; nothing for another name.
std::optional<std::vector<unsigned long>> version_numbers(std::string_view name) {
  if (!name.empty() && name.front() == 'v') name.remove_prefix(1);
  std::vector<unsigned long> numbers;
  while (!name.empty()) {
    unsigned long n = 0;
    // from_chars reads the leading digits: "lts" fails here, and "20x" parses 20, then fails the
    // '.' check below.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec != std::errc()) return std::nullopt;
    numbers.push_back(n);
    name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    if (name.empty()) break;
    if (name.front() != '.') return std::nullopt;
    name.remove_prefix(1);
    // A trailing dot such as "20." is rejected, so every dot must be followed by digits.
    if (name.empty()) return std::nullopt;
  }
  // An empty name or a bare "v" yields no numbers, so it is not a version.
  if (numbers.empty()) return std::nullopt;
  return numbers;
}

std::string_view ascii_trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of the last "prefix = ..." line of an npmrc text.
std::optional<std::string> npmrc_prefix(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = ascii_trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Blank lines, ';' and '#' comments, and '[section]' headers are skipped.
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || ascii_trim(line.substr(0, eq)) != "prefix") continue;
    std::string_view value = ascii_trim(line.substr(eq + 1));
    // One matching pair of single or double quotes is removed, so prefix = "~/npm" gives ~/npm.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // Each match overwrites found, so the last prefix line wins.
    found = std::string(value);
  }
  return found;
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A variable that names an absolute folder, else the fallback (which may be empty).
std::string dir_from_env(const char* name, std::string fallback) {
  auto value = env_text(name);
  if (value && !value->empty() && value->front() == '/') return *value;
  return fallback;
}

// <root>/<version>/<tail> for each version folder under root, newest first.
void version_dirs_push(std::vector<std::string>& out, const std::string& root,
                       std::string_view tail) {
  if (root.empty() || !is_dir(root)) return;
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code constructor reports a root that cannot be opened through ec instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    names.push_back(entry.path().filename().string());
  }
  versions_sort_newest_first(names);
  for (const auto& name : names) {
    std::string dir = root + "/" + name + std::string(tail);
    // A version folder without the tail folder is skipped.
    if (is_dir(dir)) out.push_back(std::move(dir));
  }
}

}  // namespace

void versions_sort_newest_first(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto va = version_numbers(a);
    auto vb = version_numbers(b);
    // Vectors compare element by element: {20,11,1} comes before {20,9,0} because 11 > 9, and
    // before {20,11} because a longer vector beats its own prefix.
    if (va && vb) return *va > *vb;
    // A version always comes before a non-version; the stable sort keeps equal versions in listing
    // order.
    if (va || vb) return va.has_value();
    return a < b;
  });
}

std::vector<std::string> node_manager_bin_dirs(const std::optional<std::string>& home) {
  // A home counts only when absolute; otherwise every home-relative fallback is an empty string.
  const bool has_home = home && !home->empty() && home->front() == '/';
  auto under_home = [&](std::string_view rest) {
    return has_home ? *home + std::string(rest) : std::string();
  };
  std::vector<std::string> out;

  version_dirs_push(out, dir_from_env("NVM_DIR", under_home("/.nvm")) + "/versions/node", "/bin");

  std::string fnm = dir_from_env("FNM_DIR", "");
  // The fnm fallbacks apply only when FNM_DIR is not an absolute folder. The first existing one
  // wins, with the XDG data home before ~/.fnm.
  if (fnm.empty()) {
    const std::string data_home = dir_from_env("XDG_DATA_HOME", under_home("/.local/share"));
    for (const std::string& candidate :
         {data_home.empty() ? std::string() : data_home + "/fnm", under_home("/.fnm")}) {
      if (!candidate.empty() && is_dir(candidate)) {
        fnm = candidate;
        break;
      }
    }
  }
  if (!fnm.empty()) version_dirs_push(out, fnm + "/node-versions", "/installation/bin");

  for (std::string dir : {dir_from_env("VOLTA_HOME", under_home("/.volta")) + "/bin",
                          dir_from_env("PNPM_HOME", under_home("/.local/share/pnpm")),
                          dir_from_env("BUN_INSTALL", under_home("/.bun")) + "/bin"}) {
    if (!dir.empty() && dir.front() == '/' && is_dir(dir)) out.push_back(std::move(dir));
  }
  return out;
}

std::optional<std::string> npm_prefix_get() {
  auto home = home_dir_absolute();
  std::optional<std::string> prefix;
  // The upper-case name is checked first, and a set but empty value is passed over.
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
  // Only a leading "~/" is expanded: with home /home/u, "~/npm" becomes /home/u/npm. Without a
  // home, the prefix is dropped.
  if (prefix->rfind("~/", 0) == 0) {
    if (!home) return std::nullopt;
    *prefix = *home + prefix->substr(1);
  }
  if (prefix->front() != '/') return std::nullopt;
  while (prefix->size() > 1 && prefix->back() == '/') prefix->pop_back();
  return prefix;
}

std::vector<std::string> tool_exe_candidates(const ToolPlaces& places) {
  std::vector<std::string> candidates;
  if (auto home = home_dir_absolute()) {
    for (const auto& file : places.home_files) candidates.push_back(*home + file);
  }
  if (auto prefix = npm_prefix_get(); prefix && !places.names.empty()) {
    // A root prefix contributes nothing, giving /bin/<name> rather than //bin/<name>; only the
    // first name is tried here.
    candidates.push_back((*prefix == "/" ? std::string() : *prefix) + "/bin/" + places.names[0]);
  }
  return candidates;
}

std::optional<std::string> tool_exe_find(const ToolPlaces& places) {
  // Each stage returns on its first hit, so a fixed candidate or a PATH match beats the node
  // manager folders and the system folders.
  if (auto found = exe_candidates_find(tool_exe_candidates(places), places.names)) return found;
  for (const auto& dir : node_manager_bin_dirs(home_dir_absolute())) {
    if (auto found = path_dirs_search(dir, places.names)) return found;
  }
  for (const char* dir : kToolSystemDirs) {
    if (auto found = path_dirs_search(dir, places.names)) return found;
  }
  return std::nullopt;
}

}  // namespace tally
