/*
 * Reads the user's home folder from HOME, then USERPROFILE, skipping empty values.
 */
#include "util/home_dir.h"

#include "util/env.h"

namespace tally {

std::optional<std::string> home_dir_get() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    auto v = env_text(name);
    if (v && !v->empty()) return v;
  }
  return std::nullopt;
}

std::optional<std::string> home_dir_absolute() {
  auto home = home_dir_get();
  // home_dir_get never answers empty text, so front() is safe; a value like "C:\Users" yields
  // nothing.
  if (!home || home->front() != '/') return std::nullopt;
  return home;
}

}  // namespace tally
