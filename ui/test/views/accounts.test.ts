import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { parseAccountsState, setAccountsKnown, type Tool } from "../../src/accounts";
import type { FakeBridge as Fake } from "../../src/bridge";
import { accountsBlock, accountsViewReset, type AccountsCtx } from "../../src/views/accounts";
import { block } from "../../src/views/settingsBlocks";
import { trackPage, type PageLife } from "../fixtures/pageLife";
import { EVIL, realisticSnapshot } from "../fixtures/snapshots";

type Obj = Record<string, unknown>;

function acct(id: string, more: Obj = {}): Obj {
  return { id, tool: id.startsWith("codex-") ? "codex" : "claude", email: null, plan: null, signedIn: null, ...more };
}

function answer(list: Obj[], more: Obj = {}): Obj {
  return {
    list,
    defaults: { claude: "me@home.example", codex: null },
    installed: { claude: true, codex: true },
    max: 3,
    ...more,
  };
}

/** The block drawn for an answer, settings and snapshot, as a detached element. */
function drawn(state: Obj | null, settings: Obj = {}, snapshot: Obj | null = null): HTMLElement {
  setAccountsKnown(parseAccountsState(state));
  const ctx: AccountsCtx = {
    settings: () => settings,
    save: () => undefined,
    snapshot: () => snapshot,
    render: () => undefined,
    toolName: (tool: Tool) => (tool === "claude" ? "Claude Code" : "ChatGPT"),
    removed: () => undefined,
  };
  const root = document.createElement("div");
  root.innerHTML = block("accounts", accountsBlock(ctx)).text;
  return root;
}

const row = (el: HTMLElement, key: string) => el.querySelector<HTMLElement>(`[data-acct-row="${key}"]`)!;
const sub = (el: HTMLElement, key: string) => row(el, key).querySelector("[data-acct-email]")!.textContent;
const chipsOf = (el: HTMLElement, key: string) =>
  [...row(el, key).querySelectorAll<HTMLElement>("[data-do]")].map((b) => b.dataset.do);

describe("the accounts block", () => {
  beforeEach(() => accountsViewReset());

  it("is absent until an answer came, and when no tool is installed or has accounts", () => {
    expect(drawn(null).innerHTML).toBe("");
    expect(drawn(answer([], { installed: { claude: false, codex: false } })).innerHTML).toBe("");
    const shown = drawn(answer([]));
    expect(shown.querySelector('[data-block="accounts"] [data-acct-title] h3')!.textContent).toBe("Accounts");
  });

  it.each([
    ["both installed", { claude: true, codex: true }, [], ["claude", "codex"]],
    ["Codex not installed", { claude: true, codex: false }, [], ["claude"]],
    ["Codex not installed but with an account", { claude: true, codex: false }, [acct("codex-2")], ["claude", "codex"]],
    ["only Codex", { claude: false, codex: true }, [], ["codex"]],
  ])("tools shown: %s", (_, installed, list, want) => {
    const el = drawn(answer(list as Obj[], { installed }));
    expect([...el.querySelectorAll<HTMLElement>("[data-acct-tool]")].map((e) => e.dataset.acctTool)).toEqual(want);
  });

  it("lists the usual sign-in first, then the tool's accounts in the answer's order", () => {
    const el = drawn(answer([acct("claude-3"), acct("codex-2"), acct("claude-2")]));
    const rows = (tool: string) =>
      [...el.querySelectorAll<HTMLElement>(`[data-acct-tool="${tool}"] [data-acct-row]`)].map((r) => [
        r.dataset.acctRow,
        r.querySelector("b")!.textContent,
      ]);
    expect(rows("claude")).toEqual([
      ["claude", "Usual sign-in"],
      ["claude-3", "Account 3"],
      ["claude-2", "Account 2"],
    ]);
    expect(rows("codex")).toEqual([
      ["codex", "Usual sign-in"],
      ["codex-2", "Account 2"],
    ]);
    expect(el.querySelector('[data-acct-tool="codex"] .seth')!.textContent).toBe("ChatGPT");
  });

  it("a tool with as many accounts as allowed says so instead of offering another", () => {
    const el = drawn(answer([acct("claude-2"), acct("claude-3"), acct("claude-4"), acct("codex-2")]));
    const claude = el.querySelector('[data-acct-tool="claude"]')!;
    expect(claude.querySelector("[data-acct-max]")!.textContent).toBe("At most 3 extra accounts.");
    expect(claude.querySelector('[data-do="acct-add"]')).toBeNull();
    const codex = el.querySelector('[data-acct-tool="codex"]')!;
    expect(codex.querySelector("[data-acct-max]")).toBeNull();
    expect(codex.querySelector<HTMLElement>('[data-do="acct-add"]')!.dataset.tool).toBe("codex");
  });

  it.each([
    ["not read yet, no e-mail", { signedIn: null }, "Waiting for the first reading", ["acct-login", "acct-remove"]],
    ["signed in, no e-mail yet", { signedIn: true }, "", ["acct-remove"]],
    ["signed in with e-mail and plan", { signedIn: true, email: "b@c.d", plan: "max" }, "b@c.d · Plan: max", ["acct-remove"]],
    ["signed out", { signedIn: false, email: "b@c.d" }, "b@c.d · Not signed in", ["acct-login", "acct-remove"]],
    ["e-mail known, not read yet", { signedIn: null, email: "b@c.d" }, "b@c.d", ["acct-login", "acct-remove"]],
  ])("an extra account %s", (_, more, line, chips) => {
    const el = drawn(answer([acct("claude-2", more)]));
    expect(sub(el, "claude-2")).toBe(line);
    expect(chipsOf(el, "claude-2")).toEqual(chips);
  });

  it("the usual sign-in shows the snapshot's e-mail, else the answer's, and has no chips", () => {
    const snap = { accountDefault: { claude: { email: "snap@x.org" } } };
    expect(sub(drawn(answer([]), {}, snap), "claude")).toBe("snap@x.org");
    expect(sub(drawn(answer([]), {}, null), "claude")).toBe("me@home.example");
    expect(sub(drawn(answer([]), {}, null), "codex")).toBe("");
    expect(chipsOf(drawn(answer([])), "claude")).toEqual([]);
  });

  it("each row has a nickname field named after the row", () => {
    const el = drawn(answer([acct("codex-3")]), { accountNicks: { "codex-3": "Side project" } });
    const input = row(el, "codex-3").querySelector<HTMLInputElement>("input")!;
    expect([input.value, input.maxLength, input.placeholder, input.getAttribute("aria-label")]).toEqual([
      "Side project",
      40,
      "Name (optional)",
      "Account 3: Name (optional)",
    ]);
    expect([input.dataset.acctNick, input.getAttribute("spellcheck"), input.getAttribute("autocomplete")]).toEqual([
      "codex-3",
      "false",
      "off",
    ]);
    expect(row(el, "codex").querySelector("input")!.value).toBe("");
  });

  it("an accounts file that cannot be read is told with its reason, even with no tool installed", () => {
    const why = "the link leads into a folder that is not there";
    for (const installed of [
      { claude: true, codex: true },
      { claude: false, codex: false },
    ]) {
      const el = drawn(answer([], { installed, unreadable: why }));
      const note = el.querySelector('[data-block="accounts"] [data-acct-unreadable]')!;
      expect(note.querySelector(".warnline")!.textContent).toBe(
        "The accounts file cannot be read, so no extra accounts are shown, and none can be added, signed in again or removed until it can be read again. The reason:",
      );
      expect(note.querySelector("[data-acct-why]")!.textContent).toBe(why);
    }
    expect(drawn(answer([])).querySelector("[data-acct-unreadable]")).toBeNull();
  });

  it("no text of an account, a nickname, a plan or a reason becomes markup", () => {
    const hostile = answer([acct("claude-2", { email: `${EVIL}@x.org`, plan: EVIL, signedIn: false })], {
      defaults: { claude: EVIL, codex: `${EVIL}@y.org` },
      unreadable: EVIL,
    });
    const el = drawn(hostile, { accountNicks: { "claude-2": EVIL, claude: EVIL } });
    expect(el.querySelectorAll("img")).toHaveLength(0);
    expect(el.querySelectorAll("[onerror]")).toHaveLength(0);
    expect(sub(el, "claude-2")).toBe(`${EVIL}@x.org · Plan: ${EVIL} · Not signed in`);
    expect(sub(el, "codex")).toBe(`${EVIL}@y.org`);
    expect(row(el, "claude-2").querySelector("input")!.value).toBe(EVIL);
    expect(row(el, "claude").querySelector("input")!.value).toBe(EVIL);
    expect(el.querySelector("[data-acct-why]")!.textContent).toBe(EVIL);
  });
});

// ---- the block in the panel, with the native side faked ----

// One panel for these tests: every page load would add its own document listeners, and the
// earlier pages would then draw into the same root as well.
type Main = typeof import("../../src/main");
let main: Main;
let view: typeof import("../../src/views/accounts");
let fake: Fake;
let listed: Obj[];
let life: PageLife;

/** The panel as a page load leaves it, with these settings and no snapshot yet. */
async function freshPanel(settings: Obj): Promise<void> {
  const { loadSettings } = await import("../../src/settings");
  main.state.settings = loadSettings(JSON.stringify({ welcomed: true, ...settings }));
  main.state.last = null;
  main.state.view = "main";
  view.accountsViewReset();
  fake.answer("accounts_state", () => answer(listed));
  for (const cmd of ["account_add", "account_login", "account_remove"]) fake.answer(cmd, null);
  main.render();
  fake.calls.length = 0;
}

const app = () => document.getElementById("app")!;
const press = (sel: string) => app().querySelector<HTMLElement>(sel)!.click();
const msg = (key: string) => app().querySelector(`[data-acct-row="${key}"] [data-acct-msg]`)?.textContent;
const savedSettings = (): Obj => {
  const writes = fake.callsOf("settings_write");
  return JSON.parse(String(writes[writes.length - 1]!.text));
};

async function openSettings(): Promise<void> {
  press('footer [data-do="settings"]');
  await vi.waitFor(() => expect(app().querySelector('[data-block="accounts"]')).not.toBeNull());
}

beforeAll(async () => {
  vi.resetModules();
  document.body.innerHTML = '<main id="app"></main>';
  const bridge = await import("../../src/bridge");
  fake = new bridge.FakeBridge();
  fake.answer("settings_read", JSON.stringify({ welcomed: true }));
  bridge.setBridge(fake);
  life = trackPage();
  main = await import("../../src/main");
  view = await import("../../src/views/accounts");
  await vi.waitFor(() => expect(fake.callsOf("ready")).toHaveLength(1), { timeout: 2000 });
}, 60000);

afterAll(() => life.release());

/** The groups of the realistic snapshot without its extra accounts. */
const PRESENT = ["a:Gemini models", "a:Claude and GPT models", "x:codex", "c:main", "c:m:Opus", "minimax:main"];

describe("the accounts block in the panel", () => {
  beforeEach(() => {
    listed = [acct("claude-2", { email: "work@corp.example", signedIn: true })];
  });

  it("asks for the accounts when the settings open and after each snapshot while they show", async () => {
    await freshPanel({});
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(fake.callsOf("accounts_state")).toHaveLength(0);
    await openSettings();
    expect(fake.callsOf("accounts_state")).toHaveLength(1);
    listed = [...listed, acct("codex-2")];
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(app().querySelector('[data-acct-row="codex-2"]')).not.toBeNull());
    // A failed answer keeps what the block showed.
    fake.fail("accounts_state", "gone");
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(fake.callsOf("accounts_state")).toHaveLength(3));
    expect(app().querySelector('[data-acct-row="codex-2"]')).not.toBeNull();
    press('[data-do="back"]');
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(fake.callsOf("accounts_state")).toHaveLength(3);
  });

  it("adds an account once however quickly the chip is pressed, then shows the terminal's message", async () => {
    await freshPanel({});
    await openSettings();
    fake.answer("account_add", (args: Record<string, unknown>) => {
      listed = [...listed, acct("codex-2")];
      return { id: `${String(args.tool)}-2` };
    });
    press('[data-do="acct-add"][data-tool="codex"]');
    press('[data-do="acct-add"][data-tool="codex"]');
    await vi.waitFor(() => expect(msg("codex-2")).toBeTruthy());
    expect(fake.callsOf("account_add")).toEqual([{ tool: "codex" }]);
    expect(msg("codex-2")).toBe(
      "A terminal window has opened to sign in to ChatGPT. Sign in there with the account you want to add; its limits appear here within a couple of minutes.",
    );
    expect(app().querySelector<HTMLButtonElement>('[data-do="acct-add"][data-tool="codex"]')!.disabled).toBe(false);
  });

  it("a failed add or sign-in says so in the tool's own name and never shows the native text", async () => {
    await freshPanel({ codexName: "codex" });
    await openSettings();
    fake.fail("account_add", "too many accounts").fail("account_login", "no such account");
    press('[data-do="acct-add"][data-tool="codex"]');
    await vi.waitFor(() => expect(app().querySelector('[data-acct-tool="codex"] > [data-acct-msg]')).not.toBeNull());
    await vi.waitFor(() => expect(app().querySelector('[data-acct-tool="codex"] > [data-acct-msg]')).not.toBeNull());
    expect(app().querySelector('[data-acct-tool="codex"] > [data-acct-msg]')!.textContent).toBe(
      "The Codex sign-in could not be started. Try again, or check that Codex is installed.",
    );
    listed = [acct("claude-2", { signedIn: false })];
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(app().querySelector('[data-do="acct-login"]')).not.toBeNull());
    press('[data-do="acct-login"]');
    await vi.waitFor(() => expect(msg("claude-2")).toContain("Claude Code sign-in could not be started"));
    expect(app().textContent).not.toContain("no such account");
    // A new add of the tool drops the add line's old message.
    fake.answer("account_add", () => ({ id: "codex-2" }));
    press('[data-do="acct-add"][data-tool="codex"]');
    await vi.waitFor(() => expect(fake.callsOf("accounts_state").length).toBeGreaterThanOrEqual(3));
    expect(app().querySelector('[data-acct-tool="codex"] > [data-acct-msg]')).toBeNull();
  });

  it("a change refused while the accounts file cannot be read says nothing was changed, and the block says why", async () => {
    await freshPanel({});
    await openSettings();
    const why = "Permission denied";
    fake.answer("accounts_state", () => answer([], { unreadable: why }));
    fake.fail("account_add", `accounts.json could not be read (${why}); no account can change until it can be read again`);
    press('[data-do="acct-add"][data-tool="claude"]');
    const said = () => app().querySelector('[data-acct-tool="claude"] > [data-acct-msg]');
    await vi.waitFor(() => expect(said()).not.toBeNull());
    expect(said()!.textContent).toBe("Nothing was changed: the accounts file cannot be read.");
    expect(app().querySelector('[data-acct-row="claude-2"]')).toBeNull();
    expect(app().querySelector("[data-acct-unreadable] [data-acct-why]")!.textContent).toBe(why);
    // Once the file reads again, the accounts are back and the reason goes.
    fake.answer("accounts_state", () => answer(listed));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(app().querySelector('[data-acct-row="claude-2"]')).not.toBeNull());
    expect(app().querySelector("[data-acct-unreadable]")).toBeNull();
  });

  it("signing in again opens the terminal for that account", async () => {
    listed = [acct("claude-2", { signedIn: false })];
    await freshPanel({});
    await openSettings();
    press('[data-do="acct-login"][data-acct="claude-2"]');
    await vi.waitFor(() => expect(msg("claude-2")).toContain("A terminal window has opened to sign in to Claude Code"));
    expect(fake.callsOf("account_login")).toEqual([{ id: "claude-2" }]);
  });

  it("removing asks first; Keep cancels; Yes removes every setting that named the account", async () => {
    listed = [acct("claude-2", { signedIn: true }), acct("claude-3", { signedIn: true })];
    const settings = {
      hidden: ["c:main@claude-2", "x:codex"],
      bar: ["c:main@claude-2", "c:main@claude-3"],
      stripBar: ["c:m:Opus@claude-2"],
      stripOrder: ["c:main@claude-2", "c:main"],
      stripKnown: [...PRESENT, "c:main@claude-2", "c:main@claude-3"],
      cardOrder: ["c@claude-2", "c", "c@claude-3"],
      autoStart: { on: true, time: "07:00", targets: ["claudeCode@claude-2", "claudeCode"] },
      accountNicks: { "claude-2": "Work", "claude-3": "Home" },
    };
    await freshPanel(settings);
    const snap = realisticSnapshot(Date.now());
    const reading = { fiveHour: { used_percentage: 20 } };
    snap.accounts = [
      { id: "claude-2", tool: "claude", data: reading, error: null, ageS: 0 },
      { id: "claude-3", tool: "claude", data: reading, error: null, ageS: 0 },
    ];
    fake.fire("snapshot", snap);
    expect(app().querySelector('[data-card="c@claude-2"]')).not.toBeNull();
    await openSettings();

    press('[data-do="acct-remove"][data-acct="claude-2"]');
    expect(app().querySelector('[data-acct-row="claude-2"] [data-acct-ask]')).not.toBeNull();
    expect(app().querySelector('[data-acct-row="claude-3"] [data-acct-ask]')).toBeNull();
    press('[data-do="acct-remove-no"]');
    expect(app().querySelector("[data-acct-ask]")).toBeNull();
    expect(fake.callsOf("account_remove")).toHaveLength(0);

    const writes = fake.callsOf("settings_write").length;
    fake.answer("account_remove", () => {
      listed = [acct("claude-3", { signedIn: true })];
      return null;
    });
    press('[data-do="acct-remove"][data-acct="claude-2"]');
    press('[data-do="acct-remove-yes"][data-acct="claude-2"]');
    await vi.waitFor(() => expect(app().querySelector('[data-acct-row="claude-2"]')).toBeNull());
    expect(fake.callsOf("account_remove")).toEqual([{ id: "claude-2" }]);
    expect(fake.callsOf("settings_write").length).toBeGreaterThan(writes);
    expect(savedSettings()).toMatchObject({
      hidden: ["x:codex"],
      bar: ["c:main@claude-3"],
      stripBar: [],
      stripOrder: ["c:main"],
      stripKnown: [...PRESENT, "c:main@claude-3"],
      cardOrder: ["c", "c@claude-3"],
      autoStart: { on: true, time: "07:00", targets: ["claudeCode"] },
      accountNicks: { "claude-3": "Home" },
    });
    expect(main.state.settings).toEqual(savedSettings());
    const held = (main.state.last!.accounts as Obj[]).map((a) => a.id);
    expect(held).toEqual(["claude-3"]);
    const trays = fake.callsOf("set_tray_items");
    const titles = (trays[trays.length - 1]!.items as Obj[]).map((i) => String(i.title));
    expect(titles.some((x) => x.includes("Work"))).toBe(false);
    press('[data-do="back"]');
    expect(app().querySelector('[data-card="c@claude-2"]')).toBeNull();
    expect(app().querySelector('[data-card="c@claude-3"]')).not.toBeNull();
  });

  it("a failed removal keeps the account and its settings", async () => {
    listed = [acct("claude-2", { signedIn: true })];
    await freshPanel({ bar: ["c:main@claude-2"], accountNicks: { "claude-2": "Work" } });
    await openSettings();
    fake.fail("account_remove", "account folder is not Tallymere's");
    const writes = fake.callsOf("settings_write").length;
    press('[data-do="acct-remove"]');
    press('[data-do="acct-remove-yes"]');
    await vi.waitFor(() => expect(msg("claude-2")).toContain("could not be started"));
    expect(fake.callsOf("settings_write")).toHaveLength(writes);
    expect(app().querySelector<HTMLButtonElement>('[data-do="acct-remove"]')!.disabled).toBe(false);
  });

  it.each([
    ["  Work laptop  ", { "claude-2": "Work laptop", codex: "Old" }],
    ["x".repeat(45), { "claude-2": "x".repeat(40), codex: "Old" }],
    ["   ", { codex: "Old" }],
  ])("a nickname of %j is stored as %j", async (typed, want) => {
    await freshPanel({ accountNicks: { "claude-2": "Before", codex: "Old" } });
    const snap = realisticSnapshot(Date.now());
    snap.accounts = [{ id: "claude-2", tool: "claude", email: "work@corp.example", data: null, error: null, ageS: 0 }];
    fake.fire("snapshot", snap);
    await openSettings();
    const input = app().querySelector<HTMLInputElement>('[data-acct-nick="claude-2"]')!;
    input.value = typed;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    expect(savedSettings().accountNicks).toEqual(want);
    press('[data-do="back"]');
    const line = app().querySelector('[data-acct-card="claude-2"] [data-acct-line]')!.textContent;
    expect(line).toBe(want["claude-2" as keyof typeof want] ?? "work@…");
  });
});
