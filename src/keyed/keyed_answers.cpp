#include "keyed/keyed_answers.h"

#include "core/answer_text.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr std::string_view kRejected = "key not accepted";
constexpr std::size_t kCodeLimit = 40;

}  // namespace

std::string key_rejected_text(std::string_view label) {
  return std::string(label) + " " + std::string(kRejected);
}

bool key_rejected_is(std::string_view error) { return error.ends_with(kRejected); }

bool unexpected_answer_is(std::string_view error) {
  return error.find(": unexpected answer") != std::string_view::npos;
}

std::optional<std::string> http_status_failure(uint16_t status, const json& body,
                                               std::string_view label, std::string_view id) {
  if (status == 200) return std::nullopt;
  if (status == 401 || status == 403) return key_rejected_text(label);
  std::string out = std::string(id) + ": HTTP " + std::to_string(status);
  std::string code = api_error_code(body);
  if (!code.empty()) out += " " + code;
  return out;
}

std::string unexpected_answer_text(std::string_view id, const json& body) {
  return std::string(id) + ": unexpected answer, fields " + json_fields_describe(body);
}

std::optional<int64_t> nonzero_code(const json* value) {
  if (value == nullptr) return std::nullopt;
  auto code = json_int64(*value);
  if (!code || *code == 0) return std::nullopt;
  return code;
}

std::string code_error_text(std::string_view id, int64_t code) {
  return std::string(id) + ": error " + text_keep_word_chars(integer_text_format(code), kCodeLimit);
}

std::optional<std::string> currency_code_parse(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string text = trim_white_space(value->get_ref<const std::string&>());
  if (text.size() != 3) return std::nullopt;
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    out += c;
  }
  return out;
}

}  // namespace tally
