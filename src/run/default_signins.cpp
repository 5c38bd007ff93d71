/*
 * Holds the process-wide sign-in records and hooks, each behind its own mutex. It also vets e-mail
 * and plan strings taken from tools' JSON answers.
 */
#include "run/default_signins.h"

#include <array>
#include <utility>

#include "util/utf8.h"

namespace tally {

namespace {

bool has_white_space(std::string_view text) {
  for (char32_t c : utf8_to_u32(text)) {
    if (is_white_space(c)) return true;
  }
  return false;
}

std::mutex& default_signins_mutex() {
  // This is never freed, so the mutex is never destroyed, even during static destruction at exit.
  static auto* m = new std::mutex();
  return *m;
}

DefaultSignins& default_signins_records() {
  static auto* records = new DefaultSignins();
  return *records;
}

}  // namespace

DefaultSigninsLock::DefaultSigninsLock()
    : lock_(default_signins_mutex()), records_(default_signins_records()) {}

DefaultSigninsLock default_signins_lock() { return DefaultSigninsLock(); }

namespace {

std::mutex& signin_wanted_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::array<SigninWanted, 2>& signin_wanted_hooks() {
  static auto* hooks = new std::array<SigninWanted, 2>();
  return *hooks;
}

}  // namespace

void signin_wanted_set(std::size_t slot, SigninWanted hook) {
  std::lock_guard lock(signin_wanted_mutex());
  // .at throws std::out_of_range for any slot other than 0 or 1.
  signin_wanted_hooks().at(slot) = std::move(hook);
}

bool signin_wanted(std::size_t slot, const std::filesystem::path& data_dir) {
  SigninWanted hook;
  {
    std::lock_guard lock(signin_wanted_mutex());
    // The hook is copied out and called after the lock is released, so a slow hook or one that
    // calls signin_wanted_set does not block or deadlock here.
    hook = signin_wanted_hooks().at(slot);
  }
  // An unset slot holds an empty function, which answers false.
  return hook && hook(data_dir);
}

std::optional<std::string> email_text_pick(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trim_white_space(value->get_ref<const std::string&>());
  // Length is counted in bytes after trimming, so at most 254 are kept; "a b@c" fails on its inner
  // space.
  if (text.size() >= 255 || text.find('@') == std::string::npos || has_white_space(text)) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> plan_text_pick(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trim_white_space(value->get_ref<const std::string&>());
  if (text.empty() || text.size() > 40) return std::nullopt;
  return text;
}

}  // namespace tally
