// A lock file that only one running copy of the program holds: "<app id>.lock" in the user's
// runtime folder ($XDG_RUNTIME_DIR), held with flock for the life of the process. It keeps a
// second copy out when the session bus, which normally tells copies apart, is missing. A copy
// that has begun to end writes so into the file while it still holds it: a start that meets
// the lock then waits for that copy to end instead of ending itself.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tally::platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { acquired, held_elsewhere, failed };
  // `error` says why on `failed` (the lock file could not be opened). Taking the lock clears
  // what an earlier holder wrote into the file.
  Result acquire(std::string_view app_id, std::string& error);
  // The same, but while the lock is held by a copy that is ending, waits for it to end, up to
  // `wait`: `failed` with why when that copy still holds it then.
  Result acquire_after_ending(std::string_view app_id, std::string& error,
                              std::chrono::milliseconds wait);
  bool held() const { return fd_ >= 0; }
  // Writes into the held lock file that this copy has begun to end.
  void mark_ending();
  // Gives the lock up before the process ends (a restart into a new program).
  void release();

  // Whether the lock file says that its holder has begun to end. It may say so still after
  // that copy ended: the next holder clears it.
  static bool holder_ending(std::string_view app_id);

 private:
  int fd_ = -1;
};

}  // namespace tally::platform
