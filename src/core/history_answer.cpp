#include "core/history_answer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "core/file_aside.h"
#include "core/history_write.h"
#include "core/runtime.h"
#include "util/files.h"
#include "util/utf8.h"

namespace tally {

namespace {

// The kinds of record. A new cell is the record of other points with argument 0.
enum : std::uint64_t { kAnswerWhole = 0, kAnswerOther = 1, kAnswerWholeHeld = 2, kAnswerEnd = 3 };

// The numbers of the answer stay exact doubles on the page's side.
constexpr std::uint64_t kAnswerNumberLimit = std::uint64_t{1} << 53;

// How far the worker reads ahead of the wire: answer bytes encoded and not taken yet. The wire
// holds back while the page has its few pieces, and the worker then waits for it; it goes on
// once less than half of this is left.
constexpr std::size_t kHistoryAheadMax = std::size_t{4} << 20;

void answer_hex4(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// One read of the history: the file, read and encoded on a worker thread of the blocking pool,
// a step at a time, and the answer handed over from there to the source's reader.
struct HistoryRead {
  explicit HistoryRead(double now) : reader(now, writer) {}

  // The worker's: only the one step that runs at a time touches them.
  std::filesystem::path path;
  bool begun = false;
  std::string encoded;
  HistoryAnswerWriter writer{encoded};
  HistoryFileReader reader;
  HistoryFileScan scan{reader};

  // Shared with the reader of the answer, under the mutex.
  std::mutex mutex;
  std::string ready;  // encoded and not yet taken, from `taken` on
  std::size_t taken = 0;
  bool finished = false;  // the answer's end is in `ready`
  std::string error;
  bool running = false;  // a step is under way or posted
  bool gone = false;     // the source is gone: no step goes on
  std::function<void()> told;

  std::size_t left() const { return ready.size() - taken; }
  // Whether the reader would get something else than "not yet".
  bool has_news() const { return left() > 0 || finished || !error.empty(); }
};

void history_read_fail(const std::shared_ptr<HistoryRead>& r, std::string error) {
  std::function<void()> told;
  {
    std::lock_guard lock(r->mutex);
    r->error = std::move(error);
    r->running = false;
    told = std::move(r->told);
  }
  if (told) told();
}

// The file's first look, before anything of it is read: a file past the cap is moved to
// history.jsonl.bad and reads as no history; the panel tells the user where it is. False when
// it could not be moved (the error then fails the answer).
bool history_file_begin(HistoryRead& r, std::string& error) {
  if (r.scan.size() <= kHistoryFileCap) return true;
  const AsideOutcome kept = aside_past_cap(history_aside_file(r.path));
  if (kept.found == AsideOutcome::Found::broken && !kept.error.empty()) {
    error = kept.error;
    return false;
  }
  if (kept.kept_now) aside_notice_post(r.path, /*by_save=*/false, AsideReason::too_large);
  // Nothing of the file is read: the history starts empty, and the next append begins a new
  // file.
  r.scan.skip_rest();
  return true;
}

// Reads the next chunk of the file into the reader, or passes a hole over; true at the end of
// the file (the reader finished then), and on a read error, which goes to `error`.
bool history_read_chunk(HistoryRead& r, std::string& error) {
  if (!r.begun) {
    r.begun = true;
    if (!history_file_begin(r, error)) return true;
  }
  return r.scan.step(error);
}

constexpr const char* kHistoryReadEnding = "history.jsonl could not be read: the program is ending";

// Reads on until the answer is that far ahead of its reader, the file has ended, or the source
// is gone. The program's end stops it between two steps: a stretch of the file that yields
// nothing (expired lines on a slow disk) keeps no one waiting.
void history_read_steps(const std::shared_ptr<HistoryRead>& r) {
  for (;;) {
    {
      std::lock_guard lock(r->mutex);
      if (r->gone || r->left() >= kHistoryAheadMax) {
        r->running = false;
        return;
      }
    }
    if (blocking_pool().stopped()) return history_read_fail(r, kHistoryReadEnding);
    std::string error;
    const bool end = history_read_chunk(*r, error);
    if (!error.empty()) return history_read_fail(r, std::move(error));
    std::function<void()> told;
    {
      std::lock_guard lock(r->mutex);
      r->ready += r->encoded;
      r->finished = end;
      if (end) r->running = false;
      if (r->has_news()) told = std::move(r->told);
    }
    r->encoded.clear();
    if (told) told();
    if (end) return;
  }
}

// Posts the worker's steps on the blocking pool. A pool that cannot start a thread, or drops
// the job unrun (the program ends), fails the answer rather than leave its reader waiting.
void history_read_post(const std::shared_ptr<HistoryRead>& r) {
  struct Job {
    std::shared_ptr<HistoryRead> read;
    bool ran = false;
    ~Job() {
      if (!ran) history_read_fail(read, kHistoryReadEnding);
    }
  };
  auto job = std::make_shared<Job>(r);
  try {
    blocking_pool().post([job] {
      job->ran = true;
      history_read_steps(job->read);
    });
  } catch (const std::exception&) {
    job->ran = true;
    history_read_fail(r, "history.jsonl could not be read: no thread could be started for it");
  }
}

class HistoryAnswerSource final : public platform::TextSource {
 public:
  explicit HistoryAnswerSource(double now) : read_(std::make_shared<HistoryRead>(now)) {}

  ~HistoryAnswerSource() override {
    std::function<void()> told;
    {
      std::lock_guard lock(read_->mutex);
      read_->gone = true;
      told = std::move(read_->told);
    }
  }

  bool open(const std::filesystem::path& path) {
    read_->path = path;
    if (!read_->scan.open(path)) return false;
    read_->running = true;
    history_read_post(read_);
    return true;
  }

  // Takes what the worker has encoded, never waiting for it.
  long read(char* out, std::size_t size) override {
    HistoryRead& r = *read_;
    bool resume = false;
    long n = 0;
    {
      std::lock_guard lock(r.mutex);
      if (!r.error.empty()) return -1;
      if (r.left() == 0 && r.finished) return 0;
      if (r.left() == 0) {
        n = platform::kTextNotYet;
      } else {
        const std::size_t count = std::min(size, r.left());
        std::memcpy(out, r.ready.data() + r.taken, count);
        r.taken += count;
        if (r.taken == r.ready.size()) {
          r.ready.clear();
          r.taken = 0;
        } else if (r.taken > r.ready.size() / 2) {
          r.ready.erase(0, r.taken);
          r.taken = 0;
        }
        n = static_cast<long>(count);
      }
      resume = !r.running && !r.finished && r.left() < kHistoryAheadMax / 2;
      if (resume) r.running = true;
    }
    if (resume) history_read_post(read_);
    return n;
  }

  std::string error() const override {
    std::lock_guard lock(read_->mutex);
    return read_->error;
  }

  void when_ready(std::function<void()> ready) override {
    {
      std::lock_guard lock(read_->mutex);
      if (!read_->has_news()) {
        read_->told = std::move(ready);
        return;
      }
    }
    ready();
  }

 private:
  std::shared_ptr<HistoryRead> read_;
};

// The points of a spell within the times asked about, with their cells' ids.
class HistoryHiddenSink final : public HistorySink {
 public:
  HistoryHiddenSink(double from, double to, std::vector<HistoryHidden::Point>& out)
      : from_(from), to_(to), out_(out) {}
  void cell(std::string_view id) override { ids_.emplace_back(id); }
  void point(std::size_t, double, double) override {}
  void ahead(std::size_t, double, double) override {}
  void behind(std::size_t cell, double at, double) override {
    if (at > from_ && at <= to_ && out_.size() < kHistoryHiddenMax) {
      out_.push_back({ids_[cell], at});
    }
  }
  void end(bool) override {}

 private:
  double from_;
  double to_;
  std::vector<HistoryHidden::Point>& out_;
  std::vector<std::string> ids_;
};

}  // namespace

HistoryHidden history_hidden_read(const std::filesystem::path& path, double now, double from,
                                  double to) {
  HistoryHidden out;
  HistoryHiddenSink sink(from, to, out.points);
  HistoryFileReader reader(now, sink);
  HistoryFileScan scan(reader);
  // A file past the cap is no history to the page's read, which keeps it aside unread.
  if (!scan.open(path) || scan.size() > kHistoryFileCap) return out;
  std::string error;
  for (;;) {
    if (blocking_pool().stopped()) {
      out.points.clear();
      out.error = kHistoryReadEnding;
      return out;
    }
    if (scan.step(error)) break;
  }
  // A file that cannot be read to its end has no verdict: none of its points is hidden.
  if (!error.empty()) {
    out.points.clear();
  } else {
    out.open = reader.ends_open();
  }
  return out;
}

void HistoryAnswerWriter::number(std::uint64_t value) {
  while (value >= 32) {
    out_ += static_cast<char>(0x40 + (value & 31));
    value >>= 5;
  }
  out_ += static_cast<char>(0x60 + value);
}

void HistoryAnswerWriter::cell(std::string_view id) {
  number(kAnswerOther);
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
  record(cell, false, at, left);
}

void HistoryAnswerWriter::ahead(std::size_t cell, double at, double left) {
  record(cell, true, at, left);
}

void HistoryAnswerWriter::record(std::uint64_t cell, bool held, double at, double left) {
  if (at >= 0 && at < static_cast<double>(kAnswerNumberLimit) && std::trunc(at) == at &&
      std::trunc(left) == left && left >= 0 && left <= 100) {
    const auto whole = static_cast<std::int64_t>(at);
    const std::int64_t step = whole - prev_at_;
    const std::uint64_t zigzag = step >= 0 ? std::uint64_t(step) * 2 : std::uint64_t(-step) * 2 - 1;
    // A step from far away goes as any other point, so that every number stays exact.
    if (zigzag < kAnswerNumberLimit) {
      number(cell * 4 + (held ? kAnswerWholeHeld : kAnswerWhole));
      number(zigzag);
      number(static_cast<std::uint64_t>(left));
      prev_at_ = whole;
      return;
    }
  }
  number((cell * 2 + (held ? 2 : 1)) * 4 + kAnswerOther);
  written(at, left);
}

void HistoryAnswerWriter::written(double at, double left) {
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
  const std::size_t tail = std::min(text.size(), HistoryFileScan::kStep);
  reader.newest_from(text.substr(text.size() - tail), tail == text.size());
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
