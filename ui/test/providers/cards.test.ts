import { afterEach, describe, expect, it } from "vitest";
import { count, hostView, money, onMain, sourceViews, type SourceView } from "../../src/providers/cards";
import { setStoreEdition } from "../../src/providers/registry";
import { cards } from "../fixtures/snapshots";

afterEach(() => setStoreEdition(false));

const none = () => false;
const viewOf = (views: SourceView[], id: string) => views.find((v) => v.src.id === id)!;

describe("source views", () => {
  it("without a snapshot every source is being checked", () => {
    const views = sourceViews(null, {}, null, none);
    expect(views).toHaveLength(14);
    expect(views.every((v) => v.state === "checking" && !v.detected)).toBe(true);
  });

  it("a detection answer wins over a card without a reading that says not set up", () => {
    const snap = { providers: cards({ kimi: { state: "detected_not_configured", detected: true } }) };
    const detectSays = (detected: boolean) =>
      viewOf(sourceViews(snap, {}, cards({ kimi: { state: "not_detected", detected } }), none), "kimi");
    expect(detectSays(false)).toMatchObject({ state: "not_detected", detected: false });
    expect(detectSays(true)).toMatchObject({ state: "not_detected", detected: true });
  });

  it.each([
    [{ antigravityError: "Antigravity is not running" }, "a", none, { state: "not_running", detected: true, hasReading: false }],
    [{ manus: null }, "m", (id: string) => id === "m", { state: "detected_not_configured", detected: true }],
    [{ manus: null }, "m", none, { state: "not_detected", detected: false }],
    [{ codex: { rateLimits: {} } }, "x", none, { state: "ok", detected: true, hasReading: true }],
    [{ claude: [1, 2], claudeError: "" }, "c", none, { state: "not_detected", hasReading: false, error: null }],
  ])("legacy data only: %j gives %s %j", (snap, id, keySet, want) => {
    expect(viewOf(sourceViews(snap, {}, null, keySet), id)).toMatchObject(want);
  });

  it("a card state outside the list reads as error", () => {
    const v = viewOf(sourceViews({ providers: cards({ kiro: { state: "weird" } }) }, {}, null, none), "kiro");
    expect(v.state).toBe("error");
  });

  it.each([
    [undefined, true],
    [{ visibility: "hide", state: "ok", hasReading: true }, false],
    [{ visibility: "auto", state: "not_detected", hasReading: false }, false],
    [{ visibility: "show", state: "not_detected", hasReading: false }, true],
    [{ visibility: "auto", state: "managed_by_org", hasReading: true }, true],
    [{ visibility: "auto", state: "error", hasReading: false }, true],
  ])("on the main view: %j gives %s", (v, want) => {
    expect(onMain(v as SourceView | undefined)).toBe(want);
  });
});

describe("the view of a host card", () => {
  const viewWith = (reading: unknown, more: Record<string, unknown> = {}) =>
    hostView({ providers: cards({ minimax: { state: "ok", reading, ...more } }) }, "minimax")!;

  it.each([
    [{ id: "w", kind: "s", mins: 300, leftPct: 50 }, "5h", 50],
    [{ id: "w", kind: "s", mins: 60, leftPct: 50 }, "60", 50],
    [{ id: "w", kind: "s", leftPct: 50 }, "5h", 50],
    [{ id: "w", kind: "mo", leftPct: 37.9 }, "mo", 37],
    [{ id: "w", kind: "w", leftPct: 100.5 }, null, null],
    [{ id: "w", kind: "w", leftPct: -1 }, null, null],
    [{ id: "w", kind: "h", leftPct: 5 }, null, null],
    [{ id: 5, kind: "w", leftPct: 5 }, null, null],
    [{ id: "w", kind: "w", leftPct: "5" }, null, null],
  ])("window %j gives kind %s and %s left", (w, kind, left) => {
    const v = viewWith({ windows: [w] });
    if (kind === null) expect(v.windows).toEqual([]);
    else expect(v.windows[0]).toMatchObject({ kind, left, groupId: "minimax:main" });
  });

  it("turns balances, spend and counts into lines, in that order", () => {
    const v = viewWith({
      windows: [],
      balances: [
        { id: "x:key-left", amount: 3, unit: "money", currency: "USD" },
        { id: "x:cash", amount: 4, unit: "money", currency: "usd" },
        { id: "x:bonus", amount: 5, unit: "credits" },
        { id: "x:cash2", amount: 6, unit: "money", currency: "EUR" },
      ],
      spend: [
        { id: "s", amount: 1, currency: "USD", period: "day" },
        { id: "s2", amount: 2, currency: "USD", period: "mo" },
      ],
      used: [
        { id: "u", amount: 7, unit: "premium_requests" },
        { id: "u2", amount: 8, unit: "tokens" },
      ],
      detail: ["credits_depleted"],
    });
    expect(v.lines.map((l) => [l.kind, l.key, l.amount])).toEqual([
      ["keyLeft", "srcKeyLeft", 3],
      ["credits", "srcBonusLeft", 5],
      ["balance", "srcBalance", 6],
      ["used", "srcUsedAll", 1],
      ["month", "srcSpendMonth", 2],
      ["count", "srcCpPremium", 7],
    ]);
    expect(v.depleted).toBe(true);
  });

  it("spend of another period shows only when the reading has no windows", () => {
    const v = viewWith({ windows: [{ id: "w", kind: "w", leftPct: 5 }], spend: [{ amount: 1, currency: "USD", period: "day" }] });
    expect(v.lines).toEqual([]);
  });

  it.each([
    [null, { hasReading: false, empty: false, ageS: null }],
    [{}, { hasReading: true, empty: true, ageS: 40 }],
    [{ plan: "", windows: "x" }, { hasReading: true, empty: true, plan: null }],
  ])("reading %j", (reading, want) => {
    expect(viewWith(reading, { ageS: 40, error: "" })).toMatchObject({ ...want, error: null });
  });

  it("is null without a row, a snapshot or a card", () => {
    expect(hostView(null, "minimax")).toBeNull();
    expect(hostView({ providers: [] }, "minimax")).toBeNull();
    expect(hostView({ providers: cards() }, "nosuch")).toBeNull();
  });
});

describe("number texts", () => {
  it.each([
    [12.5, "USD", "en", "12.50 USD"],
    [1234.5, "EUR", "de", "1.234,50 EUR"],
    [3, "USD", "bad locale!", "3.00 USD"],
  ])("money %s %s in %s", (amount, currency, locale, want) => {
    expect(money(amount, currency, locale)).toBe(want);
  });

  it.each([
    [1234.567, "en", "1,234.57"],
    [2, "en", "2"],
    [1.005, "bad locale!", "1"],
  ])("count %s in %s", (n, locale, want) => {
    expect(count(n, locale)).toBe(want);
  });
});
