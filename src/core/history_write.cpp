#include "core/history_write.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/file_aside.h"
#include "core/history_file.h"
#include "core/runtime.h"
#include "util/files.h"

namespace tally {

namespace {

// The points a reader keeps, as the file's lines, and whether the file must be written again.
class HistoryLines final : public HistorySink {
 public:
  void cell(std::string_view id) override { ids_.emplace_back(id); }
  void point(std::size_t cell, double at, double left) override {
    history_point_write(text, at, ids_[cell], left);
    text += '\n';
  }
  // Not handed out, but the file keeps them where they are.
  void ahead(std::size_t cell, double at, double left) override { point(cell, at, left); }
  void behind(std::size_t cell, double at, double left) override { point(cell, at, left); }
  void end(bool again) override { rewrite = again; }

  std::string text;
  bool rewrite = false;

 private:
  std::vector<std::string> ids_;
};

constexpr AsideWhy kAsideNoPoint{"holds no point of a usage history",
                                 "held no point of a usage history"};

}  // namespace

AsideFile history_aside_file(const std::filesystem::path& path) {
  return {path, static_cast<std::size_t>(kHistoryFileCap),
          [](std::string_view) -> const AsideWhy* { return nullptr; }, ""};
}

std::string history_points_lines(const json& points, std::string& lines) {
  if (!points.is_array()) return "the points are not a list";
  std::string out;
  for (const json& record : points) {
    const auto p = history_point_of(record);
    if (!p) return "not a point of the history";
    const std::size_t from = out.size();
    history_point_write(out, p->at, p->id, p->left);
    if (out.size() - from > kPointLineMax) return "a point of the history with an id too long";
    out += '\n';
  }
  lines += out;
  return {};
}

std::string history_file_rewrite(const std::filesystem::path& path, double now) {
  // The file's turn for the whole rewrite: what is read is what is written over.
  const FileWriteTurn turn(path);
  const FileReadResult look = file_read_result(path, 0);
  if (look.missing) return {};
  if (!look.bytes && !look.too_large) return "history.jsonl could not be read (" + look.error + ")";
  if (look.stamp.size > kHistoryFileCap) return "history.jsonl is larger than 8 GiB";
  HistoryLines lines;
  // The points kept take at most about the file's bytes: room for them up front spares the
  // copies of a text that grows (within reason: most of a long file may be too old).
  lines.text.reserve(
      static_cast<std::size_t>(std::min<std::uintmax_t>(look.stamp.size, 512u << 20)));
  HistoryFileReader reader(now, lines);
  HistoryFileScan scan(reader);
  if (!scan.open(path)) return "history.jsonl could not be read";
  std::string error;
  for (;;) {
    // The program's end stops a long read between two steps; the file stays as it was.
    if (blocking_pool().stopped()) return "history.jsonl was not written: the program is ending";
    if (scan.step(error)) break;
  }
  if (!error.empty()) return error;
  if (!lines.rewrite) return {};
  bool kept = false;
  if (!reader.any_point() && reader.other_text()) {
    const AsideOutcome outcome =
        aside_move_before_write(turn, history_aside_file(path), kAsideNoPoint);
    if (outcome.found == AsideOutcome::Found::unreadable ||
        (outcome.found == AsideOutcome::Found::broken && !outcome.error.empty())) {
      return outcome.error.empty() ? "history.jsonl could not be read" : outcome.error;
    }
    kept = outcome.kept_now;
  }
  error = file_write_atomic(turn, lines.text);
  // The file is at the copy's name whether or not the write went through: the panel says where.
  if (kept) aside_notice_post(path, /*by_save=*/true);
  return error;
}

}  // namespace tally
