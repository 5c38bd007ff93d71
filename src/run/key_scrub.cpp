#include "run/key_scrub.h"

#include "reports/scrub.h"

namespace tally {

namespace {

bool word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string word_chars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (word_char(c)) out += c;
  }
  return out;
}

// A run of the text's letters, digits and underscores that shares this many characters in a
// row with the key is a piece of the key.
constexpr std::size_t kKeyPiece = 8;
constexpr std::string_view kKeyShown = "<key>";

bool key_piece(std::string_view run, std::string_view key_words) {
  if (run.size() < kKeyPiece || key_words.size() < kKeyPiece) return false;
  for (std::size_t at = 0; at + kKeyPiece <= run.size(); ++at) {
    if (key_words.find(run.substr(at, kKeyPiece)) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string key_failure_scrub(std::string_view text, std::string_view key) {
  std::string out;
  std::size_t pos = 0;
  if (!key.empty()) {
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, pos)) {
      out.append(text.substr(pos, at - pos));
      out += kKeyShown;
      pos = at + key.size();
    }
  }
  out.append(text.substr(pos));
  // The answer parsers keep only the letters, digits and underscores of what they quote, and
  // cut it: a piece of the key survives that only as such a run.
  const std::string key_words = word_chars(key);
  std::string cleaned;
  for (std::size_t i = 0; i < out.size();) {
    if (!word_char(out[i])) {
      cleaned += out[i++];
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && word_char(out[end])) ++end;
    const std::string_view run = std::string_view(out).substr(i, end - i);
    if (key_piece(run, key_words)) {
      cleaned += kKeyShown;
    } else {
      cleaned += run;
    }
    i = end;
  }
  return text_scrub(cleaned);
}

Outcome key_outcome_scrub(Outcome got, std::string_view key) {
  if (!got.value) got.error = key_failure_scrub(got.error, key);
  return got;
}

}  // namespace tally
