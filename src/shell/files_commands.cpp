// The pages' files in the data folder: settings.json, which the panel writes whole and the
// visibility command rewrites, and history.jsonl, whose points this side reads for the panel,
// and writes as it asks. Whole-file writes go through a temporary file and a
// rename, so a reader (the refresh pass reads the settings on a worker thread) never sees half a
// file, and a crash mid-write keeps the old content. A rewrite is never interleaved with another
// command's write of the same file: the commands of each file run off the main thread, one at a
// time in arrival order on the file's queue (RunKind::queued), so that a file that is slow to
// reach never holds the main thread, nor the other file's commands.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/app_paths.h"
#include "core/dispatcher.h"
#include "core/file_aside.h"
#include "core/history_answer.h"
#include "core/history_file.h"
#include "core/history_write.h"
#include "core/poll_log.h"
#include "core/refresh.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "shell/commands.h"
#include "shell/shell_commands.h"
#include "util/files.h"
#include "util/json.h"
#include "util/utf8.h"

namespace tally {

namespace {

constexpr const char* kHistoryFile = "history.jsonl";

// The data folder. When no home folder is known the folder is empty, and file names joined
// onto it would land in whatever the current folder is; those commands fail instead.
std::optional<std::filesystem::path> data_dir() {
  auto dir = data_dir_get();
  if (dir.empty()) return std::nullopt;
  return dir;
}

CommandAnswer no_data_dir() {
  return CommandAnswer::failure("no data folder: the home folder is not known");
}

// The text as one JSON value, as a strict reader takes it: nothing but white space around
// it, and a byte-order mark is not white space. Answers the reader's message, with its line
// and column, or nothing when the text parses.
std::optional<std::string> json_text_check(const std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return "parse error at line 1, column 1: syntax error while parsing value - "
           "unexpected byte-order mark";
  }
  try {
    json parsed = json::parse(text);
    (void)parsed;
    // Every later read would refuse it and keep it aside as unreadable.
    if (!json_depth_within(text)) {
      return "nested deeper than " + std::to_string(kJsonDepthLimit) + " levels";
    }
    return std::nullopt;
  } catch (const json::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (message.starts_with("[json.exception.")) {
      if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
  }
}

// The settings as the page starts from them: the defaults ("{}") only when there is no file,
// or the file was not settings and is kept aside. A file that is there but cannot be read, or
// that is not settings and cannot be kept aside, fails with the reason, so that the page never
// takes defaults for what is stored and writes them over the user's settings once the file
// reads again. A link at settings.json into a folder that is away is such a file: the settings
// are where it leads.
CommandAnswer settings_read_body(const CommandArgs&) {
  auto dir = data_dir();
  if (!dir) return CommandAnswer::value("{}");
  const Settings settings = Settings::read(*dir);
  if (!settings.withheld().empty()) return CommandAnswer::failure(settings.withheld());
  // The page's JSON reader refuses a leading byte-order mark; a file saved by an editor
  // that adds one must still read as the user's settings, not as defaults the next save
  // would write over them.
  return CommandAnswer::value(std::string(strip_boms(settings.text())));
}

CommandAnswer settings_write_body(const CommandArgs& a) {
  const std::string text = a.text("text");
  if (auto message = json_text_check(text)) return CommandAnswer::failure(*message);
  auto dir = data_dir();
  if (!dir) return no_data_dir();
  errno = 0;
  if (!dir_create_all(*dir)) {
    return CommandAnswer::failure(errno_text_or(errno, "the data folder could not be made"));
  }
  // The replace keeps a file that is not settings aside first, and refuses to write over one
  // that cannot be read or kept.
  std::string error = settings_file_replace(*dir, text);
  if (!error.empty()) return CommandAnswer::failure(error);
  return CommandAnswer::null();
}

// The copies of the data files kept aside since the last question, so the panel tells the
// user where each old file is, once: [{"file", "path", "saved", "why"}], `file` the file's
// name, `path` the copy's full path, `saved` true when a save kept it and the change was
// saved, false when a read kept it and the file's defaults stand in, `why` the reason's word
// (aside_reason_word).
CommandAnswer set_aside_take_body(const CommandArgs&) {
  json out = json::array();
  for (const AsideNotice& kept : aside_notices_take()) {
    out.push_back(json{{"file", kept.file.filename().string()},
                       {"path", kept.copy().string()},
                       {"saved", kept.by_save},
                       {"why", aside_reason_word(kept.reason)}});
  }
  return CommandAnswer::value(std::move(out));
}

CommandAnswer history_append_body(const CommandArgs& a) {
  std::string lines;
  if (std::string error = history_points_lines(a.raw("points"), lines); !error.empty()) {
    return CommandAnswer::failure(error);
  }
  if (lines.empty()) return CommandAnswer::null();
  auto dir = data_dir();
  if (!dir) return no_data_dir();
  errno = 0;
  if (!dir_create_all(*dir)) {
    return CommandAnswer::failure(errno_text_or(errno, "the data folder could not be made"));
  }
  // Opened without blocking, and written only when it is a regular file: a FIFO put in its
  // place cannot hold up the commands after this one. Nothing is written to a history whose
  // rewrite was refused for want of a copy of what it holds.
  if (std::string error = history_file_append(*dir / kHistoryFile, lines); !error.empty()) {
    return CommandAnswer::failure(error);
  }
  return CommandAnswer::null();
}

// The history as the page takes it: the points it keeps, read from the file as it is when it
// is opened and encoded as the answer's pieces are asked for (core/history_answer.h). The
// page's clock says which points are too old or too far ahead.
CommandAnswer history_read_body(const CommandArgs& a) {
  // A finite number: the arguments' check takes no other.
  const double now = a.number("now");
  auto dir = data_dir();
  if (!dir) return CommandAnswer::plain_text(history_answer_of("", now));
  // A history written no more for want of a copy of what it holds fails the read, as one that
  // cannot be read does, until the copy can be made: the page keeps its points meanwhile and
  // reads again, which tries it.
  if (std::string why = history_withheld_retry(*dir / kHistoryFile, now); !why.empty()) {
    return CommandAnswer::failure(why);
  }
  std::shared_ptr<platform::TextSource> source;
  {
    // Anything but a regular file reads as no history: a pipe put in its place cannot hold up
    // the commands after this one.
    source = history_answer_open(*dir / kHistoryFile, now);
  }
  if (!source) return CommandAnswer::plain_text(history_answer_of("", now));
  // A damaged byte must not hide the whole history: the page would see none, and its next
  // replace would erase every good line. A bad byte spoils only its own line; a read error on
  // the way fails the whole answer instead, so the page never takes a cut history for the
  // whole one.
  return CommandAnswer::plain_source(std::move(source));
}

// The file written again with the points the page's read keeps as of `now`, when that read
// says it must be (a foreign layout, expired lines at the head, bad lines): after the read and
// before any append the page makes, as the queue runs them in the order they came.
CommandAnswer history_rewrite_body(const CommandArgs& a) {
  auto dir = data_dir();
  if (!dir) return no_data_dir();
  std::string error = history_file_rewrite(*dir / kHistoryFile, a.number("now"));
  if (!error.empty()) return CommandAnswer::failure(error);
  return CommandAnswer::null();
}

// The same rewrite, leaving out the points at the `times` listed: points the page wrote itself
// with a clock that has gone back since (a later snapshot found them ahead of it), after the
// appends that wrote them, as the queue runs them in the order they came. poll.log says how
// many it dropped.
CommandAnswer history_drop_body(const CommandArgs& a) {
  std::vector<double> left_out;
  if (std::string error = history_left_out_of(a.raw("times"), left_out); !error.empty()) {
    return CommandAnswer::failure(error);
  }
  auto dir = data_dir();
  if (!dir) return no_data_dir();
  const double now = a.number("now");
  const std::filesystem::path path = *dir / kHistoryFile;
  std::uint64_t dropped = 0;
  std::string error = history_file_rewrite(path, now, left_out, &dropped);
  if (!error.empty()) return CommandAnswer::failure(error);
  poll_log_append("history: dropped " + std::to_string(dropped) +
                  " points written with a clock that went back since");
  return CommandAnswer::null();
}

// The points that a read of the history as of the page's clock keeps as a spell's, between
// two times, and whether the file ends inside a step back's side after ("open"): the page asks
// when its clock reaches points of an earlier run it holds aside, over the stretch of those and
// of its own points, and charts what the reader charts (core/history_answer.h). A read that
// changes nothing, on the history's queue after the appends asked for before it.
CommandAnswer history_judge_body(const CommandArgs& a) {
  json hidden = json::array();
  auto dir = data_dir();
  if (!dir) return CommandAnswer::value(json{{"hidden", std::move(hidden)}, {"open", false}});
  const HistoryHidden read =
      history_hidden_read(*dir / kHistoryFile, a.number("now"), a.number("from"), a.number("to"));
  if (!read.error.empty()) return CommandAnswer::failure(read.error);
  for (const HistoryHidden::Point& p : read.points) hidden.push_back(json::array({p.id, p.at}));
  return CommandAnswer::value(json{{"hidden", std::move(hidden)}, {"open", read.open}});
}

CommandAnswer provider_visibility_set_body(const CommandArgs& a) {
  const SourceSpec* row = source_find(a.text("id"));
  if (row == nullptr) return CommandAnswer::failure("unknown source");
  const auto visibility = visibility_parse(a.text("visibility"));
  if (!visibility) return CommandAnswer::failure("unknown visibility");
  auto dir = data_dir();
  if (!dir) return no_data_dir();
  const SourceEntry source = source_entry(row->index);

  json providers;
  errno = 0;
  if (!dir_create_all(*dir)) {
    return CommandAnswer::failure(errno_text_or(errno, "the data folder could not be made"));
  }
  // A file that could not be read, or that is not settings and cannot be kept aside, is
  // refused here; one that is kept aside reads as "{}".
  std::string error = settings_file_update(*dir, [&](const json& current) {
    json settings = current;
    json& entry = settings["providers"];
    if (!entry.is_object()) entry = json::object();
    entry[std::string(row->name)] = visibility_word(*visibility);
    if (!source.legacy_visibility_key.empty()) {
      settings[source.legacy_visibility_key] = *visibility != Visibility::hide;
    }
    providers = entry;
    // A json object keeps its members sorted by name at every level, so that is the order
    // in which they are written.
    return json_dump(settings);
  });
  if (!error.empty()) return CommandAnswer::failure(error);

  // Sources read on the slot rules start again from a forced read, or drop their reading.
  if (!source.retry.empty()) {
    if (*visibility == Visibility::hide) {
      source_reset(row->index);
    } else {
      source_force(row->index);
    }
  }
  if (*visibility != Visibility::hide) {
    if (source.read_again) source.read_again();
  }
  sources_refresh_spawn();
  return CommandAnswer::value(providers);
}

}  // namespace

void files_commands_install() {
  command_body_set("settings_read", settings_read_body);
  command_body_set("settings_write", settings_write_body);
  command_body_set("set_aside_take", set_aside_take_body);
  command_body_set("history_append", history_append_body);
  command_body_set("history_read", history_read_body);
  command_body_set("history_rewrite", history_rewrite_body);
  command_body_set("history_drop", history_drop_body);
  command_body_set("history_judge", history_judge_body);
  command_body_set("provider_visibility_set", provider_visibility_set_body);
}

}  // namespace tally
