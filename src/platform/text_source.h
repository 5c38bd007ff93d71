// A text handed on piece by piece, so that a long one (the usage history) is never held whole
// on its way to the page.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tally::platform {

// What `read` answers when none of the rest of the text is there yet: a source whose text is
// made elsewhere (a worker thread reading a file) never keeps its reader waiting for it.
inline constexpr long kTextNotYet = -2;

class TextSource {
 public:
  virtual ~TextSource() = default;
  // Fills up to `size` bytes of `out` with the next bytes of the text: answers how many, 0 at
  // the end, -1 when the text cannot be read on (`error` then says why), or kTextNotYet.
  virtual long read(char* out, std::size_t size) = 0;
  virtual std::string error() const = 0;
  // Calls `ready` once, on any thread, as soon as `read` has something else than kTextNotYet
  // to answer (at once when it has already). A source that never answers kTextNotYet calls
  // it at once.
  virtual void when_ready(std::function<void()> ready) { ready(); }
};

// A text already in memory, as a source.
std::shared_ptr<TextSource> text_source_of(std::string text);

// Waits until `read` has something else than kTextNotYet to answer: never on a thread that must
// not wait.
void text_source_wait(TextSource& source);

// The rest of the source's text, or nothing when it failed (its error text then goes to
// `error` when given). It waits for a source whose text is not there yet: never on a thread
// that must not wait.
std::optional<std::string> text_source_drain(TextSource& source, std::string* error = nullptr);

}  // namespace tally::platform
