import { describe, expect, it, vi } from "vitest";
import { FakeBridge, setBridge } from "../src/bridge";
import { dragBar } from "../src/frame";
import { allGroups, visible } from "../src/groups";
import {
  cardRank,
  cellHtml,
  groupHtml,
  mainBody,
  mainCards,
  useNowLine,
  type MainCtx,
} from "../src/mainView";
import { HistoryStore } from "../src/history";
import { paceRgb } from "../src/colors";
import { clock2 } from "../src/display";
import { cellPace } from "../src/pace";
import { mainCtxOf, sourcesCtxOf } from "./fixtures/mainCtx";
import { activeSources } from "../src/providers/registry";
import { block } from "../src/views/settingsBlocks";
import { askDetect, loadKeys, openGuides, sourcesBlock, sourcesReset } from "../src/views/sources";
import { welcomeBody } from "../src/views/welcome";
import { LANGUAGES, setLanguage, t } from "../src/strings";
import { cards, EVIL, fullSnapshot, hostileSnapshot, HOSTILE_NICKS, realisticSnapshot } from "./fixtures/snapshots";
import { autoStartBlock, autoViewReset, refresh as refreshAutoStart, targetLabel } from "../src/views/autostart";
import { consentBody } from "../src/views/consent";
import {
  refreshStartStates,
  startButton,
  startNow,
  startViewReset,
  startWhyLine,
  startWhyReset,
  type StartCtx,
} from "../src/views/startNow";

// The start views draw as they will once the native side has the start commands.
vi.mock("../src/commands", async (original) => ({
  ...(await original<typeof import("../src/commands")>()),
  NOT_BUILT_YET: [],
}));

const NOW = Date.UTC(2025, 5, 1, 12);
type Obj = Record<string, unknown>;

function ctxOf(snapshot: Obj | null, settings: Obj = {}, more: Partial<MainCtx> = {}): MainCtx {
  return mainCtxOf(snapshot, settings, NOW, more);
}

function dom(markup: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = markup;
  return root;
}

const keys = (c: MainCtx) => mainCards(c).cards.map((x) => x.key);

describe("cells and groups", () => {
  it("a cell of a tool in used mode shows the used share and a bar of that width", () => {
    const el = dom(cellHtml({ id: "c:5h", kind: "5h", left: 37 }, ctxOf(null, { used: ["c"] })).text);
    expect(el.querySelector("[data-pct]")!.textContent).toBe("63% used");
    expect((el.querySelector(".bar i") as HTMLElement).style.width).toBe("63%");
    expect(el.querySelector(".cell")!.getAttribute("title")).toBe("5-hour limit");
  });

  it("a pending cell says it has reset and draws an empty bar", () => {
    const el = dom(cellHtml({ id: "c:5h", kind: "5h", left: 10, pending: true, passed: 1 }, ctxOf(null)).text);
    expect(el.querySelector("[data-pending]")!.textContent).toBe("Has reset, waiting for a new reading");
    expect(el.querySelector(".bar")!.children).toHaveLength(0);
  });

  const H = 3600000;
  it.each([
    ["under the allowance", { kind: "5h", left: 50, resetsAt: NOW + 2.5 * H }, {}, false, "50%", "Time left in this period"],
    ["a pace of 0.5 tints the track", { kind: "5h", left: 30, resetsAt: NOW + 2.5 * H }, {}, true, "50%", "Time left in this period"],
    ["0.49 from the level alone leaves it plain", { kind: "5h", left: 22.65 }, {}, false, null, null],
    ["0.5 from the level alone tints it", { kind: "5h", left: 22.5 }, {}, true, null, null],
    ["a mark at 0 is drawn at 0.7 %", { kind: "5h", left: 50, resetsAt: NOW + 60000 }, {}, false, "0.7%", "Time left in this period"],
    ["a mark at 100 is drawn at 98.5 %", { kind: "5h", left: 90, resetsAt: NOW + 5 * H }, {}, false, "98.5%", "Time left in this period"],
    ["in used mode the mark shows the time passed", { kind: "5h", left: 70, resetsAt: NOW + H }, { used: ["c"] }, false, "80%", "Time passed in this period"],
  ] as const)("bar colour and time mark: %s", (_what, c, settings, tinted, mark, tick) => {
    const cell = { id: "c:5h", ...c };
    const el = dom(cellHtml(cell, ctxOf(null, settings)).text);
    const bar = el.querySelector(".bar") as HTMLElement;
    const colour = (bar.querySelector("i") as HTMLElement).style.background.replace(/\s/g, "");
    expect(colour).toBe(paceRgb(cellPace(cell, NOW)));
    expect(bar.style.background.replace(/\s/g, "")).toBe(tinted ? colour.replace("rgb(", "rgba(").replace(")", ",0.3)") : "");
    const m = el.querySelector("[data-mark]") as HTMLElement | null;
    expect(m?.style.left ?? null).toBe(mark);
    expect(m?.getAttribute("title") ?? null).toBe(tick);
    expect(el.querySelector("[data-reset]") !== null).toBe(mark !== null);
  });

  it("the reset line shows the clock, or what is left with the setting for it", () => {
    const cell = { id: "c:5h", kind: "5h", left: 50, resetsAt: NOW + 2.5 * H };
    expect(dom(cellHtml(cell, ctxOf(null)).text).querySelector("[data-reset]")!.textContent).toBe(clock2(NOW + 2.5 * H));
    expect(dom(cellHtml(cell, ctxOf(null, { resetAs: "left" })).text).querySelector("[data-reset]")!.textContent).toBe("2h 30m");
    const passed = { ...cell, resetsAt: NOW - 1000 };
    expect(dom(cellHtml(passed, ctxOf(null)).text).querySelector("[data-reset]")).toBeNull();
  });

  it("an opened group gives each window its reset time and its sparklines", () => {
    const g = { id: "c:main", tool: "Claude Code", toolKey: "c", name: "", short: "Claude", warn: [], cells: [
      { id: "c:5h", kind: "5h", left: 40, resetsAt: NOW + 2 * H },
      { id: "c:w", kind: "w", left: 70 },
    ] };
    const history = new HistoryStore([40, 20, 0].map((m, i) => ({ at: NOW - m * 60000, id: "c:5h", left: 60 - 10 * i })));
    const el = dom(groupHtml(g, ctxOf(null, {}, { opened: new Set(["c:main"]), history })).text);
    expect([...el.querySelectorAll("[data-detail]")].map((d) => d.textContent)).toEqual([
      `5-hour limit: Resets in 2h 0m (${clock2(NOW + 2 * H)})`,
      "Weekly limit",
    ]);
    expect(el.querySelectorAll("svg.spark")).toHaveLength(2);
    expect(el.querySelector("[data-forecast]")!.textContent).toBe(`At this pace, a limit runs out around ${clock2(NOW + 80 * 60000)}`);
  });

  it("an old group is greyed, a named group can be hidden, an opened group shows its windows", () => {
    const snap = { antigravityAge: 700 };
    const g = { id: "a:G", tool: "Antigravity", toolKey: "a", name: "G", short: "AG G", cells: [{ id: "a:b", kind: "w", left: 5 }], warn: ["blocked"] };
    const el = dom(groupHtml(g, ctxOf(snap, {}, { opened: new Set(["a:G"]) })).text);
    expect(el.querySelector(".grp")!.className).toBe("grp old");
    expect(el.querySelector("[data-hide]")!.getAttribute("data-hide")).toBe("a:G");
    expect(el.querySelector(".cells")!.className).toBe("cells one");
    expect(el.querySelector("[data-blocked]")!.textContent).toBe("blocked");
    expect(el.querySelector(".detail")!.textContent).toBe("Weekly limit");
  });

  it.each([
    [700, "grp old", false],
    [100, "grp", true],
  ])("a group %i s old with a hot pace: class %j, tinted track %s", (age, cls, tinted) => {
    const g = { id: "a:G", tool: "Antigravity", toolKey: "a", name: "", short: "AG", warn: [], cells: [
      { id: "a:b", kind: "w", left: 5 },
      { id: "a:c", kind: "5h", left: 10, resetsAt: NOW + 4 * H },
    ] };
    const el = dom(groupHtml(g, ctxOf({ antigravityAge: age })).text);
    expect(el.querySelector(".grp")!.className).toBe(cls);
    const bars = [...el.querySelectorAll(".bar")] as HTMLElement[];
    expect(bars).toHaveLength(2);
    for (const bar of bars) {
      if (tinted) expect(bar.style.background).toMatch(/^rgba\(/);
      else expect(bar.style.background).toBe("");
    }
  });
});

describe("the cards", () => {
  it("before the first snapshot, the three assistants and every host source show, checking", () => {
    const c = ctxOf(null);
    expect(keys(c)).toEqual(["a", "x", "c", "openrouter", "deepseek", "kimi", "minimax", "openai", "anthropic", "copilot", "kiro", "jetbrains"]);
    const el = dom(mainBody(c).text);
    expect(el.querySelector('[data-card="c"] .note')!.textContent).toBe("…");
    expect(el.querySelector('[data-host-src="kiro"] .note')!.textContent).toBe("Checking…");
    expect(el.querySelector("footer .sub")!.textContent).toBe("");
  });

  it("with every source read, every card shows in the natural order", () => {
    expect(keys(ctxOf(fullSnapshot(NOW)))).toEqual([
      "m", "a", "x", "c", "g", "openrouter", "deepseek", "kimi", "minimax", "openai", "anthropic", "copilot", "kiro", "jetbrains",
    ]);
  });

  it.each([
    [["c", "a"], ["c", "a", "m", "x", "g"]],
    [["g", "nosuch", "m"], ["g", "m", "a", "x", "c"]],
    [[], ["m", "a", "x", "c", "g"]],
  ])("card order %j gives %j", (order, want) => {
    expect(cardRank(["m", "a", "x", "c", "g"], order)).toEqual(want);
  });

  it("puts extra Codex accounts after Codex and extra Claude accounts after Claude Code", () => {
    const s = realisticSnapshot(NOW);
    s.accounts = [
      { id: "claude-2", tool: "claude", data: null, error: null, ageS: 0 },
      { id: "codex-2", tool: "codex", data: null, error: "codex: not logged in", ageS: 0 },
    ];
    const c = ctxOf(s);
    expect(keys(c)).toEqual(["a", "x", "x@codex-2", "c", "c@claude-2", "openrouter", "minimax"]);
    const el = dom(mainBody(c).text);
    expect(el.querySelector('[data-acct-card="claude-2"] [data-acct-error]')!.textContent).toBe("Waiting for the first reading");
    expect(el.querySelector('[data-acct-card="codex-2"] [data-acct-error]')!.textContent).toContain("Codex is installed but not signed in");
    expect(el.querySelector('[data-card="c"] [data-acct-line]')!.textContent).toBe("Account 1");
  });

  it("a missing assistant the user had before shows its install note", () => {
    const s = { at: NOW, claudeError: "Claude Code is not installed", providers: cards() };
    expect(keys(ctxOf(s))).toEqual([]);
    const used = ctxOf(s, { bar: ["c:main"] });
    expect(keys(used)).toEqual(["c"]);
    expect(dom(mainBody(used).text).querySelector('[data-src-missing="c"] [data-missing-line]')!.textContent).toBe(
      "Install the Claude app or Claude Code to see these limits.",
    );
  });

  it.each([
    ["de", "ChatGPT und Codex", "Claude Code", "Antigravity"],
    ["ja", "ChatGPTとCodex", "Claude Code", "Antigravity"],
    ["en", "ChatGPT and Codex", "Claude Code", "Antigravity"],
  ])("in %s, missing assistants are titled as their own cards are", (lang, codex, claude, agy) => {
    setLanguage(lang);
    try {
      const s = {
        at: NOW,
        claudeError: "Claude Code is not installed",
        codexError: "Codex is not installed",
        antigravityError: "not installed",
        providers: cards(),
      };
      const el = dom(mainBody(ctxOf(s, { bar: ["c:main", "x:main", "a:main"] })).text);
      const title = (key: string) => el.querySelector(`[data-src-missing="${key}"] .hn`)?.textContent;
      expect([title("x"), title("c"), title("a")]).toEqual([codex, claude, agy]);
      expect(el.querySelector('[data-src-missing="x"] [data-missing-line]')!.textContent).toBe(t("panelCxMissing"));
    } finally {
      setLanguage("auto");
    }
  });

  it.each([
    [{}, "data-no-tools"],
    [{ providers: { kiro: "hide" } }, "data-all-off"],
  ])("with nothing to show and settings %j, the note %s", (settings, marker) => {
    const s = { at: NOW, claudeError: "Claude Code is not installed", codexError: "Codex is not installed", antigravityError: "not installed", providers: cards({ kiro: { detected: true } }) };
    expect(dom(mainBody(ctxOf(s, settings)).text).querySelector(`[${marker}]`)).not.toBeNull();
  });

  it("signed out with groups: the signed-out line and the sign-in button", () => {
    const s = realisticSnapshot(NOW);
    s.providers = cards({ c: { state: "auth_needed", error: "claude: not signed in" } });
    const el = dom(mainBody(ctxOf(s, {}, { signInOpened: true })).text);
    expect(el.querySelector("[data-claude-out]")!.textContent).toBe("Signed out, last updated 1m ago");
    expect(el.querySelector('[data-do="claude-login"]')).not.toBeNull();
    expect(el.querySelector("[data-signin-note]")).not.toBeNull();
  });

  it.each([
    [{ state: "detected_not_configured" }, "Found, needs your key"],
    [{ state: "managed_by_org", error: "x" }, "Your organization manages this account and does not share its usage numbers."],
    [{ state: "error", error: "openrouter: key not accepted" }, "OpenRouter did not accept this key. Check that you copied all of it, or make a new one."],
    [{ state: "ok", reading: {}, ageS: 4000 }, "The answer had no limits or balance to show."],
  ])("host card %j says %s", (card, want) => {
    const s = { at: NOW, providers: cards({ openrouter: { visibility: "show", ...card } }) };
    const text = dom(mainBody(ctxOf(s, { providers: { openrouter: "show" } })).text).querySelector('[data-host-src="openrouter"]')!.textContent!;
    expect(text).toContain(want);
  });

  it.each([
    ["m", { manusError: "Manus key not accepted" }, { m: { state: "auth_needed", detected: true } }, ["src-open-guides:m"]],
    ["x", { codexError: "codex: not logged in" }, { x: { state: "auth_needed", detected: true } }, ["src-open-guides:x"]],
    ["c", { claudeError: "claude: not signed in" }, { c: { state: "auth_needed", detected: true } }, ["claude-login", "src-open-guides:c"]],
    ["a", { antigravityError: "Antigravity is not running" }, { a: { state: "not_running", detected: true } }, ["src-open", "src-open-guides:a"]],
    ["a", { antigravityError: "antigravity: timed out" }, { a: { state: "error", detected: true } }, []],
    ["g", { grokError: "grok: not signed in" }, { g: { state: "auth_needed", detected: true } }, ["src-open-guides:g"]],
  ])("card %s without groups (%j) offers its way to set it up", (key, fields, over, chips) => {
    const s = { at: NOW, ...fields, providers: cards(over) };
    const card = dom(mainBody(ctxOf(s)).text).querySelector(`[data-card="${key}"]`)!;
    const found = [...card.querySelectorAll<HTMLElement>("[data-do]")]
      .filter((b) => b.dataset.do !== "mode")
      .map((b) => (b.dataset.srcOpenGuides !== undefined ? `src-open-guides:${b.dataset.srcOpenGuides}` : b.dataset.do));
    expect(found).toEqual(chips);
  });

  it("a card tells of a token log its source's last scan read only in part, and no other card does", () => {
    const s = fullSnapshot(NOW);
    s.providers = cards({ x: { state: "ok", detected: true, tokensCut: true }, c: { state: "ok", detected: true } });
    const body = dom(mainBody(ctxOf(s)).text);
    const told = [...body.querySelectorAll("[data-tokens-cut]")].map((n) => n.closest<HTMLElement>("[data-card]")!.dataset.card);
    expect(told).toEqual(["x"]);
    expect(body.querySelector("[data-tokens-cut]")!.textContent).toBe(t("tokensCut"));
  });

  it.each(LANGUAGES.map((l) => l.code))("in %s, Codex signed in with an API key is told that usage limits need a ChatGPT sign-in", (lang) => {
    setLanguage(lang);
    try {
      // The app server's answer to a user signed in with an API key.
      const s = { at: NOW, codexError: "codex: chatgpt authentication required to read rate limits", providers: cards({ x: { state: "auth_needed", detected: true } }) };
      const card = dom(mainBody(ctxOf(s)).text).querySelector('[data-card="x"]')!;
      const note = card.querySelector(".note")!.textContent!;
      expect(note).toContain("ChatGPT");
      expect(note).toContain("API");
      expect(card.querySelector<HTMLElement>("[data-src-open-guides]")!.dataset.srcOpenGuides).toBe("x");
    } finally {
      setLanguage("auto");
    }
  });

  it("a missing assistant has a set-up chip, and key sources found without a key are named last", () => {
    const unset = { state: "detected_not_configured", detected: true };
    const s = { at: NOW, claudeError: "Claude Code is not installed", providers: cards({ deepseek: unset, kimi: unset }) };
    const el = dom(mainBody(ctxOf(s, { bar: ["c:main"] })).text);
    expect(el.querySelector<HTMLElement>('[data-src-missing="c"] [data-src-setup]')!.dataset.srcOpenGuides).toBe("c");
    const also = el.querySelector(".scroll")!.lastElementChild as HTMLElement;
    expect(also.hasAttribute("data-found-also")).toBe(true);
    expect(also.textContent).toBe("Also on this computer: DeepSeek and Kimi. Set up in Settings");
    expect(dom(mainBody(ctxOf(null)).text).querySelector("[data-found-also]")).toBeNull();
  });

  it("Grok without a percentage explains why and when it resets", () => {
    const s = { at: NOW, grok: { tier: "FREE", periodEnd: (NOW + 3600000) / 1000, period: "weekly" }, providers: cards({ g: { state: "ok", reading: {} } }) };
    const el = dom(mainBody(ctxOf(s)).text);
    expect(el.querySelector("[data-grok-nopct]")!.textContent).toBe("Grok gives no usage percentage on the Free plan.");
    expect(el.querySelector("[data-grok-reset]")!.textContent).toMatch(/^Weekly limit: Resets in 1h 0m \(/);
  });
});

describe("the use-now line", () => {
  const snap = (claudeUsed: number, codexUsed: number) => ({
    at: NOW,
    claude: { fiveHour: { used_percentage: claudeUsed } },
    codex: { rateLimits: { primary: { usedPercent: codexUsed, windowDurationMins: 300 } } },
  });
  it.each([
    [snap(60, 60), "ChatGPT has the most left right now (40%)"],
    [snap(10, 60), "Claude Code has the most left right now (90%)"],
    [{ at: NOW, claude: { fiveHour: { used_percentage: 5 } } }, ""],
    [{ ...snap(10, 60), claude: { fiveHour: { used_percentage: 10 }, ageSeconds: 2701 } }, ""],
  ])("%j", (s, want) => {
    expect(dom(useNowLine(ctxOf(s)).text).textContent).toBe(want);
  });
});

describe("outside texts", () => {
  it("no view creates an element or attribute from a tool's, server's or user's text", async () => {
    const s = hostileSnapshot(NOW);
    const settings = { ...HOSTILE_NICKS, used: ["c"], providers: { openrouter: "show", [EVIL]: EVIL } };
    const groups = visible(allGroups(s, { settings, now: NOW }), settings);
    // The settings view's Sources block with every guide open, and the welcome view, from the
    // same snapshot, with a hostile key mask, GitHub failure and detection answer.
    const fake = new FakeBridge();
    setBridge(fake);
    sourcesReset();
    fake.answer("provider_key_state", { set: true, masked: EVIL });
    fake.answer("manus_key_state", { set: true, masked: EVIL });
    fake.answer("github_device_state", { available: true, signedIn: false, flow: { state: "failed", why: EVIL } });
    fake.answer("providers_detect", (s.providers as Obj[]).map((c) => ({ ...c, state: "detected_not_configured", reading: null, name: EVIL })));
    await loadKeys();
    const guides = document.createElement("button");
    guides.setAttribute("data-src-open-guides", activeSources().map((src) => src.id).join(","));
    openGuides(guides);
    const sources = sourcesCtxOf(s, settings);
    askDetect(sources);
    await vi.waitFor(() => expect(fake.callsOf("providers_detect")).toHaveLength(1));
    await Promise.resolve();
    const c = ctxOf(s, settings, {
      opened: new Set(groups.map((g) => g.id)),
      update: { text: '<img src=x onerror="window.__pwned=1">"', newer: true, installing: false, store: false },
      sources,
    });
    try {
      const markup =
        dragBar({ settings, pinned: true }).text +
        mainBody(c).text +
        block("sources", sourcesBlock(sources)).text +
        welcomeBody({ sources, notifyAsked: true, store: false }).text;
      const el = dom(markup);
      expect(el.querySelectorAll("img")).toHaveLength(0);
      expect(el.querySelectorAll("[onerror]")).toHaveLength(0);
      expect(el.textContent).toContain('<img src=x onerror="window.__pwned=1">"');
      const hideIds = [...el.querySelectorAll("[data-hide]")].map((e) => e.getAttribute("data-hide"));
      expect(hideIds).toContain('c:m:<img src=x onerror="window.__pwned=1">"');
      expect([...el.querySelectorAll("[title]")].some((e) => e.getAttribute("title")!.includes('onerror="'))).toBe(true);
      expect(el.querySelectorAll("[data-src-guide]")).toHaveLength(activeSources().length);
      expect(el.querySelector("[data-src-key-in-use]")!.textContent).toBe(`Key in use: ${EVIL}`);
      expect(el.querySelector("[data-src-device-msg]")!.textContent).toBe(`Could not sign in with GitHub: ${EVIL}`);
    } finally {
      sourcesReset();
      setBridge(null);
    }
  });

  it("nor do the start buttons with their reasons, the consent view and the Auto-Starter block", async () => {
    const s = hostileSnapshot(NOW);
    const settings = { ...HOSTILE_NICKS, autoStart: { on: true, repeat: true, targets: ["claudeCode@claude-2", "codex"] } };
    const fake = new FakeBridge();
    setBridge(fake);
    try {
      startViewReset();
      autoViewReset();
      const ready = { claudeCode: "ready", codex: "ready", antigravity: "ready", agyConsent: true, accounts: { "claude-2": "ready" } };
      fake.answer("start_now_state", ready);
      fake.answer("start_now", { outcome: "exit", code: 1, reason: null, model: EVIL });
      fake.answer("autostart_state", {
        offers: { claudeCode: true, codex: true, antigravity: true, accounts: { "claude-2": true } },
        next: NOW,
        perDay: 4,
        now: NOW,
        last: { at: NOW, counted: false, retry: true, results: [{ target: "claudeCode", outcome: "exit", code: 1, account: "claude-2", model: EVIL }] },
      });
      const ctx: StartCtx = { settings: () => settings, save: async () => undefined, render: () => undefined, consent: () => undefined };
      await refreshStartStates(ctx);
      const start = { button: startButton, why: startWhyLine };
      startWhyReset();
      mainBody(ctxOf(s, settings, { start }));
      await startNow("claudeCode@claude-2", ctx);
      startWhyReset();
      const main = dom(mainBody(ctxOf(s, settings, { start })).text);
      expect(main.querySelector('button.go[data-target="claudeCode@claude-2"]')!.getAttribute("title")).toContain(EVIL);
      expect(main.querySelector('[data-start-why="claudeCode@claude-2"]')!.textContent).toContain(EVIL);
      await refreshAutoStart({ settings: () => settings, save: async () => undefined, render: () => undefined, label: () => "" });
      const auto = autoStartBlock({
        settings: () => settings,
        save: async () => undefined,
        render: () => undefined,
        label: (x) => targetLabel(x, settings, s),
      });
      expect(auto.text).toContain("data-as-last");
      for (const el of [main, dom(block("autostart", auto).text), dom(consentBody().text)]) {
        expect(el.querySelectorAll("img, [onerror]")).toHaveLength(0);
      }
    } finally {
      setBridge(null);
    }
  });
});
