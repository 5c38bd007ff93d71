/*
 * Finds the current user's home folder in the account database, answering nothing when the lookup
 * fails or the folder is not absolute.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/user.h"

namespace tally::platform {

std::optional<std::string> user_home_from_account() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // When the system gives no size hint, 16384 bytes are used.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace tally::platform
