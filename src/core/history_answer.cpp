#include "core/history_answer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "util/files.h"
#include "util/utf8.h"

namespace tally {

namespace {

enum : std::uint64_t { kAnswerWhole = 0, kAnswerOther = 1, kAnswerCell = 2, kAnswerEnd = 3 };

// The numbers of the answer stay exact doubles on the page's side.
constexpr std::uint64_t kAnswerNumberLimit = std::uint64_t{1} << 53;

// How much of the file one step reads.
constexpr std::size_t kHistoryReadChunk = 64 * 1024;

void answer_hex4(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

class HistoryAnswerSource final : public platform::TextSource {
 public:
  explicit HistoryAnswerSource(double now) : reader_(now, writer_) {}

  bool open(const std::filesystem::path& path) {
    if (!file_.open(path)) return false;
    left_ = file_.size();
    return true;
  }

  long read(char* out, std::size_t size) override {
    if (!error_.empty()) return -1;
    // Only as much of the file is read as this piece of the answer needs.
    while (pending_.size() - taken_ < size && !done_) {
      const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(chunk_.size(), left_));
      const long n = want == 0 ? 0 : file_.read(chunk_.data(), want);
      if (n < 0) {
        error_ = "history.jsonl could not be read: " + errno_text_or(errno, "read error");
        return -1;
      }
      if (n == 0) {
        // A file cut short meanwhile ends where it ends.
        reader_.finish();
        done_ = true;
      } else {
        left_ -= static_cast<std::uintmax_t>(n);
        reader_.feed(std::string_view(chunk_.data(), static_cast<std::size_t>(n)));
      }
    }
    const std::size_t n = std::min(size, pending_.size() - taken_);
    std::memcpy(out, pending_.data() + taken_, n);
    taken_ += n;
    if (taken_ == pending_.size()) {
      pending_.clear();
      taken_ = 0;
    } else if (taken_ > pending_.size() / 2) {
      pending_.erase(0, taken_);
      taken_ = 0;
    }
    return static_cast<long>(n);
  }

  std::string error() const override { return error_; }

 private:
  FileReader file_;
  std::uintmax_t left_ = 0;
  std::vector<char> chunk_ = std::vector<char>(kHistoryReadChunk);
  // The answer encoded and not yet handed out, from `taken_` on.
  std::string pending_;
  std::size_t taken_ = 0;
  HistoryAnswerWriter writer_{pending_};
  HistoryFileReader reader_;
  bool done_ = false;
  std::string error_;
};

}  // namespace

void HistoryAnswerWriter::number(std::uint64_t value) {
  while (value >= 32) {
    out_ += static_cast<char>(0x40 + (value & 31));
    value >>= 5;
  }
  out_ += static_cast<char>(0x60 + value);
}

void HistoryAnswerWriter::cell(std::string_view id) {
  number(kAnswerCell);
  out_ += '"';
  for (std::size_t i = 0; i < id.size();) {
    char32_t c;
    i += utf8_decode_at(id, i, c);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          answer_hex4(out_, c);
        } else if (c < 0x80) {
          out_ += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
          answer_hex4(out_, c);
        } else {
          answer_hex4(out_, 0xD800 + ((c - 0x10000) >> 10));
          answer_hex4(out_, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
  }
  out_ += '"';
}

void HistoryAnswerWriter::point(std::size_t cell, double at, double left) {
  if (at >= 0 && at < static_cast<double>(kAnswerNumberLimit) && std::trunc(at) == at &&
      std::trunc(left) == left && left >= 0 && left <= 100) {
    const auto whole = static_cast<std::int64_t>(at);
    const std::int64_t step = whole - prev_at_;
    const std::uint64_t zigzag = step >= 0 ? std::uint64_t(step) * 2 : std::uint64_t(-step) * 2 - 1;
    // A step from far away goes as any other point, so that every number stays exact.
    if (zigzag < kAnswerNumberLimit) {
      number(cell * 4 + kAnswerWhole);
      number(zigzag);
      number(static_cast<std::uint64_t>(left));
      prev_at_ = whole;
      return;
    }
  }
  number(cell * 4 + kAnswerOther);
  js_number_write(at, out_);
  out_ += ',';
  js_number_write(left, out_);
  out_ += ';';
}

void HistoryAnswerWriter::end(bool rewrite) { number((rewrite ? 4 : 0) + kAnswerEnd); }

std::string history_answer_of(std::string_view text, double now) {
  std::string out;
  HistoryAnswerWriter writer(out);
  HistoryFileReader reader(now, writer);
  reader.feed(text);
  reader.finish();
  return out;
}

std::shared_ptr<platform::TextSource> history_answer_open(const std::filesystem::path& path,
                                                          double now) {
  auto source = std::make_shared<HistoryAnswerSource>(now);
  if (!source->open(path)) return nullptr;
  return source;
}

}  // namespace tally
