// The two tasks a refresh pass starts for an extra account: the read of its limits, with the
// tool pointed at the account's own folder, and the check of how it is signed in. Neither
// answers anyone: they leave the account's status entry, its answer cache last-<id>.json, a
// line in poll.log, and maybe a new pass.
#pragma once

#include <chrono>
#include <filesystem>

#include "accounts/accounts_file.h"

namespace tally {

// How long the sign-in check waits for `claude auth status`.
inline constexpr std::chrono::seconds kAccountSigninBudget{20};

// Reads the account's limits (Codex: the app server, asked for the account's e-mail and plan
// too; Claude Code: the usage screen, holding the command-line permit for the run only).
//   failure: the error is kept with its time and the failure count rises; the last answer
//            stays; poll.log gets "account {id}=err fails={n} {text}" and the error goes to
//            the reports as "claude-account-read" or "codex-account-read". No pass follows.
//   answer:  written to last-<id>.json (a failed write is reported as "cache-write") and kept
//            in the status with the error and failures cleared and the sign-in state unknown;
//            a pass follows for a Claude Code account, and for a Codex account that had no
//            answer or an error before. An e-mail or plan that came along updates accounts.json.
// A read whose account was removed meanwhile (or removed and added again) records nothing.
// The pass has set the entry's reading flag; the task clears it whatever happens. Nothing is
// logged, reported or locked besides while the status map is held.
void account_usage_read(std::filesystem::path data_dir, Account account);

// Asks Claude Code how the account's folder is signed in. Signed in with the web subscription:
// the e-mail and plan go to accounts.json and the sign-in state becomes 2; when the account's
// last error was "not signed in" and it was not known as signed in, poll.log gets
// "account {id}: signed in, reading now", the failures are cleared, and the next pass (started
// here) reads the account at once. Signed in otherwise, or signed out: state 1. No answer:
// nothing changes. A Codex account is never checked this way (the pass starts no check for
// one); the task only clears the flag. Clears the entry's sign-in-check flag whatever happens.
void account_signin_check(std::filesystem::path data_dir, Account account,
                          std::chrono::milliseconds budget = kAccountSigninBudget);

}  // namespace tally
