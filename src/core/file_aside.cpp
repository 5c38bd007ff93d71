#include "core/file_aside.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/events.h"
#include "core/poll_log.h"

namespace tally {

namespace {

// What a broken file was when it was last kept aside: its bytes, or the stamp of a file past
// the cap, which is never read.
struct KeptState {
  std::string bytes;
  std::optional<FileStamp> stamp;
  bool operator==(const KeptState&) const = default;
};

// A broken file as a read last met it: what it was, and why it could not be kept aside (empty
// once the copy holds it).
struct KeptEntry {
  KeptState state;
  std::string failed;
};

// The broken file last met per path, so that reads of the same file, unchanged, neither keep
// nor log it again, and a copy that failed is logged once while each read tries it again. A
// read that finds the file good or missing ends the episode. The lock is taken alone, or within
// the turns, never the other way round.
std::mutex g_kept_states_mutex;
std::map<std::string, KeptEntry>& kept_states() {
  static auto* states = new std::map<std::string, KeptEntry>();
  return *states;
}

// The entry of the file as it is, if a read met it: kept, or its copy failed.
std::optional<KeptEntry> kept_entry(const std::filesystem::path& path, const KeptState& state) {
  std::lock_guard lock(g_kept_states_mutex);
  auto it = kept_states().find(path.string());
  if (it == kept_states().end() || !(it->second.state == state)) return std::nullopt;
  return it->second;
}

bool kept_state_is(const std::filesystem::path& path, const KeptState& state) {
  const auto entry = kept_entry(path, state);
  return entry && entry->failed.empty();
}

void kept_state_set(const std::filesystem::path& path, const KeptState& state,
                    std::string failed = {}) {
  std::lock_guard lock(g_kept_states_mutex);
  kept_states()[path.string()] = KeptEntry{state, std::move(failed)};
}

void kept_state_forget(const std::filesystem::path& path) {
  std::lock_guard lock(g_kept_states_mutex);
  kept_states().erase(path.string());
}

// The copies kept aside that the panel has not taken yet.
std::mutex g_notices_mutex;
std::vector<AsideNotice>& notices() {
  static auto* pending = new std::vector<AsideNotice>();
  return *pending;
}

// Where the last copy of a file went when an earlier copy held the copy's own name (see
// aside_keep), by the file's path, until its notice is posted. Under g_notices_mutex.
std::map<std::string, std::filesystem::path>& copies_elsewhere() {
  static auto* paths = new std::map<std::string, std::filesystem::path>();
  return *paths;
}

// The most copies of one file kept side by side: the copy's own name, then "<name>.2.bad" to
// "<name>.9.bad". Past them the file is not kept, and so not written over either.
constexpr int kAsideCopiesMax = 9;

// Whether an earlier copy is at the name: a file with something in it (a link there, or an
// empty file, holds nothing a copy in its place would lose).
bool aside_copy_held(const std::filesystem::path& name) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(name, ec);
  if (!std::filesystem::is_regular_file(status)) return false;
  const auto size = std::filesystem::file_size(name, ec);
  return !ec && size > 0;
}

// Whether a regular file at the name (a link there is not followed) holds the same bytes as
// the file at the path.
bool aside_copy_same_bytes(const std::filesystem::path& path, const std::filesystem::path& name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec))) return false;
  FileReader file;
  FileReader copy;
  if (!file.open(path) || !copy.open(name) || file.size() != copy.size()) return false;
  std::vector<char> a(std::size_t{1} << 20);
  std::vector<char> b(a.size());
  for (;;) {
    const long n = file.read(a.data(), a.size());
    if (n <= 0) return n == 0 && copy.read(b.data(), 1) == 0;
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
      const long m = copy.read(b.data() + got, static_cast<std::size_t>(n) - got);
      if (m <= 0) return false;
      got += static_cast<std::size_t>(m);
    }
    if (std::memcmp(a.data(), b.data(), got) != 0) return false;
  }
}

// "<name>.N.bad".
std::filesystem::path aside_copy_numbered(const std::filesystem::path& path, int n) {
  auto named = path;
  named += "." + std::to_string(n) + ".bad";
  return named;
}

// "8 GiB", "1 MiB", "64 KiB" or "100 bytes".
std::string cap_words(std::size_t cap) {
  if (cap % (std::size_t{1} << 30) == 0) return std::to_string(cap >> 30) + " GiB";
  if (cap % (1u << 20) == 0) return std::to_string(cap >> 20) + " MiB";
  if (cap % (1u << 10) == 0) return std::to_string(cap >> 10) + " KiB";
  return std::to_string(cap) + " bytes";
}

// A file read as a read or a writer reads it, and what makes it broken.
struct AsideLook {
  FileReadResult read;
  const AsideWhy* why = nullptr;  // of a file within the cap

  bool broken() const { return why != nullptr || read.too_large; }
  KeptState state() const {
    if (!read.too_large) return KeptState{*read.bytes, std::nullopt};
    // Its stamp but its change time, which a copy tried and failed moves (a hard link made and
    // dropped).
    FileStamp stamp = read.stamp;
    stamp.changed_ns = 0;
    return KeptState{{}, stamp};
  }
  std::string holds(const AsideFile& file) const {
    return why != nullptr ? why->holds : "is larger than " + cap_words(file.cap);
  }
  std::string was(const AsideFile& file) const {
    return why != nullptr ? why->was : "was larger than " + cap_words(file.cap);
  }
};

AsideLook aside_look(const AsideFile& file) {
  AsideLook look;
  look.read = file_read_result(file.path, file.cap);
  if (look.read.bytes) look.why = file.why(*look.read.bytes);
  return look;
}

// Why a file that is not there cannot be reached either: a link at its name (or a chain of
// them) that leads into a folder that is not there, such as a network home that dropped out or
// a drive that is away. The file may be there once the folder is back, so it is not missing.
// Empty when there is no such link, or where it leads the file can simply be made.
std::string link_leads_away(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return {};
  // Still a link where the walk stopped (one that cannot be read, or too many): no answer.
  const fs::path at = file_link_target(path);
  if (fs::is_symlink(fs::symlink_status(at, ec)) || fs::is_directory(at.parent_path(), ec)) {
    return {};
  }
  return "it is a link to " + at.string() + ", which is not there";
}

// The outcome of a file that is not broken: missing, fine or unreadable.
AsideOutcome aside_whole(AsideLook& look, const AsideFile& file) {
  AsideOutcome out;
  if (look.read.bytes) {
    out.found = AsideOutcome::Found::fine;
    out.bytes = std::move(*look.read.bytes);
  } else if (look.read.missing && (out.error = link_leads_away(file.path)).empty()) {
    out.found = AsideOutcome::Found::missing;
  } else if (look.read.missing) {
    out.found = AsideOutcome::Found::unreadable;
    return out;
  } else {
    out.found = AsideOutcome::Found::unreadable;
    out.error = look.read.error;
    return out;
  }
  kept_state_forget(file.path);
  return out;
}

// Where a copy of the file as itself goes: the copy's own name, unless the file's copies are
// kept apart and an earlier copy is there, which the user may not have looked at yet (the only
// copy of a text of theirs, say): then the first free name of "<name>.2.bad" to "<name>.9.bad".
// A name whose copy holds the file already, made before a crash, is taken first, and `held`
// says so: the very file (a hard link), or, for a writer of a file whose copies are kept apart,
// which has read all of it, one with the same bytes (written where the file system takes no
// hard link). Nothing when every name holds an earlier copy.
std::optional<std::filesystem::path> aside_copy_name(const AsideFile& file, bool writer,
                                                     bool& held) {
  const auto holds = [&](const std::filesystem::path& name) {
    return file_is_named(file.path, name) ||
           (file.copies_apart && writer && aside_copy_same_bytes(file.path, name));
  };
  const auto bad = aside_copy_path(file.path);
  held = holds(bad);
  if (!file.copies_apart || held || !aside_copy_held(bad)) return bad;
  for (int n = 2; n <= kAsideCopiesMax; ++n) {
    const auto at = aside_copy_numbered(file.path, n);
    std::error_code ec;
    held = holds(at);
    if (held || !std::filesystem::exists(std::filesystem::symlink_status(at, ec))) return at;
  }
  return std::nullopt;
}

// Puts the broken file in the copy's place, unless the copy holds it already; `copied` tells
// whether it did, `kept_at` where, and `no_name` that every name a copy may take holds an
// earlier one. The caller holds the file's turn; the copy's is taken here, second. A file past
// the cap gets a copy that is the file itself (see file_keep_copy); any other file's bytes,
// read under the file's turn, are written. The file stays at its name until a writer replaces
// it with one rename, or a read takes it from there once the copy is whole: a crash at any step
// leaves it there or at the copy's name. Answers why it could not, empty once the copy holds
// the file.
std::string aside_keep(const FileWriteTurn& turn, const AsideFile& file, const AsideLook& look,
                       bool writer, bool* copied, std::filesystem::path* kept_at, bool* no_name) {
  *copied = false;
  const auto bad = aside_copy_path(file.path);
  // The copy's turn is the one held: the file is the copy's name, reached through a link at
  // the file's own name. Checked before the copy's turn is taken, which would wait for itself.
  if (turn.same_turn(bad, FileLinks::replaced)) {
    return "it is " + file.path.filename().string() + " itself";
  }
  FileWriteTurn copy_turn(bad, FileLinks::replaced);
  *kept_at = bad;
  if (look.read.too_large) {
    bool held = false;
    const auto name = aside_copy_name(file, writer, held);
    if (!name) {
      *no_name = true;
      return "earlier copies are kept as " + bad.filename().string() + " and up to " +
             aside_copy_numbered(file.path, kAsideCopiesMax).filename().string();
    }
    std::unique_ptr<FileWriteTurn> numbered;
    if (*name != bad) {
      numbered = std::make_unique<FileWriteTurn>(*name, FileLinks::replaced);
      *kept_at = *name;
    }
    if (!held) {
      if (std::string error = file_keep_copy(turn, numbered ? *numbered : copy_turn);
          !error.empty()) {
        return error;
      }
    }
    *copied = true;
    if (writer) return {};
    // A read takes the file from its name now that the copy holds it. A link at the file's
    // name would lead nowhere then, as if the settings it leads to were away: the empty form
    // goes where it leads.
    if (turn.target() != file.path) return file_write_atomic(turn, file.empty);
    if (!file_remove(file.path)) return errno_text_or(errno, "it could not be removed");
    return {};
  }
  const std::string& bytes = *look.read.bytes;
  // Held already by a file at the copy's name (a link there is not the copy: it is replaced),
  // read up to the size of the file's bytes: a larger copy is not the same, and is not held.
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(bad, ec)) &&
      file_read(bad, bytes.size()) == bytes) {
    return {};
  }
  if (std::string error = file_write_atomic(copy_turn, bytes); !error.empty()) return error;
  *copied = true;
  return {};
}

// A broken file under the file's turn: kept aside, and logged when it is kept or fails for the
// first time. A read keeps only a file not kept before as it is, and marks it kept, or marks
// why its copy failed, which the next read tries again; a writer makes sure the copy holds it
// whatever was kept before, since the file goes once the writer replaces it, and marks
// nothing: the file it leaves is another.
AsideOutcome aside_broken(const FileWriteTurn& turn, const AsideFile& file, const AsideLook& look,
                          bool writer) {
  AsideOutcome out;
  out.found = AsideOutcome::Found::broken;
  out.why = look.why;
  const KeptState state = look.state();
  const auto met = kept_entry(file.path, state);
  const bool known = met && met->failed.empty();
  // Another read kept it while this one waited for the turn.
  if (!writer && known) return out;
  bool copied = false;
  std::filesystem::path kept_at;
  const std::string error = aside_keep(turn, file, look, writer, &copied, &kept_at, &out.no_name);
  const std::string name = file.path.filename().string();
  std::string bad_name = aside_copy_path(file.path).filename().string();
  if (error.empty() && copied) {
    std::lock_guard lock(g_notices_mutex);
    if (kept_at != aside_copy_path(file.path)) {
      bad_name = kept_at.filename().string();
      copies_elsewhere()[file.path.string()] = kept_at;
    } else {
      copies_elsewhere().erase(file.path.string());
    }
  }
  if (!error.empty()) {
    out.error = name + " " + look.holds(file) + " and could not be kept as " + bad_name + " (" +
                error + ")";
    if (!writer && !met) {
      poll_log_append(name + " " + look.was(file) + " and could not be kept as " + bad_name + " (" +
                      error + ")");
    }
    if (!writer) kept_state_set(file.path, state, error);
    return out;
  }
  if (!writer) kept_state_set(file.path, state);
  out.kept_now = copied || !known;
  if (out.kept_now) poll_log_append(name + " " + look.was(file) + "; kept as " + bad_name);
  return out;
}

}  // namespace

std::filesystem::path aside_copy_path(const std::filesystem::path& path) {
  auto bad = path;
  bad += ".bad";
  return bad;
}

namespace {

// A read of the file as `look_at` looks at it. A broken file is kept aside once for the file as
// it is, under the file's turn, where it is looked at again.
template <typename LookAt>
AsideOutcome aside_read_with(const AsideFile& file, LookAt look_at) {
  AsideLook look = look_at();
  if (!look.broken()) return aside_whole(look, file);
  // Kept as it is already: nothing to do, and no turn to wait for.
  if (kept_state_is(file.path, look.state())) {
    AsideOutcome out;
    out.found = AsideOutcome::Found::broken;
    out.why = look.why;
    return out;
  }
  FileWriteTurn turn(file.path);
  look = look_at();
  if (!look.broken()) return aside_whole(look, file);
  return aside_broken(turn, file, look, /*writer=*/false);
}

}  // namespace

AsideOutcome aside_read(const AsideFile& file) {
  return aside_read_with(file, [&file] { return aside_look(file); });
}

AsideOutcome aside_past_cap(const AsideFile& file) {
  return aside_read_with(file, [&file] {
    // The size alone: a read that takes no byte finds any file with some past its cap.
    AsideLook look;
    look.read = file_read_result(file.path, 0);
    if (look.read.too_large && look.read.stamp.size <= file.cap) {
      look.read = FileReadResult{std::string(), false, false, {}, look.read.stamp};
    }
    return look;
  });
}

AsideOutcome aside_before_write(const FileWriteTurn& turn, const AsideFile& file) {
  AsideLook look = aside_look(file);
  if (!look.broken()) return aside_whole(look, file);
  return aside_broken(turn, file, look, /*writer=*/true);
}

bool aside_no_free_name(const AsideFile& file) {
  bool held = false;
  return !aside_copy_name(file, /*writer=*/true, held);
}

AsideOutcome aside_copy_before_write(const FileWriteTurn& turn, const AsideFile& file,
                                     const AsideWhy& why) {
  // The size alone: a file with any byte is taken as one past a cap of none, kept as itself.
  AsideLook look;
  look.read = file_read_result(file.path, 0);
  if (!look.read.too_large) return aside_whole(look, file);
  look.why = &why;
  return aside_broken(turn, file, look, /*writer=*/true);
}

const char* aside_reason_word(AsideReason reason) {
  switch (reason) {
    case AsideReason::entries:
      return "entries";
    case AsideReason::too_large:
      return "large";
    case AsideReason::foreign:
      return "foreign";
    case AsideReason::no_name:
      return "full";
    case AsideReason::unread:
      break;
  }
  return "unread";
}

void aside_notice_post(const std::filesystem::path& file, bool by_save, AsideReason reason) {
  {
    std::lock_guard lock(g_notices_mutex);
    auto& pending = notices();
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const AsideNotice& n) { return n.file == file; });
    std::filesystem::path kept_as;
    if (auto elsewhere = copies_elsewhere().find(file.string());
        elsewhere != copies_elsewhere().end()) {
      kept_as = std::move(elsewhere->second);
      copies_elsewhere().erase(elsewhere);
    }
    if (it == pending.end()) {
      pending.push_back({file, by_save, reason, std::move(kept_as)});
    } else {
      it->by_save = by_save;
      it->reason = reason;
      it->kept_as = std::move(kept_as);
    }
  }
  // The panel takes the notes at once, whatever made the copy: a command that failed starts no
  // pass after which the panel would ask.
  event_emit(kAsideEvent, "null");
}

std::vector<AsideNotice> aside_notices_take() {
  std::lock_guard lock(g_notices_mutex);
  return std::exchange(notices(), {});
}

}  // namespace tally
