// The pages' typed command map (ui/src/commands.ts) against the native command table: the
// same names, the same argument keys and types, and a body for every command the map does
// not list as not built yet.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "shell/commands.h"
#include "shell/commands_test_support.h"
#include "shell/startup.h"

namespace tally {
namespace {

// One argument as the page's map declares it; the type is kept as trimmed text so it can be
// compared by plain string equality with what page_arg_of gives, and optional is set only by a `?`
// after the key.
struct PageArg {
  std::string type;  // the TypeScript type as written
  bool optional = false;
};
using PageMap = std::map<std::string, std::map<std::string, PageArg>>;

// Reads the whole of commands.ts; a file that cannot be read leaves the text empty, which the test
// below reports as not found.
std::string page_file() {
  std::ifstream in(std::string(TALLYMERE_UI_SRC) + "/commands.ts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between two marker lines of the file.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // The end marker is searched for only from the start marker on, so an earlier copy of it is
  // skipped; with either marker missing the block is empty. For "A x B" with markers "A" and "B",
  // a is 0, b is 4 and the block is " x ". Whatever follows the start marker on its own line is
  // kept, but a line with no colon is skipped by page_map_read.
  const auto a = text.find(from);
  const auto b = text.find(to, a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return text.substr(a + from.size(), b - a - from.size());
}

// Drops spaces and tabs at the front, and spaces, tabs and semicolons at the back, so " number |
// null; " becomes "number | null"; a blank string becomes empty.
std::string trim(std::string s) {
  const auto a = s.find_first_not_of(" \t");
  const auto b = s.find_last_not_of(" \t;");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads lines of the form `name: NoArgs;` and `name: { key: type; key?: type };`.
PageMap page_map_read(const std::string& block) {
  PageMap map;
  std::istringstream lines(block);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    const std::string name = trim(line.substr(0, colon));
    // Lines with no colon, an empty name, or a name holding a brace, slash or space (comments,
    // type openers, closers) are not commands.
    if (colon == std::string::npos || name.empty() ||
        name.find_first_of("{}/ ") != std::string::npos) {
      continue;
    }
    // The name is entered before its braces are looked for, so a NoArgs command is present with
    // zero arguments.
    auto& args = map[name];
    const auto open = line.find('{', colon);
    if (open == std::string::npos) continue;  // NoArgs
    // For "ack: { at: number };" the members text is " at: number ", giving key "at" and type
    // "number"; "height?: number | null" gives key "height" marked optional.
    std::istringstream members(line.substr(open + 1, line.rfind('}') - open - 1));
    std::string member;
    while (std::getline(members, member, ';')) {
      const auto c = member.find(':');
      if (c == std::string::npos) continue;
      std::string key = trim(member.substr(0, c));
      PageArg arg{trim(member.substr(c + 1)), false};
      if (!key.empty() && key.back() == '?') {
        key.pop_back();
        arg.optional = true;
      }
      args[key] = arg;
    }
  }
  return map;
}

// The TypeScript type that stands for a native argument type.
PageArg page_arg_of(ArgType type) {
  switch (type) {
    case ArgType::text:
      return {"string", false};
    case ArgType::boolean:
      return {"boolean", false};
    case ArgType::number:
    case ArgType::integer:
      return {"number", false};
    case ArgType::optional_number:
      return {"number | null", true};
    case ArgType::text_list:
      return {"string[]", false};
    case ArgType::any:
      return {"unknown", false};
  }
  return {"?", false};
}

// Collects every double-quoted string in the not-built block, so `"a", "b"` gives {a, b}; an
// unmatched last quote ends the scan.
std::set<std::string> not_built_read(const std::string& text) {
  std::set<std::string> names;
  const std::string block =
      between(text, "// --- not built yet ---", "// --- end of not built yet ---");
  for (std::size_t at = block.find('"'); at != std::string::npos; at = block.find('"', at)) {
    const auto end = block.find('"', at + 1);
    if (end == std::string::npos) break;
    names.insert(block.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

// Checks both directions: every native command with its argument count, keys, types and optional
// flags, and then every page name against the native names.
TEST(CommandMap, PageMapMatchesTheNativeTable) {
  const std::string text = page_file();
  ASSERT_FALSE(text.empty()) << "ui/src/commands.ts not found";
  const PageMap page =
      page_map_read(between(text, "// --- command map", "// --- end of command map ---"));
  std::set<std::string> native_names;
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    native_names.insert(name);
    auto it = page.find(name);
    if (it == page.end()) {
      ADD_FAILURE() << name << " is in the native table but not in the page's map";
      continue;
    }
    // Only native keys are looked up below, so this count is what catches a key the page declares
    // that the native row lacks.
    EXPECT_EQ(it->second.size(), spec.args.size()) << name;
    for (const auto& arg : spec.args) {
      const std::string key(arg.key);
      auto a = it->second.find(key);
      if (a == it->second.end()) {
        ADD_FAILURE() << name << " takes " << key << " natively; the page's map lacks it";
        continue;
      }
      const PageArg want = page_arg_of(arg.type);
      EXPECT_EQ(a->second.type, want.type) << name << "." << key;
      EXPECT_EQ(a->second.optional, want.optional) << name << "." << key;
    }
  }
  for (const auto& [name, args] : page) {
    EXPECT_TRUE(native_names.count(name)) << name << " is in the page's map but not native";
  }
}

class CommandBodies : public test::BodyTest {};

// Checks both that each not-built name is a real command and that each command's body presence
// agrees with the list, after installing the real bodies.
TEST_F(CommandBodies, EveryCommandHasABodyUnlessListedAsNotBuiltYet) {
  commands_install();
  const std::set<std::string> not_built = not_built_read(page_file());
  for (const auto& name : not_built) {
    bool known = false;
    for (const auto& spec : command_table()) known = known || spec.name == name;
    EXPECT_TRUE(known) << name << " is listed as not built yet but is no command";
  }
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    const bool unbuilt = !command_has_body(name);
    if (not_built.count(name)) {
      EXPECT_TRUE(unbuilt) << name << " has a body now: take it off the page's not-built list";
    } else {
      EXPECT_FALSE(unbuilt) << name << " has no native body; build it or list it as not built";
    }
  }
}

}  // namespace
}  // namespace tally
