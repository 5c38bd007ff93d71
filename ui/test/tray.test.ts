import { afterEach, describe, expect, it } from "vitest";
import type { LimitCell, LimitGroup } from "../src/groups";
import { setLanguage, setWindows } from "../src/strings";
import {
  addNewToStrip,
  saysLeft,
  stripShown,
  tipLine,
  trayItem,
  listsOf,
  trayLists,
  type TrayCtx,
  type TrayItem,
} from "../src/tray";
import { realisticSnapshot } from "./fixtures/snapshots";

const NOW = Date.UTC(2025, 5, 1, 12);
const H = 3600000;

afterEach(() => {
  setWindows(false);
  setLanguage("auto");
});

const group = (id: string, toolKey: string, cells: LimitCell[], more: Partial<LimitGroup> = {}): LimitGroup => ({
  id,
  tool: toolKey === "c" ? "Claude Code" : "ChatGPT",
  toolKey,
  name: "",
  short: toolKey === "c" ? "Claude" : "ChatGPT",
  cells,
  warn: [],
  ...more,
});

const ctx = (settings: Record<string, unknown> = {}, snapshot: Record<string, unknown> | null = null): TrayCtx => ({
  settings,
  snapshot,
  now: NOW,
});

/** Every level the native side will parse: whole numbers 0..100, or null. */
function levelsOf(items: TrayItem[]): unknown[] {
  return items.flatMap((i) => [i.level, ...(i.gauges ?? []).map((g) => g.level)]);
}

describe("one tray item", () => {
  it("a Claude Code group at 40 % (5-hour) and 80 % (weekly) has gauges S then W", () => {
    const g = group("c:main", "c", [
      { id: "c:w", kind: "w", left: 80, resetsAt: NOW + 3 * 24 * H },
      { id: "c:5h", kind: "5h", left: 40, resetsAt: NOW + 2 * H },
    ]);
    const item = trayItem(g, ctx());
    expect(item).toMatchObject({ title: "Claude 40%", level: 40, left: 40, used: false, grey: false, name: "Claude", key: "c" });
    expect(item.gauges!.map((x) => [x.letter, x.level, x.text])).toEqual([
      ["S", 40, "40%"],
      ["W", 80, "80%"],
    ]);
    expect(item.pace).toBe(Math.max(...item.gauges!.map((x) => x.pace!)));
    expect(item.gauges![0]!.mark).toBe(40);
    expect(item.tip).toBe("Claude Code — Weekly limit: 80% left, 20% used · 5-hour limit: 40% left, 60% used");
  });

  it.each([
    [{}, true, true],
    [{ stripWeekReset: false }, true, false],
  ])("reset texts with %j: 2 hours away %s, 3 days away %s", (settings, near, far) => {
    const g = group("c:main", "c", [
      { id: "c:5h", kind: "5h", left: 40, resetsAt: NOW + 2 * H },
      { id: "c:w", kind: "w", left: 80, resetsAt: NOW + 72 * H },
    ]);
    const [a, b] = trayItem(g, ctx(settings)).gauges!;
    expect(a!.reset !== undefined).toBe(near);
    expect(b!.reset !== undefined).toBe(far);
  });

  it("a group whose windows all reset waits with no level", () => {
    const g = group("c:main", "c", [{ id: "c:5h", kind: "5h", left: 40, pending: true, passed: NOW - H }]);
    expect(trayItem(g, ctx())).toEqual({
      title: "Claude …",
      level: null,
      pace: null,
      tip: "Claude — Has reset, waiting for a new reading",
    });
  });

  it("signed-out Claude Code with an old reading is grey and asks to sign in, also among mixed modes", () => {
    const snapshot = {
      claude: { ageSeconds: 7200 },
      providers: [{ id: "c", name: "claude", error: "claude: not signed in" }],
    };
    const g = group("c:main", "c", [
      { id: "c:w", kind: "w", left: 70, resetsAt: NOW + 50 * H },
      { id: "c:5h", kind: "5h", left: 40, resetsAt: NOW + 2 * H },
    ]);
    const item = trayItem(g, ctx({}, snapshot));
    expect(item).toMatchObject({ title: "Claude Sign in", level: null, pace: null, grey: true, tip: "Claude — Signed out, last updated 2h 0m ago" });
    expect(item.gauges).toEqual([{ letter: "S", level: 0, pace: null, mark: null, text: "Sign in" }]);
    const codex = trayItem(group("x:codex", "x", [{ id: "x:codex:300", kind: "5h", left: 75 }]), ctx());
    const mixed = saysLeft([item, codex], { used: ["x"] });
    expect(mixed[0]!.gauges![0]!.text).toBe("Sign in");
    expect(mixed[0]!.title).toBe("Claude Sign in");
  });

  it("an old reading that is signed in is grey and says its age first", () => {
    const snapshot = { claude: { ageSeconds: 3600 } };
    const item = trayItem(group("c:main", "c", [{ id: "c:5h", kind: "5h", left: 40, resetsAt: NOW + H }]), ctx({}, snapshot));
    expect(item.grey).toBe(true);
    expect(item.tip).toMatch(/^Last updated 1h 0m ago — Claude Code — /);
  });

  it("a Windows page uses the short window names in tooltips; Japanese joins with its own mark", () => {
    const g = group("c:main", "c", [
      { id: "c:5h", kind: "5h", left: 40 },
      { id: "c:w", kind: "w", left: 80, pending: true },
    ]);
    setWindows(true);
    expect(tipLine(g)).toBe("Claude Code — 5h: 40% left, 60% used · Week: Has reset, waiting for a new reading");
    setWindows(false);
    setLanguage("ja");
    expect(tipLine(g).split("／")).toHaveLength(2);
  });
});

describe("the left / used words", () => {
  const claude = (left: number): TrayItem => trayItem(group("c:main", "c", [{ id: "c:5h", kind: "5h", left }]), ctx());
  const codex = (left: number): TrayItem => trayItem(group("x:codex", "x", [{ id: "x:codex:300", kind: "5h", left }]), ctx());

  it("all showing what is left: the last title carries the tail word, inputs untouched", () => {
    const items = [claude(40), codex(75)];
    const out = saysLeft(items, {});
    expect(out.map((i) => i.title)).toEqual(["Claude 40%", "ChatGPT 75% left"]);
    expect(out[1]!.tail).toBe("left");
    expect(out[0]!.lead).toBeUndefined();
    expect(items[1]!.title).toBe("ChatGPT 75%");
  });

  it("in German the first item carries the lead word and no tail is added", () => {
    setLanguage("de");
    const out = saysLeft([claude(40), codex(75)], {});
    expect(out[0]!.lead).toBe("Übrig:");
    expect(out.map((i) => i.title)).toEqual(["Claude 40%", "ChatGPT 75%"]);
    expect(out.some((i) => i.tail !== undefined)).toBe(false);
  });

  it("mixed modes: each title says its own word and no tail is added", () => {
    const settings = { used: ["c"] };
    const items = [
      trayItem(group("c:main", "c", [{ id: "c:5h", kind: "5h", left: 40 }]), ctx(settings)),
      trayItem(group("x:codex", "x", [{ id: "x:codex:300", kind: "5h", left: 75 }]), ctx(settings)),
    ];
    const out = saysLeft(items, settings);
    expect(out.map((i) => i.title)).toEqual(["Claude 60% used", "ChatGPT 75% left"]);
    expect(out.map((i) => i.gauges![0]!.text)).toEqual(["60% used", "75% left"]);
    expect(out.some((i) => i.tail !== undefined || i.lead !== undefined)).toBe(false);
  });

  it("items without a level are passed through", () => {
    const waiting = trayItem(group("c:main", "c", [{ id: "c:5h", kind: "5h", left: 1, pending: true }]), ctx());
    expect(saysLeft([waiting], {})).toEqual([waiting]);
    expect(saysLeft([], {})).toEqual([]);
  });
});

describe("the lists sent", () => {
  const at = (settings: Record<string, unknown>, snapshot: Record<string, unknown> | null, width = 1920) =>
    trayLists(ctx(settings, snapshot), width);

  it("before any snapshot both places get the placeholder", () => {
    const lists = at({}, null);
    expect(lists.tray).toEqual([{ title: "–", level: null, pace: null, tip: "Tallymere" }]);
    expect(lists.strip).toEqual(lists.tray);
    expect(lists.settingsChanged).toBe(false);
  });

  it("nothing ticked: the visible group with the least left, the first of equals", () => {
    const cells = (id: string, left: number) => [{ id, kind: "5h", left }];
    const groups = [
      group("g0", "c", cells("0", 5), { short: "Hidden" }),
      group("g1", "c", cells("1", 40), { short: "A" }),
      group("g2", "c", cells("2", 12), { short: "B" }),
      group("g3", "c", cells("3", 12), { short: "C" }),
    ];
    const lists = listsOf(groups, ctx({ hidden: ["g0"] }, {}), 1920);
    expect(lists.tray.map((i) => i.title)).toEqual(["B 12% left"]);
    const none = listsOf(groups, ctx({ hidden: ["g0", "g1", "g2", "g3"] }, {}), 1920);
    expect(none.tray).toEqual([{ title: "–", level: null, pace: null, tip: "Tallymere" }]);
  });

  it("ticked groups come in tick order, at most five, skipping ids that are gone", () => {
    const snapshot = realisticSnapshot(NOW);
    const bar = ["minimax:main", "gone", "c:main", "x:codex", "a:Gemini models", "c:m:Opus", "a:Claude and GPT models"];
    const lists = at({ bar }, snapshot);
    expect(lists.tray.map((i) => i.name)).toEqual(["MiniMax", "Claude Code", "ChatGPT", "AG Gemini", "Claude Opus"]);
    expect(levelsOf(lists.tray).every((l) => Number.isInteger(l) && (l as number) >= 0 && (l as number) <= 100)).toBe(true);
    expect(levelsOf(lists.strip).every((l) => l === null || (Number.isInteger(l) && (l as number) <= 100))).toBe(true);
  });

  it("the meter shows every visible group with its id in the meter's order", () => {
    const snapshot = realisticSnapshot(NOW);
    const lists = at({ hidden: ["c:m:Opus"], stripOrder: ["minimax:main", "c:main"] }, snapshot);
    expect(lists.strip.map((i) => i.id)).toEqual([
      "minimax:main",
      "c:main",
      "a:Gemini models",
      "a:Claude and GPT models",
      "x:codex",
    ]);
    expect(lists.tray[0]!.id).toBeUndefined();
  });

  it("an empty own meter selection gives the meter the tray's list", () => {
    const settings: Record<string, unknown> = {};
    at(settings, realisticSnapshot(NOW));
    settings.stripBar = [];
    const lists = at(settings, realisticSnapshot(NOW));
    expect(lists.strip).toEqual(lists.tray);
    expect(lists.tray).toHaveLength(1);
  });

  it("a narrow screen caps a meter in a row at four; stacked it shows all", () => {
    const snapshot = realisticSnapshot(NOW);
    expect(at({}, snapshot, 1200).strip).toHaveLength(4);
    expect(at({ stripVertical: true }, snapshot, 1200).strip).toHaveLength(6);
    expect(at({}, snapshot, 0).strip).toHaveLength(6);
  });

  it("new groups join a custom meter selection once, and demo data changes nothing", () => {
    const snapshot = realisticSnapshot(NOW);
    const settings: Record<string, unknown> = { stripBar: ["c:main"] };
    expect(at(settings, snapshot).settingsChanged).toBe(true);
    // The first run records every group but Manus as known, so nothing is added to the choice.
    expect(settings.stripBar).toEqual(["c:main"]);
    expect(at(settings, snapshot).settingsChanged).toBe(false);
    settings.stripKnown = (settings.stripKnown as string[]).filter((id) => id !== "c:m:Opus");
    expect(at(settings, snapshot).settingsChanged).toBe(true);
    expect(settings.stripBar).toEqual(["c:main", "c:m:Opus"]);
    expect(settings.stripKnown as string[]).toContain("c:m:Opus");

    const demo: Record<string, unknown> = {};
    expect(at(demo, { ...snapshot, demo: true }).settingsChanged).toBe(false);
    expect(demo).toEqual({});
  });

  it("on the first run Manus groups count as new", () => {
    const manus = group("m:main", "m", [{ id: "m:d", kind: "d", left: 50 }]);
    const claude = group("c:main", "c", [{ id: "c:5h", kind: "5h", left: 50 }]);
    const settings: Record<string, unknown> = { stripBar: [] };
    expect(addNewToStrip([claude, manus], settings)).toBe(true);
    expect(settings).toEqual({ stripBar: ["m:main"], stripKnown: ["c:main", "m:main"] });
  });

  it("ids of the meter order that are gone do not disturb it", () => {
    const a = group("a", "c", [{ id: "1", kind: "5h", left: 1 }]);
    const b = group("b", "c", [{ id: "2", kind: "5h", left: 1 }]);
    const c = group("c", "c", [{ id: "3", kind: "5h", left: 1 }]);
    expect(stripShown([a, b, c], { stripOrder: ["x", "c", "a"] }, 1920).map((g) => g.id)).toEqual(["c", "a", "b"]);
  });
});
