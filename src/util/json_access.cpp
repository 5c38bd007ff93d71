/*
 * Pointer-based accessors over a parsed json value. at walks members and answers null on any miss,
 * and the typed readers narrow a possibly null pointer to an optional or a pointer. Lookups can
 * therefore be chained with no checks in between.
 */
#include "util/json_access.h"

#include <cmath>

namespace tally {

const json* at(const json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

const json* at(const json& value, std::initializer_list<std::string_view> keys) {
  const json* current = &value;
  // A null pointer passes through every later step, so the path {"a","b"} on {"a":1} answers null.
  for (std::string_view key : keys) current = at(current, key);
  return current;
}

std::optional<double> number(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // is_number covers integers as well, and get<double> converts them.
  return value->get<double>();
}

std::optional<double> finite(const json* value) {
  const auto n = number(value);
  if (n && std::isfinite(*n)) return n;
  return std::nullopt;
}

json finite_or_null(const json* value) { return finite_or_null(finite(value)); }

json finite_or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? json(*value) : json(nullptr);
}

std::optional<double> positive(const json* value) {
  const auto n = finite(value);
  if (n && *n > 0) return n;
  return std::nullopt;
}

const std::string* text(const json* value) {
  if (value == nullptr || !value->is_string()) return nullptr;
  return &value->get_ref<const std::string&>();
}

bool text_is(const json* value, std::string_view expected) {
  const std::string* t = text(value);
  return t != nullptr && *t == expected;
}

std::optional<double> seconds_to_ms(const json* value) {
  const auto secs = finite(value);
  if (!secs) return std::nullopt;
  // 1.5 seconds gives 1500.0.
  return *secs * 1000.0;
}

}  // namespace tally
