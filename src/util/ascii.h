// ASCII character classes and lower-casing, independent of the locale: for protocol words,
// identifiers and file contents, where only A-Z are letters to fold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool ascii_alnum(char c) { return ascii_letter(c) || ascii_digit(c); }

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z lower-cased; every other byte as it was.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Equal when A-Z are taken as a-z.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace tally
