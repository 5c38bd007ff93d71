import { describe, expect, it } from "vitest";
import { groupNameOf, processQuotaSummaryGroups, readRemainingFraction } from "../../src/quota/summary";

describe("the fraction left of a bucket", () => {
  it.each([
    [{ remainingFraction: 0.4 }, 0.4],
    [{ remainingFraction: NaN }, undefined],
    [{ resetTime: "2026-01-01T00:00:00Z" }, 0],
    // Only a missing fraction means an exhausted bucket; a null one is unknown.
    [{ remainingFraction: null, resetTime: "2026-01-01T00:00:00Z" }, undefined],
    [{ resetTime: "soon" }, undefined],
    [{}, undefined],
    [null, undefined],
    [{ remainingFraction: "0.4" }, undefined],
  ])("%j gives %s", (b, want) => {
    expect(readRemainingFraction(b)).toBe(want);
  });
});

describe("group names in ids", () => {
  it.each([
    ["Flash", "Flash"],
    [" ", " "],
    ["", "—"],
    [0, "—"],
    [-0, "—"],
    [false, "—"],
    [null, "—"],
    [undefined, "—"],
    [[1], "—"],
    [{}, "—"],
    [true, "true"],
    [300, "300"],
    [-1.25, "-1.25"],
    [1e21, "1000000000000000000000"],
    [1e-7, "0.0000001"],
  ])("%j is named %s", (displayName, name) => {
    expect(groupNameOf(displayName)).toBe(name);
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
