import { afterEach, describe, expect, it } from "vitest";
import {
  accountLabel,
  accountShort,
  parseAccountsState,
  setAccountsKnown,
  shortEmail,
  type Tool,
} from "../src/accounts";

type Obj = Record<string, unknown>;

afterEach(() => setAccountsKnown(null));

describe("shortened e-mails and labels", () => {
  it.each([
    ["ann@example.com", "ann@…"],
    ["ann@x", "ann@…"],
    ["abcdefghijklmnopqrstu@corp.example", "abcdefghijklm…@…"],
    ["abcdefghijklmn@x.org", "abcdefghijklmn@…"],
    ["abcdefghijklmno@x.org", "abcdefghijklm…@…"],
    ["a@b@c", "a@…"],
    ["no-at-sign", "no-at-sign"],
    ["@handle", "@handle"],
  ])("shortEmail(%j) is %j", (e, want) => {
    expect(shortEmail(e)).toBe(want);
  });

  const snap: Obj = {
    accounts: [
      { id: "claude-2", tool: "claude", email: "alexandra.whitfield@work.example" },
      { id: "claude-3", tool: "claude" },
      { id: "codex-4", tool: "codex", email: "" },
    ],
    accountDefault: { claude: { email: "me@home.example" } },
  };
  it.each<[string, Obj, Tool, string | undefined, string]>([
    ["a nickname wins, trimmed", { "claude-2": "  Work  " }, "claude", "claude-2", "Work"],
    ["a nickname of spaces falls back to the e-mail", { "claude-2": "   " }, "claude", "claude-2", "alexandra.whi…@…"],
    ["no nickname: the e-mail without its domain", {}, "claude", "claude-2", "alexandra.whi…@…"],
    ["no e-mail: the account's number", {}, "claude", "claude-3", "Account 3"],
    ["an empty e-mail counts as none", {}, "codex", "codex-4", "Account 4"],
    ["the usual sign-in by its e-mail", {}, "claude", undefined, "me@…"],
    ["the usual sign-in's nickname is kept under the tool", { claude: "Home" }, "claude", undefined, "Home"],
    ["the usual sign-in without an e-mail is account 1", {}, "codex", undefined, "Account 1"],
    ["an id without a number counts as 2", {}, "claude", "claude-", "Account 2"],
  ])("%s", (_, nicks, tool, id, want) => {
    expect(accountLabel({ accountNicks: nicks }, snap, tool, id)).toBe(want);
  });

  it("falls back to the e-mails of the last accounts answer when the snapshot has none", () => {
    setAccountsKnown(
      parseAccountsState({
        list: [{ id: "codex-2", tool: "codex", email: "second@x.org", plan: null, signedIn: true }],
        defaults: { claude: null, codex: "first@y.org" },
      }),
    );
    const s = { accounts: [{ id: "codex-2", tool: "codex" }] };
    expect(accountLabel({}, s, "codex", "codex-2")).toBe("second@…");
    expect(accountLabel({}, s, "codex")).toBe("first@…");
    expect(accountLabel({}, s, "claude")).toBe("Account 1");
  });

  it("short group names cut a long label", () => {
    expect(accountShort("Work laptop account")).toBe("Work laptop a…");
    expect(accountShort("Fourteen chars")).toBe("Fourteen chars");
  });
});

describe("the accounts answer", () => {
  it.each([null, "text", [], {}, { list: "x" }])("%j is no answer", (a) => {
    expect(parseAccountsState(a)).toBeNull();
  });

  it("keeps the valid entries and reads odd fields as absent", () => {
    const s = parseAccountsState({
      list: [
        { id: "claude-2", tool: "claude", email: "a@b.c", plan: "max", signedIn: true },
        { id: 7, tool: "claude" },
        "codex-3",
        { id: "codex-3", tool: 1, email: 5, plan: "", signedIn: "yes" },
      ],
      installed: { claude: true, codex: "yes" },
      max: 3,
      unreadable: 5,
    });
    expect(s).toEqual({
      list: [
        { id: "claude-2", tool: "claude", email: "a@b.c", plan: "max", signedIn: true },
        { id: "codex-3", tool: "codex", email: null, plan: null, signedIn: null },
      ],
      defaults: { claude: null, codex: null },
      installed: { claude: true, codex: false },
      max: 3,
      unreadable: null,
    });
    expect(parseAccountsState({ list: [], unreadable: "Permission denied" })!.unreadable).toBe("Permission denied");
  });
});
