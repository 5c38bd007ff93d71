import { describe, expect, it } from "vitest";
import type { LimitCell, LimitGroup } from "../src/groups";
import { HistoryStore, type HistoryPoint } from "../src/history";
import {
  cellPace,
  forecastLine,
  history24,
  markPos,
  paceOverNorm,
  runsOut,
  spark,
  timeLeft,
  windowMs,
} from "../src/pace";

const NOW = Date.UTC(2025, 5, 1, 12);
const MIN = 60000;
const H = 60 * MIN;
const D = 24 * H;

const cell = (kind: string, left: number, resetIn?: number, id = `c:${kind}`): LimitCell =>
  resetIn === undefined ? { id, kind, left } : { id, kind, left, resetsAt: NOW + resetIn };

/** Points of one cell at the given minutes before now with the given levels. */
function history(id: string, pts: [minsAgo: number, left: number][]): HistoryStore {
  return new HistoryStore(pts.map(([m, left]): HistoryPoint => ({ at: NOW - m * MIN, id, left })));
}

describe("pace", () => {
  it.each([
    ["5-hour, 2.5 h to go (part 3 begun), 50 % left", cell("5h", 50, 2.5 * H), -0.5, -0.5],
    ["5-hour, 2.5 h to go, 20 % left", cell("5h", 20, 2.5 * H), 1, 1],
    ["week on its third day, 40 % used", cell("w", 60, 4.5 * D), -0.2, -0.2],
    ["5-hour at the start of its window, full", cell("5h", 100, 5 * H), -1, -1],
    ["5-hour in its first hour at 85 %", cell("5h", 85, 4.5 * H), -0.25, -0.25],
    ["reset more than a window ahead counts as the first part", cell("5h", 90, 7 * H), -0.5, -0.5],
    ["a 120-minute window: 60 min to go is its third 24-minute part", cell("120", 50, 60 * MIN), -0.5, -0.5],
    ["20 % left late in the window: the level floor holds", cell("5h", 20, 10 * MIN), -1, 2 / 3],
    ["nothing left", cell("5h", 0, 4 * H), 3, 1],
    ["reset passed: no time-based pace", cell("5h", 50, -MIN), null, -1],
    ["no reset time: from its level alone", cell("w", 25), null, 1 / 3],
    ["untouched Antigravity window does not count", cell("5h", 100, 2 * H, "a:gemini-5h"), null, -1],
  ] as const)("%s", (_what, c, over, shown) => {
    const p = paceOverNorm(c, NOW);
    if (over === null) expect(p).toBeNull();
    else expect(p).toBeCloseTo(over, 2);
    expect(cellPace(c, NOW)).toBeCloseTo(shown, 2);
  });

  it("reads window kinds, and a kind that is no number has no length", () => {
    expect([windowMs("5h"), windowMs("d"), windowMs("w"), windowMs("mo"), windowMs("120")]).toEqual([
      5 * H,
      D,
      7 * D,
      30 * D,
      2 * H,
    ]);
    expect(windowMs("?")).toBeNull();
    expect(windowMs("")).toBeNull();
  });
});

describe("time mark", () => {
  it.each([
    ["an hour of a 5-hour window left", cell("5h", 40, H), {}, 20, 20],
    ["in used mode the mark shows the time passed", cell("5h", 40, H), { used: ["c"] }, 20, 80],
    ["beyond the window is held at 100", cell("5h", 40, 8 * H), {}, 100, 100],
    ["a passed reset has no mark", cell("5h", 40, -H), {}, 0, null],
    ["no reset, no mark", cell("5h", 40), {}, null, null],
    ["an Antigravity window at 100 % has no mark", cell("5h", 100, H, "a:x"), {}, 20, null],
  ] as const)("%s", (_what, c, settings, left, mark) => {
    expect(timeLeft(c, NOW)).toBe(left);
    expect(markPos(c, settings, NOW)).toBe(mark);
  });
});

describe("forecast", () => {
  it("uses the points since the last refill only", () => {
    const h = history("c:5h", [[40, 60], [30, 50], [20, 80], [10, 75], [0, 70]]);
    // From 80, 75, 70: 0.5 % a minute, so 70 % lasts 140 minutes; all five points would rise.
    expect(runsOut(cell("5h", 70, 4 * H), h, NOW)).toBe(NOW + 140 * MIN);
  });

  it.each([
    ["10 % in 10 minutes with 30 % left and the reset an hour away", 60 * MIN, NOW + 30 * MIN],
    ["the same with the reset 20 minutes away", 20 * MIN, "lasts"],
  ] as const)("%s", (_what, resetIn, want) => {
    const h = history("c:5h", [[10, 40], [5, 35], [0, 30]]);
    expect(runsOut(cell("5h", 30, resetIn), h, NOW)).toBe(want);
  });

  it.each([
    ["a level history lasts", [[20, 50], [10, 50], [0, 50]], "5h", "lasts"],
    ["two points are not enough", [[20, 50], [0, 40]], "5h", null],
    ["three points within 9 minutes are not enough", [[9, 50], [5, 45], [0, 40]], "5h", null],
    ["a 5-hour window looks back 45 minutes only", [[120, 80], [60, 70], [0, 60]], "5h", null],
    ["a weekly window looks back a day", [[1200, 80], [600, 70], [0, 60]], "w", NOW + 3600 * MIN],
  ] as const)("%s", (_what, pts, kind, want) => {
    const h = history(`c:${kind}`, pts.map(([m, l]) => [m, l] as [number, number]));
    expect(runsOut(cell(kind, 60, 6 * D), h, NOW)).toBe(want);
  });

  it("says nothing without a reset time or with nothing left", () => {
    const h = history("c:5h", [[20, 50], [10, 40], [0, 30]]);
    expect(runsOut(cell("5h", 30), h, NOW)).toBeNull();
    expect(runsOut(cell("5h", 0, H), h, NOW)).toBeNull();
  });

  const group = (cells: LimitCell[]): LimitGroup => ({
    id: "c:main",
    tool: "Claude Code",
    toolKey: "c",
    name: "",
    short: "Claude",
    cells,
    warn: [],
  });

  it("the group line names the earliest run-out, says when all last, and is silent otherwise", () => {
    const falling: [number, number][] = [[20, 50], [10, 40], [0, 30]];
    const level: [number, number][] = [[20, 50], [10, 50], [0, 50]];
    const store = new HistoryStore([
      ...history("c:5h", falling).points,
      ...history("c:w", level).points,
    ]);
    const runOut = forecastLine(group([cell("5h", 30, 4 * H), cell("w", 50, 3 * D)]), null, store, NOW);
    expect(runOut.text).toContain("data-forecast>");
    expect(runOut.text).toContain("At this pace, a limit runs out around");

    const lasts = new HistoryStore(history("c:w", level).points);
    const silent = forecastLine(group([cell("5h", 30, 4 * H), cell("w", 50, 3 * D)]), null, lasts, NOW);
    expect(silent.text).toBe("");
    const all = forecastLine(group([cell("w", 50, 3 * D)]), null, lasts, NOW);
    expect(all.text).toContain('data-forecast="lasts"');
  });

  it("an old reading gets no forecast", () => {
    const store = history("c:5h", [[20, 50], [10, 40], [0, 30]]);
    const snapshot = { claude: { ageSeconds: 3600 } };
    expect(forecastLine(group([cell("5h", 30, 4 * H)]), snapshot, store, NOW).text).toBe("");
  });
});

describe("sparkline", () => {
  it("needs three points over 15 minutes, and takes its caption only with a line", () => {
    expect(spark("c:5h", history("c:5h", [[30, 50], [0, 40]]), {}, NOW).text).toBe("");
    expect(spark("c:5h", history("c:5h", [[10, 50], [5, 45], [0, 40]]), {}, NOW).text).toBe("");
    expect(history24("c:5h", history("c:5h", [[10, 50], [5, 45], [0, 40]]), {}, NOW).text).toBe("");
  });

  it("draws the shown share across the view box, oldest point at the left", () => {
    const h = history("c:5h", [[25 * 60, 10], [20, 100], [10, 50], [0, 0]]);
    const left = spark("c:5h", h, {}, NOW).text;
    expect(left).toContain('d="M0.0 2.0 L50.0 14.0 L100.0 26.0"');
    expect(left).toContain('aria-label="Last 24 hours"');
    const used = spark("c:5h", h, { used: ["c"] }, NOW).text;
    expect(used).toContain('d="M0.0 26.0 L50.0 14.0 L100.0 2.0"');
    expect(history24("c:5h", h, {}, NOW).text).toMatch(/^<div class="info">Last 24 hours<\/div><svg/);
  });
});
