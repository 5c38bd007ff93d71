import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, setBridge } from "../../src/bridge";
import type { SourceView } from "../../src/providers/cards";
import { sourceOf, type SourceState } from "../../src/providers/registry";
import {
  alsoLine,
  askDetect,
  keySaveNote,
  loadKeys,
  openGuides,
  settingsClosed,
  sourceClick,
  sourcesBlock,
  sourcesReset,
  sourceSwitch,
  statusKey,
  takeSourcesScroll,
  type SourcesCtx,
} from "../../src/views/sources";
import { block } from "../../src/views/settingsBlocks";
import { toolsBlock } from "../../src/views/welcome";
import { sourcesCtxOf } from "../fixtures/mainCtx";
import { cards, EVIL } from "../fixtures/snapshots";

type Obj = Record<string, unknown>;

let fake: FakeBridge;

beforeEach(() => {
  sourcesReset();
  fake = new FakeBridge();
  setBridge(fake);
  document.body.innerHTML = '<main id="app"></main>';
});

const app = () => document.getElementById("app")!;

/** A snapshot whose source cards have these fields. */
const snap = (over: Record<string, Obj> = {}): Obj => ({ at: 1, providers: cards(over) });

/** A context over these settings and snapshot that draws the block into the page. */
function liveCtx(settings: Obj, snapshot: Obj | null, saves: string[] = []): SourcesCtx {
  const ctx: SourcesCtx = sourcesCtxOf(snapshot, settings, {
    render: () => {
      app().innerHTML = block("sources", sourcesBlock(ctx)).text;
    },
    save: () => saves.push(JSON.stringify(settings.providers ?? null)),
  });
  return ctx;
}

/** Loads the stored-key states the fake answers. */
async function keysStored(keys: Record<string, string>): Promise<void> {
  const state = (name: unknown) =>
    typeof name === "string" && keys[name] ? { set: true, masked: keys[name] } : { set: false, masked: null };
  fake.answer("provider_key_state", (a: Obj) => state(a.id));
  fake.answer("manus_key_state", (a: Obj) => state(a.id));
  await loadKeys();
}

/** Opens guides as a chip with `data-src-open-guides` does. */
function guides(list: string): void {
  const b = document.createElement("button");
  b.setAttribute("data-src-open-guides", list);
  openGuides(b);
}

const row = (id: string) => app().querySelector<HTMLElement>(`.src[data-src="${id}"]`);
const clickDo = (action: string, id: string, ctx: SourcesCtx) => {
  const b = app().querySelector<HTMLElement>(`[data-do="${action}"][data-src="${id}"]`)!;
  return sourceClick(b, ctx);
};

function view(id: string, state: SourceState | "checking", more: Partial<SourceView> = {}): SourceView {
  return { src: sourceOf(id)!, state, visibility: "auto", detected: true, hasReading: false, error: null, ...more };
}

describe("status words", () => {
  it.each([
    ["a switched-off source that works", view("c", "ok", { visibility: "hide", hasReading: true }), "srcOff"],
    ["a switched-off source before any snapshot", view("c", "checking", { visibility: "hide" }), "srcOff"],
    ["before any snapshot", view("c", "checking"), "checking"],
    ["working with a reading", view("openrouter", "ok", { hasReading: true }), "srcOk"],
    ["working without a reading yet", view("openrouter", "ok"), "srcWaiting"],
    ["signed out", view("c", "auth_needed"), "signInNeeded"],
    ["an answer of a new shape", view("x", "format_changed"), "srcFormat"],
    ["closed", view("a", "not_running"), "srcNotRunning"],
    ["found, a key source without its key", view("deepseek", "detected_not_configured"), "srcNeedsKey"],
    ["found, a key source with its key", view("openrouter", "detected_not_configured"), "srcWaiting"],
    ["found, a source without a key", view("kiro", "detected_not_configured"), "srcWaiting"],
    ["Copilot run by an organisation", view("copilot", "managed_by_org"), "srcCpOrgStatus"],
    ["a source without its own organisation text", view("x", "managed_by_org"), "srcOrg"],
    ["a failed read", view("kimi", "error"), "srcError"],
    ["not found", view("kimi", "not_detected"), "notFound"],
  ])("%s", async (_, v, key) => {
    await keysStored({ openrouter: "••••1234" });
    expect(statusKey(v)).toBe(key);
  });
});

describe("key saving", () => {
  it.each([
    ["manus", "Manus key not accepted", { k: "manusKeyRejected" }],
    ["manus", "Manus key looks wrong", { k: "manusKeyWrong" }],
    ["deepseek", "DeepSeek key NOT ACCEPTED", { k: "srcKeyRejected" }],
    ["deepseek", "DeepSeek key looks wrong", { k: "srcKeyWrong" }],
    ["openai", "OpenAI key is not an admin key", { k: "srcAdminNotAdmin" }],
    ["anthropic", "Anthropic key not accepted", { k: "srcAdminRejected" }],
    ["anthropic", "Anthropic key looks wrong", { k: "srcKeyWrong" }],
    ["kimi", "kimi: HTTP 500 server_error", { k: "readFailed", why: "kimi: HTTP 500 server_error" }],
    ["kimi", "Kimi key store unavailable", { k: "readFailed", why: "Kimi key store unavailable" }],
  ])("%s: %s", (id, error, note) => {
    expect(keySaveNote(sourceOf(id)!, error)).toEqual(note);
  });

  it("sends the key as typed, empties the field and tells how it went", async () => {
    const settings = {};
    const ctx = liveCtx(settings, snap({ deepseek: { state: "detected_not_configured", detected: true } }));
    await keysStored({});
    let stored = false;
    fake.answer("provider_key_save", () => {
      stored = true;
      return "••••4321";
    });
    fake.answer("provider_key_state", () => (stored ? { set: true, masked: "••••4321" } : { set: false, masked: null }));
    guides("deepseek");
    ctx.render();
    const field = app().querySelector<HTMLInputElement>('input[data-src-key="deepseek"]')!;
    expect([field.type, field.placeholder, field.getAttribute("aria-label")]).toEqual([
      "password",
      "Paste your API key",
      "Paste your API key",
    ]);
    field.value = "  sk-good-4321 ";
    clickDo("src-key-save", "deepseek", ctx);
    expect(app().querySelector("[data-src-msg]")!.textContent).toBe("Checking the key with DeepSeek…");
    expect(fake.callsOf("provider_key_save")).toEqual([{ id: "deepseek", key: "  sk-good-4321 " }]);
    await vi.waitFor(() => expect(app().querySelector("[data-src-key-in-use]")).not.toBeNull());
    expect(app().querySelector("[data-src-key-in-use]")!.textContent).toBe("Key in use: ••••4321");
    expect(app().querySelector("[data-src-msg]")!.textContent).toBe("Saved. DeepSeek now shows on the main page.");
    // With a key stored the guide drops its steps and links.
    expect(app().querySelector("[data-src-steps]")).toBeNull();
    expect(app().querySelector("[data-src-links]")).toBeNull();
  });

  it("a field of spaces sends nothing and says nothing", async () => {
    const ctx = liveCtx({}, snap());
    guides("manus");
    ctx.render();
    app().querySelector<HTMLInputElement>('input[data-src-key="m"]')!.value = "   ";
    clickDo("src-key-save", "m", ctx);
    expect(fake.callsOf("provider_key_save")).toEqual([]);
    expect(app().querySelector("[data-src-msg]")).toBeNull();
  });

  it("a refused key must be pasted again; the failure text shows as text, filled once", async () => {
    const ctx = liveCtx({}, snap());
    guides("kimi,openai");
    ctx.render();
    fake.fail("provider_key_save", `kimi: {name} ${EVIL}`);
    app().querySelector<HTMLInputElement>('input[data-src-key="kimi"]')!.value = "sk-1";
    clickDo("src-key-save", "kimi", ctx);
    await vi.waitFor(() => expect(row("kimi")!.querySelector("[data-src-msg]")!.textContent).not.toMatch(/Checking/));
    expect(row("kimi")!.querySelector("[data-src-msg]")!.textContent).toBe(`Could not read the limits: kimi: {name} ${EVIL}`);
    expect(app().querySelector<HTMLInputElement>('input[data-src-key="kimi"]')!.value).toBe("");
    fake.fail("provider_key_save", "OpenAI key is not an admin key");
    app().querySelector<HTMLInputElement>('input[data-src-key="openai"]')!.value = "sk-proj-1";
    clickDo("src-key-save", "openai", ctx);
    await vi.waitFor(() => expect(row("openai")!.querySelector("[data-src-msg]")!.textContent).toMatch(/not an admin key/));
    expect(app().querySelectorAll("img, [onerror]")).toHaveLength(0);
  });

  it("removing a key needs no question; a failure shows its text", async () => {
    const ctx = liveCtx({}, snap({ m: { state: "ok", detected: true, reading: {} } }));
    await keysStored({ manus: "••••abcd" });
    guides("m");
    ctx.render();
    fake.fail("provider_key_remove", "Manus key store unavailable");
    clickDo("src-key-remove", "m", ctx);
    await vi.waitFor(() => expect(app().querySelector("[data-src-msg]")).not.toBeNull());
    expect(app().querySelector("[data-src-msg]")!.textContent).toBe("Could not read the limits: Manus key store unavailable");
    fake.answer("provider_key_remove", null);
    fake.answer("manus_key_state", { set: false, masked: null });
    clickDo("src-key-remove", "m", ctx);
    await vi.waitFor(() => expect(app().querySelector('input[data-src-key="m"]')).not.toBeNull());
    expect(fake.callsOf("provider_key_remove")).toEqual([{ id: "manus" }, { id: "manus" }]);
    expect(app().querySelector("[data-src-msg]")!.textContent).toMatch(/^The key is removed from this computer\. To cancel it for good, delete it in Manus too\.$/);
  });
});

describe("the block", () => {
  const ids = (sel: string) => [...app().querySelectorAll<HTMLElement>(sel)].map((e) => e.dataset.src);
  const foundIds = () =>
    [...app().querySelectorAll<HTMLElement>(".src")].filter((e) => !e.closest("[data-src-more]")).map((e) => e.dataset.src);

  it("lists found and switched-off sources with switches, the others under More sources", () => {
    const settings = { providers: { kiro: "hide", openrouter: "hide" } };
    const ctx = liveCtx(
      settings,
      snap({
        c: { state: "ok", detected: true, reading: {} },
        openrouter: { state: "ok", detected: true, reading: {} },
      }),
    );
    ctx.render();
    expect(foundIds()).toEqual(["c", "openrouter", "kiro"]);
    expect(ids("[data-src-more] .src")).toEqual(["m", "a", "x", "g", "deepseek", "kimi", "minimax", "openai", "anthropic", "copilot", "jetbrains"]);
    const sw = (id: string) => app().querySelector<HTMLInputElement>(`[data-src-switch="${id}"]`)!;
    expect([sw("c").checked, sw("openrouter").checked, sw("kiro").checked]).toEqual([true, false, false]);
    expect(sw("c").getAttribute("aria-label")).toBe("Show Claude Code");
    expect(row("openrouter")!.querySelector("[data-src-status]")!.textContent).toBe("— Off, not read");
    expect(row("kiro")!.querySelector("[data-src-status]")!.textContent).toBe("— Off, not read");
    expect(app().querySelector("[data-src-more] [data-src-switch]")).toBeNull();
    expect(app().querySelector<HTMLDetailsElement>("[data-src-more]")!.open).toBe(false);
  });

  it("with nothing found says so, and a guide asked for from elsewhere opens More sources", () => {
    const ctx = liveCtx({}, snap());
    ctx.render();
    expect(app().querySelector("[data-src-none]")!.textContent).toBe(
      "Nothing found on this computer yet. The sources below say how to add one.",
    );
    guides("x, grok ,nothing");
    ctx.render();
    expect(app().querySelector<HTMLDetailsElement>("[data-src-more]")!.open).toBe(true);
    expect(ids("[data-src-reveal]")).toEqual(["x", "g"]);
    expect([...app().querySelectorAll<HTMLElement>("[data-src-guide]")].map((g) => g.dataset.srcGuide)).toEqual(["x", "g"]);
  });

  it("a guide holds why, steps, note, links and action in order; How to set it up folds it", () => {
    const ctx = liveCtx({}, snap({ a: { state: "not_running", detected: true } }));
    ctx.render();
    const how = () => app().querySelector<HTMLElement>('[data-do="src-how"][data-src="a"]')!;
    expect(how().textContent).toBe("How to set it up ▸");
    expect(sourceClick(how(), ctx)).toBe(true);
    expect([how().textContent, how().getAttribute("aria-expanded")]).toEqual(["How to set it up ▾", "true"]);
    const parts = [...app().querySelectorAll<HTMLElement>('[data-src-guide="a"] > *')].map(
      (el) => [...el.attributes].find((x) => x.name.startsWith("data-"))?.name ?? el.querySelector("[data-do]")?.getAttribute("data-do"),
    );
    expect(parts).toEqual(["data-src-why", "data-src-steps", "data-src-note", "data-src-links", "src-open"]);
    expect(app().querySelectorAll('[data-src-guide="a"] li')).toHaveLength(3);
    sourceClick(how(), ctx);
    expect(app().querySelector('[data-src-guide="a"]')).toBeNull();
  });

  it("every src- action is claimed, also for a source that does not exist", () => {
    const b = document.createElement("button");
    b.dataset.do = "src-how";
    b.dataset.src = "nothing";
    expect(sourceClick(b, liveCtx({}, null))).toBe(true);
    b.dataset.do = "link";
    expect(sourceClick(b, liveCtx({}, null))).toBe(false);
  });

  it("the sign-in terminal chip shows in its states and leaves a note after the click", async () => {
    const ctx = liveCtx({}, snap({ c: { state: "auth_needed", detected: true, error: "claude: not signed in" } }));
    guides("c");
    ctx.render();
    fake.fail("claude_login", "Claude Code is not installed");
    clickDo("src-terminal", "c", ctx);
    expect(fake.callsOf("claude_login")).toHaveLength(1);
    expect(app().querySelector("[data-src-opened]")!.textContent).toMatch(/^A terminal window has opened/);
  });

  it("a desktop program that cannot be opened says where to open it", async () => {
    const ctx = liveCtx({}, snap({ a: { state: "not_running", detected: true } }));
    guides("a");
    ctx.render();
    fake.fail("provider_open_app", "app not found");
    clickDo("src-open", "a", ctx);
    await vi.waitFor(() => expect(app().querySelector("[data-src-open-failed]")).not.toBeNull());
    expect(app().querySelector("[data-src-open-failed]")!.textContent).toBe(
      "Could not open Antigravity. Open it yourself from the app menu.",
    );
    expect(fake.callsOf("provider_open_app")).toEqual([{ id: "antigravity" }]);
  });

  it("with GitHub sign-in unavailable, Copilot's guide has only its steps, note and links", async () => {
    fake.answer("github_device_state", { available: false, signedIn: false, flow: { state: "idle" } });
    await loadKeys();
    const ctx = liveCtx({}, snap({ copilot: { state: "detected_not_configured", detected: true } }));
    guides("copilot");
    ctx.render();
    const guide = app().querySelector('[data-src-guide="copilot"]')!;
    expect(guide.querySelector("[data-src-steps]")).not.toBeNull();
    expect(guide.querySelector("[data-src-note]")).not.toBeNull();
    expect([...guide.querySelectorAll<HTMLElement>("[data-do]")].map((b) => b.dataset.link)).toEqual(["gh-install", "copilot-usage"]);
  });
});

describe("switches", () => {
  /** Answers of `provider_visibility_set` that the test settles itself, in order. */
  function held(): ((v: unknown) => void)[] {
    const pending: ((v: unknown) => void)[] = [];
    fake.answer("provider_visibility_set", () => new Promise((ok) => pending.push(ok)));
    return pending;
  }
  const toggle = (ctx: SourcesCtx, id: string, on: boolean) => {
    const box = app().querySelector<HTMLInputElement>(`[data-src-switch="${id}"]`)!;
    box.checked = on;
    return sourceSwitch(box, ctx);
  };

  it("ticking stores auto, even after show; Grok keeps its old switch in step", async () => {
    const settings: Obj = { providers: { c: "show", grok: "hide" }, grok: false };
    const saves: string[] = [];
    const ctx = liveCtx(settings, snap({ c: { state: "ok", detected: true }, g: { state: "ok", detected: true } }), saves);
    ctx.render();
    fake.answer("provider_visibility_set", (a: Obj) => ({ ...(settings.providers as Obj), [String(a.id)]: a.visibility }));
    expect(toggle(ctx, "g", true)).toBe(true);
    expect(settings).toMatchObject({ providers: { c: "show", grok: "auto" }, grok: true });
    await vi.waitFor(() => expect(saves).toHaveLength(1));
    toggle(ctx, "c", false);
    await vi.waitFor(() => expect(saves).toHaveLength(2));
    toggle(ctx, "c", true);
    await vi.waitFor(() => expect(saves).toHaveLength(3));
    expect(fake.callsOf("provider_visibility_set")).toEqual([
      { id: "grok", visibility: "auto" },
      { id: "claude", visibility: "hide" },
      { id: "claude", visibility: "auto" },
    ]);
    expect(settings.providers).toEqual({ c: "show", grok: "auto", claude: "auto" });
  });

  it("quick changes end in the state clicked last; earlier answers neither show nor save", async () => {
    const settings: Obj = {};
    const saves: string[] = [];
    const ctx = liveCtx(settings, snap({ c: { state: "ok", detected: true }, x: { state: "ok", detected: true } }), saves);
    ctx.render();
    const pending = held();
    toggle(ctx, "c", false);
    toggle(ctx, "x", false);
    toggle(ctx, "c", true);
    // The native side answers in arrival order, each with the map it wrote.
    pending[0]!({ claude: "hide" });
    pending[1]!({ claude: "hide", codex: "hide" });
    await Promise.resolve();
    expect(settings.providers).toEqual({ claude: "auto", codex: "hide" });
    expect(app().querySelector<HTMLInputElement>('[data-src-switch="c"]')!.checked).toBe(true);
    expect(saves).toEqual([]);
    pending[2]!({ claude: "auto", codex: "hide" });
    await vi.waitFor(() => expect(saves).toHaveLength(1));
    expect(saves).toEqual(['{"claude":"auto","codex":"hide"}']);
  });

  // The native side refuses when settings.json cannot be written (a read-only data folder, a
  // full disk, a broken file it cannot keep aside): the switch shows what the file holds, so
  // the source is read as before, and its row says why until a change of it goes through.
  it.each([
    {
      what: "switching off",
      stored: { providers: { claude: "show" } },
      from: { providers: { claude: "show" } },
      on: false,
      said: "Claude Code was not switched off: the change could not be saved.",
      status: "— Working",
      welcome: "✓ Ready",
    },
    {
      what: "switching on",
      stored: { grok: false },
      from: { providers: { grok: "hide" }, grok: false },
      on: true,
      said: "Grok was not switched on: the change could not be saved.",
      status: "— Off, not read",
      welcome: "Off, not read",
    },
  ])("a refused change by $what puts the switch back to what is stored and says why", async (c) => {
    const id = c.on ? "g" : "c";
    const settings: Obj = structuredClone(c.from);
    const saves: string[] = [];
    const ctx = liveCtx(settings, snap({ [id]: { state: "ok", detected: true, reading: {} } }), saves);
    ctx.render();
    const why = "settings.json does not parse and could not be kept as settings.json.bad (Is a directory)";
    fake.fail("provider_visibility_set", why);
    fake.answer("settings_read", JSON.stringify(c.stored));
    toggle(ctx, id, c.on);
    await vi.waitFor(() => expect(row(id)!.querySelector("[data-src-refused]")).not.toBeNull());
    expect(row(id)!.querySelector("[data-src-refused] .warnline")!.textContent).toBe(c.said);
    expect(row(id)!.querySelector("[data-src-refused-why]")!.textContent).toBe(why);
    expect(app().querySelector<HTMLInputElement>(`[data-src-switch="${id}"]`)!.checked).toBe(!c.on);
    expect(row(id)!.querySelector("[data-src-status]")!.textContent).toBe(c.status);
    expect(settings.providers).toEqual(c.stored.providers);
    expect(settings.grok).toEqual(c.stored.grok);
    expect(saves).toEqual([]);
    // The welcome view's list says the same.
    const welcome = document.createElement("div");
    welcome.innerHTML = toolsBlock(ctx).text;
    expect(welcome.querySelector(`[data-tool="${id}"] [data-tool-word]`)!.textContent).toBe(c.welcome);

    // The same change once the file can be written: stored, saved, and the note goes.
    fake.answer("provider_visibility_set", (a: Obj) => ({ [String(a.id)]: a.visibility }));
    toggle(ctx, id, c.on);
    await vi.waitFor(() => expect(saves).toHaveLength(1));
    expect(row(id)!.querySelector("[data-src-refused]")).toBeNull();
    expect(app().querySelector<HTMLInputElement>(`[data-src-switch="${id}"]`)!.checked).toBe(c.on);
  });

  it("a refused change whose stored settings cannot be read either goes back to the page's own", async () => {
    const settings: Obj = { providers: { kiro: "auto" } };
    const ctx = liveCtx(settings, snap({ kiro: { state: "ok", detected: true } }));
    ctx.render();
    fake.fail("provider_visibility_set", "Read-only file system");
    fake.fail("settings_read", "no data folder: the home folder is not known");
    toggle(ctx, "kiro", false);
    await vi.waitFor(() => expect(row("kiro")!.querySelector("[data-src-refused]")).not.toBeNull());
    expect(settings).toEqual({ providers: { kiro: "auto" } });
    expect(app().querySelector<HTMLInputElement>('[data-src-switch="kiro"]')!.checked).toBe(true);
  });
});

describe("detection", () => {
  it("runs once per page load and again after the settings view went back to the welcome view", async () => {
    const ctx = liveCtx({}, snap({ kimi: { state: "detected_not_configured", detected: true } }));
    fake.answer("providers_detect", cards({ kimi: { state: "not_detected", detected: false } }));
    ctx.render();
    ctx.render();
    expect(fake.callsOf("providers_detect")).toHaveLength(1);
    // The detection's card wins over a snapshot card without a reading.
    await vi.waitFor(() => expect(row("kimi")!.closest("[data-src-more]")).not.toBeNull());
    askDetect(ctx);
    expect(fake.callsOf("providers_detect")).toHaveLength(1);
    settingsClosed();
    ctx.render();
    expect(fake.callsOf("providers_detect")).toHaveLength(2);
  });

  it("does not draw over a text field that holds text", async () => {
    let draws = 0;
    const ctx = sourcesCtxOf(snap(), {}, { render: () => (draws += 1) });
    let answer: (v: unknown) => void = () => undefined;
    fake.answer("providers_detect", () => new Promise((ok) => (answer = ok)));
    askDetect(ctx);
    const field = document.createElement("input");
    app().append(field);
    field.value = "sk-half";
    field.focus();
    answer(cards());
    await Promise.resolve();
    await Promise.resolve();
    expect(draws).toBe(0);
  });
});

describe("pieces for the other views", () => {
  it("the also line names key sources found without a key, not those switched off or set up", async () => {
    await keysStored({ kimi: "••••" });
    const unset = { state: "detected_not_configured", detected: true };
    const s = snap({ deepseek: unset, kimi: unset, minimax: unset, openai: unset, kiro: unset, openrouter: { ...unset, reading: {} } });
    const ctx = sourcesCtxOf(s, { providers: { minimax: "hide" } });
    const el = document.createElement("div");
    el.innerHTML = alsoLine(ctx).text;
    expect(el.querySelector("[data-found-also]")!.firstChild!.textContent).toBe(
      "Also on this computer: DeepSeek and OpenAI API. ",
    );
    expect(el.querySelector<HTMLElement>('[data-do="settings"]')!.dataset.srcOpenGuides).toBe("deepseek,openai");
    expect(alsoLine(sourcesCtxOf(snap(), {})).text).toBe("");
  });

  it("a scroll to the block holds 2 s after the block is there, then forgets the revealed rows", () => {
    const ctx = liveCtx({}, snap());
    guides("kimi");
    expect(takeSourcesScroll(1000)).toBe(false);
    ctx.render();
    expect(takeSourcesScroll(1000)).toBe(true);
    expect(takeSourcesScroll(2999)).toBe(true);
    expect(takeSourcesScroll(3000)).toBe(false);
    ctx.render();
    expect(app().querySelector("[data-src-reveal]")).toBeNull();
    expect(takeSourcesScroll(3001)).toBe(false);
  });
});

describe("hostile texts", () => {
  it("no error, key mask or code from outside becomes markup in the block", async () => {
    fake.answer("github_device_state", {
      available: true,
      signedIn: false,
      flow: { state: "failed", why: EVIL },
    });
    fake.answer("provider_key_state", (a: Obj) => (a.id === "kimi" ? { set: true, masked: EVIL } : { set: false, masked: null }));
    await loadKeys();
    const ids = "c,a,x,g,m,openrouter,deepseek,kimi,minimax,openai,anthropic,copilot,kiro,jetbrains";
    const s = snap(
      Object.fromEntries(ids.split(",").map((id) => [id, { state: EVIL, detected: true, error: `${id}: ${EVIL}`, name: EVIL }])),
    );
    const ctx = liveCtx({ providers: { [EVIL]: EVIL } }, s);
    guides(ids);
    ctx.render();
    expect(app().querySelectorAll("img, [onerror]")).toHaveLength(0);
    expect(app().querySelector("[data-src-key-in-use]")!.textContent).toBe(`Key in use: ${EVIL}`);
    expect(app().querySelector("[data-src-device-msg]")!.textContent).toBe(`Could not sign in with GitHub: ${EVIL}`);
  });
});
