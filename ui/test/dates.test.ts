import { describe, expect, it } from "vitest";
import { parseDate, parseRfc3339 } from "../src/dates";

const AT = Date.UTC(2025, 5, 1, 12, 0, 0);

describe("RFC 3339 date-times", () => {
  it.each([
    ["2025-06-01T12:00:00Z", AT],
    ["2025-06-01t12:00:00z", AT],
    ["2025-06-01 12:00:00Z", AT],
    ["2025-06-01T14:00:00+02:00", AT],
    ["2025-06-01T11:30:00-00:30", AT],
    ["2025-06-01T12:00:00.123456789Z", AT + 123],
    ["2025-06-01T12:00:00.5Z", AT + 500],
    ["2016-12-31T23:59:60Z", Date.UTC(2016, 11, 31, 23, 59, 59, 999)],
  ])("%s", (text, want) => {
    expect(parseRfc3339(text)).toBe(want);
  });

  it.each([
    "2025-06-01T12:00:00",
    "2025-02-30T12:00:00Z",
    "2025-13-01T12:00:00Z",
    "2025-06-01T24:00:00Z",
    "2025-06-01T12:00:00+24:00",
    "2025-06-01",
    "Jun 1 2025",
  ])("%s is not one", (text) => {
    expect(parseRfc3339(text)).toBeUndefined();
  });
});

describe("date texts", () => {
  it("reads other forms with the engine's reader and refuses what it cannot read", () => {
    expect(parseDate("2025-06-01")).toBe(Date.UTC(2025, 5, 1));
    expect(parseDate("soon")).toBeUndefined();
    expect(parseDate(1748779200)).toBeUndefined();
  });
});
