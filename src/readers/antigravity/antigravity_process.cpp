#include "readers/antigravity/antigravity_process.h"

#include <algorithm>
#include <charconv>

#include "run/command_line.h"
#include "util/regex.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr std::string_view kLinePattern = R"(^\s*\d+\s+(\S+))";
constexpr std::string_view kPidPattern = R"(^\s*(\d+)\s)";
constexpr std::string_view kTokenPattern = R"(--csrf_token[=\s]+([a-fA-F0-9-]+))";
constexpr std::string_view kHubPattern = R"(--hub-port[=\s]+(\d+))";

// The program's name of a command's first token.
std::string_view program_name(std::string_view token) {
  token = quote_trim(token);
  if (std::size_t slash = token.find_last_of("/\\"); slash != std::string_view::npos) {
    token.remove_prefix(slash + 1);
  }
  constexpr std::string_view kExe = ".exe";
  while (token.size() >= kExe.size() && token.substr(token.size() - kExe.size()) == kExe) {
    token.remove_suffix(kExe.size());
  }
  return quote_trim(token);
}

std::optional<std::string_view> group_of(std::string_view pattern, std::string_view subject) {
  const Regex* re = regex_cached(pattern);
  if (re == nullptr) return std::nullopt;
  auto m = re->find(subject);
  if (!m || !m->has(1)) return std::nullopt;
  return m->group(subject, 1);
}

}  // namespace

std::optional<AntigravityProcess> antigravity_process_match(std::string_view raw) {
  // Command lines are bytes; the expressions read text.
  const std::string decoded = utf8_valid(raw) ? std::string() : utf8_decode_lossy(raw);
  const std::string_view line = decoded.empty() ? raw : std::string_view(decoded);

  auto token = group_of(kLinePattern, line);
  if (!token) return std::nullopt;
  const std::string_view name = program_name(*token);
  constexpr std::string_view kServerPrefix = "language_server";
  if (name != "agy" && name.substr(0, kServerPrefix.size()) != kServerPrefix) return std::nullopt;

  auto pid = group_of(kPidPattern, line);
  auto csrf = group_of(kTokenPattern, line);
  if (!pid || !csrf) return std::nullopt;
  AntigravityProcess record{std::string(*pid), std::string(*csrf), std::nullopt};
  if (auto hub = group_of(kHubPattern, line)) {
    uint16_t port = 0;
    auto [end, ec] = std::from_chars(hub->data(), hub->data() + hub->size(), port);
    if (ec == std::errc() && end == hub->data() + hub->size()) record.hub_port = port;
  }
  return record;
}

std::vector<uint16_t> antigravity_ports_order(std::vector<uint16_t> listed,
                                              std::optional<uint16_t> hub_port) {
  if (!hub_port) return listed;
  auto hub = std::find(listed.begin(), listed.end(), *hub_port);
  if (hub != listed.end()) std::rotate(listed.begin(), hub, hub + 1);
  return listed;
}

}  // namespace tally
