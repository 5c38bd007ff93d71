#include "shell/position_file.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/app_paths.h"
#include "shell/commands.h"
#include "shell/panel_place.h"
#include "util/json.h"

namespace tally {

namespace {

// What is kept of one position file.
struct KeptPosition {
  std::optional<platform::Point> at;  // what the file holds, or will once its queue ran
  std::string text;                   // the file's bytes for `at`, when a write put it there
  std::filesystem::path path;         // where the last change goes
  Durability durability = Durability::durable;
};

// Held only to copy in or out and to queue a file's job, so that the jobs of one file are
// queued in the order of the changes they carry.
std::mutex g_positions_mutex;
std::map<std::string, KeptPosition, std::less<>>& kept_positions() {
  static auto* kept = new std::map<std::string, KeptPosition, std::less<>>();
  return *kept;
}

std::optional<std::filesystem::path> position_path(std::string_view file_name) {
  auto dir = data_dir_get();
  if (dir.empty()) return std::nullopt;
  return dir / file_name;
}

// Puts the file in line with the copy as it stands when the job runs. The job writes the file
// whole, so a run of changes made while the disk was slow ends in one write of the last of them.
void position_file_sync(const std::string& file_name) {
  bool saved = false;
  std::string text;
  std::filesystem::path path;
  Durability durability = Durability::durable;
  {
    std::lock_guard lock(g_positions_mutex);
    KeptPosition& kept = kept_positions()[file_name];
    saved = kept.at.has_value();
    text = kept.text;
    path = kept.path;
    durability = kept.durability;
  }
  if (!saved) {
    file_remove(path);
  } else if (!text.empty()) {  // a copy read from the file has nothing to write back
    file_write_atomic(path, text, 0600, durability);
  }
}

// `text`: the file's bytes for a saved position.
void position_change(std::string_view file_name, std::optional<platform::Point> at,
                     std::string text, Durability durability) {
  auto path = position_path(file_name);
  if (!path) return;
  std::lock_guard lock(g_positions_mutex);
  auto it = kept_positions().find(file_name);
  if (it == kept_positions().end()) {
    it = kept_positions().emplace(std::string(file_name), KeptPosition{}).first;
  }
  KeptPosition& kept = it->second;
  kept.at = at;
  kept.text = std::move(text);
  kept.path = std::move(*path);
  kept.durability = durability;
  // No thread for the queue: the next change tries again, and the copy holds meanwhile.
  file_queue_post(
      file_name, [name = it->first] { position_file_sync(name); }, true);
}

}  // namespace

std::optional<json> position_file_load(std::string_view file_name) {
  std::optional<platform::Point> at;
  std::optional<json> value;
  if (auto path = position_path(file_name)) {
    if (auto text = file_read(*path)) {
      value = json_parse(*text);
      if (value && value->is_object()) {
        auto x = value->find("x");
        auto y = value->find("y");
        if (x != value->end() && y != value->end() && x->is_number() && y->is_number()) {
          at = platform::Point{x->get<double>(), y->get<double>()};
        }
      }
    }
  }
  std::lock_guard lock(g_positions_mutex);
  KeptPosition& kept = kept_positions()[std::string(file_name)];
  kept.at = at;
  kept.text.clear();
  return value;
}

std::optional<platform::Point> position_file_read(std::string_view file_name) {
  std::optional<platform::Point> p;
  {
    std::lock_guard lock(g_positions_mutex);
    auto it = kept_positions().find(file_name);
    if (it != kept_positions().end()) p = it->second.at;
  }
  if (!p) return std::nullopt;
  if (!panel_position_accepted(
          p->x, p->y, platform::run_on_main([] { return platform::shell().monitors(); }))) {
    return std::nullopt;
  }
  return p;
}

void position_file_write(std::string_view file_name, int64_t x, int64_t y, Durability durability) {
  position_change(file_name, platform::Point{static_cast<double>(x), static_cast<double>(y)},
                  "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}", durability);
}

void position_file_remove(std::string_view file_name) {
  position_change(file_name, std::nullopt, {}, Durability::durable);
}

}  // namespace tally
