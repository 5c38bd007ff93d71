#include "keyed/key_hosts.h"

#include "util/files.h"

namespace tally {

namespace {

constexpr const char* kHostsFileName = "key-hosts.json";
// The file holds a few short entries; anything much larger is not ours.
constexpr std::size_t kReadLimit = 64 * 1024;

}  // namespace

json key_hosts_read(const std::filesystem::path& data_dir) {
  auto text = file_read(data_dir / kHostsFileName, kReadLimit);
  if (!text) return json::object();
  auto value = json_parse(strip_boms(*text));
  if (!value || !value->is_object()) return json::object();
  return std::move(*value);
}

void key_hosts_set(const std::filesystem::path& data_dir, std::string_view id,
                   const std::optional<std::string>& region) {
  json hosts = key_hosts_read(data_dir);
  if (region) {
    hosts[std::string(id)] = *region;
  } else {
    hosts.erase(std::string(id));
  }
  dir_create_all(data_dir);
  file_write_atomic(data_dir / kHostsFileName, json_dump(hosts));
}

}  // namespace tally
