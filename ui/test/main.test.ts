import { describe, expect, it, vi } from "vitest";
import type { FakeBridge as Fake } from "../src/bridge";
import type { HistoryPoint } from "../src/historyStore";
import { historyAnswer } from "./fixtures/historyAnswer";
import { panelLoad, panelPageHooks, type Main } from "./fixtures/panelPage";
import { fullSnapshot, realisticSnapshot } from "./fixtures/snapshots";
import { textList } from "../src/settings";

let fake: Fake;

/**
 * Loads the panel page afresh with a fake native side and waits for its start-up to end, and
 * for its history to load unless the test serves the history late.
 */
async function loadPanel(setup: (f: Fake) => void = () => undefined, historyLate = false): Promise<Main> {
  const loaded = await panelLoad({ settings_read: JSON.stringify({ welcomed: true }) }, setup);
  fake = loaded.fake;
  if (!historyLate) await vi.waitFor(() => expect(loaded.main.state.historyLoaded).toBe(true));
  return loaded.main;
}

const app = () => document.getElementById("app")!;
/** The scrolling list's cap, in pixels (NaN when none is set). */
const listCap = () => parseFloat(app().style.getPropertyValue("--list-cap"));

panelPageHooks(() => vi.useRealTimers());

describe("start-up", () => {
  it.each(["app_version", "is_store", "error_reports_available", "strip_set", "is_pinned", "settings_read"])(
    "a failing %s falls back, is reported, and the panel still listens, draws and asks for data",
    async (cmd) => {
      await loadPanel((f) => {
        f.answer("settings_read", JSON.stringify({ welcomed: true, strip: true }));
        f.fail(cmd, `${cmd} broke`);
      });
      // Settings that cannot be read are no fault of the page's: the panel says so itself.
      const reported = cmd === "settings_read" ? [] : [`${cmd} broke`];
      expect(fake.callsOf("report_js_error").map((r) => r.message)).toEqual(reported);
      expect(app().querySelector("footer")).not.toBeNull();
      fake.fire("snapshot", realisticSnapshot(Date.now()));
      // Without the settings the page starts as on a first run, in the welcome view.
      const drawn = cmd === "settings_read" ? '[data-tool="c"][data-tool-state="ready"]' : '[data-card="c"]';
      expect(app().querySelector(drawn)).not.toBeNull();
    },
  );

  it("the first run without a settings file starts in the welcome view with the defaults", async () => {
    const main = await loadPanel((f) => f.answer("settings_read", "{}"));
    expect(main.state.view).toBe("welcome");
    expect(main.state.settings).toMatchObject({ welcomed: false, alerts: [90, 95], lang: "auto" });
    const words = () =>
      [...app().querySelectorAll<HTMLElement>("[data-tool]")].map((r) => `${r.dataset.tool}:${r.dataset.toolState}`);
    expect(words()).toEqual(["c:checking", "x:checking", "a:checking", "g:checking", "m:checking"]);
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(words()).toEqual(["c:ready", "x:ready", "a:ready", "g:missing", "m:key"]);
  });

  it("sends the start-up commands the native side needs", async () => {
    await loadPanel((f) => f.answer("settings_read", JSON.stringify({ welcomed: true, grok: false, stripVertical: true, strip: true, hideTray: true })));
    expect(fake.callsOf("strip_layout")).toEqual([{ vertical: true }]);
    expect(fake.callsOf("strip_set")).toEqual([{ on: true }]);
    expect(fake.callsOf("tray_visible")).toEqual([{ on: false }]);
    const written = JSON.parse(String(fake.callsOf("settings_write")[0]!.text));
    expect(written.providers).toEqual({ grok: "hide" });
    expect(fake.callsOf("error_report_lang")).toEqual([{ lang: "en" }]);
  });

  it.each([
    ['{"welcomed":true,"hidden":5,"resetSeen":"x","providers":null,"used":"c","cardOrder":{}}'],
    ["[]"],
    ['{"welcomed":true,"bar":"c:main","alerts":"90"}'],
  ])("settings of the wrong type (%s) still let a snapshot draw", async (file) => {
    const main = await loadPanel((f) => f.answer("settings_read", file));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    // A file that is no object leaves the defaults: a first run, in the welcome view.
    const drawn = main.state.view === "welcome" ? '[data-tool-state="ready"]' : "[data-card]";
    expect(app().querySelectorAll(drawn).length).toBe(main.state.view === "welcome" ? 3 : 5);
    expect(fake.callsOf("report_js_error")).toEqual([]);
  });
});

describe("a data file kept aside", () => {
  const bad = "/home/someone/.local/share/Tallymere/settings.json.bad";
  const notice = () => app().querySelector(".scroll > [data-set-aside]");

  it("by a read is told once, with the copy's full path, at the top of the view on screen until it is closed", async () => {
    let kept: unknown = [{ file: "settings.json", path: bad, saved: false }];
    // The native side answers the copy once, and nothing after.
    await loadPanel((f) => {
      f.answer("settings_read", "{}");
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    await vi.waitFor(() => expect(notice()).not.toBeNull());
    expect(app().querySelector("[data-welcome]")).not.toBeNull();
    expect(notice()!.querySelector(".warnline")!.textContent).toBe(
      "The settings file could not be read, so Tallymere uses the default settings. The old file was kept here:",
    );
    expect(notice()!.querySelector("[data-set-aside-path]")!.textContent).toBe(bad);
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(notice()).not.toBeNull();
    (notice()!.querySelector('[data-do="set-aside-ok"]') as HTMLElement).click();
    expect(notice()).toBeNull();
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(fake.callsOf("set_aside_take").length).toBeGreaterThanOrEqual(3));
    expect(notice()).toBeNull();
  });

  it("by a save is told as soon as the save went through, in the user's language: the change was saved", async () => {
    let kept: unknown = [];
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, lang: "fi", theme: "light" }));
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    expect(notice()).toBeNull();
    // The file was found broken by the save itself, which kept it and wrote the change.
    fake.answer("settings_write", () => {
      kept = [{ file: "settings.json", path: bad, saved: true }];
      return null;
    });
    (app().querySelector('[data-do="theme-flip"]') as HTMLElement).click();
    await vi.waitFor(() => expect(notice()).not.toBeNull());
    expect(notice()!.querySelector(".warnline")!.textContent).toBe(
      "Asetustiedostoa ei voitu lukea, joten muutos tallennettiin uuteen tiedostoon. Vanha tiedosto säilytettiin tässä:",
    );
    expect(notice()!.querySelector("[data-set-aside-path]")!.textContent).toBe(bad);
    expect(main.state.settings.theme).toBe("dark");
    expect(app().querySelector("[data-save-refused]")).toBeNull();
  });

  it("the accounts file's and the history's copies are told in the same place, each saying what it holds, beside the settings' until each is closed", async () => {
    const accountsBad = "/home/someone/.local/share/Tallymere/accounts.json.bad";
    let kept: unknown = [{ file: "accounts.json", path: accountsBad, saved: false }];
    await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true }));
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    const notices = () => [...app().querySelectorAll<HTMLElement>(".scroll > [data-set-aside]")];
    await vi.waitFor(() => expect(notices()).toHaveLength(1));
    expect(notices()[0]!.querySelector(".warnline")!.textContent).toBe(
      "The accounts file could not be read, so it was set aside. The extra accounts it listed are in the old file, kept here:",
    );
    expect(notices()[0]!.querySelector("[data-set-aside-path]")!.textContent).toBe(accountsBad);
    // A pass keeps the settings too, and a later answer of the accounts' copy takes its place.
    // The history's copy, of a file too large to be read, is told there as well.
    const historyBad = "/home/someone/.local/share/Tallymere/history.jsonl.bad";
    kept = [
      { file: "settings.json", path: bad, saved: false },
      { file: "accounts.json", path: accountsBad, saved: true },
      { file: "history.jsonl", path: historyBad, saved: false },
      { file: "notes.txt", path: "/x", saved: false },
    ];
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(notices()).toHaveLength(3));
    expect(notices().map((n) => n.dataset.setAside)).toEqual(["settings", "accounts", "history"]);
    expect(notices()[2]!.querySelector(".warnline")!.textContent).toBe(
      "The usage history file is far larger than a history can be, so Tallymere starts a new history. The old file was kept here:",
    );
    expect(notices()[2]!.querySelector("[data-set-aside-path]")!.textContent).toBe(historyBad);
    (notices()[1]!.querySelector('[data-do="set-aside-ok"]') as HTMLElement).click();
    expect(notices().map((n) => n.dataset.setAside)).toEqual(["settings", "history"]);
  });

  it("kept by a command that failed is told as soon as the native side says so, without a pass", async () => {
    const accountsBad = "/home/someone/.local/share/Tallymere/accounts.json.bad";
    let kept: unknown = [];
    await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true }));
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    await vi.waitFor(() => expect(fake.callsOf("set_aside_take").length).toBeGreaterThanOrEqual(1));
    expect(notice()).toBeNull();
    kept = [{ file: "accounts.json", path: accountsBad, saved: false }];
    fake.fire("set-aside", null);
    await vi.waitFor(() => expect(notice()).not.toBeNull());
    expect(notice()!.querySelector("[data-set-aside-path]")!.textContent).toBe(accountsBad);
  });

  // The native side says why each copy was kept; an answer without the reason reads as the
  // file's one reason, and the history's as its side says.
  const accountsUnread =
    "The accounts file could not be read, so it was set aside. The extra accounts it listed are in the old file, kept here:";
  const historyForeign =
    "The usage history file held no usage history (the text of another file, perhaps), so Tallymere starts a new history. The old file was kept here:";
  it.each([
    [
      "accounts.json whose entries the read did not all keep",
      { file: "accounts.json", saved: true, why: "entries" },
      "The accounts file held entries that Tallymere could not use, so it was set aside before the accounts were saved again. The old file, with those entries, was kept here:",
    ],
    ["accounts.json that did not read", { file: "accounts.json", saved: true, why: "unread" }, accountsUnread],
    ["accounts.json told without a reason", { file: "accounts.json", saved: false }, accountsUnread],
    ["a history of no point kept by a read", { file: "history.jsonl", saved: false, why: "foreign" }, historyForeign],
    ["a history of no point told without a reason", { file: "history.jsonl", saved: true }, historyForeign],
    [
      "a history whose rewrite drops other text or most of its points",
      { file: "history.jsonl", saved: true, why: "entries" },
      "The usage history file held lines that are no usage points, or points the history no longer keeps, so Tallymere wrote it again without them. The old file was kept here:",
    ],
    [
      "a history far too large",
      { file: "history.jsonl", saved: true, why: "large" },
      "The usage history file is far larger than a history can be, so Tallymere starts a new history. The old file was kept here:",
    ],
    [
      "a history whose earlier copies take every name for one",
      { file: "history.jsonl", saved: true, why: "full" },
      "The usage history file holds lines that are no usage points, or points the history no longer keeps, but it could not be set aside: its earlier copies, history.jsonl.bad and history.jsonl.2.bad to history.jsonl.9.bad, take every name for one. Tallymere goes on with the file as it is. The first copy is here:",
    ],
  ])("%s is told by why it was kept", async (_what, entry, words) => {
    const path = `/home/someone/.local/share/Tallymere/${entry.file}.bad`;
    let kept: unknown = [{ ...entry, path }];
    await loadPanel((f) => {
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    await vi.waitFor(() => expect(notice()).not.toBeNull());
    expect(notice()!.querySelector(".warnline")!.textContent).toBe(words);
    expect(notice()!.querySelector("[data-set-aside-path]")!.textContent).toBe(path);
  });

  it("by a pass's read while the page holds the user's settings says they are saved again, and saves them", async () => {
    let kept: unknown = [];
    const file = { text: JSON.stringify({ welcomed: true, theme: "light", hidden: ["x:weekly"] }) };
    const main = await loadPanel((f) => {
      f.answer("settings_read", () => file.text);
      f.answer("settings_write", (a: Record<string, unknown>) => {
        file.text = String(a.text);
        return null;
      });
      f.answer("set_aside_take", () => {
        const answer = kept;
        kept = [];
        return answer;
      });
    });
    // Another program broke the file; the pass's read kept it aside, and it reads as nothing.
    file.text = "{}";
    kept = [{ file: "settings.json", path: bad, saved: false }];
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(notice()).not.toBeNull());
    expect(notice()!.querySelector(".warnline")!.textContent).toBe(
      "The settings file could not be read, so it was set aside and Tallymere saves its current settings again in a new one. The old file was kept here:",
    );
    await vi.waitFor(() => expect(JSON.parse(file.text)).toMatchObject({ welcomed: true, theme: "light", hidden: ["x:weekly"] }));
    expect(main.state.settings.theme).toBe("light");
  });
});

describe("snapshots", () => {
  it("each snapshot is acknowledged and drawn; accounts are switched on once", async () => {
    await loadPanel();
    const now = Date.now();
    fake.fire("snapshot", realisticSnapshot(now));
    fake.fire("snapshot", { ...realisticSnapshot(now + 1), demo: true });
    expect(fake.callsOf("ack")).toEqual([{ at: now }, { at: now + 1 }]);
    expect(fake.callsOf("accounts_enable")).toEqual([{ on: true }]);
    expect(app().querySelector("[data-demo-banner]")).not.toBeNull();
  });

  it("a snapshot that draws the same as the last leaves the panel's elements as they are", async () => {
    await loadPanel();
    const snap = realisticSnapshot(Date.now());
    fake.fire("snapshot", snap);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const card = app().querySelector('[data-card="x"]');
    const seen = new MutationObserver(() => undefined);
    seen.observe(app(), { subtree: true, childList: true, attributes: true, characterData: true });
    fake.fire("snapshot", { ...snap });
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    expect(seen.takeRecords()).toEqual([]);
    seen.disconnect();
    // A changed reading changes the panel in place: the other cards stay the same elements.
    fake.fire("snapshot", { ...snap, claude: { fiveHour: { used_percentage: 77, resets_at: null }, ageSeconds: 0 } });
    expect(app().querySelector('[data-card="x"]')).toBe(card);
  });

  it("a failing acknowledgement is reported and the snapshot is still drawn", async () => {
    await loadPanel((f) => f.fail("ack", "ack broke"));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(app().querySelector('[data-card="x"]')).not.toBeNull();
    await vi.waitFor(() => expect(fake.callsOf("report_js_error").map((r) => r.message)).toEqual(["ack broke"]));
  });

  it("a snapshot that changes the list's texts leaves the list's cap in place throughout the redraw", async () => {
    // A cap taken away by the redraw and set again lets a layout in between see the list
    // uncapped: its scroll bar goes and comes back, and the engine repaints the panel for
    // seconds while the bar fades out again, at every minute's pass.
    await loadPanel();
    const at = Date.now();
    fake.fire("snapshot", realisticSnapshot(at));
    const list = app().querySelector<HTMLElement>(".scroll")!;
    const seen: MutationRecord[] = [];
    const watch = new MutationObserver((records) => seen.push(...records));
    watch.observe(app(), { subtree: true, attributes: true, characterData: true, childList: true });
    fake.fire("snapshot", realisticSnapshot(at + 7 * 60_000));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    seen.push(...watch.takeRecords());
    watch.disconnect();
    expect(seen.length).toBeGreaterThan(0);
    expect(app().querySelector(".scroll")).toBe(list);
    expect(seen.filter((r) => r.target === list && r.type === "attributes").map((r) => r.attributeName)).toEqual([]);
    expect(listCap()).toBeGreaterThan(0);
  });

  it("the list's cap follows the window when the window grows after the drawing", async () => {
    // happy-dom's own handle on the window: it resizes the window and sends the resize event.
    type Sizer = { happyDOM: { setWindowSize(s: { width: number; height: number }): void } };
    const sized = (height: number, width = 380) => (window as unknown as Sizer).happyDOM.setWindowSize({ width, height });
    await loadPanel();
    sized(300);
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    const list = () => app().querySelector<HTMLElement>(".scroll")!;
    const capped = listCap();
    expect(capped).toBeLessThanOrEqual(300);
    // The native side grows the window to the content's height after the page asked for it.
    try {
      sized(700);
      expect(listCap()).toBe(capped + 400);
    } finally {
      sized(768, 1024);
    }
  });

  it("the list's cap follows the window from the resize answer on, before the engine's resize event", async () => {
    // The window takes the height the native side gives it at once; the web engine's resize
    // event comes late (up to a second in WebKitGTK), so here it never comes.
    let height = 300;
    let grow = false;
    const own = Object.getOwnPropertyDescriptor(window, "innerHeight");
    Object.defineProperty(window, "innerHeight", { configurable: true, get: () => height });
    try {
      await loadPanel((f) => f.answer("resize_popover", () => void (grow && (height = 700))));
      const list = () => app().querySelector<HTMLElement>(".scroll")!;
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const capped = listCap();
      expect(capped).toBeLessThanOrEqual(300);
      // A snapshot draws more; the page asks for a taller window.
      grow = true;
      fake.fire("snapshot", realisticSnapshot(Date.now()));
      await vi.waitFor(() => expect(listCap()).toBe(capped + 400));
    } finally {
      if (own) Object.defineProperty(window, "innerHeight", own);
      else delete (window as { innerHeight?: number }).innerHeight;
    }
  });

  it.each([null, "x", [1]])("ignores a payload %j that is no snapshot", async (p) => {
    const main = await loadPanel();
    fake.fire("snapshot", p);
    expect(main.state.last).toBeNull();
    expect(fake.callsOf("ack")).toEqual([]);
  });
});

describe("alerts in the page's life", () => {
  /** The realistic snapshot with Claude Code's 5-hour window at a given use and reset. */
  function claudeAt(now: number, used: number, resetInMs: number, demo = false) {
    const s = realisticSnapshot(now);
    s.claude = { fiveHour: { used_percentage: used, resets_at: Math.round((now + resetInMs) / 1000) }, ageSeconds: 0 };
    s.demo = demo;
    return s;
  }

  it.each([
    [{ welcomed: true }, 1],
    [{ welcomed: true, hidden: ["c:main"] }, 0],
  ])("with settings %j a fall from 80 to 4 left sends %i alert(s); demo snapshots none", async (file, n) => {
    await loadPanel((f) => f.answer("settings_read", JSON.stringify(file)));
    const now = Date.now();
    fake.fire("snapshot", claudeAt(now, 20, 2 * 3600000));
    fake.fire("snapshot", claudeAt(now, 96, 2 * 3600000, true));
    expect(fake.callsOf("notify")).toEqual([]);
    fake.fire("snapshot", claudeAt(now, 96, 2 * 3600000));
    const want = { title: "Claude Code: 5-hour limit", body: "4% left." };
    expect(fake.callsOf("notify")).toEqual(n === 1 ? [want] : []);
  });

  it("the minute tick reminds of a reset the last snapshot saw ahead, never for a demo snapshot", async () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 5, 2, 13, 59, 30) });
    await loadPanel();
    const now = Date.now();
    fake.fire("snapshot", claudeAt(now, 60, 20000));
    fake.fire("snapshot", claudeAt(now, 60, 20000, true));
    vi.advanceTimersByTime(60000);
    expect(fake.callsOf("notify")).toEqual([]);
    fake.fire("snapshot", claudeAt(now, 60, 20000));
    vi.advanceTimersByTime(60000);
    expect(fake.callsOf("notify")).toEqual([
      { title: "Tallymere", body: "Claude Code: your 5-hour limit has reset. Start now so the next one starts sooner." },
    ]);
    const saved = JSON.parse(String(fake.callsOf("settings_write").at(-1)!.text));
    expect(saved.resetSeen).toEqual({ "c:5h": Math.round((now + 20000) / 1000) * 1000 });
    vi.advanceTimersByTime(60000);
    expect(fake.callsOf("notify")).toHaveLength(1);
  });
});

describe("the Refresh button", () => {
  it("sends one refresh for two quick presses and is released after 45 s without a snapshot", async () => {
    await loadPanel();
    vi.useFakeTimers();
    const press = () => (app().querySelector('[data-do="refresh"]') as HTMLElement).click();
    press();
    press();
    expect(fake.callsOf("refresh")).toHaveLength(1);
    expect(app().querySelector('[data-do="refresh"]')!.hasAttribute("disabled")).toBe(true);
    vi.advanceTimersByTime(44999);
    expect(app().querySelector('[data-do="refresh"]')!.hasAttribute("disabled")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(app().querySelector('[data-do="refresh"]')!.hasAttribute("disabled")).toBe(false);
    press();
    expect(fake.callsOf("refresh")).toHaveLength(2);
  });

  it("is released by the next snapshot", async () => {
    const main = await loadPanel();
    (app().querySelector('[data-do="refresh"]') as HTMLElement).click();
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    expect(main.state.refreshing).toBe(false);
    expect(app().querySelector('[data-do="refresh"]')!.hasAttribute("disabled")).toBe(false);
  });
});

describe("clicks and events", () => {
  it("opens and folds a group's detail, and the sign-in button asks for the sign-in console", async () => {
    await loadPanel();
    const s = realisticSnapshot(Date.now());
    s.claude = null;
    s.claudeError = "claude: not signed in";
    fake.fire("snapshot", s);
    (app().querySelector('[data-open="x:codex"] .cell') as HTMLElement).click();
    expect(app().querySelectorAll('[data-open="x:codex"] .detail')).toHaveLength(2);
    (app().querySelector('[data-open="x:codex"] .cell') as HTMLElement).click();
    expect(app().querySelectorAll('[data-open="x:codex"] .detail')).toHaveLength(0);
    (app().querySelector('[data-do="claude-login"]') as HTMLElement).click();
    expect(fake.callsOf("claude_login")).toHaveLength(1);
    expect(app().querySelector("[data-signin-note]")).not.toBeNull();
  });

  it("the meter's flips change the theme, on-top and layout, save them and tell the meter", async () => {
    const main = await loadPanel();
    fake.fire("theme-flip");
    fake.fire("on-top-flip");
    fake.fire("layout-flip");
    expect(main.state.settings).toMatchObject({ onTop: false, stripVertical: true });
    expect(["light", "dark"]).toContain(main.state.settings.theme);
    expect(fake.emitted.map((e) => e.event)).toEqual(["theme", "on-top"]);
    expect(fake.callsOf("set_on_top")).toEqual([{ on: false }]);
    expect(fake.callsOf("strip_layout").at(-1)).toEqual({ vertical: true });
    fake.fire("on-top-flip");
    expect(main.state.settings.onTop).toBe(true);
  });

  it.each([
    ["with the model dragged", { ids: ["c:main", 5, "x:codex"], moved: "c:main" }],
    ["with none named", { ids: ["c:main", 5, "x:codex"], moved: null }],
  ])("a meter order is kept and saved, %s", async (_, payload) => {
    const main = await loadPanel();
    fake.fire("strip-order", payload);
    expect(main.state.settings.stripOrder).toEqual(["c:main", "x:codex"]);
    expect(JSON.parse(String(fake.callsOf("settings_write").at(-1)!.text)).stripOrder).toEqual(["c:main", "x:codex"]);
  });
});

// The native side refuses a write it cannot make (a read-only data folder, a full disk, a broken
// settings.json it cannot keep aside): the page says so where the user acted, in the user's
// language with the native reason under it, and every control shows what the file holds.
describe("a refused settings write", () => {
  const why = "settings.json does not parse and could not be kept as settings.json.bad (Is a directory)";
  const said = () => app().querySelector("[data-save-refused]");

  async function openSettings(): Promise<void> {
    (app().querySelector('[data-do="settings"]') as HTMLElement).click();
    await vi.waitFor(() => expect(app().querySelector('[data-block="general"]')).not.toBeNull());
  }

  it("of a theme says why in the block and shows the stored theme until a write goes through", async () => {
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, theme: "light" }));
      f.fail("settings_write", why);
    });
    await openSettings();
    (app().querySelector('[data-do="theme"][data-theme-val="dark"]') as HTMLElement).click();
    await vi.waitFor(() => expect(said()).not.toBeNull());
    expect(said()!.closest("[data-block]")!.getAttribute("data-block")).toBe("general");
    expect(said()!.querySelector(".warnline")!.textContent).toBe("Could not save the change: the settings show what is stored.");
    expect(said()!.querySelector("[data-save-why]")!.textContent).toBe(why);
    const pressed = [...app().querySelectorAll<HTMLElement>('[data-do="theme"][aria-pressed="true"]')];
    expect(pressed.map((b) => b.dataset.themeVal)).toEqual(["light"]);
    expect(main.state.settings.theme).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(fake.emitted.filter((e) => e.event === "theme").map((e) => e.payload)).toEqual(["dark", "light"]);
    expect(fake.callsOf("report_js_error")).toEqual([]);

    // Still said after the panel was left and opened again; gone once a write goes through.
    (app().querySelector('[data-do="back"]') as HTMLElement).click();
    expect(app().querySelector("[data-save-refused] [data-save-why]")!.textContent).toBe(why);
    await openSettings();
    fake.answer("settings_write", null);
    (app().querySelector('[data-do="theme"][data-theme-val="dark"]') as HTMLElement).click();
    await vi.waitFor(() => expect(said()).toBeNull());
    expect(main.state.settings.theme).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });

  it("of a language says it in the language stored, which the page keeps", async () => {
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, lang: "de" }));
      f.fail("settings_write", "Read-only file system");
    });
    await openSettings();
    (app().querySelector("[data-lang-toggle]") as HTMLElement).click();
    (app().querySelector('[data-lang-opt="fi"]') as HTMLElement).click();
    await vi.waitFor(() => expect(said()).not.toBeNull());
    expect(main.state.settings.lang).toBe("de");
    expect(document.documentElement.lang).toBe("de");
    expect(said()!.closest("[data-block]")!.getAttribute("data-block")).toBe("general");
    expect(said()!.querySelector(".warnline")!.textContent).toBe(
      "Die Änderung konnte nicht gespeichert werden: Die Einstellungen zeigen, was gespeichert ist.",
    );
    expect(said()!.querySelector("[data-save-why]")!.textContent).toBe("Read-only file system");
    expect(app().querySelector("[data-lang-toggle]")!.textContent).toBe("Deutsch ▾");
  });

  it("of a card's way of counting says why at the top of the list; the card and the meter show the stored way", async () => {
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, strip: true }));
      f.fail("settings_write", "No space left on device");
    });
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(said()).not.toBeNull());
    // The page's own write (the meter's groups), before the user changed anything.
    expect(said()!.querySelector(".warnline")!.textContent).toBe("The settings cannot be saved: they show what is stored.");
    const writes = fake.callsOf("settings_write").length;
    (app().querySelector('[data-card="c"] [data-do="mode"][data-used="1"]') as HTMLElement).click();
    await vi.waitFor(() => expect(fake.callsOf("settings_write")).toHaveLength(writes + 1));
    await vi.waitFor(() => expect(main.state.settings.used).toBeUndefined());
    expect(app().querySelector(".scroll > [data-save-refused]")).not.toBeNull();
    expect(said()!.querySelector(".warnline")!.textContent).toBe("Could not save the change: the settings show what is stored.");
    expect(said()!.querySelector("[data-save-why]")!.textContent).toBe("No space left on device");
    const claude = (fake.callsOf("set_strip_items").at(-1)!.items as { id?: string; title: string }[]).find(
      (i) => i.id === "c:main",
    );
    expect(claude?.title).toMatch(/% left$/);
    // The groups the meter has seen stay known to the page: later snapshots write nothing.
    expect(main.state.settings.stripKnown).toContain("c:main");
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await Promise.resolve();
    expect(fake.callsOf("settings_write")).toHaveLength(writes + 1);
  });

  it("puts the meter's own choice of groups back with the groups it has seen, so new ones still reach it", async () => {
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, strip: true, stripBar: ["c:main"], stripKnown: ["c:main"] }));
      f.fail("settings_write", "No space left on device");
    });
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(said()).not.toBeNull());
    const known = textList(main.state.settings, "stripKnown");
    expect(known.length).toBeGreaterThan(1);
    expect(main.state.settings.stripBar).toEqual(known);
    const meter = (fake.callsOf("set_strip_items").at(-1)!.items as { id?: string }[]).map((i) => i.id);
    // The meter shows the new groups beside Claude Code's (as many as it has room for).
    expect(meter).toEqual(expect.arrayContaining(["c:main", "x:codex"]));

    // Once writes go through again, the file gets both.
    fake.answer("settings_write", null);
    (app().querySelector('[data-card="c"] [data-do="mode"][data-used="1"]') as HTMLElement).click();
    await vi.waitFor(() => expect(said()).toBeNull());
    const written = JSON.parse(String(fake.callsOf("settings_write").at(-1)!.text));
    expect(written).toMatchObject({ stripKnown: known, stripBar: known, used: ["c"] });
  });

  it("draws the notice and the stored settings together, never the notice beside the change", async () => {
    let stored: (text: string) => void = () => undefined;
    const main = await loadPanel((f) => {
      f.answer("settings_read", JSON.stringify({ welcomed: true, theme: "light" }));
      f.fail("settings_write", why);
    });
    await openSettings();
    // The read after the refusal comes late; the panel is drawn meanwhile (a snapshot, say).
    fake.answer("settings_read", () => new Promise<string>((done) => (stored = done)));
    (app().querySelector('[data-do="theme"][data-theme-val="dark"]') as HTMLElement).click();
    await vi.waitFor(() => expect(fake.callsOf("settings_read")).toHaveLength(2));
    main.render();
    expect(said()).toBeNull();
    stored(JSON.stringify({ welcomed: true, theme: "light" }));
    await vi.waitFor(() => expect(said()).not.toBeNull());
    const pressed = [...app().querySelectorAll<HTMLElement>('[data-do="theme"][aria-pressed="true"]')];
    expect(pressed.map((b) => b.dataset.themeVal)).toEqual(["light"]);
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });
});

/**
 * settings.json as the native side keeps it: read and written whole; while it cannot be read (a
 * network home that dropped out, a link into a folder that is away) both fail with the reason.
 */
function settingsFile(settings: Record<string, unknown>) {
  const file = { text: JSON.stringify(settings), readable: true };
  const why = "settings.json could not be read (Permission denied)";
  const install = (f: Fake) => {
    f.answer("settings_read", () => {
      if (!file.readable) throw new Error(why);
      return file.text;
    });
    f.answer("settings_write", (a: Record<string, unknown>) => {
      if (!file.readable) throw new Error(`${why}; it is kept as it is until it can be read again`);
      file.text = String(a.text);
      return null;
    });
  };
  return { file, why, install, held: () => JSON.parse(file.text) as Record<string, unknown> };
}

// A spell in which settings.json cannot be read: the page never writes settings it did not read
// from the file, says that settings cannot be read or saved now, and the file keeps every value
// of the user's once it reads again.
describe("settings that cannot be read for a spell", () => {
  const user = { welcomed: true, lang: "de", alerts: [70, 85], ntfyTopic: "my-topic-1234", hidden: ["x:weekly"], strip: true };
  const userKept = { welcomed: true, lang: "de", alerts: [70, 85], ntfyTopic: "my-topic-1234", hidden: ["x:weekly"] };
  const said = () => app().querySelector("[data-save-refused]");
  const UNREADABLE = {
    en: "The settings cannot be read or saved now: Tallymere leaves the file as it is until it can be read.",
    de: "Die Einstellungen können gerade weder gelesen noch gespeichert werden: Tallymere lässt die Datei unverändert, bis sie wieder gelesen werden kann.",
  };
  const themeChip = (v: string) => app().querySelector(`[data-do="theme"][data-theme-val="${v}"]`) as HTMLElement;

  it("while the page saves keeps the page's settings and tells why; the file keeps them all", async () => {
    const f = settingsFile(user);
    const main = await loadPanel(f.install);
    (app().querySelector('[data-do="settings"]') as HTMLElement).click();
    f.file.readable = false;
    themeChip("light").click();
    await vi.waitFor(() => expect(said()).not.toBeNull());
    expect(said()!.closest("[data-block]")!.getAttribute("data-block")).toBe("general");
    expect(said()!.querySelector(".warnline")!.textContent).toBe(UNREADABLE.de);
    expect(said()!.querySelector("[data-save-why]")!.textContent).toBe(f.why);
    // The page keeps what it has: the user's settings and the change, shown as made.
    expect(main.state.settings).toMatchObject({ ...userKept, theme: "light" });
    expect(document.documentElement.lang).toBe("de");
    expect(themeChip("light").getAttribute("aria-pressed")).toBe("true");
    // More saves in the spell: the page's own (the meter's groups) and the user's.
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    themeChip("dark").click();
    await vi.waitFor(() => expect(fake.callsOf("settings_write").length).toBeGreaterThanOrEqual(3));
    await vi.waitFor(() => expect(fake.callsOf("settings_read").length).toBe(fake.callsOf("settings_write").length + 1));
    await new Promise((r) => setTimeout(r, 0));
    expect(said()!.querySelector(".warnline")!.textContent).toBe(UNREADABLE.de);
    expect(main.state.settings).toMatchObject({ ...userKept, theme: "dark" });

    f.file.readable = true;
    themeChip("light").click();
    await vi.waitFor(() => expect(said()).toBeNull());
    expect(f.held()).toMatchObject({ ...userKept, theme: "light" });
    expect(f.held().stripKnown).toContain("c:main");
    expect(fake.callsOf("report_js_error")).toEqual([]);
  });

  it("at start-up runs on the defaults without writing them, and reads the file before its first save", async () => {
    const f = settingsFile({ ...user, theme: "light" });
    const main = await loadPanel((fk) => {
      f.install(fk);
      f.file.readable = false;
    });
    expect(main.state.view).toBe("welcome");
    const top = () => app().querySelector(".scroll > [data-save-refused]");
    expect(top()!.querySelector(".warnline")!.textContent).toBe(UNREADABLE.en);
    expect(top()!.querySelector("[data-save-why]")!.textContent).toBe(f.why);
    // The page's own write (the meter's groups) and the user's wait for the file.
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(fake.callsOf("settings_read")).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    (app().querySelector('[data-do="welcome-done"]') as HTMLElement).click();
    await vi.waitFor(() => expect(fake.callsOf("settings_read")).toHaveLength(3));
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf("settings_write")).toEqual([]);
    expect(top()!.querySelector(".warnline")!.textContent).toBe(UNREADABLE.en);

    // Readable again: the next save takes the file's settings with the user's change over them.
    f.file.readable = true;
    fake.fire("theme-flip");
    const flippedTo = main.state.settings.theme;
    expect(flippedTo).toBe("dark");
    await vi.waitFor(() => expect(top()).toBeNull());
    expect(fake.callsOf("settings_write")).toHaveLength(1);
    expect(f.held()).toMatchObject({ ...userKept, theme: flippedTo });
    expect(f.held().stripKnown).toContain("c:main");
    expect(main.state.settings).toMatchObject({ ...userKept, theme: flippedTo });
    expect(document.documentElement.lang).toBe("de");
    expect(main.state.view).toBe("main");
    expect(fake.callsOf("report_js_error")).toEqual([]);
  });

  /** A page that began while the file could not be read, moved on from the welcome view. */
  async function onDefaults(held: Record<string, unknown>, snapshot = realisticSnapshot) {
    const f = settingsFile({ ...user, ...held });
    const main = await loadPanel((fk) => {
      f.install(fk);
      f.file.readable = false;
    });
    (app().querySelector('[data-do="welcome-done"]') as HTMLElement).click();
    fake.fire("snapshot", snapshot(Date.now()));
    await vi.waitFor(() => expect(app().querySelector('[data-card="c"]')).not.toBeNull());
    return { f, main };
  }

  /** The five cards a, x, c, g and kiro, shown in that order while no order is kept. */
  const fiveCards = (now: number) => {
    const s = fullSnapshot(now);
    s.manus = null;
    s.providers = (s.providers as Record<string, unknown>[]).map((p) =>
      ["a", "x", "c", "g", "kiro"].includes(String(p.id)) ? p : { ...p, state: "not_detected", detected: false, reading: null },
    );
    return s;
  };
  const cardsShown = () => [...app().querySelectorAll<HTMLElement>(".scroll > [data-card]")].map((el) => el.dataset.card);
  const cardKey = (card: string, key: "ArrowUp" | "ArrowDown") =>
    app()
      .querySelector(`[data-card="${card}"] > h2[data-card-head]`)!
      .dispatchEvent(new KeyboardEvent("keydown", { key, altKey: true, bubbles: true }));
  /** The meter's ids as the page last sent them. */
  const meterIds = () => (fake.callsOf("set_strip_items").at(-1)!.items as { id?: string }[]).map((i) => i.id);

  /** The meter's order after the user dragged `moved`, as the native side passes it on. */
  const meterDrag = (ids: string[], moved: string) => fake.fire("strip-order", { ids, moved });

  /** Drags a card by its heading to below every other card. */
  const dragLast = (card: string) => {
    const head = app().querySelector(`[data-card="${card}"] > h2[data-card-head]`)!;
    head.dispatchEvent(new PointerEvent("pointerdown", { button: 0, clientY: 0, bubbles: true }));
    document.dispatchEvent(new PointerEvent("pointermove", { clientY: 5000, bubbles: true }));
    document.dispatchEvent(new PointerEvent("pointerup", { bubbles: true }));
  };

  it.each([
    {
      what: "a group hidden",
      key: "hidden",
      act: () => (app().querySelector('[data-hide="a:Gemini models"]') as HTMLElement).click(),
      held: ["x:codex", "minimax:main"],
      want: ["x:codex", "minimax:main", "a:Gemini models"],
    },
    {
      what: "a card counted as used",
      key: "used",
      act: () => (app().querySelector('[data-card="c"] [data-do="mode"][data-used="1"]') as HTMLElement).click(),
      held: ["x"],
      want: ["x", "c"],
    },
    {
      what: "a card moved up one: it stands just above the card it passed, the rest of the order kept,",
      key: "cardOrder",
      act: () => cardKey("kiro", "ArrowUp"),
      held: ["g", "kiro", "x", "c", "a"],
      want: ["kiro", "g", "x", "c", "a"],
      shown: cardsShown,
    },
    {
      what: "a card moved down one: it stands just below the card it passed,",
      key: "cardOrder",
      act: () => cardKey("x", "ArrowDown"),
      held: ["g", "kiro", "x", "c", "a"],
      want: ["g", "kiro", "c", "x", "a"],
      shown: cardsShown,
    },
    {
      what: "a card dragged to the end",
      key: "cardOrder",
      act: () => dragLast("a"),
      held: ["a", "g", "kiro", "x", "c"],
      want: ["g", "kiro", "x", "c", "a"],
      shown: cardsShown,
    },
    {
      what: "a model dragged up two on the meter: it stands just before the one it passed,",
      key: "stripOrder",
      act: () => meterDrag(["a:Gemini models", "c:main", "a:Claude and GPT models", "x:codex"], "c:main"),
      held: ["x:codex", "a:Claude and GPT models", "c:main", "a:Gemini models"],
      want: ["x:codex", "c:main", "a:Claude and GPT models", "a:Gemini models"],
      shown: meterIds,
    },
    {
      what: "the meter's last model dragged up one: it alone moves, just before the one it passed,",
      key: "stripOrder",
      act: () => meterDrag(["a:Gemini models", "a:Claude and GPT models", "c:main", "x:codex"], "c:main"),
      held: ["x:codex", "a:Claude and GPT models", "c:main", "a:Gemini models"],
      want: ["c:main", "x:codex", "a:Claude and GPT models", "a:Gemini models"],
      shown: meterIds,
    },
    {
      what: "the meter's second model dragged to the top: it alone moves, to the top,",
      key: "stripOrder",
      act: () => meterDrag(["a:Claude and GPT models", "a:Gemini models", "x:codex", "c:main"], "a:Claude and GPT models"),
      held: ["x:codex", "a:Claude and GPT models", "c:main", "a:Gemini models"],
      want: ["a:Claude and GPT models", "x:codex", "c:main", "a:Gemini models"],
      shown: meterIds,
    },
  ])("$what on the defaults is made again over the file's list once it reads", async (c) => {
    const { f, main } = await onDefaults({ [c.key]: c.held }, fiveCards);
    expect(cardsShown()).toEqual(["a", "x", "c", "g", "kiro"]);
    expect(meterIds()).toEqual(["a:Gemini models", "a:Claude and GPT models", "x:codex", "c:main"]);
    c.act();
    await vi.waitFor(() => expect(fake.callsOf("settings_read").length).toBeGreaterThanOrEqual(3));
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf("settings_write")).toEqual([]);

    // The next pass finds the file readable: the page takes it, with the changes made again.
    f.file.readable = true;
    fake.fire("snapshot", fiveCards(Date.now()));
    await vi.waitFor(() => expect(f.held()[c.key]).toEqual(c.want));
    expect(f.held()).toMatchObject({ ...userKept, [c.key]: c.want });
    expect(main.state.settings[c.key]).toEqual(c.want);
    if (c.shown) expect(c.shown()).toEqual(c.want);
    expect(app().querySelector("[data-save-refused]")).toBeNull();
  });

  it("with the file read, a card moved saves the order the page shows", async () => {
    const f = settingsFile({ ...user, cardOrder: ["g", "kiro", "x", "c", "a"] });
    await loadPanel(f.install);
    fake.fire("snapshot", fiveCards(Date.now()));
    await vi.waitFor(() => expect(cardsShown()).toEqual(["g", "kiro", "x", "c", "a"]));
    cardKey("c", "ArrowUp");
    await vi.waitFor(() => expect(f.held().cardOrder).toEqual(["g", "kiro", "c", "x", "a"]));
    expect(cardsShown()).toEqual(["g", "kiro", "c", "x", "a"]);
  });

  it("the alerts take the file's marks and phone topic from the first pass that reads it", async () => {
    const { f, main } = await onDefaults({ alerts: [50], ntfyTopic: "my-topic-1234", lang: "fi" });
    const claudeAt = (used: number) => {
      const s = realisticSnapshot(Date.now());
      s.claude = { fiveHour: { used_percentage: used, resets_at: Math.round(Date.now() / 1000) + 7200 }, ageSeconds: 0 };
      return s;
    };
    fake.fire("snapshot", claudeAt(30));
    await new Promise((r) => setTimeout(r, 0));
    f.file.readable = true;
    fake.fire("snapshot", claudeAt(60));
    await vi.waitFor(() => expect(fake.callsOf("notify")).toHaveLength(1));
    expect(fake.callsOf("ntfy_send")).toEqual([expect.objectContaining({ topic: "my-topic-1234" })]);
    expect(document.documentElement.lang).toBe("fi");
    expect(main.state.settings.alerts).toEqual([50]);
  });

  it("when the panel is shown, reads the file again, takes its settings and makes the refused write", async () => {
    const f = settingsFile({ ...user, theme: "light" });
    const main = await loadPanel((fk) => {
      f.install(fk);
      f.file.readable = false;
    });
    // The page's own write (the meter's groups) is refused.
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    await vi.waitFor(() => expect(fake.callsOf("settings_read")).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    f.file.readable = true;
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.waitFor(() => expect(f.held().stripKnown).toContain("c:main"));
    expect(f.held()).toMatchObject({ ...userKept, theme: "light" });
    expect(main.state.view).toBe("main");
    expect(document.documentElement.lang).toBe("de");
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(app().querySelector("[data-save-refused]")).toBeNull();
    expect(app().querySelector("[data-welcome]")).toBeNull();
  });
});

describe("the history at start-up", () => {
  const MIN = 60000;
  const point = (at: number, id: string, left: number): HistoryPoint => ({ at, id, left });
  /** The history served in pieces: the first ones at once, the rest when `finish` is called. */
  function slowHistory(first: string[]) {
    const served = { finish: (_last: string) => undefined as void };
    const answer = (_args: unknown, onPart?: (text: string) => void) => {
      for (const piece of first) onPart!(piece);
      return new Promise<string>((done) => (served.finish = done));
    };
    return { served, answer };
  }
  /** The history's writes the page asked for, in order. */
  const historyWrites = () => fake.calls.filter((c) => c.cmd.startsWith("history_") && c.cmd !== "history_read");
  const card = () => app().querySelector('[data-card="c"]');

  it("the cards draw from the first snapshot while the history is still coming in; its forecast comes once it is all there", async () => {
    const now = Date.now();
    // The five-hour level falls over the last half hour: at this pace it runs out before its reset.
    // Grok, not found now, was used before: its card says so from the part read so far.
    const points = [point(now - 40 * MIN, "g:5h", 50), ...[90, 80, 70].map((left, i) => point(now - (30 - 10 * i) * MIN, "c:5h", left))];
    const whole = historyAnswer(points, false);
    const cut = historyAnswer(points.slice(0, 3), false).length - 1;
    const { served, answer } = slowHistory([whole.slice(0, 5), whole.slice(5, cut)]);
    const main = await loadPanel((f) => f.answer("history_read", answer), true);
    main.state.opened.add("c:main");
    fake.fire("snapshot", realisticSnapshot(now));
    expect(card()).not.toBeNull();
    expect(card()!.querySelector("[data-pct]")!.textContent).toBe("63% left");
    // Named by the part read so far, in a task of the reading's own.
    await vi.waitFor(() => expect(app().querySelector('[data-src-missing="g"]')).not.toBeNull());
    // Nothing from the part of the history read so far: no forecast, no sparkline, no point.
    expect(main.state.historyLoaded).toBe(false);
    expect(card()!.querySelector("[data-forecast]")).toBeNull();
    expect(card()!.querySelector("svg.spark")).toBeNull();
    expect(fake.callsOf("history_append")).toEqual([]);
    served.finish(whole.slice(cut));
    await vi.waitFor(() => expect(main.state.historyLoaded).toBe(true));
    expect(card()!.querySelector("[data-forecast]")!.getAttribute("data-forecast")).toBe("");
    expect(card()!.querySelector("svg.spark")).not.toBeNull();
    // The snapshot's points come after the file's, in memory and in the file.
    expect(main.state.history.since("c:5h", 0).map((p) => p.left)).toEqual([90, 80, 70, 63]);
    expect(app().querySelector('[data-src-missing="g"]')).not.toBeNull();
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(1));
    expect(historyWrites().map((c) => c.cmd)).toEqual(["history_append"]);
  });

  it.each([
    ["no history", () => []],
    ["a short history", (now: number) => [point(now - MIN, "c:5h", 70)]],
  ])("%s is all there before the first drawing, which needs no second one for it", async (_what, points) => {
    const now = Date.now();
    const text = historyAnswer(points(now), false);
    let loadedWhenDrawn: boolean | null = null;
    performance.clearMeasures("history-load");
    const main = await loadPanel((f) => {
      f.answer("history_read", text);
      // As the native side answers calls in order, the answer asked for after the history's
      // comes after its first piece: here, in a task of its own.
      f.answer("is_pinned", () => new Promise((ok) => setTimeout(() => ok(false), 0)));
      // Asked for right after the first drawing; the page marks the end of the load.
      f.answer("ready", () => {
        loadedWhenDrawn = performance.getEntriesByName("history-load").length > 0;
        return null;
      });
    });
    expect(loadedWhenDrawn).toBe(true);
    expect(main.state.history.points).toEqual(points(now));
  });

  it("the history view waits for the history without a note that it has too few readings", async () => {
    const now = Date.now();
    const { served, answer } = slowHistory([]);
    const main = await loadPanel((f) => f.answer("history_read", answer), true);
    fake.fire("snapshot", realisticSnapshot(now));
    (app().querySelector('[data-do="history"]') as HTMLElement).click();
    (app().querySelector('[data-do="hist-group"][data-group="c:main"]') as HTMLElement).click();
    expect(app().querySelector("[data-history]")).not.toBeNull();
    expect(app().querySelectorAll("[data-chart], [data-chart-empty]")).toHaveLength(0);
    served.finish(historyAnswer([80, 70].map((left, i) => point(now - (2 - i) * 3600000, "c:5h", left)), false));
    await vi.waitFor(() => expect(main.state.historyLoaded).toBe(true));
    expect(app().querySelectorAll("[data-chart]")).toHaveLength(1);
  });

  it.each([
    ["a clean file: the snapshot's points are appended", (now: number) => [point(now - MIN, "c:5h", 70)], false, 0, [70, 63], []],
    ["a damaged file: written again, then the snapshot's points appended", (now: number) => [point(now - MIN, "c:5h", 70)], true, 0, [70, 63], ["history_rewrite"]],
    [
      "a snapshot from a clock set back: the later points held aside, the file left as it is, before the snapshot's are appended",
      (now: number) => [point(now - 20 * MIN, "c:5h", 75), point(now, "c:5h", 70)],
      false,
      -10 * MIN,
      [75, 63],
      [],
    ],
  ] as const)("%s", async (_what, points, damaged, shift, levels, before) => {
    const now = Date.now();
    const { served, answer } = slowHistory([historyAnswer(points(now), damaged)]);
    const main = await loadPanel((f) => f.answer("history_read", answer), true);
    fake.fire("snapshot", realisticSnapshot(now + shift));
    expect(card()).not.toBeNull();
    // Nothing is written while the file is read.
    expect(historyWrites()).toEqual([]);
    served.finish("");
    await vi.waitFor(() => expect(main.state.historyLoaded).toBe(true));
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(main.state.history.since("c:5h", 0).map((p) => p.left)).toEqual(levels);
    // The native side writes the file: the page sends it a clock or a time, then the points.
    expect(historyWrites().map((c) => c.cmd)).toEqual([...before, "history_append"]);
    const [read] = fake.callsOf("history_read");
    if (damaged) expect(fake.callsOf("history_rewrite")).toEqual([{ now: read!.now }]);
    // The same points: the history keeps each cell's in time order, not the cells' turns.
    const byId = (ps: HistoryPoint[]) => [...ps].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    expect(byId(fake.callsOf("history_append")[0]!.points as HistoryPoint[])).toEqual(
      byId(main.state.history.points.filter((p) => p.at === now + shift)),
    );
  });

  it("a file that cannot be read is told with the native reason, nothing is written to it until it reads, and then the points since are", async () => {
    const why = "history.jsonl is larger than 8 GiB and could not be kept as history.jsonl.bad (Is a directory)";
    const main = await loadPanel((f) => f.fail("history_read", why));
    const now = Date.now();
    fake.fire("snapshot", realisticSnapshot(now));
    fake.fire("snapshot", realisticSnapshot(now - 20 * MIN));
    const note = () => app().querySelector<HTMLElement>("[data-history-unread]");
    expect(note()!.querySelector(".warnline")!.textContent).toBe(
      "The usage history cannot be read or saved now: Tallymere leaves the file as it is until it can be read, and keeps the new readings until then.",
    );
    expect(note()!.querySelector("[data-history-why]")!.textContent).toBe(why);
    // The history view says it too; the snapshots' points are charted from memory.
    (app().querySelector('[data-do="history"]') as HTMLElement).click();
    expect(note()!.querySelector("[data-history-why]")!.textContent).toBe(why);
    expect(main.state.history.size).toBeGreaterThan(0);
    await new Promise((r) => setTimeout(r, 0));
    expect(historyWrites()).toEqual([]);
    // The retries keep the history they have: a read that fails again builds nothing anew.
    const kept = main.state.history;
    const points = kept.size;
    const each = kept.points.filter((p) => p.at === now - 20 * MIN).length;
    fake.fire("snapshot", realisticSnapshot(now - 19 * MIN));
    await vi.waitFor(() => expect(fake.callsOf("history_read").length).toBeGreaterThan(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(main.state.history).toBe(kept);
    expect(kept.size).toBe(points + each);
    // The page's own failure it is not.
    expect(fake.callsOf("report_js_error")).toEqual([]);
    // Each snapshot asks for the file again; once it reads (the copy's folder moved away, a
    // network home back), the points of every snapshot since go to it in their order, the one
    // from the clock set back first dropping those of the run after it, and the notice goes.
    const reads = fake.callsOf("history_read").length;
    expect(reads).toBeGreaterThan(1);
    fake.answer("history_read", historyAnswer([{ at: now - 30 * MIN, id: "c:5h", left: 90 }], false));
    fake.fire("snapshot", realisticSnapshot(now + MIN));
    await vi.waitFor(() => expect(note()).toBeNull());
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(4));
    expect(historyWrites().map((c) => c.cmd)).toEqual(["history_append", "history_drop", "history_append", "history_append", "history_append"]);
    expect(fake.callsOf("history_drop")).toEqual([{ now: now - 20 * MIN, times: [now] }]);
    const times = fake.callsOf("history_append").map((c) => [...new Set((c.points as HistoryPoint[]).map((p) => p.at))]);
    expect(times).toEqual([[now], [now - 20 * MIN], [now - 19 * MIN], [now + MIN]]);
    expect(main.state.history.since("c:5h", 0)[0]).toEqual({ at: now - 30 * MIN, id: "c:5h", left: 90 });
    // Read, it is asked for no more.
    fake.fire("snapshot", realisticSnapshot(now + 2 * MIN));
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(5));
    expect(fake.callsOf("history_read")).toHaveLength(reads + 1);
  });
});

describe("history, tray and meter in the page's life", () => {
  const MIN = 60000;
  const order = () => fake.calls.map((c) => c.cmd);

  it("a snapshot from a clock set back holds the later points aside, writes only its own, and shows them again once the clock is right", async () => {
    const now = Date.now();
    const main = await loadPanel((f) =>
      f.answer(
        "history_read",
        historyAnswer(
          [
            { at: now + MIN, id: "c:5h", left: 70 },
            { at: now + 4 * MIN, id: "c:5h", left: 65 },
          ],
          false,
        ),
      ),
    );
    // Two minutes behind: the point four minutes ahead is more than five minutes after it.
    fake.fire("snapshot", realisticSnapshot(now - 2 * MIN));
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(1));
    // The file is left as it is: nothing is sent but the snapshot's points.
    expect(order().filter((c) => c.startsWith("history_"))).toEqual(["history_read", "history_append"]);
    const appended = fake.callsOf("history_append")[0]!.points as HistoryPoint[];
    expect(appended.length).toBeGreaterThan(0);
    expect(appended.every((p) => p.at === now - 2 * MIN)).toBe(true);
    expect(main.state.history.since("c:5h", 0).map((p) => p.left)).toEqual([63, 70]);
    // The clock right again: the point held is charted again, in its place in time, once the
    // file's reader has said it does not hide it.
    fake.fire("snapshot", realisticSnapshot(now + 5 * MIN));
    await vi.waitFor(() => expect(fake.callsOf("history_judge")).toHaveLength(1));
    expect(order().filter((c) => c.startsWith("history_"))).toEqual(["history_read", "history_append", "history_append", "history_judge"]);
    await vi.waitFor(() => expect(main.state.history.since("c:5h", 0).map((p) => p.at - now)).toEqual([-2 * MIN, MIN, 4 * MIN, 5 * MIN]));
  });

  it("a failed history write is reported once and never holds back the tray, meter, ack or drawing", async () => {
    await loadPanel((f) => f.fail("history_append", "disk full"));
    const now = Date.now();
    fake.fire("snapshot", realisticSnapshot(now));
    fake.fire("snapshot", realisticSnapshot(now + 60000));
    expect(fake.callsOf("set_tray_items")).toHaveLength(2);
    expect(fake.callsOf("set_strip_items")).toHaveLength(2);
    expect(fake.callsOf("ack")).toHaveLength(2);
    expect(app().querySelector('[data-card="c"]')).not.toBeNull();
    await vi.waitFor(() => expect(fake.callsOf("history_append")).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.callsOf("report_js_error").map((r) => r.message)).toEqual(["disk full"]);
  });

  it("a demo snapshot adds no points but still reaches the tray, the ack and the view", async () => {
    const main = await loadPanel();
    fake.fire("snapshot", { ...realisticSnapshot(Date.now()), demo: true });
    expect(main.state.history.size).toBe(0);
    expect(fake.callsOf("history_append")).toEqual([]);
    expect(fake.callsOf("set_tray_items")).toHaveLength(1);
    expect(fake.callsOf("settings_write")).toEqual([]);
    expect(fake.callsOf("ack")).toHaveLength(1);
  });

  it("the meter's groups are recorded once, and every saved setting sends the items again", async () => {
    await loadPanel((f) => f.answer("settings_read", JSON.stringify({ welcomed: true, strip: true })));
    expect(fake.callsOf("set_tray_items")).toHaveLength(1);
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    const writes = fake.callsOf("settings_write").map((w) => JSON.parse(String(w.text)));
    expect(writes).toHaveLength(1);
    expect(writes[0].stripKnown).toContain("c:main");
    (app().querySelector('[data-card="c"] [data-do="mode"][data-used="1"]') as HTMLElement).click();
    await vi.waitFor(() => expect(fake.callsOf("set_tray_items")).toHaveLength(4));
    const claude = (fake.callsOf("set_strip_items").at(-1)!.items as { id?: string; title: string }[]).find(
      (i) => i.id === "c:main",
    );
    expect(claude?.title).toMatch(/^Claude Code \d+% used$/);
  });

  it("the history view charts the first group, and its chips switch range and group", async () => {
    const now = Date.now();
    const answer = historyAnswer(
      [
        { at: now - 3600000, id: "c:5h", left: 80 },
        { at: now - 1800000, id: "c:5h", left: 70 },
      ],
      false,
    );
    const main = await loadPanel((f) => f.answer("history_read", answer));
    fake.fire("snapshot", realisticSnapshot(now));
    (app().querySelector('[data-do="history"]') as HTMLElement).click();
    expect(main.state.view).toBe("history");
    expect(main.state.historyGroup).toBe("a:Gemini models");
    (app().querySelector('[data-do="hist-group"][data-group="c:main"]') as HTMLElement).click();
    expect(app().querySelectorAll("[data-chart]")).toHaveLength(1);
    (app().querySelector('[data-do="hist-days"][data-days="90"]') as HTMLElement).click();
    expect(main.state.historyDays).toBe(90);
    expect(app().querySelector('[data-do="hist-days"].on')!.getAttribute("data-days")).toBe("90");
    (app().querySelector('[data-do="back"]') as HTMLElement).click();
    expect(main.state.view).toBe("main");
    (app().querySelector('[data-do="history"]') as HTMLElement).click();
    expect(app().querySelector('[data-do="hist-group"].on')!.getAttribute("data-group")).toBe("c:main");
  });
});

describe("the first run in the page's life", () => {
  const writes = () => fake.callsOf("settings_write").map((w) => JSON.parse(String(w.text)) as Record<string, unknown>);

  it("closing the welcome view writes the settings once, still unwelcomed", async () => {
    await loadPanel((f) => f.answer("settings_read", "{}"));
    expect(writes()).toEqual([]);
    (app().querySelector('[data-do="close"]') as HTMLElement).click();
    expect(writes()).toHaveLength(1);
    expect(writes()[0]!.welcomed).toBe(false);
    expect(fake.callsOf("close_panel")).toHaveLength(1);
    (app().querySelector('[data-do="close"]') as HTMLElement).click();
    expect(writes()).toHaveLength(1);
  });

  it("closing once the welcome view is finished writes nothing more", async () => {
    await loadPanel();
    (app().querySelector('[data-do="close"]') as HTMLElement).click();
    expect(writes()).toEqual([]);
  });

  it("the panel hidden by the native side in the settings opened from the welcome view does the same", async () => {
    await loadPanel((f) => f.answer("settings_read", "{}"));
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    (app().querySelector('[data-src-setup="m"]') as HTMLElement).click();
    expect(app().querySelector('[data-src-guide="m"]')).not.toBeNull();
    const hidden = (on: boolean) => {
      Object.defineProperty(document, "visibilityState", { value: on ? "hidden" : "visible", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    };
    // The first reading may write the settings already (new meter items); the hiding still does.
    const before = writes().length;
    try {
      hidden(false);
      expect(writes()).toHaveLength(before);
      hidden(true);
      expect(writes()).toHaveLength(before + 1);
      expect(writes()[before]!.welcomed).toBe(false);
      hidden(true);
      expect(writes()).toHaveLength(before + 1);
    } finally {
      hidden(false);
    }
  });

  it("a drawing while a key is typed keeps the text, its selection and the focus", async () => {
    const main = await loadPanel();
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    (app().querySelector('footer [data-do="settings"]') as HTMLElement).click();
    (app().querySelector('[data-do="src-how"][data-src="deepseek"]') as HTMLElement).click();
    const field = () => app().querySelector<HTMLInputElement>('input[data-src-key="deepseek"]')!;
    field().focus();
    field().value = "sk-half-typed";
    field().setSelectionRange(3, 7);
    main.render();
    expect(document.activeElement).toBe(field());
    expect([field().value, field().selectionStart, field().selectionEnd]).toEqual(["sk-half-typed", 3, 7]);
  });
});
