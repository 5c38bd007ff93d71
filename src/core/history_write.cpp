#include "core/history_write.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "core/file_aside.h"
#include "core/history_file.h"
#include "core/poll_log.h"
#include "core/runtime.h"
#include "util/files.h"

namespace tally {

namespace {

// The most the text a rewrite builds is made room for up front, and the most bytes of lines of
// other text it carries over (a line of junk may take gigabytes).
constexpr std::size_t kRewriteTextBound = std::size_t{512} << 20;

// The points a reader keeps, as the file's lines, but those at the times left out (sorted),
// and whether the file must be written again; with the lines the reader hands over as they
// are (HistoryFileReader::keep_other), each in its place among the points.
class HistoryLines final : public HistorySink {
 public:
  explicit HistoryLines(const std::vector<double>& left_out) : left_out_(left_out) {}
  void cell(std::string_view id) override { ids_.emplace_back(id); }
  void point(std::size_t cell, double at, double left) override {
    if (!left_out_.empty() && std::binary_search(left_out_.begin(), left_out_.end(), at)) {
      rewrite = true;
      ++dropped;
    } else {
      history_point_write(text, at, ids_[cell], left);
      text += '\n';
    }
    ++given_;
    if (!others_.empty()) others_place();
  }
  // Not handed out, but the file keeps them where they are.
  void ahead(std::size_t cell, double at, double left) override { point(cell, at, left); }
  void behind(std::size_t cell, double at, double left) override { point(cell, at, left); }
  void end(bool again) override {
    rewrite = rewrite || again;
    given_ = UINT64_MAX;
    others_place();
  }
  // Held until the points before it are given (a side held back comes after the lines that
  // follow it in the file), up to the bound: past it, `others_cut` says the text lacks some.
  void other(std::uint64_t after, std::string_view bytes) override {
    if (others_cut) return;
    if (bytes.size() > kRewriteTextBound - others_size_) {
      others_cut = true;
      others_ = {};
      return;
    }
    others_size_ += bytes.size();
    if (others_.empty() || others_.back().first != after) others_.emplace_back(after, "");
    others_.back().second += bytes;
    others_place();
  }

  std::string text;
  bool rewrite = false;
  // How many points were left out for their times.
  std::uint64_t dropped = 0;
  bool others_cut = false;

 private:
  void others_place() {
    while (!others_.empty() && others_.front().first <= given_) {
      text += others_.front().second;
      others_.pop_front();
    }
  }

  const std::vector<double>& left_out_;
  std::vector<std::string> ids_;
  std::uint64_t given_ = 0;
  std::deque<std::pair<std::uint64_t, std::string>> others_;
  std::size_t others_size_ = 0;
};

constexpr AsideWhy kAsideNoPoint{"holds no point of a usage history",
                                 "held no point of a usage history"};
constexpr AsideWhy kAsideOtherText{"holds lines that are no point of a usage history",
                                   "held lines that were no point of a usage history"};
constexpr AsideWhy kAsideMostDropped{"holds mostly points a usage history does not keep",
                                     "held mostly points a usage history does not keep"};

// Whether a rewrite that keeps `kept` of the file's `read` points, and drops `expired` of them
// for their age, drops most of the others: more than three quarters. Points older than 90 days
// before the newest point are the history's own expiry, however many go at once (the first
// rewrite after a break of weeks drops most of the file): no damage, nothing to keep. What
// else a rewrite drops is points of more cells than a history tells apart.
bool history_drops_most(std::uint64_t read, std::uint64_t kept, std::uint64_t expired) {
  const std::uint64_t judged = read - std::min(read, expired);
  return judged > kept && judged - kept > 3 * kept;
}

// The histories whose rewrite was refused for want of a copy of what they hold, by path, and
// why: written no more until a rewrite finds no copy wanted or makes it.
std::mutex g_withheld_mutex;
std::map<std::string, std::string>& withheld() {
  static auto* paths = new std::map<std::string, std::string>();
  return *paths;
}

void withheld_set(const std::filesystem::path& path, const std::string& why) {
  std::lock_guard lock(g_withheld_mutex);
  withheld()[path.string()] = why;
}

void withheld_end(const std::filesystem::path& path) {
  std::lock_guard lock(g_withheld_mutex);
  withheld().erase(path.string());
}

// The histories whose copy could not be made for want of a free name that the user has been
// told of, by path: told once while the program runs, again once a copy was made after it.
std::set<std::string>& full_told() {
  static auto* paths = new std::set<std::string>();
  return *paths;
}

// Whether the user is yet to be told that the history at the path cannot be kept aside for
// want of a free name; it counts as told from then on.
bool full_told_first(const std::filesystem::path& path) {
  std::lock_guard lock(g_withheld_mutex);
  return full_told().insert(path.string()).second;
}

void full_told_forget(const std::filesystem::path& path) {
  std::lock_guard lock(g_withheld_mutex);
  full_told().erase(path.string());
}

// Why the history at the path is written no more; empty when it is written.
std::string withheld_why(const std::filesystem::path& path) {
  std::lock_guard lock(g_withheld_mutex);
  const auto it = withheld().find(path.string());
  return it == withheld().end() ? std::string() : it->second;
}

}  // namespace

AsideFile history_aside_file(const std::filesystem::path& path) {
  return {path, static_cast<std::size_t>(kHistoryFileCap),
          [](std::string_view) -> const AsideWhy* { return nullptr; }, "",
          /*copies_apart=*/true};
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

std::string history_left_out_of(const json& times, std::vector<double>& out) {
  if (!times.is_array()) return "the times are not a list";
  std::vector<double> read;
  read.reserve(times.size());
  for (const json& t : times) {
    if (!t.is_number()) return "a time that is no number";
    const double at = t.get<double>();
    if (!std::isfinite(at)) return "a time that is no number";
    read.push_back(at + 0.0);
  }
  std::sort(read.begin(), read.end());
  out = std::move(read);
  return {};
}

std::string history_file_rewrite(const std::filesystem::path& path, double now,
                                 const std::vector<double>& left_out, std::uint64_t* dropped) {
  // The file's turn for the whole rewrite: what is read is what is written over.
  const FileWriteTurn turn(path);
  const FileReadResult look = file_read_result(path, 0);
  if (look.missing) {
    withheld_end(path);
    return {};
  }
  if (!look.bytes && !look.too_large) return "history.jsonl could not be read (" + look.error + ")";
  if (look.stamp.size > kHistoryFileCap) return "history.jsonl is larger than 8 GiB";
  HistoryLines lines(left_out);
  // The points kept take at most about the file's bytes: room for them up front spares the
  // copies of a text that grows (within reason: most of a long file may be too old).
  lines.text.reserve(
      static_cast<std::size_t>(std::min<std::uintmax_t>(look.stamp.size, kRewriteTextBound)));
  HistoryFileReader reader(now, lines);
  // Where every name a copy may take holds an earlier copy, none can keep what the rewrite
  // would drop for what it holds: the lines are carried into the new file as they are.
  const AsideFile aside = history_aside_file(path);
  const bool carry = aside_no_free_name(aside);
  if (carry) reader.keep_other();
  HistoryFileScan scan(reader);
  if (!scan.open(path)) return "history.jsonl could not be read";
  std::string error;
  for (;;) {
    // The program's end stops a long read between two steps; the file stays as it was.
    if (blocking_pool().stopped()) return "history.jsonl was not written: the program is ending";
    if (scan.step(error)) break;
  }
  if (!error.empty()) return error;
  if (!lines.rewrite) {
    withheld_end(path);
    return {};
  }
  // What the rewrite drops that only a copy keeps then: lines of other text (a link at the
  // file's name to a file of the user's, with a line that reads as a point or none), or most of
  // the points for another cause than their age. The file is kept aside first, however long
  // its other lines are (a line of junk of gigabytes too): the copy is the file itself (a hard
  // link where the file system takes one), which takes no room the file did not take, and such a
  // line may be the user's or come from the disk, which nothing here can tell apart. Only a last
  // line that a point's append left cut short is the program's own, and the reader drops that as no
  // other text.
  const AsideWhy* why = nullptr;
  AsideReason reason = AsideReason::entries;
  if (reader.other_text()) {
    why = reader.any_point() ? &kAsideOtherText : &kAsideNoPoint;
    if (!reader.any_point()) reason = AsideReason::foreign;
  } else if (history_drops_most(reader.points_read(), reader.points_kept(),
                                reader.points_expired())) {
    why = &kAsideMostDropped;
  }
  bool kept = false;
  if (why != nullptr) {
    const AsideOutcome outcome = aside_copy_before_write(turn, aside, *why);
    if (outcome.no_name) {
      // Every name a copy may take holds an earlier one, which is the user's to clear: what
      // the copy would have kept stays in the file, and the history goes on with it, read,
      // written again and appended to. With those lines not all carried (past the bound, or
      // the last name taken only after the read) the file stays as it is. The user is told
      // once.
      const bool carried = carry && !lines.others_cut;
      withheld_end(path);
      if (full_told_first(path)) {
        poll_log_append(outcome.error +
                        (carried ? "; those lines stay in it as they are" : "; it stays as it is"));
        aside_notice_post(path, /*by_save=*/true, AsideReason::no_name);
      }
      if (!carried) return {};
    } else if (outcome.found == AsideOutcome::Found::broken && !outcome.error.empty()) {
      // No point may join what the file holds: the next rewrite would write over the rest.
      withheld_set(path, outcome.error);
      return outcome.error;
    } else if (outcome.found == AsideOutcome::Found::unreadable) {
      return outcome.error.empty() ? "history.jsonl could not be read" : outcome.error;
    } else {
      kept = outcome.kept_now;
      full_told_forget(path);
    }
  }
  // The text lacks lines the reader handed over, and no copy holds them: the file stays as it is.
  if (lines.others_cut && !kept) {
    withheld_end(path);
    return {};
  }
  withheld_end(path);
  error = file_write_atomic(turn, lines.text);
  if (error.empty() && dropped != nullptr) *dropped = lines.dropped;
  // The copy holds the file whether or not the write went through: the panel says where.
  if (kept) aside_notice_post(path, /*by_save=*/true, reason);
  return error;
}

std::string history_file_append(const std::filesystem::path& path, std::string_view lines) {
  if (std::string why = withheld_why(path); !why.empty()) return why;
  return file_append(path, lines);
}

std::string history_withheld_retry(const std::filesystem::path& path, double now) {
  if (withheld_why(path).empty()) return {};
  return history_file_rewrite(path, now);
}

}  // namespace tally
