// A reader's error text to a source state, by the fixed fragments the native readers use.
import type { SourceState } from "../providers/registry";

const RULES: [string[], SourceState][] = [
  [["not installed"], "not_detected"],
  [["not running"], "not_running"],
  [
    [
      "not signed in",
      "authentication required",
      "not logged in",
      "log in required",
      "login required",
      "key not accepted",
      "needs scope",
    ],
    "auth_needed",
  ],
  [["managed by", "no personal"], "managed_by_org"],
  [["format changed", "unexpected answer", "no limits"], "format_changed"],
];

export function stateOfError(text: string): SourceState {
  const s = text.toLowerCase();
  for (const [fragments, state] of RULES) if (fragments.some((f) => s.includes(f))) return state;
  return "error";
}
