import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, setBridge } from "../../src/bridge";
import { setLanguage } from "../../src/strings";
import {
  autoStartBlock,
  autoStartChange,
  autoStartClick,
  autoViewReset,
  fmtInterval,
  parseInterval,
  refresh,
  remindNotice,
  targetLabel,
  validTime,
  type AutoCtx,
} from "../../src/views/autostart";
import { block } from "../../src/views/settingsBlocks";
import { EVIL, realisticSnapshot } from "../fixtures/snapshots";

// The tests run as the pages will once the native side has `autostart_state`.
const notBuilt = vi.hoisted(() => [] as string[]);
vi.mock("../../src/commands", async (original) => ({
  ...(await original<typeof import("../../src/commands")>()),
  NOT_BUILT_YET: notBuilt,
}));

type Obj = Record<string, unknown>;

const NOW = new Date(2025, 5, 10, 9, 30).getTime();
const ALL = { claudeCode: true, codex: true, antigravity: true };

let fake: FakeBridge;
let settings: Obj;
let labels: Record<string, string>;
let root: HTMLElement;

const ctx: AutoCtx & { render: ReturnType<typeof vi.fn>; save: ReturnType<typeof vi.fn> } = {
  settings: () => settings,
  save: vi.fn(async () => undefined),
  render: vi.fn(() => draw()),
  label: (x) => labels[x] ?? "",
};

function draw(): HTMLElement {
  root.innerHTML = block("autostart", autoStartBlock(ctx)).text;
  return root;
}

function stateOf(more: Obj = {}): Obj {
  return { offers: ALL, next: null, nextRemind: null, perDay: 4, last: null, now: NOW, ...more };
}

/** The block after an `autostart_state` answer (none: before the first). */
async function shown(auto: Obj, state: Obj | null = stateOf()): Promise<HTMLElement> {
  settings = { autoStart: auto };
  if (state) {
    fake.answer("autostart_state", state);
    await refresh(ctx);
  }
  return draw();
}

const el = <T extends HTMLElement = HTMLElement>(sel: string) => root.querySelector<T>(sel);
const text = (sel: string) => el(sel)?.textContent ?? null;
const targets = () => [...root.querySelectorAll<HTMLInputElement>("[data-as-target]")].map((b) => [b.dataset.asTarget, b.checked]);
const stored = () => settings.autoStart as Obj;

/** Sets an input and reports its change as the page's change listener does. */
async function change(sel: string, set: (input: HTMLInputElement) => void): Promise<void> {
  const input = el<HTMLInputElement>(sel)!;
  set(input);
  expect(autoStartChange(input, ctx)).toBe(true);
  await vi.waitFor(() => expect(ctx.render).toHaveBeenCalled());
  await Promise.resolve();
}

async function click(sel: string): Promise<void> {
  expect(autoStartClick(el(sel)!, ctx)).toBe(true);
  await Promise.resolve();
}

beforeEach(() => {
  autoViewReset();
  notBuilt.length = 0;
  fake = new FakeBridge();
  setBridge(fake);
  settings = {};
  labels = {};
  root = document.createElement("div");
  ctx.save.mockClear();
  ctx.render.mockClear();
  setLanguage("en");
});

afterEach(() => setBridge(null));

describe("time and interval texts", () => {
  it.each([
    ["07:00", true],
    ["7:00", true],
    [" 23:59 ", true],
    ["24:00", false],
    ["7:5", false],
    ["07:60", false],
    ["007:00", false],
    ["", false],
  ])("time %j valid: %s", (raw, want) => {
    expect(validTime(raw)).toBe(want);
  });

  it.each([
    ["5:01", 301],
    ["05:01", 301],
    [" 24:00 ", 1440],
    ["1:00", 60],
    ["0:59", null],
    ["24:01", null],
    ["5:1", null],
    ["100:00", null],
    ["5.01", null],
  ])("interval %j is %s minutes", (raw, want) => {
    expect(parseInterval(raw)).toBe(want);
  });

  it.each([
    [301, "5:01"],
    [60, "1:00"],
    [1440, "24:00"],
  ])("%s minutes read %s", (n, want) => {
    expect(fmtInterval(n)).toBe(want);
  });
});

describe("the block", () => {
  it("is not drawn while the native side has no autostart_state", async () => {
    notBuilt.push("autostart_state");
    await shown({ on: true }, stateOf());
    expect(root.innerHTML).toBe("");
    expect(fake.calls).toEqual([]);
  });

  it("before the first answer nothing is offered: the switch is disabled unless it is on", async () => {
    await shown({}, null);
    expect(el<HTMLInputElement>("[data-as-on]")!.disabled).toBe(true);
    expect(el("[data-as-hint]")).not.toBeNull();
    expect(el("[data-as-title] h3")!.textContent).toBe("Auto-Starter");
    await shown({ on: true, targets: ["codex"] }, null);
    expect(el<HTMLInputElement>("[data-as-on]")!.disabled).toBe(false);
    expect(targets()).toEqual([["codex", true]]);
    expect(text("[data-as-per-day]")).toBeNull();
    expect(el("[data-as-next]")).toBeNull();
  });

  it("when off shows only its head, and the hint only when nothing is offered", async () => {
    await shown({ on: false }, stateOf({ offers: { claudeCode: true, codex: false, antigravity: false } }));
    expect(el<HTMLInputElement>("[data-as-on]")!.disabled).toBe(false);
    expect(el("[data-as-hint]")).toBeNull();
    expect(el("[data-as-time]")).toBeNull();
    await shown({ on: false }, stateOf({ offers: { claudeCode: false, codex: false, antigravity: false } }));
    expect(el<HTMLInputElement>("[data-as-on]")!.disabled).toBe(true);
    expect(el("[data-as-hint]")).not.toBeNull();
  });

  it("lists the offered and ticked targets, accounts after their tool, with their names", async () => {
    labels = { claudeCode: "Claude Code · me@…", "codex@codex-2": "Codex · Work" };
    const offers = { claudeCode: true, codex: false, antigravity: false, accounts: { "codex-2": true, "claude-3": false } };
    await shown({ on: true, targets: ["codex@codex-4", "codex", "claudeCode@claude-3x", "codex@codex-4"] }, stateOf({ offers }));
    expect(targets()).toEqual([
      ["claudeCode", false],
      ["codex", true],
      ["codex@codex-2", false],
      ["codex@codex-4", true],
    ]);
    expect(el('label[for="as-t-claudeCode"]')!.textContent).toBe("Claude Code · me@…");
    expect(el('label[for="as-t-codex@codex-2"]')!.textContent).toBe("Codex · Work");
    expect(el('label[for="as-t-codex@codex-4"]')!.textContent).toBe("codex@codex-4");
    expect(el('[data-as-desc="codex"]')).not.toBeNull();
    expect(el('[data-as-desc="claudeCode"]')).toBeNull();
    expect(el("[data-as-hint]")).not.toBeNull();
    expect(text("[data-as-agy-missing]")).toBe("Antigravity is not listed because its command-line tool, agy, was not found on this computer.");
  });

  it("the time field holds two hour digits, the repeat its interval and the starts per day", async () => {
    await shown({ on: true, time: "6:30", repeat: true, interval: "6:00", targets: ["codex"] }, null);
    expect(el<HTMLInputElement>("[data-as-time]")!.value).toBe("06:30");
    expect(el<HTMLInputElement>("[data-as-interval]")!.value).toBe("6:00");
    expect(text("[data-as-per-day]")).toContain("at most 4.");
    expect(text("[data-as-repeat-desc]")).toMatch(/^After the start at 0?6:30( AM)?, it starts again every 6:00/);
    await shown({ on: true, repeat: true, interval: "5:01", targets: ["codex"] }, stateOf({ perDay: 5 }));
    expect(text("[data-as-per-day]")).toContain("at most 5.");
  });
});

describe("writing the settings", () => {
  it("switching on with no target ticks Claude Code and Codex as far as offered, else Antigravity", async () => {
    for (const [offers, want] of [
      [ALL, ["claudeCode", "codex"]],
      [{ claudeCode: false, codex: true, antigravity: true }, ["codex"]],
      [{ claudeCode: false, codex: false, antigravity: true }, ["antigravityGemini", "antigravityClaude"]],
    ] as const) {
      autoViewReset();
      await shown({ on: false, junk: 1 }, stateOf({ offers }));
      await change("[data-as-on]", (b) => (b.checked = true));
      expect(stored()).toEqual({ on: true, time: "07:00", repeat: false, interval: "5:01", targets: want, agyMode: "remind", agyConsent: false });
    }
    // Each write is saved and then read back.
    await vi.waitFor(() => expect(fake.callsOf("autostart_state")).toHaveLength(6));
    expect(ctx.save).toHaveBeenCalledTimes(3);
  });

  it("switching off keeps the targets", async () => {
    await shown({ on: true, targets: ["codex", "claudeCode"] });
    await change("[data-as-on]", (b) => (b.checked = false));
    expect(stored()).toMatchObject({ on: false, targets: ["claudeCode", "codex"] });
  });

  it("a time the check refuses is put back and not written", async () => {
    await shown({ on: true, time: "7:15", targets: ["codex"] });
    const field = el<HTMLInputElement>("[data-as-time]")!;
    field.value = "";
    expect(autoStartChange(field, ctx)).toBe(true);
    expect(field.value).toBe("07:15");
    expect(ctx.save).not.toHaveBeenCalled();
    await change("[data-as-time]", (f) => (f.value = "08:45"));
    expect(stored().time).toBe("08:45");
  });

  it("while the time field has the focus, its time is taken on leaving it or on Enter", async () => {
    await shown({ on: true, time: "7:15", targets: ["codex"] });
    document.body.append(root);
    try {
      for (const [finish, typed] of [
        [(f: HTMLInputElement) => f.blur(), "09:10"],
        [(f: HTMLInputElement) => f.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" })), "10:20"],
      ] as const) {
        ctx.save.mockClear();
        const field = el<HTMLInputElement>("[data-as-time]")!;
        field.focus();
        for (const v of ["", "0", typed]) {
          field.value = v;
          expect(autoStartChange(field, ctx)).toBe(true);
        }
        expect(ctx.save).not.toHaveBeenCalled();
        expect(field.value).toBe(typed);
        finish(field);
        await vi.waitFor(() => expect(ctx.save).toHaveBeenCalledTimes(1));
        expect(stored().time).toBe(typed);
      }
    } finally {
      root.remove();
    }
  });

  it("a refused interval stays in the field with the message; a good one is stored as H:MM", async () => {
    await shown({ on: true, repeat: true, interval: "6:00", targets: ["codex"] });
    await change("[data-as-interval]", (f) => (f.value = "0:59"));
    expect(ctx.save).not.toHaveBeenCalled();
    expect(el<HTMLInputElement>("[data-as-interval]")!.value).toBe("0:59");
    expect(text("[data-as-invalid]")).toBe(
      "Enter the interval as H:MM, from 1:00 to 24:00, for example 5:01. The saved interval (6:00) stays in use.",
    );
    await change("[data-as-interval]", (f) => (f.value = "05:01"));
    expect(stored().interval).toBe("5:01");
    expect(el("[data-as-invalid]")).toBeNull();
    await change("[data-as-interval]", (f) => (f.value = "24:01"));
    await change("[data-as-repeat]", (b) => (b.checked = false));
    await change("[data-as-repeat]", (b) => (b.checked = true));
    expect(el<HTMLInputElement>("[data-as-interval]")!.value).toBe("5:01");
    expect(el("[data-as-invalid]")).toBeNull();
  });

  it("the last ticked target cannot be unticked; ticks are kept in the targets' order", async () => {
    await shown({ on: true, targets: ["codex"] });
    await change('[data-as-target="codex"]', (b) => (b.checked = false));
    expect(el<HTMLInputElement>('[data-as-target="codex"]')!.checked).toBe(true);
    expect(ctx.save).not.toHaveBeenCalled();
    await change('[data-as-target="antigravityClaude"]', (b) => (b.checked = true));
    await change('[data-as-target="claudeCode"]', (b) => (b.checked = true));
    expect(stored().targets).toEqual(["claudeCode", "codex", "antigravityClaude"]);
  });
});

describe("Antigravity's mode", () => {
  it("Start it automatically without consent only opens the consent box", async () => {
    await shown({ on: true, targets: ["antigravityGemini"] });
    expect(el('[data-do="as-agy-mode"][data-mode="remind"]')!.classList.contains("on")).toBe(true);
    expect(el("[data-as-remind-note]")).not.toBeNull();
    await click('[data-do="as-agy-mode"][data-mode="auto"]');
    expect(ctx.save).not.toHaveBeenCalled();
    expect(text("[data-as-consent] b")).toBe("Allow Auto-Starter to send prompts?");
    expect(el('[data-as-consent] [data-do="link"]')!.dataset.link).toBe("antigravity-terms");
    // Only remind me closes it and withdraws a consent.
    await click('[data-do="as-agy-mode"][data-mode="remind"]');
    expect(el("[data-as-consent]")).toBeNull();
    expect(stored()).toMatchObject({ agyMode: "remind", agyConsent: false });
  });

  it("agreeing in the box stores the automatic mode with the consent", async () => {
    await shown({ on: true, targets: ["antigravityClaude"], agyMode: "remind" });
    await click('[data-do="as-agy-mode"][data-mode="auto"]');
    await click('[data-do="as-consent-yes"]');
    expect(stored()).toMatchObject({ agyMode: "auto", agyConsent: true });
    expect(el("[data-as-consent]")).toBeNull();
    expect(el('[data-as-desc="antigravity"]')).not.toBeNull();
    expect(el('[data-do="as-agy-mode"][data-mode="auto"]')!.getAttribute("aria-pressed")).toBe("true");
  });

  it("with the consent stored, the automatic mode is written at once; the mode alone is not chosen", async () => {
    await shown({ on: true, targets: ["antigravityClaude"], agyMode: "auto", agyConsent: false });
    expect(el('[data-do="as-agy-mode"][data-mode="remind"]')!.classList.contains("on")).toBe(true);
    settings.autoStart = { ...stored(), agyMode: "remind", agyConsent: true };
    await click('[data-do="as-agy-mode"][data-mode="auto"]');
    expect(stored()).toMatchObject({ agyMode: "auto", agyConsent: true });
  });
});

describe("next and last start", () => {
  const at = (d: number, h: number, m = 0) => new Date(2025, 5, d, h, m).getTime();

  it.each([
    ["due now", at(10, 9, 0), "Next start: today at"],
    ["later today", at(10, 23, 59), "Next start: today at"],
    ["tomorrow", at(11, 0, 1), "Next start: tomorrow at"],
    ["two days ahead", at(12, 7, 0), "Next start: tomorrow at"],
  ])("%s", async (_, next, lead) => {
    await shown({ on: true, targets: ["codex"] }, stateOf({ next }));
    expect(text("[data-as-next]")).toContain(lead);
    // A moment already passed reads as now.
    if (next < NOW) expect(text("[data-as-next]")).toMatch(/09:30/);
  });

  it("no next start, no line", async () => {
    await shown({ on: true, targets: ["codex"] }, stateOf({ next: null }));
    expect(el("[data-as-next]")).toBeNull();
  });

  it("a run where every start went well lists them, with a start sent with another model", async () => {
    labels = { "claudeCode@claude-2": "Claude Code · Work" };
    const last = {
      at: at(10, 7, 1),
      counted: true,
      retry: false,
      results: [
        { target: "claudeCode", outcome: "ok" },
        { target: "codex", outcome: "ok", reason: "modelUnsupported", model: "gpt-6-luna" },
        { target: "claudeCode", outcome: "ok", account: "claude-2" },
      ],
    };
    await shown({ on: true, targets: ["codex"] }, stateOf({ last }));
    const line = el("[data-as-last]")!;
    expect(line.dataset.asLast).toBe("ok");
    expect(line.textContent).toMatch(/^Last start: .+ \(Claude Code \+ Codex \+ Claude Code · Work\) \(Codex: sent with gpt-6-luna, because the default model is not available with this account\)$/);
  });

  it.each([
    [
      "a partial failure that will be retried",
      [{ target: "claudeCode", outcome: "ok" }, { target: "codex", outcome: "exit", code: 1, reason: "limit" }],
      true,
      at(10, 10, 0),
      /: Auto-Starter sent the prompt to Claude Code, but it failed for Codex: the usage limit has been reached\. It will try again in 30 minutes, at most 3 tries in all for this start\.$/,
    ],
    [
      "a failure given up",
      [{ target: "codex", outcome: "exit" }, { target: "antigravityGemini", outcome: "timeout" }],
      false,
      at(11, 7, 0),
      /: Auto-Starter failed for Codex, Antigravity: Gemini: Codex exited with code -1\. It will not try this start again\. The next start is at .*07:00.*\.$/,
    ],
    [
      "a failure without a next start",
      [{ target: "codex", outcome: "notReady" }],
      false,
      null,
      /: Auto-Starter failed for Codex: Codex is not ready on this computer \(not installed, not signed in, or no 5-hour window\)\.$/,
    ],
  ])("%s", async (_, results, retry, next, want) => {
    await shown({ on: true, targets: ["codex"] }, stateOf({ next, last: { at: at(10, 7, 1), counted: false, retry, results } }));
    const line = el("[data-as-last]")!;
    expect(line.dataset.asLast).toBe("failed");
    expect(line.textContent).toMatch(want);
  });

  it("a failed read keeps the last answer; a run without results draws no line", async () => {
    await shown({ on: true, targets: ["codex"] }, stateOf({ next: at(10, 12), last: { at: NOW, results: [], counted: true, retry: false } }));
    expect(el("[data-as-last]")).toBeNull();
    fake.fail("autostart_state", "gone");
    ctx.render.mockClear();
    await refresh(ctx);
    expect(ctx.render).not.toHaveBeenCalled();
    expect(el("[data-as-next]")).not.toBeNull();
  });
});

describe("names and reminders", () => {
  it("a target's label follows the card's account label", () => {
    const s = realisticSnapshot(NOW);
    const plain = {};
    expect(targetLabel("claudeCode", plain, s)).toBe("");
    expect(targetLabel("codex@codex-2", { accountNicks: { "codex-2": "Side" } }, s)).toBe("Codex · Side");
    s.accounts = [{ id: "claude-2", tool: "claude", email: "ann@example.org" }];
    s.accountDefault = { claude: { email: "me@home.example" } };
    expect(targetLabel("claudeCode", plain, s)).toBe("Claude Code · me@…");
    expect(targetLabel("claudeCode@claude-2", plain, s)).toBe("Claude Code · ann@…");
    expect(targetLabel("codex", { codexName: "chatgpt" }, s)).toBe("");
  });

  it.each([
    [{ time: "07:00" }, "⏰ Time to start the 5-hour window (07:00)"],
    [{ time: "<b>" }, "⏰ Time to start the 5-hour window (6:45)"],
    [null, "⏰ Time to start the 5-hour window (6:45)"],
  ])("the reminder of %j is a notification", (payload, title) => {
    remindNotice(payload, { autoStart: { time: "6:45" } });
    expect(fake.callsOf("notify")).toEqual([
      { title, body: "Your 5-hour window can start now: send any prompt in Antigravity to start it." },
    ]);
  });
});

describe("hostile texts", () => {
  it("labels, targets, models and account ids stay text", async () => {
    labels = { codex: EVIL, "codex@codex-2": EVIL };
    const last = {
      at: NOW,
      counted: false,
      retry: false,
      results: [
        { target: EVIL, outcome: "exit", code: 1, reason: EVIL, model: EVIL, account: EVIL },
        { target: "codex", outcome: "ok", reason: "modelUnsupported", model: EVIL },
      ],
    };
    await shown(
      { on: true, repeat: true, targets: ["codex", "antigravityClaude"], interval: EVIL, time: EVIL },
      stateOf({ offers: { ...ALL, accounts: { [EVIL]: true, "codex-2": true } }, last, next: NOW }),
    );
    await click('[data-do="as-agy-mode"][data-mode="auto"]');
    await change("[data-as-interval]", (f) => (f.value = EVIL));
    expect(root.querySelectorAll("img, [onerror]")).toHaveLength(0);
    expect(root.textContent).toContain(EVIL);
    expect(el<HTMLInputElement>("[data-as-interval]")!.value).toBe(EVIL);
  });
});
