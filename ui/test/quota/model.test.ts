import { describe, expect, it } from "vitest";
import { stateOfError } from "../../src/quota/model";

describe("error text to source state", () => {
  it.each([
    ["Claude Code is not installed", "not_detected"],
    ["Antigravity is not running", "not_running"],
    ["claude: Not Signed In", "auth_needed"],
    ["codex: authentication required", "auth_needed"],
    ["kiro: not logged in", "auth_needed"],
    ["LOGIN REQUIRED", "auth_needed"],
    ["Manus key not accepted", "auth_needed"],
    ["copilot: needs scope read:org", "auth_needed"],
    ["copilot: managed by your org", "managed_by_org"],
    ["copilot: no personal seat", "managed_by_org"],
    ["grok: format changed", "format_changed"],
    ["deepseek: unexpected answer, fields a, b", "format_changed"],
    ["claude: no limits", "format_changed"],
    ["unreadable answer (x)", "error"],
    ["openrouter: HTTP 502", "error"],
    ["", "error"],
    ["not installed and not running", "not_detected"],
  ])("%j gives %s", (e, state) => {
    expect(stateOfError(e)).toBe(state);
  });
});
