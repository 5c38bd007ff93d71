// Data files that the program writes whole and another program may break (settings.json,
// accounts.json): a file that does not hold the file's kind of content is kept aside as
// "<name>.bad" before anything replaces it. Reads and writes of every such file go through the
// one routine here, which takes the file's writers' turn first and the copy's second, and
// keeps what the file holds under that turn.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"

namespace tally {

// What makes a file's bytes something a write must not drop without a copy: the words for a
// refusal ("settings.json does not parse and could not be kept ...") and for the log line
// ("settings.json was not readable; kept as ...").
struct AsideWhy {
  const char* holds;
  const char* was;
};
inline constexpr AsideWhy kAsideNotUtf8{"holds bytes that are not UTF-8", "was not UTF-8"};
inline constexpr AsideWhy kAsideUnparsable{"does not parse", "was not readable"};
inline constexpr AsideWhy kAsideNotAnObject{"is not a JSON object", "was not a JSON object"};

// One such file and its rules.
struct AsideFile {
  std::filesystem::path path;
  // The most the file holds. A larger file is never read: it is broken, and is kept aside as
  // itself, a hard link at the copy's name where the file system takes one, in a step that
  // takes no longer for a larger file.
  std::size_t cap;
  // Why bytes of at most `cap` are not the file's content; nullptr when they are. It may keep
  // what it parsed of them: its last call within a read or a writer's check is on the bytes
  // that the outcome answers as fine.
  std::function<const AsideWhy*(std::string_view bytes)> why;
  // The file holding nothing: what a read puts where a link at the file's name leads once it
  // has taken the file from there, so that the link still leads to a file.
  std::string_view empty;
  // Whether a copy of the file as itself never goes over an earlier copy at the copy's name
  // (a file with something in it): the file then takes the first free name of "<name>.2.bad"
  // to "<name>.9.bad", and with none free it is not kept (AsideOutcome::no_name), nor written
  // over. A file whose copies may each hold text of the user's that is nowhere else (the usage
  // history, kept whole) keeps them all.
  bool copies_apart = false;
};

// "<path>.bad".
std::filesystem::path aside_copy_path(const std::filesystem::path& path);

// What a read or a writer's check found.
struct AsideOutcome {
  enum class Found { missing, fine, unreadable, broken };
  Found found = Found::missing;
  std::string bytes;  // fine: the file's bytes
  // unreadable: why the file could not be read; broken: why no copy holds it (empty when the
  // copy holds it, or when a read found this file kept already)
  std::string error;
  // Broken, and the copy holds it: this file, as it is, was not known kept before, or the
  // copy was written now. The user is told then where the copy is.
  bool kept_now = false;
  // Broken: what made it so, of the file's reasons; nullptr for a file past the cap.
  const AsideWhy* why = nullptr;
  // Broken, and not kept for want of a free name: every name a copy may take holds an earlier
  // copy (see AsideFile::copies_apart).
  bool no_name = false;
};

// Reads the file. A broken file is kept aside once for the file as it is (later reads see it
// is kept by its bytes, or by its size and times when it is past the cap) and the keeping or
// its failure logged: under the file's turn, where the file is read again and what it holds
// then is what is kept (and answered, should a writer have mended it meanwhile). A file that
// exists but cannot be read is left as it is.
AsideOutcome aside_read(const AsideFile& file);

// The same for a file that is read piece by piece, never whole (the usage history): only a
// file past the cap is broken, and is kept aside as aside_read keeps one: the file at the copy's
// name (see AsideFile::copies_apart), then gone from its own; nothing of any file is read. A file
// within the cap is Found::fine, with no bytes; a missing or unreadable one is told as aside_read
// tells it.
AsideOutcome aside_past_cap(const AsideFile& file);

// The check of a writer that holds the file's turn (taken with links followed) before it
// replaces the file: what the file holds now, and a broken file kept aside, unless the copy
// holds it already. A writer replaces the file only when the outcome is missing or fine, or
// broken with no error.
AsideOutcome aside_before_write(const FileWriteTurn& turn, const AsideFile& file);

// The same check for a writer that read the file piece by piece (the usage history) and found
// it is not the file's kind of content, for the reason `why`: the file is kept aside as itself,
// as a file past the cap is, whatever its size, and stays at its name until the writer
// replaces it; none of it is read again. An empty file is fine, and is not kept.
AsideOutcome aside_copy_before_write(const FileWriteTurn& turn, const AsideFile& file,
                                     const AsideWhy& why);

// Whether a copy of the file as itself would find no name now: its copies are kept apart
// (AsideFile::copies_apart) and every name a copy may take holds an earlier copy, none of them
// the file. A writer that holds the file's turn asks it before it reads the file, to keep in
// the file what no copy could hold.
bool aside_no_free_name(const AsideFile& file);

// Why a copy was kept aside, in the words the panel tells it by.
enum class AsideReason {
  unread,     // the file did not read as the file's kind of content
  entries,    // it read, but held entries its reader does not keep, which a write would drop
  too_large,  // it was far larger than the file can be, and was not read (the usage history)
  foreign,    // it held none of the file's content (the usage history: another file's text)
  no_name,    // it was not kept: every name a copy may take holds an earlier copy, the first
              // at the copy's own name (the usage history, which stays as it is)
};

// The reason's word in the panel's answer: "unread", "entries", "large", "foreign" or "full".
const char* aside_reason_word(AsideReason reason);

// A copy kept aside that the panel tells the user of, once: which file it was, where the copy
// is, whether a save made it (the change went into a new file) or a read (the file's defaults
// stand in), and why. The copy is at "<name>.bad", or where `kept_as` says when an earlier copy
// held that name; for a file not kept for want of a free name, "<name>.bad" is the first of the
// earlier copies.
struct AsideNotice {
  std::filesystem::path file;
  bool by_save = false;
  AsideReason reason = AsideReason::unread;
  std::filesystem::path kept_as{};
  std::filesystem::path copy() const { return kept_as.empty() ? aside_copy_path(file) : kept_as; }
  bool operator==(const AsideNotice&) const = default;
};

// The event that tells the panel a note is waiting (its payload null): the panel then takes
// the notes (aside_notices_take) without waiting for a pass.
inline constexpr const char* kAsideEvent = "set-aside";

// Notes that a read (by_save false) or a save kept the file aside, for `reason`, where the
// keeping last put it, and emits kAsideEvent. The file's reader or writer notes it when the outcome
// says kept_now (a save once its write went through): not when the copy failed, nor when a save
// finds the file kept as it is by a read, which told it already. A later note of the same file
// replaces an earlier one not yet taken.
void aside_notice_post(const std::filesystem::path& file, bool by_save,
                       AsideReason reason = AsideReason::unread);

// The notes made since the last call, one per file, in the order the files were first noted.
std::vector<AsideNotice> aside_notices_take();

}  // namespace tally
