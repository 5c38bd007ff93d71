#include "shell/position_file.h"

#include <filesystem>
#include <string>

#include "core/app_paths.h"
#include "shell/panel_place.h"
#include "util/json.h"

namespace tally {

namespace {

std::optional<std::filesystem::path> position_path(std::string_view file_name) {
  auto dir = data_dir_get();
  if (dir.empty()) return std::nullopt;
  return dir / file_name;
}

}  // namespace

std::optional<platform::Point> position_file_read(std::string_view file_name) {
  auto path = position_path(file_name);
  if (!path) return std::nullopt;
  auto text = file_read(*path);
  if (!text) return std::nullopt;
  auto value = json_parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  auto x = value->find("x");
  auto y = value->find("y");
  if (x == value->end() || y == value->end() || !x->is_number() || !y->is_number()) {
    return std::nullopt;
  }
  const platform::Point p{x->get<double>(), y->get<double>()};
  if (!panel_position_accepted(
          p.x, p.y, platform::run_on_main([] { return platform::shell().monitors(); }))) {
    return std::nullopt;
  }
  return p;
}

void position_file_write(std::string_view file_name, int64_t x, int64_t y, Durability durability) {
  auto path = position_path(file_name);
  if (!path) return;
  file_write_atomic(*path, "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}",
                    0600, durability);
}

void position_file_remove(std::string_view file_name) {
  if (auto path = position_path(file_name)) file_remove(*path);
}

}  // namespace tally
