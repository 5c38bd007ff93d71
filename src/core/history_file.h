// The reader of the usage history (history.jsonl: one JSON point a line, appended to by the
// panel at every snapshot). It takes the file's bytes in pieces cut anywhere, keeps the points
// of the last 90 days, and says at the end whether the file must be written again: when a line
// was dropped for being bad or too old, a line was not written as the page writes a point, or
// the last line lacks its line feed (the next append would glue onto it).
//
// No point is dropped for its time against the clock's or another point's: the clock may be
// what is wrong (a hardware clock kept in local time before the time service sets it, a dead
// battery), and then the real points are the ones ahead. A point more than five minutes ahead
// of now is kept in the file and handed out apart, held aside: the page neither charts it nor
// counts it until the clock reaches it. The 90 days are counted back from now or from the
// newest point not ahead of now, whichever is earlier: a clock ahead of everything the file
// holds expires none of it, and a clock behind only moves the cut back.
//
// A clock that was wrong for a while (a spell) leaves a stretch of points out of time order.
// The file alone cannot tell a stretch written with a clock ahead from a real stretch that a
// start with a clock behind steps back before, until it has seen what follows; so a step back
// (a point more than five minutes before the latest point handed out or held) is judged with
// both sides in view. The side before it is the stretch since the step forward that began it;
// the side after it is the points from the step back until one passes the last time of the
// side before, or the file ends. A side's length is by its own times, latest less earliest.
// The shorter side is the spell when it is short (see kSpellSpanMs), the side before it when
// both are as long: its points are kept in the file but not handed out. When neither side is
// short, neither is a spell, and both are handed out. Every other point is handed out, even
// one that lies before points handed out before it: the page keeps each cell's points in time
// order, wherever they stand in the file, which keeps the order of its appends. A side is held
// back from the sink only while it can still be the spell; once it is too long, it is handed
// out and only its last time is kept. Expired lines at the head of the file are only skipped:
// the file is written in time order, so the oldest minutes fall out there at every start, and
// rewriting the whole file for them would cost a full write per start. They go with the next
// rewrite, or once they take up more of the file than the points kept.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/files.h"
#include "util/json.h"

namespace tally {

// The longest line taken, in bytes, without its line feed. A point's line is its time and its
// level (JSON numbers: at most 24 characters each), 23 characters of keys and punctuation, and
// its id: a source's key, a group, model or bucket name of its answer and a window's length,
// a few dozen characters. Lines as the page writes them stay under 100; this leaves room for
// forty times that, escapes and blanks included. A longer line is no point: the reader drops
// it as it arrives, without holding it.
constexpr std::size_t kPointLineMax = 4096;
// How far back points are kept; how far ahead of now a point may lie before it is held aside,
// and how far before or after the latest point one may lie before it is a step back or forward.
constexpr double kHistoryKeepMs = 90.0 * 86400000.0;
constexpr double kHistoryAheadMs = 300000.0;
// How long a side of a step back may be, by its own times, and how many points it may hold, to
// be a spell: a time service sets the clock within minutes of the network's coming up. Only
// the points of a side that can still be the spell are held back from the sink, for no longer
// than this and no more of them than this.
constexpr double kSpellSpanMs = 900000.0;
constexpr std::size_t kSpellPointsMax = std::size_t{1} << 16;
// The farthest from the epoch a JavaScript date lies, in milliseconds.
constexpr double kHistoryTimeMax = 8.64e15;
// A history past this size is not the panel's: lines as the page writes them stay under 100
// bytes, one per live limit cell per snapshot, a snapshot a minute; 90 days of a hundred cells
// take 1.3 GB, and the expired minutes at the head at most as much again before a rewrite
// drops them. Such a file (a sparse file of a hundred GiB, say) is kept aside unread, as a
// settings.json past its cap is, and the history starts empty.
constexpr std::uintmax_t kHistoryFileCap = std::uintmax_t{8} << 30;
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
  // A point kept in the file but held aside: more than five minutes ahead of now.
  virtual void ahead(std::size_t cell, double at, double left) = 0;
  // A point kept in the file but not handed out: a spell's, the short side of a step back.
  virtual void behind(std::size_t cell, double at, double left) = 0;
  // The end of the file: whether it must be written again with exactly the points kept.
  virtual void end(bool rewrite) = 0;
  // A line the reader drops for no cause but what it holds, as the file holds it, when the
  // reader is asked to hand such lines over (HistoryFileReader::keep_other): a line of other
  // text, or a point of a cell past the most the page tells apart; not a blank line, an expired
  // point, nor the last line a point's append left cut short. In pieces, a line's last being
  // its line feed (given at the file's end too); `after` is how many points the sink is given
  // (point, ahead or behind) before it in the file, which a side held back may give after it.
  virtual void other(std::uint64_t /*after*/, std::string_view /*bytes*/) {}
};

// A point as a record holds it: an object with a time that a JavaScript date can hold (within
// kHistoryTimeMax of the epoch: no clock of the page's gives another), a text id and a finite
// level from 0 to 100 (the last of a repeated key counts); a minus zero reads as zero, as the
// file holds it. Nothing for any other record. The one rule for what a line of the file, and a
// point the page sends, must be.
struct HistoryPointRecord {
  double at;
  std::string_view id;  // within the record
  double left;
};
std::optional<HistoryPointRecord> history_point_of(const json& record);

// Writes the line of a point at the end of `out` as it is written to the file, without its line
// feed: {"at":N,"id":"ID","left":N}, numbers as JavaScript writes them (what JSON.stringify
// makes of the point).
void history_point_write(std::string& out, double at, std::string_view id, double left);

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

  // Takes the end of the file (`from_start`: the whole file) before the file is fed: the newest
  // point in it not ahead of now, when it is before now, is where the 90 days are counted back
  // from. The file is written in time order, so its last lines tell that. A first line that
  // may be cut is passed over.
  void newest_from(std::string_view end, bool from_start);
  // Hands the sink the lines it drops for what they hold (HistorySink::other), before the file
  // is fed: a rewrite that no copy of the file can go before carries them over as they are.
  void keep_other() { keep_other_ = true; }
  // Reads the next bytes of the file.
  void feed(std::string_view bytes);
  // Passes over `bytes` of the file that it keeps no data for (a hole in a sparse file, which
  // reads as zero bytes): no point holds a zero byte, so the line they fall in is dropped, as
  // it would be if they were read.
  void gap(std::uint64_t bytes);
  // Ends the reading: a last line without its line feed still counts, then the sink's end. A
  // last line that is the start of a point as the page writes one, cut short (by a crash or a
  // power cut during its append), is the program's own leftover: dropped, and no other text.
  void finish();
  // How much of the line left open by the last piece is held (never more than kPointLineMax).
  std::size_t held() const { return carry_.size(); }
  // Whether some line was a point, kept or not (too old, too far ahead); and whether some line
  // that holds more than blanks was no point. A file with the second and not the first holds
  // text of something else than a history.
  bool any_point() const { return points_read_ > 0; }
  bool other_text() const { return other_text_; }
  // How many lines were points, how many of those are kept (handed out, held aside or a
  // spell's), and how many were past the 90 days: expired, which is no damage of the file.
  std::uint64_t points_read() const { return points_read_; }
  std::uint64_t points_kept() const { return points_kept_; }
  std::uint64_t points_expired() const { return points_expired_; }
  // Whether the file ended inside the side after a step back: its verdict is the file end's,
  // and the points appended next (or now, moving on, reaching points ahead) may judge it
  // otherwise. Known once finished.
  bool ends_open() const { return ends_open_; }

 private:
  // The compact line's parts, read by `compact_at`.
  struct Compact {
    const char* next;  // after its "}"
    double at;
    std::string_view id;
    double left;
  };
  // A point of a side held back from the sink.
  struct Held {
    std::size_t cell;
    double at;
    double left;
    bool ahead;
    bool fresh;  // the first point of its cell: the sink hears of the cell just before it
  };
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  static bool compact_at(const char* from, const char* end, Compact& out);
  void line(std::string_view text);
  void point(double at, std::string_view id, double left, std::size_t length,
             std::string_view text);
  // Which side of a step back is held back from the sink: none, the side before (no step back
  // yet), or the side after (and the side before too when `before_held_`).
  enum class Side : unsigned char { none, before, after };

  void placed(const Held& p);
  void emit(const Held& p, bool behind);
  void before_hand_out();
  void judge(bool after_long);
  void side_long();
  void drop();
  void no_point(std::string_view text);
  void other(std::string_view bytes);
  void other_end();

  double now_;
  double cut_;
  double ahead_;
  // The latest time of the points handed out since the last step judged (not those held aside):
  // a point more than five minutes after it is a step forward, more than five minutes before it
  // a step back.
  double latest_ = -HUGE_VAL;
  // The points held back, in the file's order: the side before from its step forward while it
  // is short, then the side after from `after_from_`; those ahead of now among them too, so
  // that the sink gets every point in the file's order. The earliest and latest time of each
  // side, those ahead of now aside; once the side before is handed out, its latest time only.
  Side side_ = Side::none;
  bool before_held_ = false;
  std::vector<Held> held_;
  std::size_t after_from_ = 0;
  double before_first_ = 0;
  double before_last_ = 0;
  double after_first_ = 0;
  double after_last_ = 0;
  HistorySink& sink_;
  // Lengths in bytes, line feeds included: of the points kept (as the page writes them), of
  // the expired lines skipped at the head, and of the whole file.
  std::uint64_t kept_length_ = 0;
  std::uint64_t head_length_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t points_read_ = 0;
  std::uint64_t points_kept_ = 0;
  std::uint64_t points_expired_ = 0;
  bool kept_any_ = false;
  bool ends_open_ = false;
  bool other_text_ = false;
  // Whether the lines dropped for what they hold go to the sink, and whether one is open there.
  bool keep_other_ = false;
  bool other_open_ = false;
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

// A history file fed to a reader a step at a time: the one way its bytes are read, for the
// page's answer and for the file's rewrite. Holes of a sparse file are passed over unread (see
// HistoryFileReader::gap), however long. Lines appended after the opening are not read.
class HistoryFileScan {
 public:
  // How much of the file one step reads.
  static constexpr std::size_t kStep = 64 * 1024;

  explicit HistoryFileScan(HistoryFileReader& reader) : reader_(reader) {}
  // Opens the file; false when it cannot be opened or is not a regular file.
  bool open(const std::filesystem::path& path) { return file_.open(path); }
  // The file's size when it was opened.
  std::uintmax_t size() const { return file_.size(); }
  // Reads the next step into the reader: true at the end of the file (the reader finished
  // then), and on a read error, whose text goes to `error` (the reader unfinished). The first
  // step gives the reader the file's last step first (HistoryFileReader::newest_from).
  bool step(std::string& error);
  // Leaves the rest of the file unread: the next step finishes the reader.
  void skip_rest() { at_ = data_end_ = file_.size(); }

 private:
  void newest();

  HistoryFileReader& reader_;
  FileReader file_;
  std::uintmax_t at_ = 0;        // where the next read starts
  std::uintmax_t data_end_ = 0;  // the end of the stretch of data that `at_` is in
  bool begun_ = false;
  std::vector<char> chunk_ = std::vector<char>(kStep);
};

}  // namespace tally
