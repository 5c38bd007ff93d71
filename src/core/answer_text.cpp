/*
 * Shared text helpers for provider answers: they pick an error code from a JSON body, describe its
 * key shape, list its keys, and vet tokens and labels. Every key or code that reaches output
 * passes through text_keep_word_chars first, so only ASCII word characters appear, at most 40 per
 * key.
 */
#include "core/answer_text.h"

#include <algorithm>
#include <vector>

#include "util/utf8.h"

namespace tally {

namespace {

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json* member_path(const json& object, std::string_view first, std::string_view second) {
  const json* outer = member(object, first);
  return outer == nullptr ? nullptr : member(*outer, second);
}

std::string keys_joined(const json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(text_keep_word_chars(item.key(), 40));
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += keys[i];
  }
  return out;
}

}  // namespace

std::string text_keep_word_chars(std::string_view text, std::size_t max_count) {
  std::string out;
  for (char c : text) {
    // The limit counts kept characters, so skipped ones do not use it up: "a-b" with max 2 gives
    // "ab".
    if (out.size() >= max_count) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out += c;
    }
  }
  return out;
}

std::string api_error_code(const json& body) {
  const json* candidates[] = {
      member_path(body, "error", "code"),
      member_path(body, "error", "type"),
      member(body, "code"),
      member_path(body, "base_resp", "status_code"),
  };
  // All four paths are looked up before the loop. The first that is a text or a number wins;
  // objects, booleans and null are passed over. Numbers go through dump, so -1 gives "1" and 1.5
  // gives "15".
  for (const json* candidate : candidates) {
    if (candidate == nullptr) continue;
    if (candidate->is_string()) {
      return text_keep_word_chars(candidate->get_ref<const std::string&>(), 40);
    }
    if (candidate->is_number()) return text_keep_word_chars(candidate->dump(), 40);
  }
  return {};
}

std::string json_fields_describe(const json& body) {
  if (!body.is_object()) return "none";
  std::string out = keys_joined(body);
  for (const auto& item : body.items()) {
    const json& value = item.value();
    if (value.is_array() && !value.empty() && value.front().is_object()) {
      out += " / " + text_keep_word_chars(item.key(), 40) + "[0]: " + keys_joined(value.front());
      return out;
    }
  }
  // Runs only when no member is a non-empty array starting with an object, so such an array wins
  // over an earlier object member: {"data":{"x":1},"items":[{"id":1}]} gives "data,items /
  // items[0]: id".
  for (const auto& item : body.items()) {
    if (item.value().is_object()) {
      out += " / " + text_keep_word_chars(item.key(), 40) + ": " + keys_joined(item.value());
      return out;
    }
  }
  return out;
}

std::string json_key_list(const json& value) {
  if (!value.is_object()) return "none";
  std::string out;
  bool first = true;
  for (const auto& item : value.items()) {
    if (!first) out += ',';
    first = false;
    out += text_keep_word_chars(item.key(), 40);
  }
  return out;
}

bool token_text_valid(std::string_view text) {
  if (text.empty() || text.size() > 512 || !utf8_valid(text)) return false;
  for (char32_t c : utf8_to_u32(text)) {
    if (is_white_space(c) || is_control(c)) return false;
  }
  return true;
}

std::optional<std::string> label_text_clean(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  std::erase_if(chars, [](char32_t c) { return c < 0x20 || c == 0x7F; });
  std::size_t begin = 0, end = chars.size();
  while (begin < end && is_white_space(chars[begin])) ++begin;
  while (end > begin && is_white_space(chars[end - 1])) --end;
  if (begin == end) return std::nullopt;
  std::size_t units = 0;
  std::size_t cut = begin;
  while (cut < end) {
    // Characters above U+FFFF count as two UTF-16 units, so 39 plain characters followed by an
    // emoji stop at 39, since 39 + 2 exceeds 40.
    const std::size_t width = chars[cut] > 0xFFFF ? 2 : 1;
    if (units + width > 40) break;
    units += width;
    ++cut;
  }
  return u32_to_utf8(std::u32string_view(chars).substr(begin, cut - begin));
}

std::optional<std::string> label_text_clean(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return label_text_clean(std::string_view(value->get_ref<const std::string&>()));
}

}  // namespace tally
