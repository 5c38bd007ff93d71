/*
 * Validates, decodes, measures and cuts UTF-8 text. seq_len is the single checker that validation,
 * lossy decoding, utf8_decode_at and conversion to UTF-32 all rely on, so they agree on where a
 * sequence is valid and on how many bytes each U+FFFD replaces. Counting and cutting look only at
 * lead bytes and expect valid text. Trimming, the blank test and lower-casing go through UTF-32
 * first; lower_full takes its per-character mappings from GLib.
 */
#include "util/utf8.h"

#include <glib.h>

#include <cstdint>
#include <cstring>

namespace tally {

namespace {

// Length of the valid sequence at p, or 0 when the bytes there are not valid UTF-8. On
// failure `bad` receives how many bytes form the maximal invalid subpart (at least 1).
std::size_t seq_len(const unsigned char* p, std::size_t avail, std::size_t& bad) {
  unsigned char b0 = p[0];
  // Set before any return, so a lead byte that can start nothing is one bad byte.
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // Lead ranges and second-byte bounds follow the UTF-8 standard: C0/C1 would be overlong, E0 and
  // F0 narrow the second byte against overlong forms, ED excludes surrogates, F4 stops at
  // U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < need; ++i) {
    // Input ends mid-sequence: the lead and the continuations seen so far form one bad part. For
    // E2 82 at the end, need is 3 and avail is 2, so bad is 2 and one U+FFFD replaces both bytes.
    if (i >= avail) {
      bad = i;
      return 0;
    }
    unsigned char b = p[i];
    // Only the second byte has a narrowed range; later continuation bytes take the full 80..BF.
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      // The failing byte is not consumed, so it starts the next sequence: for E2 41, bad is 1 and
      // the 'A' survives.
      bad = i;
      return 0;
    }
  }
  return need;
}

// len must come from seq_len; each mask strips the marker bits of its byte.
char32_t decode_at(const unsigned char* p, std::size_t len) {
  switch (len) {
    case 1:
      return p[0];
    case 2:
      return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

// A stray continuation byte counts as length 1, so the cutting loops still advance.
std::size_t lead_len(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

bool utf8_valid(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    // Runs of ASCII, the bulk of most texts, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    std::size_t bad;
    std::size_t l = seq_len(p + i, n - i, bad);
    if (l == 0) return false;
    i += l;
  }
  return true;
}

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    std::size_t bad;
    std::size_t l = seq_len(p + i, n - i, bad);
    if (l == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop always advances.
      i += bad;
    } else {
      out.append(bytes.data() + i, l);
      i += l;
    }
  }
  return out;
}

// at must be below bytes.size(); otherwise the available count wraps around.
std::size_t utf8_decode_at(std::string_view bytes, std::size_t at, char32_t& c) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  std::size_t bad;
  std::size_t l = seq_len(p, bytes.size() - at, bad);
  if (l == 0) {
    c = 0xFFFD;
    return bad;
  }
  c = decode_at(p, l);
  return l;
}

std::size_t utf8_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    // Counts every byte that is not a continuation byte (10xxxxxx).
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string utf8_first(std::string_view text, std::size_t n) {
  std::size_t i = 0, seen = 0;
  while (i < text.size() && seen < n) {
    // A truncated final sequence can push i past the end: for "ab\xE2" with n 3, i reaches 5 and
    // the min below clamps it to 3.
    i += lead_len(static_cast<unsigned char>(text[i]));
    ++seen;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::string utf8_last(std::string_view text, std::size_t n) {
  std::size_t total = utf8_count(text);
  if (total <= n) return std::string(text);
  std::size_t skip = total - n, i = 0, seen = 0;
  while (i < text.size() && seen < skip) {
    i += lead_len(static_cast<unsigned char>(text[i]));
    ++seen;
  }
  return std::string(text.substr(std::min(i, text.size())));
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    // Four-byte sequences encode values above U+FFFF, which take a surrogate pair in UTF-16.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t bad;
    std::size_t l = seq_len(p + i, n - i, bad);
    if (l == 0) {
      out += U'\uFFFD';
      i += bad;
    } else {
      out += decode_at(p + i, l);
      i += l;
    }
  }
  return out;
}

std::string u32_to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utf8_append(out, c);
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trim_white_space(std::string_view text) {
  // Invalid bytes decode to U+FFFD, which is not white space, so they stop the trim and come back
  // as U+FFFD.
  std::u32string u = utf8_to_u32(text);
  std::size_t b = 0, e = u.size();
  while (b < e && is_white_space(u[b])) ++b;
  while (e > b && is_white_space(u[e - 1])) --e;
  return u32_to_utf8(std::u32string_view(u).substr(b, e - b));
}

// Empty text counts as blank.
bool is_blank(std::string_view text) {
  for (char32_t c : utf8_to_u32(text)) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

std::string lower_full(std::string_view text) {
  // Per character from GLib's case tables, which do not look at the process locale (its
  // whole-string lowering does: under a Turkish locale it turns "I" into a dotless i). The
  // full mappings beyond one character each are added here: U+0130 becomes "i" followed by
  // U+0307 COMBINING DOT ABOVE, and capital sigma becomes final sigma unless a letter
  // follows it.
  const std::u32string chars = utf8_to_u32(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else if (c == 0x130) {
      out += "i\xCC\x87";
    } else if (c == 0x3A3) {
      // Only the next character is checked: "ΣΑ" gives σ, and a Σ before a space or at the end
      // gives ς.
      const bool letter_follows = i + 1 < chars.size() && g_unichar_isalpha(chars[i + 1]);
      utf8_append(out, letter_follows ? 0x3C3 : 0x3C2);
    } else {
      utf8_append(out, g_unichar_tolower(c));
    }
  }
  return out;
}

}  // namespace tally
