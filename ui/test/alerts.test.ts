import { beforeEach, describe, expect, it } from "vitest";
import { Alerts } from "../src/alerts";
import { FakeBridge, setBridge } from "../src/bridge";
import type { LimitCell, LimitGroup } from "../src/groups";
import type { Settings } from "../src/settings";
import { cards } from "./fixtures/snapshots";

const MIN = 60000;
const H = 60 * MIN;
const T14 = Date.UTC(2025, 5, 2, 14);

let fake: FakeBridge;
let settings: Settings;
let saves: number;

function alertsWith(over: Settings = {}): Alerts {
  settings = { alerts: [90, 95], ntfyTopic: "", ...over };
  return new Alerts({ settings: () => settings, save: () => void saves++ });
}

beforeEach(() => {
  fake = new FakeBridge();
  setBridge(fake);
  saves = 0;
});

function claudeGroup(cells: LimitCell[]): LimitGroup {
  return { id: "c:main", tool: "Claude Code", toolKey: "c", name: "", short: "Claude Code", cells, warn: [] };
}

const fiveHour = (left: number, more: Partial<LimitCell> = {}): LimitCell => ({ id: "c:5h", kind: "5h", left, ...more });
const notes = () => fake.callsOf("notify");
const bodies = () => notes().map((n) => n.body);

describe("limit alerts", () => {
  it.each([
    // marks 5 and 10: each fall alerts once for the lowest mark passed; a mark re-arms only
    // above itself + 5
    { alerts: [90, 95], levels: [12, 9, 4, 14, 9, 16, 8], want: [null, "9% left.", "4% left.", null, null, null, "8% left."] },
    { alerts: [90, 95], levels: [12, 3, 12, 9], want: [null, "3% left.", null, null] },
    // the first reading after the start is compared with nothing
    { alerts: [90, 95], levels: [4, 3], want: [null, null] },
    // back to full after a dip, whatever the thresholds; not after a fall that never reached 90
    { alerts: [], levels: [80, 100, 90, 100, 95, 100], want: [null, "100% left again.", null, "100% left again.", null, null] },
    // every finite threshold from 0 to 100 counts; 100 tells the window has run out
    { alerts: [100], levels: [3, 0, 4, 0, 6, 0], want: [null, "0% left.", null, null, null, "0% left."] },
    { alerts: ["90", null, 150, -5, 0, 100, 95], levels: [12, 9, 4, 0], want: [null, null, "4% left.", "0% left."] },
    { alerts: "90", levels: [12, 3], want: [null, null] },
  ])("alerts $alerts over $levels", ({ alerts, levels, want }) => {
    const a = alertsWith({ alerts });
    const got = levels.map((left) => {
      fake.calls = [];
      a.checkAlerts([claudeGroup([fiveHour(left)])]);
      return notes().length === 0 ? null : bodies().join("|");
    });
    expect(got).toEqual(want);
  });

  it("names the tool and window in the title and tells the used share in used mode", () => {
    const a = alertsWith({ used: ["c"] });
    const group: LimitGroup = { ...claudeGroup([]), id: "c:m:Opus", name: "Opus", cells: [] };
    for (const left of [40, 7, 100]) {
      group.cells = [{ id: "c:m:Opus:w", kind: "w", left }];
      a.checkAlerts([group]);
    }
    expect(notes()).toEqual([
      { title: "Claude Code: Opus, Weekly limit", body: "93% used." },
      { title: "Claude Code: Opus, Weekly limit", body: "The limit has reset. 0% used." },
    ]);
  });

  it("skips pending cells and keeps the levels of groups left out while hidden", () => {
    const a = alertsWith();
    a.checkAlerts([claudeGroup([fiveHour(12)])]);
    a.checkAlerts([]);
    a.checkAlerts([claudeGroup([fiveHour(3, { pending: true, passed: T14 })])]);
    expect(notes()).toEqual([]);
    a.checkAlerts([claudeGroup([fiveHour(9)])]);
    expect(bodies()).toEqual(["9% left."]);
  });

  it("copies alerts to the phone when a topic is set and ignores a failed copy", async () => {
    const a = alertsWith({ ntfyTopic: "limits-0123456789abcdef0123" });
    fake.fail("ntfy_send", "the ntfy server answered with status 500");
    a.checkAlerts([claudeGroup([fiveHour(12)])]);
    a.checkAlerts([claudeGroup([fiveHour(9)])]);
    expect(fake.callsOf("ntfy_send")).toEqual([
      { topic: "limits-0123456789abcdef0123", title: "Claude Code: 5-hour limit", message: "9% left." },
    ]);
    settings.ntfyTopic = "";
    a.checkAlerts([claudeGroup([fiveHour(4)])]);
    expect(fake.callsOf("ntfy_send")).toHaveLength(1);
    expect(notes()).toHaveLength(2);
    await Promise.resolve();
    expect(fake.callsOf("report_js_error")).toEqual([]);
  });
});

describe("the sign-out notice", () => {
  const snap = (error: string | null, claude: unknown = { fiveHour: null }) => ({
    at: T14,
    claude,
    providers: cards({ c: { state: error ? "auth_needed" : "ok", error } }),
  });

  it("comes once per sign-out; another error keeps it told, a clean reading re-arms it", () => {
    const a = alertsWith({ ntfyTopic: "phone" });
    const steps: [string | null, boolean][] = [
      [null, false],
      ["Claude Code: not signed in", true],
      ["Claude Code: not signed in", true],
      ["Claude Code: not running", true],
      ["Claude Code: not signed in", true],
      [null, false],
      ["Claude Code: Not signed in (run claude)", true],
    ];
    const told = steps.map(([error, want]) => {
      a.checkClaudeOut(snap(error));
      expect(settings.claudeOutTold === true).toBe(want);
      return notes().length;
    });
    expect(told).toEqual([0, 1, 1, 1, 1, 1, 2]);
    expect(notes()[0]).toEqual({
      title: "Claude Code is signed out",
      body: "Claude limits are no longer updating. Open Tallymere and sign in again.",
    });
    expect(fake.callsOf("ntfy_send")).toHaveLength(2);
    expect(saves).toBe(3);
  });

  it("is recorded but not shown with no thresholds and reminders off", () => {
    const a = alertsWith({ alerts: [], resetRemind: false });
    a.checkClaudeOut(snap("not signed in"));
    expect(notes()).toEqual([]);
    expect(settings.claudeOutTold).toBe(true);
    expect(saves).toBe(1);
  });

  it.each([
    ["Claude Code is switched off", { providers: { claude: "hide" } }, { fiveHour: null }],
    ["the snapshot has no Claude data", {}, null],
  ])("says nothing when %s", (_, over, claude) => {
    const a = alertsWith(over);
    a.checkClaudeOut(snap("not signed in", claude));
    expect(notes()).toEqual([]);
    expect(settings.claudeOutTold).toBeUndefined();
  });
});

describe("reset reminders", () => {
  const remind = "Claude Code: your 5-hour limit has reset. Start now so the next one starts sooner.";
  const cell = (left: number, reset: number, now: number): LimitCell =>
    reset <= now ? fiveHour(left, { pending: true, passed: reset }) : fiveHour(left, { resetsAt: reset });
  const check = (a: Alerts, left: number, reset: number | undefined, now: number) =>
    a.checkResets([claudeGroup([reset === undefined ? fiveHour(left) : cell(left, reset, now)])], now);

  it("reminds once at the first check after a reset seen ahead, even when the window moved by minutes", () => {
    const a = alertsWith({ ntfyTopic: "phone" });
    check(a, 40, T14, T14 - 10 * MIN);
    expect(notes()).toEqual([]);
    // the minute tick after 14:00 still holds the last reading
    check(a, 40, T14, T14 + 30000);
    expect(notes()).toEqual([{ title: "Tallymere", body: remind }]);
    expect(settings.resetSeen).toEqual({ "c:5h": T14 });
    // a later reading puts the same window's reset at 14:03
    check(a, 40, T14 + 3 * MIN, T14 + MIN);
    check(a, 40, T14 + 3 * MIN, T14 + 4 * MIN);
    check(a, 100, T14 + 5 * H, T14 + 5 * MIN);
    expect(notes()).toHaveLength(1);
    expect(fake.callsOf("ntfy_send")).toEqual([]);
    expect(saves).toBe(1);
  });

  it.each([
    { what: "a pending cell 20 minutes after its reset", reset: T14 - 20 * MIN, left: 40, want: 1 },
    { what: "a pending cell 70 minutes after its reset", reset: T14 - 70 * MIN, left: 40, want: 0 },
    { what: "an untouched pending cell", reset: T14 - 20 * MIN, left: 100, want: 0 },
    { what: "a cell without a reset time", reset: undefined, left: 40, want: 0 },
  ])("after a restart: $what gives $want reminder(s)", ({ reset, left, want }) => {
    const a = alertsWith();
    check(a, left, reset, T14);
    expect(notes()).toHaveLength(want);
  });

  it("a window that was used is reminded even when the first reading after it shows 100 %", () => {
    const a = alertsWith();
    check(a, 100, T14, T14 - 30 * MIN);
    check(a, 100, T14 + 5 * H, T14 + MIN);
    expect(notes()).toEqual([]);
    const b = alertsWith();
    check(b, 70, T14, T14 - 30 * MIN);
    check(b, 100, T14 + 5 * H, T14 + MIN);
    expect(bodies()).toEqual([remind]);
  });

  it("with reminders off shows nothing but records and saves the reset", () => {
    const a = alertsWith({ resetRemind: false });
    check(a, 40, T14 - 20 * MIN, T14);
    expect(notes()).toEqual([]);
    expect(settings.resetSeen).toEqual({ "c:5h": T14 - 20 * MIN });
    expect(saves).toBe(1);
    // switched on later, the same reset is not replayed
    settings.resetRemind = true;
    check(a, 40, T14 - 20 * MIN, T14 + MIN);
    expect(notes()).toEqual([]);
  });

  it.each([["x"], [[1, 2]], [null], [7]])("a resetSeen of %j is replaced by an empty object", (bad) => {
    const a = alertsWith({ resetSeen: bad });
    check(a, 40, T14 - 20 * MIN, T14);
    expect(bodies()).toEqual([remind]);
    expect(settings.resetSeen).toEqual({ "c:5h": T14 - 20 * MIN });
  });

  it("drops told resets older than a week and entries that are not numbers, and saves", () => {
    const a = alertsWith({ resetSeen: { "c:5h": T14 - 8 * 24 * H, "x:codex:300": "soon", "a:g": T14 - 6 * 24 * H } });
    check(a, 100, undefined, T14);
    expect(settings.resetSeen).toEqual({ "a:g": T14 - 6 * 24 * H });
    expect(saves).toBe(1);
    check(a, 100, undefined, T14);
    expect(saves).toBe(1);
  });
});
