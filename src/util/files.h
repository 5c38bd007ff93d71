// Whole-file reads, crash-safe whole-file writes and single-write appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

namespace fs = std::filesystem;

constexpr std::size_t kNoSizeCap = std::numeric_limits<std::size_t>::max();

// What tells one state of a file from another without reading it: which file it is, its
// size and its times of change (every write moves the change time).
struct FileStamp {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The outcome of reading a whole file: the bytes, or why there are none. A file that does
// not exist is told apart from one that exists but cannot be read, so a caller can keep
// from writing over a file it could not see.
struct FileReadResult {
  std::optional<std::string> bytes;
  bool missing = false;    // nothing at the path (no error text then)
  bool too_large = false;  // a regular file past the cap (its size is all that was read)
  std::string error;       // the system's text, "not a regular file" or "larger than N bytes"
  FileStamp stamp;         // the regular file's, as it was opened
};

// Reads a whole data file. It is opened without blocking (a FIFO or a device never stalls
// the caller), checked to be a regular file, and read only then, into one buffer of the
// file's size (grown only when the file grows meanwhile), up to `max_bytes`: a longer file
// is an error. Symbolic links are followed.
FileReadResult file_read_result(const fs::path& path, std::size_t max_bytes = kNoSizeCap);

// The bytes of a file, or nothing when it cannot be read (see file_read_result).
std::optional<std::string> file_read(const fs::path& path, std::size_t max_bytes = kNoSizeCap);

// A file read piece by piece. Like file_read_result, it opens the file without blocking and
// takes it only when it is a regular file; symbolic links are followed.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the file (closing one opened before); false when it cannot be opened or is not a
  // regular file.
  bool open(const fs::path& path);
  // Reads up to `size` bytes into `out`: the count read, 0 at the end of the file, -1 on a
  // read error (errno says which; also when nothing is open).
  long read(char* out, std::size_t size);
  // The file's size when it was opened, and its stamp then.
  std::uintmax_t size() const { return stamp_.size; }
  const FileStamp& stamp() const { return stamp_; }
  // The first stretch of data at or after `from` within that size, [first, second): holes
  // (ranges a sparse file keeps no data for, which read as zero bytes) are passed over. The
  // next read starts at its beginning. Nothing when only holes are left or nothing is open.
  // Where the file system cannot tell, the rest of the file is one stretch.
  std::optional<std::pair<std::uintmax_t, std::uintmax_t>> data_from(std::uintmax_t from);

 private:
  int fd_ = -1;
  FileStamp stamp_;
};

// The path with the symbolic links of its last part followed, as many as the kernel follows
// in one open (40): a dangling link answers the path it points to, which a write then
// creates. Where a link cannot be read, or the links go on past that many (a loop of them),
// the link the walk stopped at is answered.
fs::path file_link_target(const fs::path& path);

// What a write does with a symbolic link at the path: write the file it points to (the link
// stays), or put the new file in the link's place (the file it pointed to stays as it was).
enum class FileLinks { followed, replaced };

// The writers' turn for one target file: while it is held, no other writer in the process
// writes that file; writes of other files go on. A symbolic link and its target share a turn,
// unless the writes replace the link: its own name is the target then.
class FileWriteTurn {
 public:
  explicit FileWriteTurn(const fs::path& path, FileLinks links = FileLinks::followed);
  ~FileWriteTurn();
  FileWriteTurn(const FileWriteTurn&) = delete;
  FileWriteTurn& operator=(const FileWriteTurn&) = delete;

  // The file the writes go to: the path, with its symbolic links followed when they are.
  const fs::path& target() const { return target_; }
  // Whether a turn of that path would be this one: a writer holding this turn that takes
  // that one too would wait for itself.
  bool same_turn(const fs::path& path, FileLinks links = FileLinks::followed) const;

  struct Entry;  // the lock of one target

 private:
  fs::path target_;
  std::string key_;
  Entry* entry_;
};

// The system's text for the last failed call, or the fallback when it left none.
std::string errno_text_or(int e, const char* fallback);

// Writes a whole file so that a reader sees either the old or the new content, never a
// torn one: the bytes go to a temporary file next to the target (named after the target
// and the process id, see temp_files_stale_remove; writers of one file within the process
// take turns), which then replaces the target. A symbolic link stays a link: the write goes
// to the file it points to. Answers the system's error text on failure, empty on success.
// New files get `mode`. A durable write also waits for the disk, so the new content
// survives a power cut; files that only cache something that can be read again skip that
// wait.
enum class Durability { durable, cache };
std::string file_write_atomic(const fs::path& path, std::string_view data, unsigned mode = 0600,
                              Durability durability = Durability::durable);
// The same write, by a writer that holds the file's turn already: what it checked of the
// file before stays true until the new content is in place, as far as this process goes.
// A turn taken with FileLinks::replaced puts the new file in place of a link at the path.
std::string file_write_atomic(const FileWriteTurn& turn, std::string_view data,
                              unsigned mode = 0600, Durability durability = Durability::durable);

// Whether the file that `path` leads to (its links followed) is the very file at `name` (a
// link there not followed): one file under both names, so that replacing the one would
// replace the other. False when either is not there.
bool file_is_named(const fs::path& path, const fs::path& name);

// Puts a copy of the file of one turn at the name of another (each held by the caller), the
// file itself staying at its own name: a hard link to it, or where the file system takes none
// (another file system, one without hard links), its bytes written to a temporary file next to
// the name (its holes left holes). Either way the copy is whole once it takes the name, by one
// rename, in place of whatever was there, and the disk has it before this returns: a crash at
// any step leaves the file at its name and the copy's name as it was or holding the whole
// copy (a temporary file left goes with temp_files_stale_remove). Answers the system's error
// text on failure, empty on success.
std::string file_keep_copy(const FileWriteTurn& from, const FileWriteTurn& to);

// Removes the temporary files that writes of this program left in the folder when their
// process died before the rename: "<name>.<pid>.tmp" regular files whose process no longer
// runs; with `name` given, only those of writes of that file (a folder shared with other
// programs). Files of running processes and every other name stay. Answers how many were
// removed.
int temp_files_stale_remove(const fs::path& dir, std::string_view name = {});

// Writes all of the bytes to an open file, again after a short write or an interruption;
// false when a write fails (errno tells why).
bool fd_write_all(int fd, std::string_view data);

// Appends the bytes with one write on a file opened for appending, so lines written by
// several threads or processes never interleave. Creates the file (with `mode`) when
// missing. Like the reads, it opens without blocking and writes only to a regular file: a
// FIFO or a device at the path never holds up the caller. The appends of one file within the
// process take turns, a write and the cut of its part one step. A write cut short (a full
// disk, the file size limit) is cut back to where the file ended, so the next append never
// joins its first line to part of one: only that write's bytes go, and lines another writer
// added before or after them stay. Where the part cannot be cut off, the next append of the
// process that finds the file still ending with it begins with a line end, so the part is a
// line of its own. Answers the system's error text (or "not a regular file") when the file
// cannot be opened or the write fails, "the file was written only in part" when it was cut
// short (followed by ", and the part could not be cut off (why)" when the cut failed), else
// empty.
std::string file_append(const fs::path& path, std::string_view data, unsigned mode = 0600);

// Appends the bytes with one write, like file_append, to a log kept near `rotate_at` bytes:
// an append that leaves the file at least that long renames it to "<name>.1" (in place of
// the one before), and the next append starts a new file. Where that rename fails (a folder
// at "<name>.1", say) the file keeps its newest lines in place instead, about half of
// `rotate_at` from a line's start, and `*kept_error` (when given) gets the rename's errno.
// Only a regular file at the path itself is written or renamed: a symbolic link there is not
// followed, nor is a FIFO or a device opened in a way that blocks. Appenders in this and
// other processes share a lock on the file while they write and the renamer takes it alone,
// and each writes only while its file is still the one at the path: no line is lost to a
// rename or split across two files. The renamer never waits for the lock: while another
// appender holds the file, it leaves the rename to a later append. Nor does an appender wait
// on another process that holds the file alone: past a few milliseconds it appends without
// the lock. On a file system without these locks the bytes are appended, and the file
// renamed, without them. A write cut short is cut back as file_append cuts it. Answers
// false when the file cannot be opened or the write fails or is cut short.
bool file_append_rotated(const fs::path& path, std::string_view data, std::uintmax_t rotate_at,
                         unsigned mode = 0600, int* kept_error = nullptr);

// The call file_append_rotated takes its locks with, flock(2) unless a test puts another in
// its place to stand for a file system without them; nullptr puts flock back.
using FlockCall = int (*)(int fd, int operation);
void flock_call_set(FlockCall call);

// The call the appends cut a part written short off with, ftruncate(2) unless a test puts
// another in its place: to stand for a file that takes appends only, or to act while the
// append holds the file's turn; nullptr puts ftruncate back.
using TruncateCall = int (*)(int fd, std::int64_t length);
void truncate_call_set(TruncateCall call);

// The call file_keep_copy links a copy with, link(2) unless a test puts another in its place
// to stand for a file system without hard links; nullptr puts link back.
using LinkCall = int (*)(const char* from, const char* to);
void link_call_set(LinkCall call);

// How many appends so far found another append of the same file in its turn and waited for
// it: a test that starts an append within another's turn waits for this count to move.
std::uint64_t append_turn_waits();

// Creates a folder and its missing parents; new folders get `mode`. Answers false on failure.
bool dir_create_all(const fs::path& path, unsigned mode = 0700);

// Removes a file; false when it could not be removed (a missing file counts as removed).
bool file_remove(const fs::path& path);

}  // namespace tally
