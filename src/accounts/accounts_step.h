// The extra accounts' step of a refresh pass: which accounts to read and whose sign-in to
// check, started as detached tasks, and what the snapshot shows of them (`accounts`, and
// `accountDefault` with the usual sign-ins beside them).
#pragma once

namespace tally {

struct RefreshPass;

// With extra accounts on and accounts.json listing any, for every account whose tool is not
// hidden, in file order:
//   - its status entry is found or made, and seeded once from last-<id>.json;
//   - a Codex account is read at every pass, a Claude Code account when a read is wanted (the
//     sign-in check found a new sign-in, or `refresh` asked) or due by the usual rules of
//     Claude Code (age, back-off, the interval that its percent left gives), unless a read
//     already runs;
//   - a Claude Code account not read in this pass gets a sign-in check when its error is
//     "not signed in", or when it has an answer but no known e-mail and is not known as signed
//     in, unless a check already runs;
//   - the snapshot gets {id, tool, email?, plan?, data, error, ageS} (a Claude Code answer also
//     carries its age as `ageSeconds`).
// Entries of accounts no longer listed are dropped. With any account shown, `accountDefault`
// holds the usual Claude Code and Codex sign-in records (null for a tool without accounts), and
// the usual Claude Code record is checked again when it is older than 30 minutes.
void accounts_pass_step(RefreshPass& pass);

// Hands the pass this step, the refresh command a new read of every account
// (account_status_refresh_all), and the Codex read the wish for its sign-in while extra
// accounts are on and accounts.json lists a Codex account.
void accounts_pass_install();

}  // namespace tally
