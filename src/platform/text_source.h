// A text handed on piece by piece, so that a long one (the usage history) is never held whole
// on its way to the page.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tally::platform {

class TextSource {
 public:
  virtual ~TextSource() = default;
  // Fills up to `size` bytes of `out` with the next bytes of the text: answers how many, 0 at
  // the end, -1 when the text cannot be read on (`error` then says why).
  virtual long read(char* out, std::size_t size) = 0;
  virtual std::string error() const = 0;
};

// A text already in memory, as a source.
std::shared_ptr<TextSource> text_source_of(std::string text);

// The rest of the source's text, or nothing when it failed (its error text then goes to
// `error` when given).
std::optional<std::string> text_source_drain(TextSource& source, std::string* error = nullptr);

}  // namespace tally::platform
