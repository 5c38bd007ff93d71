import { describe, expect, it } from "vitest";
import {
  allGroups,
  antigravityGroups,
  clamp,
  claudeGroups,
  codexGroups,
  groupLeft,
  groupOld,
  groupSignedOut,
  grokGroups,
  live,
  manusGroups,
  minsToKind,
  visible,
  type LimitGroup,
} from "../src/groups";
import { cards, realisticSnapshot } from "./fixtures/snapshots";

const NOW = Date.UTC(2025, 5, 1, 12);
const ctx = (settings: Record<string, unknown> = {}) => ({ settings, now: NOW });
const sec = (ms: number) => (NOW + ms) / 1000;
const H = 3600000;

describe("numbers", () => {
  it.each([
    [28.999999999999996, 29],
    [37.9, 37],
    [-3, 0],
    [150, 100],
    [NaN, 0],
    [Infinity, 100],
  ])("clamp(%s) = %s", (n, want) => {
    expect(clamp(n)).toBe(want);
  });

  it.each([
    [300, "5h"],
    [10080, "w"],
    [60, "60"],
    [7.5, "7.5"],
    [1e-7, "0.0000001"],
  ])("minsToKind(%s) = %s", (m, want) => {
    expect(minsToKind(m)).toBe(want);
  });
});

describe("Antigravity", () => {
  const reading = (groups: unknown[]) => ({ quotaSummary: { groups } });

  it("reads a bucket without a fraction but with a reset time as 0 % left", () => {
    const [g] = antigravityGroups(reading([{ displayName: "X", buckets: [{ bucketId: "b", window: "5h", resetTime: "2025-06-01T13:00:00Z" }] }]), NOW);
    expect(g!.cells).toEqual([{ id: "a:b", kind: "5h", left: 0, resetsAt: NOW + H }]);
  });

  it.each([
    ["Gemini 3 Pro", "Gemini 3 Pro", "AG Pro", undefined],
    ["Gemini 2.5 Flash", "Gemini 2.5 Flash", "AG Flash", undefined],
    ["gemini MODELS", "Gemini models", "AG Gemini", "antigravityGemini"],
    ["Claude and GPT models", "Claude and GPT models", "AG Claude/GPT", "antigravityClaude"],
  ])("group %s is named %s, short %s, start target %s", (displayName, name, short, wake) => {
    const [g] = antigravityGroups(reading([{ displayName, buckets: [{ remainingFraction: 0.5 }] }]), NOW);
    expect(g).toMatchObject({ id: `a:${displayName}`, name, short, toolKey: "a" });
    expect(g!.wake).toBe(wake);
  });

  it("puts the 5-hour cell first and names cells without a bucket id by group and kind", () => {
    const [g] = antigravityGroups(reading([{ displayName: "G", buckets: [{ window: "weekly", remainingFraction: 0.9 }, { window: "5h", remainingFraction: 0.1 }] }]), NOW);
    expect(g!.cells.map((c) => [c.id, c.left])).toEqual([["a:G:5h", 10], ["a:G:w", 90]]);
  });

  it("builds no group without cells", () => {
    expect(antigravityGroups(reading([{ displayName: "G", buckets: [{ window: "5h" }] }]), NOW)).toEqual([]);
  });
});

describe("Codex", () => {
  it("reads rateLimits alone as the limit codex", () => {
    const gs = codexGroups({ rateLimits: { primary: { usedPercent: 20, windowDurationMins: 300, resetsAt: sec(H) }, secondary: { usedPercent: 71.000000001, windowDurationMins: 10080 } } }, ctx());
    expect(gs).toHaveLength(1);
    expect(gs[0]).toMatchObject({ id: "x:codex", tool: "ChatGPT", short: "ChatGPT", wake: "codex" });
    expect(gs[0]!.cells).toEqual([
      { id: "x:codex:300", kind: "5h", left: 80, resetsAt: NOW + H },
      { id: "x:codex:10080", kind: "w", left: 28 },
    ]);
  });

  it("never gives a start target to a limit other than codex", () => {
    const gs = codexGroups({ rateLimitsByLimitId: { spark: { limitName: "Spark", primary: { usedPercent: 5, windowDurationMins: 300 } } } }, ctx({ codexName: "codex" }));
    expect(gs[0]).toMatchObject({ id: "x:spark", name: "Spark", short: "Codex Spark" });
    expect(gs[0]!.wake).toBeUndefined();
  });

  it.each([
    [{ rateLimitReachedType: "rate_limit_reached" }, ["ChatGPT has reached this limit. Requests work again after the reset."]],
    [{ rateLimitReachedType: "workspace_credits_depleted", spendControlReached: true }, ["ChatGPT has used up its credits. Add credits or wait for the reset.", "The spending limit set for ChatGPT has been reached."]],
    [{ rateLimitReachedType: "x_usage_limit_reached" }, ["Your workspace has reached its ChatGPT usage limit. Ask its owner to raise it."]],
    [{ rateLimitReachedType: "other", spendControlReached: "yes" }, []],
  ])("warnings for %j", (extra, warn) => {
    const [g] = codexGroups({ rateLimits: { primary: { usedPercent: 100, windowDurationMins: 300 }, ...extra } }, ctx());
    expect(g!.warn).toEqual(warn);
  });

  it("gives an extra account its own ids and start target", () => {
    const [g] = codexGroups({ rateLimits: { primary: { usedPercent: 1, windowDurationMins: 300 } } }, ctx(), "codex-2");
    expect(g).toMatchObject({ id: "x:codex@codex-2", acct: "codex-2", wake: "codex@codex-2" });
    expect(g!.cells[0]!.id).toBe("x:codex:300@codex-2");
  });
});

describe("Claude Code", () => {
  it("makes a window whose reset passed 10 s ago pending, and keeps its group", () => {
    const [g] = claudeGroups({ fiveHour: { used_percentage: 40, resets_at: sec(-10000) }, sevenDay: { used_percentage: 10, resets_at: sec(H) } }, ctx());
    expect(g!.cells[0]).toEqual({ id: "c:5h", kind: "5h", left: 60, pending: true, passed: NOW - 10000 });
    expect(live(g!).map((c) => c.id)).toEqual(["c:w"]);
    expect(groupLeft(g!)).toBe(90);
  });

  it.each([
    ["2025-06-01T13:00:00Z"],
    ["2025-06-01T15:00:00+02:00"],
    ["2025-06-01T13:00:00.000000000Z"],
  ])("reads the reset text %s", (text) => {
    const [g] = claudeGroups({ fiveHour: { used_percentage: 1, resets_at: text } }, ctx());
    expect(g!.cells[0]!.resetsAt).toBe(NOW + H);
  });

  it("leaves a reset text that does not parse without a reset time, never pending", () => {
    const [g] = claudeGroups({ fiveHour: { used_percentage: 1, resets_at: "later" } }, ctx());
    expect(g!.cells[0]).toEqual({ id: "c:5h", kind: "5h", left: 99 });
  });

  it("with only models gives one group per model and no main group", () => {
    const gs = claudeGroups({ models: [{ name: "Opus", used_percentage: 30 }, { name: 5, used_percentage: 1 }, { name: "Sonnet" }] }, ctx());
    expect(gs.map((g) => [g.id, g.name, g.short, g.cells[0]!.id])).toEqual([["c:m:Opus", "Opus", "Claude Opus", "c:m:Opus:w"]]);
    expect(gs[0]!.wake).toBe("claudeCode");
  });
});

describe("Manus and Grok", () => {
  it.each([
    [{ max_refresh_credits: 0, refresh_credits: 5 }, []],
    [{ max_refresh_credits: 300, refresh_credits: 150, refresh_interval: "weekly", next_refresh_time: sec(H) }, [{ id: "m:refresh", kind: "w", left: 50, resetsAt: NOW + H }]],
    [{ max_refresh_credits: 300, refresh_credits: 30, next_refresh_time: sec(-H) }, [{ id: "m:refresh", kind: "d", left: 10, pending: true, passed: NOW - H }]],
    [{ pro_monthly_credits: 4000, periodic_credits: 1000 }, [{ id: "m:month", kind: "mo", left: 25 }]],
  ])("Manus %j", (data, cells) => {
    const gs = manusGroups(data, ctx());
    expect(gs.flatMap((g) => g.cells)).toEqual(cells);
  });

  it.each([
    [{ usedPercent: 10, period: "monthly" }, "g:mo", "mo"],
    [{ usedPercent: 10, periodStart: 1000, periodEnd: 19000 }, "g:5h", "5h"],
    [{ usedPercent: 10, periodStart: 1000, periodEnd: 4600 }, "g:60", "60"],
    [{ usedPercent: 10 }, "g:w", "w"],
  ])("Grok %j gives the cell %s", (data, id, kind) => {
    const [g] = grokGroups(data, ctx());
    expect(g!.cells[0]).toMatchObject({ id, kind, left: 90 });
  });

  it("Grok without a percentage gives no group", () => {
    expect(grokGroups({ period: "weekly" }, ctx())).toEqual([]);
  });
});

describe("all groups of a snapshot", () => {
  it("keeps the order Antigravity, Codex, Claude Code, then the host sources", () => {
    const ids = allGroups(realisticSnapshot(NOW), ctx()).map((g) => g.id);
    expect(ids).toEqual(["a:Gemini models", "a:Claude and GPT models", "x:codex", "c:main", "c:m:Opus", "minimax:main"]);
  });

  it("leaves out the groups of a switched-off source but keeps hidden groups", () => {
    const settings = { providers: { codex: "hide" }, hidden: ["c:main"] };
    const all = allGroups(realisticSnapshot(NOW), ctx(settings));
    expect(all.some((g) => g.toolKey === "x")).toBe(false);
    expect(all.some((g) => g.id === "c:main")).toBe(true);
    expect(visible(all, settings).some((g) => g.id === "c:main")).toBe(false);
  });

  it("labels every Claude Code group once an extra account exists", () => {
    const snap = {
      claude: { fiveHour: { used_percentage: 1 } },
      accountDefault: { claude: { email: "me@home.org" } },
      accounts: [{ id: "claude-2", tool: "claude", data: { fiveHour: { used_percentage: 2 } } }],
    };
    const gs = allGroups(snap, ctx({ accountNicks: { "claude-2": " Work " } }));
    expect(gs.map((g) => [g.id, g.tool, g.short])).toEqual([
      ["c:main", "Claude Code · me@…", "Claude Code · me@…"],
      ["c:main@claude-2", "Claude Code · Work", "Claude Code · Work"],
    ]);
  });

  it("shortens long account labels in short names", () => {
    const snap = { accounts: [{ id: "codex-3", tool: "codex", email: "averyveryverylongname@x.org", data: { rateLimits: { primary: { usedPercent: 1, windowDurationMins: 300 } } } }] };
    const [g] = allGroups(snap, ctx());
    expect(g!.tool).toBe("ChatGPT · averyveryvery…@…");
    expect(g!.short).toBe("ChatGPT · averyveryvery…");
  });

  it.each([null, [], "x", { providers: null }])("a snapshot %j has no groups", (s) => {
    expect(allGroups(s, ctx())).toEqual([]);
  });
});

describe("ages and sign-out", () => {
  const group = (toolKey: string, acct?: string): LimitGroup => ({ id: `${toolKey}:g`, tool: "", toolKey, name: "", short: "", cells: [], warn: [], ...(acct ? { acct } : {}) });
  it.each([
    ["a", undefined, { antigravityAge: 700 }, true],
    ["a", undefined, { antigravityAge: 600 }, false],
    ["a", undefined, {}, false],
    ["c", undefined, { claude: { ageSeconds: 2700 } }, false],
    ["c", undefined, { claude: { ageSeconds: 2701 } }, true],
    ["c", "claude-2", { claude: { ageSeconds: 9999 }, accounts: [{ id: "claude-2", ageS: 10 }] }, false],
    ["g", undefined, { grok: { ageSeconds: 1801 } }, true],
    ["x", undefined, { codexAge: 601 }, true],
    ["x", "codex-2", { codexAge: 9999, accounts: [{ id: "codex-2", ageS: 601 }] }, true],
    ["minimax", undefined, { codexAge: 9999 }, false],
  ])("%s %s with %j is old: %s", (key, acct, snap, want) => {
    expect(groupOld(group(key, acct), snap)).toBe(want);
  });

  it.each([
    ["c", undefined, { providers: cards({ c: { error: "claude: Not signed in" } }) }, true],
    ["c", undefined, { providers: cards({ c: { error: "claude: not running" } }) }, false],
    ["x", undefined, { providers: cards({ c: { error: "not signed in" } }) }, false],
    ["c", "claude-2", { accounts: [{ id: "claude-2", error: "NOT SIGNED IN" }] }, true],
  ])("%s %s with %j is signed out: %s", (key, acct, snap, want) => {
    expect(groupSignedOut(group(key, acct), snap)).toBe(want);
  });
});
