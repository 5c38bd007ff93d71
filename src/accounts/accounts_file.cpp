#include "accounts/accounts_file.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <utility>

#include "core/file_aside.h"
#include "util/files.h"
#include "util/json.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr const char* kFileName = "accounts.json";

// The file's JSON, or nothing when it is not JSON, is nested too deep, or one of its objects
// holds a member twice (a plain parse would silently keep the last of them).
std::optional<json> json_parse_unique_members(std::string_view text) {
  if (!json_depth_within(text)) return std::nullopt;
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          repeated = true;
        }
        break;
      default:
        break;
    }
    return true;
  };
  json value = json::parse(text.begin(), text.end(), note, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

std::optional<AccountTool> tool_parse(const json& v) {
  if (v.is_string()) return tool_name_match(v.get_ref<const std::string&>());
  // {"claude": null}
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    return tool_name_match(v.begin().key());
  }
  return std::nullopt;
}

// `added`: an integer within the signed 64-bit range; a fraction or a larger number breaks.
std::optional<int64_t> added_parse(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// `email` or `plan`: a text, or null for none. False when it is anything else.
bool opt_text_parse(const json& v, std::optional<std::string>& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// Whether an object has a member besides `names`: one the reader passes over, and a write
// would leave out.
bool member_other(const json& object, std::initializer_list<std::string_view> names) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) return true;
  }
  return false;
}

// One account in either form; nothing when it breaks the rules. `others` is set when it holds
// a member the reader passes over.
std::optional<Account> account_parse(const json& v, bool& others) {
  Account a;
  const json* id = nullptr;
  const json* tool = nullptr;
  const json* added = nullptr;
  const json* email = nullptr;
  const json* plan = nullptr;
  if (v.is_object()) {
    auto member = [&](const char* name) -> const json* {
      auto it = v.find(name);
      return it == v.end() ? nullptr : &*it;
    };
    id = member("id");
    tool = member("tool");
    added = member("added");
    email = member("email");
    plan = member("plan");
    if (member_other(v, {"id", "tool", "added", "email", "plan"})) others = true;
  } else if (v.is_array() && v.size() >= 2 && v.size() <= 5) {
    const json* fields[5] = {};
    for (std::size_t i = 0; i < v.size(); ++i) fields[i] = &v[i];
    id = fields[0];
    tool = fields[1];
    added = fields[2];
    email = fields[3];
    plan = fields[4];
  } else {
    return std::nullopt;
  }
  if (id == nullptr || !id->is_string() || tool == nullptr) return std::nullopt;
  a.id = id->get<std::string>();
  auto t = tool_parse(*tool);
  if (!t) return std::nullopt;
  a.tool = *t;
  if (added != nullptr) {
    auto n = added_parse(*added);
    if (!n) return std::nullopt;
    a.added = *n;
  }
  if (email != nullptr && !opt_text_parse(*email, a.email)) return std::nullopt;
  if (plan != nullptr && !opt_text_parse(*plan, a.plan)) return std::nullopt;
  return a;
}

// The whole list, or nothing when anything in the file breaks the rules. `others` is set when
// the file holds a member the reader passes over.
std::optional<std::vector<Account>> accounts_parse(std::string_view text, bool& others) {
  auto top = json_parse_unique_members(strip_boms(text));
  if (!top) return std::nullopt;
  const json* list = nullptr;
  if (top->is_object()) {
    auto it = top->find("list");
    if (it != top->end()) list = &*it;
    if (member_other(*top, {"list"})) others = true;
  } else if (top->is_array()) {
    if (top->size() > 1) return std::nullopt;
    if (top->size() == 1) list = &(*top)[0];
  } else {
    return std::nullopt;
  }
  std::vector<Account> out;
  if (list == nullptr) return out;
  if (!list->is_array()) return std::nullopt;
  for (const auto& entry : *list) {
    auto a = account_parse(entry, others);
    if (!a) return std::nullopt;
    out.push_back(std::move(*a));
  }
  return out;
}

// Drops accounts with a foreign id, an id of the other tool, or an id already listed, and those
// of a tool that has its most already.
std::vector<Account> accounts_keep_valid(std::vector<Account> parsed) {
  std::vector<Account> kept;
  std::set<std::string> seen;
  int per_tool[2] = {};
  for (auto& a : parsed) {
    auto parts = account_id_parse(a.id);
    if (!parts || parts->tool != a.tool) continue;
    int& count = per_tool[static_cast<std::size_t>(a.tool)];
    if (count == kAccountsMax || !seen.insert(a.id).second) continue;
    ++count;
    kept.push_back(std::move(a));
  }
  return kept;
}

// A file that reads, but holds more than the reader keeps of it: an account it drops (a
// foreign id, a repeated one, one past a tool's most) or a member it passes over. A write
// would leave that out, so it keeps the file aside first.
constexpr AsideWhy kAccountsNotAllKept{"holds entries that are not kept",
                                       "held entries that are not kept"};

// Why the bytes are not an accounts file, or nothing when they are; for a writer, also why
// they are one that a write would not give back whole. `parsed` gets the list they hold when
// they are one, and nothing when they are not.
const AsideWhy* accounts_why(std::string_view bytes, std::optional<std::vector<Account>>& parsed,
                             bool writer) {
  parsed.reset();
  if (!utf8_valid(bytes)) return &kAsideNotUtf8;
  bool others = false;
  parsed = accounts_parse(bytes, others);
  if (!parsed) return &kAsideUnparsable;
  if (writer && (others || accounts_keep_valid(*parsed).size() != parsed->size())) {
    return &kAccountsNotAllKept;
  }
  return nullptr;
}

// accounts.json in the folder, as a reader or a writer checks it; its check leaves the list it
// parsed in `parsed`, so that the list of a file found fine is that of its last check.
AsideFile accounts_aside_file(const std::filesystem::path& dir,
                              std::optional<std::vector<Account>>* parsed, bool writer) {
  return AsideFile{
      dir / kFileName, kAccountsFileCap,
      [parsed, writer](std::string_view bytes) { return accounts_why(bytes, *parsed, writer); },
      R"({"list":[]})"};
}

}  // namespace

std::string_view account_tool_name(AccountTool tool) {
  return tool == AccountTool::claude ? "claude" : "codex";
}

std::string_view account_tool_env_name(AccountTool tool) {
  return tool == AccountTool::claude ? "CLAUDE_CONFIG_DIR" : "CODEX_HOME";
}

std::optional<AccountTool> tool_name_match(std::string_view text) {
  if (text == "claude") return AccountTool::claude;
  if (text == "codex") return AccountTool::codex;
  return std::nullopt;
}

std::optional<AccountIdParts> account_id_parse(std::string_view id) {
  const std::size_t dash = id.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto tool = tool_name_match(id.substr(0, dash));
  const std::string_view digits = id.substr(dash + 1);
  // No sign, no leading zero; from_chars reads digits alone, whatever the locale.
  if (!tool || digits.empty() || digits[0] < '1' || digits[0] > '9') return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 2 ||
      number > kAccountNumberMax) {
    return std::nullopt;
  }
  return AccountIdParts{*tool, number};
}

std::filesystem::path account_dir_get(const std::filesystem::path& data_dir, std::string_view id) {
  return data_dir / "accounts" / std::string(id);
}

AccountsRead accounts_file_read(const std::filesystem::path& dir) {
  std::optional<std::vector<Account>> parsed;
  const AsideFile file = accounts_aside_file(dir, &parsed, /*writer=*/false);
  AsideOutcome found = aside_read(file);
  AccountsRead read;
  switch (found.found) {
    case AsideOutcome::Found::fine:
      read.list = accounts_keep_valid(std::move(*parsed));
      break;
    case AsideOutcome::Found::broken:
      // Not kept aside: the accounts it holds are nowhere else, and a write would be refused.
      // It stands as a file that cannot be read, with why its copy could not be made.
      if (!found.error.empty()) {
        read.read_error = std::move(found.error);
        break;
      }
      read.broken = true;
      if (found.kept_now) aside_notice_post(file.path, /*by_save=*/false);
      break;
    case AsideOutcome::Found::unreadable:
      read.read_error = std::move(found.error);
      break;
    case AsideOutcome::Found::missing:
      break;
  }
  return read;
}

std::string accounts_unreadable_text(std::string_view read_error) {
  return "accounts.json could not be read (" + std::string(read_error) +
         "); no account can change until it can be read again";
}

std::vector<Account> accounts_read(const std::filesystem::path& dir) {
  return accounts_file_read(dir).list;
}

std::string accounts_text(const std::vector<Account>& list) {
  std::string out = "{\"list\":[";
  bool first = true;
  for (const auto& a : list) {
    if (!first) out += ',';
    first = false;
    JsonObjectWriter w(out);
    w.string("id", a.id);
    w.string("tool", account_tool_name(a.tool));
    w.integer("added", a.added);
    if (a.email) w.string("email", *a.email);
    if (a.plan) w.string("plan", *a.plan);
  }
  out += "]}";
  return out;
}

std::string accounts_write(const std::filesystem::path& dir, const std::vector<Account>& list) {
  const std::string text = accounts_text(list);
  // Every later read would take it for a broken file.
  if (text.size() > kAccountsFileCap) return "the accounts are larger than 1 MiB";
  if (!dir_create_all(dir)) return "could not create " + dir.string();
  // The list the check parses is not needed: the write replaces it.
  std::optional<std::vector<Account>> parsed;
  const AsideFile file = accounts_aside_file(dir, &parsed, /*writer=*/true);
  // A file that lists nothing only because it breaks the rules, or holds something the reader
  // did not keep, is kept aside first, so neither one bad value nor a hand-edited entry is
  // lost at the next write: checked and replaced in one turn of the file's writers, so the
  // bytes kept are the bytes the write replaces.
  FileWriteTurn turn(file.path);
  const AsideOutcome found = aside_before_write(turn, file);
  if (found.found == AsideOutcome::Found::unreadable) return accounts_unreadable_text(found.error);
  if (found.found == AsideOutcome::Found::broken && !found.error.empty()) return found.error;
  if (std::string error = file_write_atomic(turn, text); !error.empty()) return error;
  if (found.found == AsideOutcome::Found::broken && found.kept_now) {
    aside_notice_post(
        file.path, /*by_save=*/true,
        found.why == &kAccountsNotAllKept ? AsideReason::entries : AsideReason::unread);
  }
  return {};
}

std::mutex& accounts_file_lock() {
  static auto* lock = new std::mutex();
  return *lock;
}

void account_identity_update(const std::filesystem::path& data_dir, std::string_view id,
                             const std::optional<std::string>& email,
                             const std::optional<std::string>& plan) {
  std::lock_guard lock(accounts_file_lock());
  auto list = accounts_read(data_dir);
  auto it = std::find_if(list.begin(), list.end(), [&](const Account& a) { return a.id == id; });
  if (it == list.end()) return;
  auto new_email = email ? email : it->email;
  auto new_plan = plan ? plan : it->plan;
  if (new_email == it->email && new_plan == it->plan) return;
  it->email = std::move(new_email);
  it->plan = std::move(new_plan);
  accounts_write(data_dir, list);
}

std::atomic<bool>& accounts_enabled_flag() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

}  // namespace tally
