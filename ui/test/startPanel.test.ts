// Starting 5-hour windows in the panel's life: the start buttons drawn from each snapshot, the
// starts the meter asks for, the consent view, the Auto-Starter block in the settings view and
// the schedule's events.
import { describe, expect, it, vi } from "vitest";
import type { FakeBridge as Fake } from "../src/bridge";
import { panelLoad, panelPageHooks, type Main } from "./fixtures/panelPage";
import { realisticSnapshot } from "./fixtures/snapshots";

// The panel runs as it will once the native side has the start commands; a test lists a
// command here to run the panel without it.
const notBuilt = vi.hoisted(() => [] as string[]);
vi.mock("../src/commands", async (original) => ({
  ...(await original<typeof import("../src/commands")>()),
  NOT_BUILT_YET: notBuilt,
}));

type Obj = Record<string, unknown>;
let fake: Fake;

const STATES = { claudeCode: "ready", codex: "ready", antigravity: "ready", agyConsent: false };
const AUTO_STATE = { offers: { claudeCode: true, codex: true, antigravity: true }, next: null, nextRemind: null, perDay: 4, last: null, now: Date.now() };

/** Loads the panel afresh with a fake native side that has the start commands. */
async function loadPanel(settings: Obj = { welcomed: true }, setup: (f: Fake) => void = () => undefined): Promise<Main> {
  const answers = { settings_read: JSON.stringify(settings), start_now_state: STATES, autostart_state: AUTO_STATE };
  const loaded = await panelLoad(answers, setup);
  fake = loaded.fake;
  return loaded.main;
}

/** A snapshot arrives and the start states it asks for are drawn. */
async function snapshot(): Promise<void> {
  const before = fake.callsOf("start_now_state").length;
  fake.fire("snapshot", realisticSnapshot(Date.now()));
  await vi.waitFor(() => expect(fake.callsOf("start_now_state")).toHaveLength(before + 1));
  await vi.waitFor(() => expect(app().querySelector("button.go")).not.toBeNull());
}

const app = () => document.getElementById("app")!;
const go = (x: string) => app().querySelector<HTMLButtonElement>(`button.go[data-target="${x}"]`);
const lastWrite = (): Obj => JSON.parse(String(fake.callsOf("settings_write").at(-1)?.text ?? "{}"));

panelPageHooks(() => {
  notBuilt.length = 0;
});

describe("start buttons in the panel", () => {
  it("each snapshot reads the start states; the groups that can start get buttons, and the meter items too", async () => {
    await loadPanel();
    await snapshot();
    expect(go("claudeCode")!.closest("h2[data-card-head]")).not.toBeNull();
    expect(go("codex")!.closest('[data-card="x"] h2')).not.toBeNull();
    expect(go("antigravityGemini")!.closest(".gname")).not.toBeNull();
    expect(go("antigravityClaude")!.title).toBe("Antigravity: Claude and GPT models: start the 5-hour window now (one short request)");
    const items = fake.callsOf("set_strip_items").at(-1)!.items as Obj[];
    const starts = items.map((i) => (i.start as Obj | undefined)?.target).filter(Boolean);
    expect(starts).toEqual(expect.arrayContaining(["claudeCode", "codex", "antigravityGemini"]));
    expect(items.find((i) => (i.start as Obj | undefined)?.target === "codex")!.start).toEqual({
      target: "codex",
      label: "ChatGPT: start the 5-hour window now (one short request)",
      out: false,
    });
  });

  it("a click starts the target; its word reaches the button and the meter items", async () => {
    await loadPanel(undefined, (f) => f.answer("start_now", { outcome: "exit", code: 1, reason: "network", model: null }));
    await snapshot();
    go("codex")!.click();
    await vi.waitFor(() => expect(app().querySelector('[data-start-why="codex"]')).not.toBeNull());
    expect(fake.callsOf("start_now")).toEqual([{ target: "codex" }]);
    expect(app().querySelector('[data-start-why="codex"]')!.textContent).toContain("could not connect to the service");
    const item = (fake.callsOf("set_strip_items").at(-1)!.items as Obj[]).find((i) => (i.start as Obj | undefined)?.target === "codex")!;
    expect(item.start).toMatchObject({ kind: "fail", short: "Not started", why: "could not connect to the service" });
  });

  it("none are drawn, and no start command is sent, while the native side lacks them", async () => {
    notBuilt.push("start_now", "start_now_state", "autostart_state");
    await loadPanel();
    fake.fire("snapshot", realisticSnapshot(Date.now()));
    app().querySelector<HTMLElement>('footer [data-do="settings"]')!.click();
    fake.fire("start-now", "codex");
    await new Promise((ok) => setTimeout(ok, 20));
    expect(app().querySelector('[data-block="autostart"]')).toBeNull();
    app().querySelector<HTMLElement>('[data-do="back"]')!.click();
    expect(app().querySelector("button.go")).toBeNull();
    expect(fake.calls.filter((c) => ["start_now", "start_now_state", "autostart_state"].includes(c.cmd))).toEqual([]);
    expect((fake.callsOf("set_strip_items").at(-1)!.items as Obj[]).some((i) => i.start)).toBe(false);
  });
});

describe("starts from the meter", () => {
  it("Antigravity without consent brings the panel up at the question; Back stores nothing", async () => {
    await loadPanel();
    await snapshot();
    fake.fire("start-now", "antigravityGemini");
    expect(app().querySelector("[data-start-consent]")).not.toBeNull();
    expect(fake.callsOf("strip_show_panel")).toHaveLength(1);
    expect(fake.callsOf("start_now")).toEqual([]);
    app().querySelector<HTMLElement>('[data-do="back"]')!.click();
    expect(app().querySelector("[data-start-consent]")).toBeNull();
    expect(go("antigravityGemini")).not.toBeNull();
    expect(fake.callsOf("settings_write").some((w) => String(w.text).includes("agyConsent"))).toBe(false);
  });

  it("agreeing stores the consent, returns to the main view and starts the target", async () => {
    const main = await loadPanel(undefined, (f) => f.answer("start_now", { outcome: "ok", code: null, reason: null, model: null }));
    await snapshot();
    fake.fire("start-now", "antigravityClaude");
    app().querySelector<HTMLElement>('[data-do="start-consent-yes"]')!.click();
    await vi.waitFor(() => expect(fake.callsOf("start_now")).toEqual([{ target: "antigravityClaude" }]));
    expect(lastWrite().autoStart).toEqual({ agyConsent: true });
    expect(main.state.view).toBe("main");
    expect(main.state.consentFor).toBeNull();
  });

  it.each([["rm -rf /"], [{ target: "codex" }], [null]])("a start-now payload %j that is no target is ignored", async (payload) => {
    await loadPanel();
    await snapshot();
    fake.fire("start-now", payload);
    fake.fire("start-why", payload);
    await Promise.resolve();
    expect(fake.callsOf("start_now")).toEqual([]);
    expect(fake.callsOf("strip_show_panel")).toEqual([]);
  });

  it("start-why returns to the main view, brings the panel up and focuses that start's button", async () => {
    const main = await loadPanel(undefined, (f) => f.answer("start_now", { outcome: "timeout", code: null, reason: null, model: null }));
    await snapshot();
    fake.fire("start-now", "claudeCode");
    await vi.waitFor(() => expect(app().querySelector('[data-start-why="claudeCode"]')).not.toBeNull());
    app().querySelector<HTMLElement>('footer [data-do="settings"]')!.click();
    expect(main.state.view).toBe("settings");
    const scrolled = vi.spyOn(HTMLElement.prototype, "scrollIntoView");
    fake.fire("start-why", "claudeCode");
    expect(main.state.view).toBe("main");
    expect(fake.callsOf("strip_show_panel")).toHaveLength(1);
    await vi.waitFor(() => expect(document.activeElement).toBe(go("claudeCode")));
    expect(scrolled.mock.contexts[0]).toBe(app().querySelector('[data-start-why="claudeCode"]'));
    scrolled.mockRestore();
  });
});

describe("the Auto-Starter in the panel", () => {
  it("opening Settings reads its state and draws the block; a change is saved and read back", async () => {
    await loadPanel({ welcomed: true, autoStart: { on: true, targets: ["codex"] } });
    app().querySelector<HTMLElement>('footer [data-do="settings"]')!.click();
    await vi.waitFor(() => expect(app().querySelector('[data-block="autostart"] [data-as-target="claudeCode"]')).not.toBeNull());
    const box = app().querySelector<HTMLInputElement>('[data-as-target="claudeCode"]')!;
    box.checked = true;
    box.dispatchEvent(new Event("change", { bubbles: true }));
    await vi.waitFor(() => expect(fake.callsOf("autostart_state")).toHaveLength(2));
    expect((lastWrite().autoStart as Obj).targets).toEqual(["claudeCode", "codex"]);
    // The block keeps its place in the settings view: after the limits, before the alerts.
    const blocks = [...app().querySelectorAll<HTMLElement>("[data-block]")].map((b) => b.dataset.block);
    expect(blocks.slice(blocks.indexOf("limits"), blocks.indexOf("limits") + 3)).toEqual(["limits", "autostart", "alerts"]);
  });

  it("the schedule's event reads the state again only while the settings are shown", async () => {
    await loadPanel();
    fake.fire("autostart");
    expect(fake.callsOf("autostart_state")).toHaveLength(0);
    app().querySelector<HTMLElement>('footer [data-do="settings"]')!.click();
    fake.fire("autostart");
    await vi.waitFor(() => expect(fake.callsOf("autostart_state")).toHaveLength(2));
  });

  it("the reminder event shows a notification with the chosen time", async () => {
    await loadPanel();
    fake.fire("autostart-remind", { time: "07:00" });
    expect(fake.callsOf("notify")).toEqual([
      { title: "⏰ Time to start the 5-hour window (07:00)", body: "Your 5-hour window can start now: send any prompt in Antigravity to start it." },
    ]);
  });
});
