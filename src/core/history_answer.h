// The usage history as the panel page takes it at start-up: the points the history reader
// keeps and its rewrite decision, in a compact text of records (about a tenth of the file's
// bytes) that the page decodes straight into its store.
//
// Numbers are unsigned, in groups of 5 bits, lowest first: every group but the last is the
// character 0x40 + group, the last 0x60 + group. A signed number goes as its zigzag (2d, or
// -2d - 1 below zero). Each record starts with a number h: kind h % 4, argument h / 4. A
// point held aside for lying ahead of the clock (the page keeps it apart until the clock
// reaches it) costs what a point in place costs.
//   0: a point of whole numbers of cell c (argument c): the zigzag of its time less the time
//      of the kind-0 or kind-2 point before it (0 at the start), then its level.
//   2: the same for a point of cell c held aside.
//   1: argument 0: a new cell, then its id as an ASCII JSON string literal; cells are numbered
//      in the order they come, each just before its first point. Argument 2c + 1: any other
//      point of cell c, its time and level as JavaScript writes them, "at,left;"; 2c + 2: the
//      same for a point held aside.
//   3: the end, argument 1 when the file must be written again. Nothing follows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/history_file.h"
#include "platform/text_source.h"

namespace tally {

// Writes the records of what it is given at the end of `out`.
class HistoryAnswerWriter final : public HistorySink {
 public:
  explicit HistoryAnswerWriter(std::string& out) : out_(out) {}
  void cell(std::string_view id) override;
  void point(std::size_t cell, double at, double left) override;
  void ahead(std::size_t cell, double at, double left) override;
  // Not part of the page's history.
  void behind(std::size_t, double, double) override {}
  void end(bool rewrite) override;

 private:
  void number(std::uint64_t value);
  // A point, held aside or in place.
  void record(std::uint64_t cell, bool held, double at, double left);
  // A point's time and level as JavaScript writes them: "at,left;".
  void written(double at, double left);
  std::string& out_;
  std::int64_t prev_at_ = 0;
};

// The answer for a whole file's text.
std::string history_answer_of(std::string_view text, double now);

// The answer for the file at the path as it is now, read and encoded as its pieces are asked
// for: neither the file nor the whole answer is ever held. Lines appended after the opening are
// not read, and a file replaced meanwhile is read as it was. Nothing when the file cannot be
// opened or is not a regular file. A read error on the way fails the answer with its text.
std::shared_ptr<platform::TextSource> history_answer_open(const std::filesystem::path& path,
                                                          double now);

// The points of a spell that a read of the file as of `now` keeps in the file and does not
// hand out (HistorySink::behind), whose time t is `from < t <= to`, in the file's order, at
// most kHistoryHiddenMax of them: what the page asks when its clock reaches points of an
// earlier run it holds aside, over the stretch of those and of its own run's points, so that
// it charts what the next start charts. `open` when the file ends inside the side after a step
// back (HistoryFileReader::ends_open): the page asks again after its next points. The file is
// read as history_answer_open reads it, and nothing of it is changed: a file that is missing,
// no regular file, past its cap or unreadable has none. The program's end stops the read
// between two steps, with the reason in `error`.
constexpr std::size_t kHistoryHiddenMax = 65536;
struct HistoryHidden {
  struct Point {
    std::string id;
    double at;
  };
  std::vector<Point> points;
  bool open = false;
  std::string error;
};
HistoryHidden history_hidden_read(const std::filesystem::path& path, double now, double from,
                                  double to);

}  // namespace tally
