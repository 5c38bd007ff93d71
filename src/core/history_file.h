// The reader of the usage history (history.jsonl: one JSON point a line, appended to by the
// panel at every snapshot). It takes the file's bytes in pieces cut anywhere, keeps the points
// of the last 90 days that are not more than five minutes ahead, and says at the end whether
// the file must be written again: when a line was dropped for being bad, out of place or
// ahead, a line was not written as the page writes a point, or the last line lacks its line
// feed (the next append would glue onto it). Expired lines at the head of the file are only
// skipped: the file is written in time order, so the oldest minutes fall out there at every
// start, and rewriting the whole file for them would cost a full write per start. They go
// with the next rewrite, or once they take up more of the file than the points kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tally {

// The longest line taken, in bytes, without its line feed. A point's line is its time and its
// level (JSON numbers: at most 24 characters each), 23 characters of keys and punctuation, and
// its id: a source's key, a group, model or bucket name of its answer and a window's length,
// a few dozen characters. Lines as the page writes them stay under 100; this leaves room for
// forty times that, escapes and blanks included. A longer line is no point: the reader drops
// it as it arrives, without holding it.
constexpr std::size_t kPointLineMax = 4096;
// How far back points are kept, and how far ahead of now a point may lie.
constexpr double kHistoryKeepMs = 90.0 * 86400000.0;
constexpr double kHistoryAheadMs = 300000.0;
// The most cells (ids) the page's store tells apart; a point of a further cell is dropped.
constexpr std::size_t kHistoryCellsMax = 0xffff;

// What the reader yields, in the file's order.
class HistorySink {
 public:
  virtual ~HistorySink() = default;
  // A new cell, just before its first point; its index is the number of cells before it.
  virtual void cell(std::string_view id) = 0;
  // A point kept, of the cell with that index.
  virtual void point(std::size_t cell, double at, double left) = 0;
  // The end of the file: whether it must be written again with exactly the points kept.
  virtual void end(bool rewrite) = 0;
};

// Writes a number as JavaScript does (Number.prototype.toString, which JSON.stringify uses for
// finite numbers): the shortest digits that read back as the same double, plain for decimal
// exponents from -7 to 20, else "1e-7", "1.5e+21". Minus zero is "0".
void js_number_write(double value, std::string& out);

class HistoryFileReader {
 public:
  // `now`: milliseconds since the epoch, by the page's clock.
  HistoryFileReader(double now, HistorySink& sink);
  HistoryFileReader(const HistoryFileReader&) = delete;
  HistoryFileReader& operator=(const HistoryFileReader&) = delete;

  // Reads the next bytes of the file.
  void feed(std::string_view bytes);
  // Passes over `bytes` of the file that it keeps no data for (a hole in a sparse file, which
  // reads as zero bytes): no point holds a zero byte, so the line they fall in is dropped, as
  // it would be if they were read.
  void gap(std::uint64_t bytes);
  // Ends the reading: a last line without its line feed still counts, then the sink's end.
  void finish();
  // How much of the line left open by the last piece is held (never more than kPointLineMax).
  std::size_t held() const { return carry_.size(); }

 private:
  // The compact line's parts, read by `compact_at`.
  struct Compact {
    const char* next;  // after its "}"
    double at;
    std::string_view id;
    double left;
  };
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  static bool compact_at(const char* from, const char* end, Compact& out);
  void line(std::string_view text);
  void point(double at, std::string_view id, double left, std::size_t length);
  void drop();

  double cut_;
  double ahead_;
  HistorySink& sink_;
  // Lengths in bytes, line feeds included: of the points kept (as the page writes them), of
  // the expired lines skipped at the head, and of the whole file.
  std::uint64_t kept_length_ = 0;
  std::uint64_t head_length_ = 0;
  std::uint64_t total_ = 0;
  bool kept_any_ = false;
  bool same_ = true;
  // Whether the open line is longer than a point can be: dropped up to its line feed.
  bool dropping_ = false;
  char last_byte_ = 0;
  std::string carry_;
  // The cells by id, and their ids by index (views of the map's keys, which stay put).
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> cells_;
  std::vector<std::string_view> ids_;
  // Snapshots write their cells in the same order each time: the cell after the last point's
  // is tried first.
  std::size_t next_cell_ = 0;
};

}  // namespace tally
