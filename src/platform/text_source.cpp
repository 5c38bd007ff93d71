#include "platform/text_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace tally::platform {

namespace {

class StringTextSource final : public TextSource {
 public:
  explicit StringTextSource(std::string text) : text_(std::move(text)) {}

  long read(char* out, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size() - at_);
    std::memcpy(out, text_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

  std::string error() const override { return {}; }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

}  // namespace

std::shared_ptr<TextSource> text_source_of(std::string text) {
  return std::make_shared<StringTextSource>(std::move(text));
}

void text_source_wait(TextSource& source) {
  // The source's readiness may come on another thread, or at once on this one.
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool told = false;
  };
  auto wait = std::make_shared<Wait>();
  source.when_ready([wait] {
    std::lock_guard lock(wait->mutex);
    wait->told = true;
    wait->cv.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  wait->cv.wait(lock, [&] { return wait->told; });
}

std::optional<std::string> text_source_drain(TextSource& source, std::string* error) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const long n = source.read(buffer, sizeof buffer);
    if (n == kTextNotYet) {
      text_source_wait(source);
      continue;
    }
    if (n < 0) {
      if (error != nullptr) *error = source.error();
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace tally::platform
