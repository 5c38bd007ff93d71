import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge as Fake } from "../../src/bridge";
import type { SourceView } from "../../src/providers/cards";
import { sourceOf, type SourceState } from "../../src/providers/registry";
import { cards, realisticSnapshot } from "../fixtures/snapshots";
import { settingsView } from "../../src/views/settingsState";

type Obj = Record<string, unknown>;

// One panel for these tests (each page load would add its own document listeners); the
// modules are those of that panel.
type Main = typeof import("../../src/main");
let main: Main;
let sources: typeof import("../../src/views/sources");
let welcome: typeof import("../../src/views/welcome");
let strings: typeof import("../../src/strings");
let fake: Fake;

beforeAll(async () => {
  // The page's minute and screen ticks stay still: none of them is tested here, and a real one
  // could fire after the test environment has gone.
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  vi.resetModules();
  document.body.innerHTML = '<main id="app"></main>';
  const bridge = await import("../../src/bridge");
  fake = new bridge.FakeBridge();
  fake.answer("settings_read", "{}");
  bridge.setBridge(fake);
  main = await import("../../src/main");
  sources = await import("../../src/views/sources");
  welcome = await import("../../src/views/welcome");
  strings = await import("../../src/strings");
  await vi.waitFor(() => expect(fake.callsOf("ready")).toHaveLength(1), { timeout: 2000 });
}, 60000);

const app = () => document.getElementById("app")!;
const press = (sel: string) => app().querySelector<HTMLElement>(sel)!.click();
const words = () =>
  [...app().querySelectorAll<HTMLElement>("[data-tool]")].map((r) => [
    r.dataset.tool,
    r.querySelector("[data-tool-word]")!.textContent,
    r.querySelector("[data-src-setup]") !== null,
  ]);

describe("start-up on a first run", () => {
  it("loads every stored-key state and the GitHub sign-in, and draws the welcome view", () => {
    expect(fake.callsOf("provider_key_state").map((a) => a.id)).toEqual([
      "openrouter",
      "deepseek",
      "kimi",
      "minimax",
      "openai",
      "anthropic",
    ]);
    expect(fake.callsOf("manus_key_state")).toEqual([{ id: "manus" }]);
    expect(fake.callsOf("github_device_state")).toHaveLength(1);
    expect(main.state.view).toBe("welcome");
    expect(app().querySelector("[data-welcome] h2")!.textContent).toBe("Welcome");
  });
});

/** The panel on its welcome view with these settings and snapshot, nothing asked yet. */
function freshWelcome(settings: Obj = {}, snapshot: Obj | null = null): void {
  main.state.settings = { welcomed: false, ...settings };
  main.state.last = snapshot;
  main.state.view = "welcome";
  settingsView.notifyAsked = false;
  sources.sourcesReset();
  fake.answer("providers_detect", null);
  main.render();
  fake.calls.length = 0;
}

function view(id: string, state: SourceState | "checking", more: Partial<SourceView> = {}): SourceView {
  return { src: sourceOf(id)!, state, visibility: "auto", detected: true, hasReading: false, error: null, ...more };
}

describe("tool words", () => {
  beforeEach(() => sources.sourcesReset());

  it.each([
    ["switched off, though ready", view("c", "ok", { visibility: "hide" }), "off"],
    ["before any snapshot", view("x", "checking"), "checking"],
    ["working", view("a", "ok"), "ready"],
    ["a refused Manus key", view("m", "auth_needed"), "key"],
    ["a signed-out tool", view("c", "auth_needed"), "signedOut"],
    ["a closed program", view("a", "not_running"), "closed"],
    ["Manus found without a key", view("m", "detected_not_configured"), "key"],
    ["a tool found, not read yet", view("g", "detected_not_configured"), "found"],
    ["Manus never counts as installed", view("m", "not_detected"), "key"],
    ["a tool not installed", view("x", "not_detected"), "missing"],
    ["a read that failed", view("g", "error"), "error"],
    ["an answer of a new shape", view("c", "format_changed"), "error"],
  ])("%s", (_, v, word) => {
    expect(welcome.toolWord(v)).toBe(word);
  });

  it("Manus with its key stored is found, not waiting for a key", async () => {
    fake.answer("manus_key_state", { set: true, masked: "••••" });
    await sources.loadKey(sourceOf("m")!);
    expect(welcome.toolWord(view("m", "detected_not_configured"))).toBe("found");
    sources.sourcesReset();
  });
});

describe("the welcome view", () => {
  it("before the first snapshot every tool is being checked, without a chip", () => {
    freshWelcome();
    expect(words()).toEqual([
      ["c", "Checking…", false],
      ["x", "Checking…", false],
      ["a", "Checking…", false],
      ["g", "Checking…", false],
      ["m", "Checking…", false],
    ]);
  });

  it("with none of the five tools: four not installed and Manus needing a key, each with a chip", () => {
    freshWelcome({}, { at: 1, providers: cards() });
    expect(words()).toEqual([
      ["c", "Not installed", true],
      ["x", "Not installed", true],
      ["a", "Not installed", true],
      ["g", "Not installed", true],
      ["m", "API key needed", true],
    ]);
  });

  it("a ready tool has a check mark and no chip; a switched-off one says so and has one", () => {
    freshWelcome({ providers: { codex: "hide" } }, realisticSnapshot(Date.now()));
    const c = app().querySelector('[data-tool="c"] [data-tool-word]')!;
    expect([c.textContent, c.className]).toEqual(["✓ Ready", "wok"]);
    expect(words()[1]).toEqual(["x", "Off, not read", true]);
    expect(app().querySelector('[data-tool="x"]')!.getAttribute("data-tool-state")).toBe("off");
  });

  it("holds no Windows hint here, explains the rings for the tray and offers a test notification", () => {
    freshWelcome();
    expect(app().querySelector("[data-welcome-tray]")).toBeNull();
    expect(app().querySelector("[data-welcome-logo]")!.textContent).toMatch(/^The colour of each ring in the tray/);
    expect(app().querySelector("[data-welcome-login]")!.textContent).toBe(
      "The app opens when you log in, so it stays in your tray. You can change this in Tallymere's Settings.",
    );
    press('[data-do="test-notify"]');
    expect(fake.callsOf("notify")).toEqual([{ title: "Tallymere", body: "Notifications are on." }]);
    expect(app().querySelector("[data-notify-note]")!.textContent).toBe("A test notification should now appear on your screen.");
    strings.setWindows(true);
    try {
      main.render();
      expect(app().querySelector("[data-welcome-tray]")).not.toBeNull();
    } finally {
      strings.setWindows(false);
    }
  });

  it("Set up opens the settings at that source's guide; Back returns and detects again", async () => {
    freshWelcome({}, { at: 1, providers: cards() });
    expect(fake.callsOf("providers_detect")).toEqual([]);
    press('[data-tool="m"] [data-src-setup]');
    expect(main.state.view).toBe("settings");
    const guide = app().querySelector('[data-src-guide="m"]')!;
    expect(guide.closest("details")!.open).toBe(true);
    expect(guide.closest("[data-src-reveal]")).not.toBeNull();
    expect(guide.querySelector<HTMLInputElement>('input[data-src-key="m"]')!.placeholder).toBe("Paste your Manus API key");
    press('footer [data-do="back"]');
    expect(main.state.view).toBe("welcome");
    expect(fake.callsOf("providers_detect")).toHaveLength(1);
    // Settings opened from the main view goes back to the main view.
    press('[data-do="welcome-done"]');
    expect(main.state.view).toBe("main");
    press('footer [data-do="settings"]');
    press('footer [data-do="back"]');
    expect(main.state.view).toBe("main");
  });

  it("Start finishes it for good: welcomed is saved and the main view drawn", () => {
    freshWelcome({}, realisticSnapshot(Date.now()));
    press('[data-do="welcome-done"]');
    const writes = fake.callsOf("settings_write");
    expect(JSON.parse(String(writes[writes.length - 1]!.text)).welcomed).toBe(true);
    expect(main.state.view).toBe("main");
    expect(app().querySelector('[data-card="c"]')).not.toBeNull();
  });
});
