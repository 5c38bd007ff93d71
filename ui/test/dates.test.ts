// The page reads date texts by the native side's rule; these are the native tests' own cases,
// so that a reset time is the same instant on both sides.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { parseDate, parseRfc3339 } from "../src/dates";

describe("RFC 3339 date-times and the date-only form", () => {
  it.each([
    ["2025-03-01", 1740787200000],
    ["2025-03-01T00:00:00Z", 1740787200000],
    ["2025-03-01t00:00:00z", 1740787200000],
    ["2025-03-01 00:00:00Z", 1740787200000],
    ["2025-05-01T10:00:00.5+02:00", 1746086400500],
    ["2025-05-01T10:00:00.1239Z", 1746093600123],
    ["2025-06-01T12:00:00.58Z", Date.UTC(2025, 5, 1, 12, 0, 0, 580)],
    ["2024-12-31T23:30:00-01:00", 1735691400000],
    ["2024-02-29T12:00:00-05:30", 1709227800000],
    ["1969-12-31T23:59:59.5Z", -500],
    ["2025-12-31T23:59:60Z", 1767225600000],
    ["2024-02-29", 1709164800000],
    ["0050-01-01T00:00:00Z", -60589296000000],
  ])("%s", (text, want) => {
    expect(parseDate(text)).toBe(want);
  });

  it.each([
    "",
    "tomorrow",
    "Jun 1 2025",
    "2025-02-29",
    "2025-02-29T00:00:00Z",
    "2025-13-01T00:00:00Z",
    "2025-03-01T24:00:00Z",
    "2025-03-01T00:00:00+24:00",
    "2025-03-01T00:00:00+0200",
    "2025-03-01T00:00:00.Z",
    "2025-03-01T00:00:00Z ",
    " 2025-03-01",
    "2025-03-01Tjunk",
    "25-03-01",
  ])("%j is no time", (text) => {
    expect(parseDate(text)).toBeUndefined();
  });

  it("takes RFC 3339 alone where no other form is meant, and texts only", () => {
    expect(parseRfc3339("2025-03-01")).toBeUndefined();
    expect(parseRfc3339("2025-03-01T00:00:00")).toBeUndefined();
    expect(parseDate(1740787200)).toBeUndefined();
  });
});

describe("date-times without an offset", () => {
  // Eastern time: UTC-5, UTC-4 from the second Sunday of March to the first of November.
  let zone: string | undefined;
  beforeAll(() => {
    zone = process.env.TZ;
    process.env.TZ = "EST5EDT";
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it.each([
    ["2025-03-01T00:00", 1740805200000],
    ["2025-03-01T00:00:00", 1740805200000],
    ["2025-03-01T00:00:00.25", 1740805200250],
    ["2025-07-01T00:00:00", 1751342400000],
    // Clocks go back at 02:00: 01:30 happens twice, the earlier (summer time) counts.
    ["2025-11-02T01:30", 1762061400000],
    // Clocks go forward at 02:00: 02:30 never happens.
    ["2025-03-09T02:30", undefined],
    ["2025-03-09T02:30:00", undefined],
    // The offset in the text wins over the local zone; a bare date stays UTC.
    ["2025-03-01T00:00:00Z", 1740787200000],
    ["2025-03-01", 1740787200000],
    ["2025-03-01T00:00:00.", undefined],
    ["2025-02-30T00:00", undefined],
  ])("%s is read in the local zone", (text, want) => {
    expect(parseDate(text)).toBe(want);
  });
});
