import { afterEach, describe, expect, it } from "vitest";
import { clockOrDay, fmtRemaining, fullKind, kindLabel, pctText, resetText, shownPct } from "../src/display";
import { setLanguage } from "../src/strings";

afterEach(() => setLanguage("auto"));

const MIN = 60000;

describe("durations", () => {
  it.each([
    [59.5 * MIN, "1h 0m"],
    [1440 * MIN + 30000, "1d 0h"],
    [-5 * MIN, "0m"],
    [29 * 1000, "0m"],
    [31 * 1000, "1m"],
    [(2 * 1440 + 3 * 60 + 59) * MIN, "2d 3h"],
    [125 * MIN, "2h 5m"],
  ])("%s ms reads %s", (ms, want) => {
    expect(fmtRemaining(ms)).toBe(want);
  });
});

describe("reset times", () => {
  const now = Date.UTC(2025, 5, 1, 8, 0);
  it.each([
    [19, false],
    [21, true],
  ])("a reset %s hours ahead shows the date: %s", (hours, withDate) => {
    setLanguage("en");
    const text = clockOrDay(now + hours * 3600000, now);
    expect(/[A-Z][a-z]{2} \d/.test(text)).toBe(withDate);
  });

  it("shows the time remaining when the user chose that", () => {
    expect(resetText({ resetAs: "left" }, now + 90 * MIN, now)).toBe("1h 30m");
  });

  it("formats clock times in the chosen language", () => {
    setLanguage("de");
    expect(clockOrDay(Date.UTC(2025, 5, 1, 13, 5), now)).toMatch(/^\d\d:\d\d$/);
  });
});

describe("percent texts", () => {
  it.each([
    [{ used: ["c"] }, 37, "c:5h", "63% used", 63],
    [{ used: ["c"] }, 37, "c:5h@claude-2", "63% used", 63],
    [{ used: ["x"] }, 37, "c:5h", "37% left", 37],
    [{ used: "c" }, 37, "c:5h", "37% left", 37],
  ])("%j, %s left of %s reads %s", (settings, left, id, text, width) => {
    expect(pctText(settings, left, id)).toBe(text);
    expect(shownPct(settings, left, id)).toBe(width);
  });

  it.each([
    ["5h", "5h", "5-hour limit"],
    ["w", "Week", "Weekly limit"],
    ["d", "Day", "Daily limit"],
    ["mo", "Month", "Monthly limit"],
    ["120", "120 min", "120-minute limit"],
  ])("window kind %s", (kind, label, full) => {
    expect([kindLabel(kind), fullKind(kind)]).toEqual([label, full]);
  });
});
