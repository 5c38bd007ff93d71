import { describe, expect, it } from "vitest";
import { processQuotaSummaryGroups, readRemainingFraction } from "../../src/quota/summary";

describe("the fraction left of a bucket", () => {
  it.each([
    [{ remainingFraction: 0.4 }, 0.4],
    [{ remainingFraction: NaN }, undefined],
    [{ resetTime: "2026-01-01T00:00:00Z" }, 0],
    [{ resetTime: "soon" }, undefined],
    [{}, undefined],
    [null, undefined],
    [{ remainingFraction: "0.4" }, undefined],
  ])("%j gives %s", (b, want) => {
    expect(readRemainingFraction(b)).toBe(want);
  });
});

describe("quota summary groups", () => {
  it("finds the weekly and 5-hour buckets and rounds their percentages", () => {
    const [g] = processQuotaSummaryGroups({
      groups: [
        {
          displayName: "",
          buckets: [
            { window: "5h", remainingFraction: 0.125 },
            { remainingFraction: 0.994, resetTime: "x" },
            { window: "weekly", remainingFraction: 0.5 },
          ],
        },
      ],
    });
    expect(g).toMatchObject({ name: "—", fiveHourPct: 13, weeklyPct: 50 });
  });

  it("falls back to the first bucket without a window for the week", () => {
    const [g] = processQuotaSummaryGroups({ groups: [{ displayName: "G", buckets: [{ remainingFraction: 0.2 }] }] });
    expect(g).toMatchObject({ weeklyPct: 20, fiveHourPct: undefined });
  });

  it.each([null, {}, { groups: {} }, { groups: [1, null] }])("%j has no groups", (qs) => {
    expect(processQuotaSummaryGroups(qs)).toEqual([]);
  });
});
