/*
 * Pulls single option values out of the AI Assistant quota XML with regexes. The component pattern
 * isolates the quota manager's body, the option pattern finds each tag, the attribute pattern
 * splits out its name and value, and the entity pattern decodes references in that value. All four
 * are compiled once through regex_cached and shared by every call.
 */
#include "readers/jetbrains/jetbrains_options.h"

#include <cstdint>
#include <vector>

#include "reports/crash_hook.h"
#include "util/utf8.h"

namespace tally {

namespace {

// (?s) lets the lazy body span lines; only the first matching component is used.
constexpr std::string_view kComponent =
    R"re((?s)<component\b[^>]*\bname\s*=\s*"AIAssistantQuotaManager2"[^>]*>(.*?)</component>)re";
// Quoted attribute values may contain ">", so a tag ends only at a ">" outside quotes.
constexpr std::string_view kOption = R"re(<option\b((?:[^>"]|"[^"]*")*)>)re";
constexpr std::string_view kAttribute = R"re(([\w:-]+)\s*=\s*"([^"]*)")re";
constexpr std::string_view kEntity = R"re(&(#x[0-9A-Fa-f]+|#[0-9]+|quot|amp|lt|gt|apos);)re";

// The code point of a numeric reference's digits; nothing past 32 bits.
std::optional<uint32_t> reference_code(std::string_view digits, unsigned base) {
  uint64_t value = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else {
      // Letters reach this branch only as A–F, because the entity pattern admits nothing else.
      d = static_cast<unsigned>(c - 'A' + 10);
    }
    value = value * base + d;
    // The check runs after each digit, so a long run of digits stops before the 64-bit value can
    // overflow.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string entity_text(std::string_view entity) {
  if (entity == "quot") return "\"";
  if (entity == "amp") return "&";
  if (entity == "lt") return "<";
  if (entity == "gt") return ">";
  if (entity == "apos") return "'";
  // For "#x41" the digits start after "#x" and are read in base 16; for "#65" they start after "#"
  // and are read in base 10. Values above 0x10FFFF and surrogates give empty text, so the
  // reference is removed.
  const bool hex = entity.size() > 1 && entity[1] == 'x';
  auto code = reference_code(entity.substr(hex ? 2 : 1), hex ? 16 : 10);
  if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return {};
  std::string out;
  utf8_append(out, static_cast<char32_t>(*code));
  return out;
}

std::string entities_replace(std::string_view value) {
  const Regex& entity = jetbrains_regex_get(JetBrainsPattern::entity);
  // When the replacement fails, the value is kept undecoded rather than dropped.
  return entity
      .replace_all(value, [](std::string_view subject,
                             const RegexMatch& m) { return entity_text(m.group(subject, 1)); })
      .value_or(std::string(value));
}

}  // namespace

const Regex& jetbrains_regex_get(JetBrainsPattern which) {
  std::string_view pattern = kComponent;
  switch (which) {
    case JetBrainsPattern::component:
      pattern = kComponent;
      break;
    case JetBrainsPattern::option:
      pattern = kOption;
      break;
    case JetBrainsPattern::attribute:
      pattern = kAttribute;
      break;
    case JetBrainsPattern::entity:
      pattern = kEntity;
      break;
  }
  const Regex* re = regex_cached(pattern);
  if (re == nullptr) fatal_error("jetbrains regex");
  return *re;
}

std::optional<std::string> jetbrains_options_parse(std::string_view xml, std::string_view name) {
  auto component = jetbrains_regex_get(JetBrainsPattern::component).find(xml);
  if (!component) return std::nullopt;
  const std::string_view content = component->group(xml, 1);

  const Regex& option = jetbrains_regex_get(JetBrainsPattern::option);
  const Regex& attribute = jetbrains_regex_get(JetBrainsPattern::attribute);
  // All tags in one pass: the text is checked as UTF-8 once, not once per tag.
  auto tags = option.find_all(content);
  if (!tags) return std::nullopt;
  for (const RegexMatch& tag : *tags) {
    const std::string_view attrs = tag.group(content, 1);
    auto found = attribute.find_all(attrs);
    if (!found) continue;
    bool named = false;
    std::optional<std::string_view> value;
    for (const RegexMatch& a : *found) {
      const std::string_view key = a.group(attrs, 1);
      // The name must match in full; a later duplicate `value` attribute does not replace the
      // first one.
      if (key == "name" && a.group(attrs, 2) == name) named = true;
      if (key == "value" && !value) value = a.group(attrs, 2);
    }
    if (!named) continue;
    // The first tag with the name decides: without a value nothing is returned, even when a later
    // tag with the same name has one.
    if (!value) return std::nullopt;
    return entities_replace(*value);
  }
  return std::nullopt;
}

}  // namespace tally
