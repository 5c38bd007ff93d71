// The writes of the usage history (history.jsonl), all made on this side, on the history's
// queue off the main thread: the points of a snapshot, appended as lines, and the file written
// again with exactly the points its reader keeps (core/history_file.h), the one judge of them.
// The page sends points and times, never the file's text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_aside.h"
#include "util/json.h"

namespace tally {

// history.jsonl as the routine that keeps files aside takes it: judged by its size alone (its
// lines are judged by the history's reader, which reads it piece by piece), kept as
// history.jsonl.bad, or beside an earlier copy there as history.jsonl.2.bad and on: each copy
// is the whole file, which may hold the only copy of a text of the user's.
AsideFile history_aside_file(const std::filesystem::path& path);

// The lines of the points a page sends ([{"at", "id", "left"}, ...]), each as the reader takes
// a point (history_point_write) with its line feed, at the end of `lines`. Answers why when
// the list is not one, or one of them is no point the reader would keep as such (a time or a
// level that is no finite number, a level outside 0 to 100, an id that is no text, a line
// longer than a point's): then nothing is added.
std::string history_points_lines(const json& points, std::string& lines);

// The times of a page's list of them ([N, ...]), sorted, in `out`: the points a rewrite leaves
// out. Answers why when the list is not one of finite numbers (then `out` is left as it is).
std::string history_left_out_of(const json& times, std::vector<double>& out);

// Writes the file again, through a temporary file and a rename, with exactly the points its
// reader keeps as of `now` (milliseconds since the epoch): the lines of the last 90 days that
// are points, those ahead of `now` and out of place included, written as the reader writes a
// point; but the points at one of the times `left_out` (sorted): a page leaves out
// the points it wrote itself with a clock that went back since. Nothing is written when the
// reader finds the file as it would write it and no point is left out, when there is no file,
// or when it cannot be read to its end (the program's end included). A file whose rewrite
// drops lines of other text (a link at the file's name to a file of the user's, say; not a last
// line that a point's append left cut short), or most of its points for another cause than
// their age (points past the 90 days are expiry, however many), is kept aside as
// history.jsonl.bad (or the next free name) before it is written over, and the panel is told
// where it is: the copy takes its name whole while the file is still at its own, which the new
// file then replaces with one rename. Where every name a copy may take holds an earlier copy,
// the rewrite goes on with every other rule, but carries the lines of other text, and the
// points of cells past the most a history tells apart, into the new file as they were, in
// their place: nothing goes that only a copy would hold. Should they take more memory than the
// rewrite's bound for them, the file stays as it is. Either is done, and the panel is told
// once, with the copies' names. One that cannot be kept
// for another cause is not written over, nor written at all from then on: no point is appended
// to it (see history_file_append) until a rewrite finds no copy wanted, or makes it. Answers
// why it could not, empty when done; `dropped`, when given, then holds how many points were
// left out for their times (0 when nothing was written).
std::string history_file_rewrite(const std::filesystem::path& path, double now,
                                 const std::vector<double>& left_out = {},
                                 std::uint64_t* dropped = nullptr);

// Appends lines of points (history_points_lines) to the file in one write, unless its rewrite
// was refused for want of a copy of what it holds: then nothing is written, and that answers
// why. Answers the append's failure otherwise, empty when done.
std::string history_file_append(const std::filesystem::path& path, std::string_view lines);

// Where the history's rewrite was refused for want of a copy, the rewrite tried again as of
// `now` (once the cause is gone it goes through, and the history is written again): why it
// still could not, empty when it did or was not refused.
std::string history_withheld_retry(const std::filesystem::path& path, double now);

}  // namespace tally
