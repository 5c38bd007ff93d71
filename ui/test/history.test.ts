import { describe, expect, it } from "vitest";
import type { LimitGroup } from "../src/groups";
import {
  FILE_BLOCK_CHARS,
  historyBody,
  historyChart,
  HISTORY_SLICE_MS,
  HistoryReader,
  HistoryStore,
  HistoryWriter,
  loadHistory,
  parseHistory,
  POINT_LINE_MAX,
  readHistory,
  snapshotPoints,
  type HistoryPoint,
} from "../src/history";
import { realisticSnapshot } from "./fixtures/snapshots";

const NOW = Date.UTC(2025, 5, 1, 12);
const MIN = 60000;
const D = 86400000;

const line = (at: number, id: string, left: number) => JSON.stringify({ at, id, left });

function dom(markup: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = markup;
  return root;
}

describe("loading the history file", () => {
  it("keeps the good points of the last 90 days and rewrites the file with exactly those", () => {
    const good = Array.from({ length: 10 }, (_, i) => line(NOW - (10 - i) * MIN, "c:5h", 50 + i));
    const text = [
      line(NOW - 91 * D, "c:5h", 10),
      '{"at":12,"id":"c:5h","le',
      "null",
      ...good.slice(0, 5),
      "",
      line(NOW + 6 * MIN, "c:5h", 1),
      '{"at":"soon","id":"c:5h","left":3}',
      '{"at":5,"id":7,"left":3}',
      line(NOW - MIN, "c:5h", 101),
      "[1,2,3]",
      ...good.slice(5),
    ].join("\n") + "\n";
    const loaded = parseHistory(text, NOW);
    expect(loaded.history.points).toHaveLength(10);
    expect(loaded.history.points.map((p) => p.left)).toEqual([50, 51, 52, 53, 54, 55, 56, 57, 58, 59]);
    expect(loaded.rewrite).toBe(good.join("\n") + "\n");
  });

  it.each([
    ["compact lines, all kept", [line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n", null],
    ["an empty file", "", null],
    ["blanks after the colons", `{"at": ${NOW}, "id": "c:5h", "left": 40}\n`, `${line(NOW, "c:5h", 40)}\n`],
    ["keys in another order", `{"id":"c:5h","left":40,"at":${NOW}}\n`, `${line(NOW, "c:5h", 40)}\n`],
    ["no line feed after the last line", line(NOW, "c:5h", 40), `${line(NOW, "c:5h", 40)}\n`],
    ["only old points", `${line(NOW - 95 * D, "c:5h", 40)}\n`, ""],
    ["a point 4 minutes ahead stays", `${line(NOW + 4 * MIN, "c:5h", 40)}\n`, null],
    // The oldest minutes fall out at the head at every start: skipped, not rewritten...
    [
      "expired lines at the head",
      [line(NOW - 91 * D, "c:5h", 10), line(NOW - 91 * D, "c:w", 10), line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n",
      null,
    ],
    // ...until they take up more of the file than the points kept.
    [
      "more expired lines at the head than kept ones",
      [line(NOW - 92 * D, "c:5h", 10), line(NOW - 91 * D, "c:5h", 10), line(NOW, "c:5h", 40)].join("\n") + "\n",
      `${line(NOW, "c:5h", 40)}\n`,
    ],
    [
      "an expired line after a kept one",
      [line(NOW - MIN, "c:5h", 40), line(NOW - 91 * D, "c:5h", 10), line(NOW, "c:w", 70)].join("\n") + "\n",
      [line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n",
    ],
    [
      "expired head lines and a bad line later",
      [line(NOW - 91 * D, "c:5h", 10), line(NOW - MIN, "c:5h", 40), "null", line(NOW, "c:w", 70)].join("\n") + "\n",
      [line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n",
    ],
    [
      "expired head lines and no line feed at the end",
      [line(NOW - 91 * D, "c:5h", 10), line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n"),
      [line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n",
    ],
    ["an empty line", `${line(NOW - MIN, "c:5h", 40)}\n\n${line(NOW, "c:w", 70)}\n`, [line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n") + "\n"],
  ] as const)("%s", (_what, text, rewrite) => {
    expect(parseHistory(text, NOW).rewrite).toBe(rewrite);
  });

  it.each([
    ["a fraction", `{"at":${NOW},"id":"c:5h","left":50.5}`, { left: 50.5 }, false],
    ["an id beyond ASCII", `{"at":${NOW},"id":"a:Gémini 5h","left":5}`, { id: "a:Gémini 5h", left: 5 }, false],
    ["an escaped quote in the id", `{"at":${NOW},"id":"a:\\"x\\"","left":5}`, { id: 'a:"x"', left: 5 }, false],
    ["an id that starts like an earlier one", `{"at":${NOW},"id":"c:5hx","left":7}`, { id: "c:5hx", left: 7 }, false],
    ["an id that an earlier one starts like", `{"at":${NOW},"id":"c:5","left":7}`, { id: "c:5", left: 7 }, false],
    ["a level of zero", `{"at":${NOW},"id":"c:5h","left":0}`, { left: 0 }, false],
    ["an earlier id and a key that is not the level", `{"at":${NOW},"id":"c:5h","lift":5}`, null, true],
    ["minus zero", `{"at":${NOW},"id":"c:5h","left":-0}`, { left: 0 }, true],
    ["a leading zero is no JSON", `{"at":${NOW},"id":"c:5h","left":050}`, null, true],
    ["text after the object", `{"at":${NOW},"id":"c:5h","left":50}x`, null, true],
    ["above 100", `{"at":${NOW},"id":"c:5h","left":101}`, null, true],
    ["a huge time", `{"at":1${"0".repeat(20)},"id":"c:5h","left":5}`, null, true],
  ] as const)("a line with %s", (_what, text, want, rewritten) => {
    const first = line(NOW - MIN, "c:5h", 40);
    const loaded = parseHistory(`${first}\n${text}\n`, NOW);
    expect(loaded.history.points[0]).toEqual({ at: NOW - MIN, id: "c:5h", left: 40 });
    if (want === null) expect(loaded.history.points).toHaveLength(1);
    else expect(loaded.history.points[1]).toEqual({ at: NOW, id: "c:5h", ...want });
    expect(loaded.rewrite !== null).toBe(rewritten);
  });

  it("reads the text piece by piece as it comes, whatever the cuts, as it reads it whole", () => {
    const text =
      [line(NOW - 91 * D, "c:5h", 10), line(NOW - 2 * MIN, "c:5h", 40), `{"at": ${NOW - MIN}, "id": "c:w", "left": 5}`, "null", line(NOW, "a:Gémini", 70)].join("\n");
    const whole = parseHistory(text, NOW);
    for (const size of [1, 2, 7, 40, text.length]) {
      const reader = new HistoryReader(NOW);
      for (let i = 0; i < text.length; i += size) reader.feed(text.slice(i, i + size));
      const got = reader.end();
      expect(got.history.points, `pieces of ${size}`).toEqual(whole.history.points);
      expect(got.rewrite, `pieces of ${size}`).toBe(whole.rewrite);
    }
    expect(whole.history.size).toBe(3);
    // Compact, all kept but for the expired head line, and ended by a line feed: no rewrite,
    // also when the last piece is just the line feed.
    const clean = [line(NOW - 91 * D, "c:5h", 10), line(NOW - MIN, "c:5h", 40), line(NOW, "c:w", 70)].join("\n");
    const reader = new HistoryReader(NOW);
    reader.feed(clean);
    reader.feed("\n");
    expect(reader.end().rewrite).toBeNull();
  });

  describe("a line longer than a point can be is dropped as it arrives, never held", () => {
    const before = Array.from({ length: 300 }, (_, i) => line(NOW - (600 - i) * MIN, i % 2 ? "c:5h" : "c:w", i % 101));
    const after = Array.from({ length: 300 }, (_, i) => line(NOW - (300 - i) * MIN, i % 2 ? "a:gemini-5h" : "c:w", (i * 7) % 101));
    const huge = `{"at":${NOW},"id":"c:5h","left":5,"x":"${"y".repeat(3_000_000)}"}`;
    // A point padded with blanks to a length, and what the reader keeps of it.
    const at = NOW - 300 * MIN - 30000;
    const padded = (length: number) => {
      const head = `{"at":${at},"id":"c:w","left":44`;
      return head + " ".repeat(length - head.length - 1) + "}";
    };
    it.each([
      ["in many pieces", [...before, huge, ...after], [1000, 65536], [...before, ...after]],
      ["inside one piece", [...before, huge, ...after], [8_000_000], [...before, ...after]],
      ["of the compact form", [...before, `{"at":${NOW},"id":"${"c".repeat(3_000_000)}","left":5}`, ...after], [65536, 8_000_000], [...before, ...after]],
      [
        "one character past the longest line taken, beside one as long as it",
        [...before, padded(POINT_LINE_MAX + 1), padded(POINT_LINE_MAX), ...after],
        [1, 500, 8_000_000],
        [...before, line(at, "c:w", 44), ...after],
      ],
    ] as const)("%s", (_what, lines, sizes, kept) => {
      // Also when the long line is the last one and has no line feed.
      const last = [...lines.filter((l) => l.length <= 100), ...lines.filter((l) => l.length > 100)];
      for (const text of [lines.join("\n") + "\n", last.join("\n")]) {
        for (const size of sizes) {
          const reader = new HistoryReader(NOW);
          let held = 0;
          for (let i = 0; i < text.length; i += size) {
            reader.feed(text.slice(i, i + size));
            held = Math.max(held, reader.held);
          }
          const what = `pieces of ${size}${text === last.join("\n") ? ", long line last" : ""}`;
          expect(held, what).toBeLessThanOrEqual(POINT_LINE_MAX);
          const got = reader.end();
          const points = got.history.points.map((p) => line(p.at, p.id, p.left));
          expect(points.length, what).toBe(kept.length);
          expect(new Set(points), what).toEqual(new Set(kept));
          expect(got.rewrite, what).toBe(points.join("\n") + "\n");
        }
      }
    });
  });

  it("start-up reads the file as it comes in pieces, and a failed read loads nothing", async () => {
    const parts = [line(NOW - MIN, "c:5h", 40).slice(0, 10), line(NOW - MIN, "c:5h", 40).slice(10) + "\n"];
    const io = (fails: boolean) => ({
      invoke: async (cmd: string, _args?: Record<string, unknown>, onPart?: (t: string) => void) => {
        if (cmd !== "history_read") return null;
        for (const p of parts) onPart!(p);
        if (fails) throw new Error("gone");
        return `${line(NOW, "c:w", 70)}\n`;
      },
    });
    const store = await loadHistory(io(false), new HistoryWriter(io(false), () => undefined), NOW);
    expect(store.points).toEqual([
      { at: NOW - MIN, id: "c:5h", left: 40 },
      { at: NOW, id: "c:w", left: 70 },
    ]);
    const none = await loadHistory(io(true), new HistoryWriter(io(true), () => undefined), NOW);
    expect(none.size).toBe(0);
  });

  it.each([
    ["a short file", 1],
    ["a long file", 20000],
  ])("start-up reads %s, rewrites it in parts of bounded length and keeps the good points", async (_what, n) => {
    const good = Array.from({ length: n }, (_, i) => line(NOW - (n - i) * MIN, i % 2 ? "c:5h" : "c:w", i % 101));
    const calls: [string, Record<string, unknown> | undefined][] = [];
    const io = {
      invoke: async (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        calls.push([cmd, args]);
        return cmd === "history_read" ? `null\n${good.join("\n")}` : null;
      },
    };
    const store = await loadHistory(io, new HistoryWriter(io, () => undefined), NOW);
    expect(store.size).toBe(n);
    expect(calls[0]).toEqual(["history_read", undefined]);
    const parts = calls.slice(1).map(([cmd, args]): Record<string, unknown> => ({ cmd, ...args }));
    expect(parts.every((p) => p.cmd === "history_replace_part")).toBe(true);
    expect(parts.map((p) => p.text).join("")).toBe(good.join("\n") + "\n");
    expect(parts.map((p) => p.first)).toEqual(parts.map((_, i) => i === 0));
    expect(parts.map((p) => p.last)).toEqual(parts.map((_, i) => i === parts.length - 1));
    expect(parts.length).toBeGreaterThanOrEqual(Math.ceil((good.join("\n").length + 1) / (FILE_BLOCK_CHARS + 100)));
    for (const p of parts) expect(String(p.text).length).toBeLessThanOrEqual(FILE_BLOCK_CHARS + 100);
  });

  it("an unreadable file loads as an empty history", async () => {
    const io = { invoke: async () => Promise.reject(new Error("no such file")) };
    const store = await loadHistory(io, new HistoryWriter(io, () => undefined), NOW);
    expect(store.size).toBe(0);
  });
});

describe("reading the history in stretches", () => {
  const points = (n: number) =>
    Array.from({ length: n }, (_, i) => line(NOW - (n - i) * MIN, i % 2 ? "c:5h" : "c:w", i % 101)).join("\n") + "\n";

  it("stops wherever it is asked to and goes on from there, as it reads without stops", () => {
    const text = [
      ...Array.from({ length: 300 }, (_, i) => line(NOW - (900 - i) * MIN, "c:5h", i % 101)),
      `{"at":${NOW},"id":"c:5h","left":5,"x":"${"y".repeat(20000)}"}`,
      ...Array.from({ length: 200 }, (_, i) => ["null", "{x}", ` {"at": ${NOW - (500 - i) * MIN}, "id": "c:w", "left": 5} `][i % 3]!),
      ...Array.from({ length: 300 }, (_, i) => line(NOW - (300 - i) * MIN, "a:Gémini", (i * 7) % 101)),
    ].join("\n");
    const whole = parseHistory(text, NOW);
    for (const size of [5, 1000, text.length]) {
      const reader = new HistoryReader(NOW);
      let stops = 0;
      for (let i = 0; i < text.length; i += size) {
        reader.take(text.slice(i, i + size));
        // Every look says stop: the reading goes on a few lines at a time.
        while (!reader.read(() => true)) stops++;
        expect(reader.held).toBeLessThanOrEqual(POINT_LINE_MAX);
      }
      const got = reader.end();
      // A stop comes every few dozen lines of a piece.
      expect(stops, `pieces of ${size}`).toBeGreaterThanOrEqual(size === text.length ? 10 : 0);
      expect(got.history.points, `pieces of ${size}`).toEqual(whole.history.points);
      expect(got.rewrite, `pieces of ${size}`).toBe(whole.rewrite);
    }
    expect(whole.history.size).toBe(666);
  });

  it("a long file is read over many turns of the event loop, none of them longer than a stretch", async () => {
    // A clock that moves a millisecond each time it is read: a stretch allows that many looks.
    let looks = 0;
    const clock = () => looks++;
    const text = points(20000);
    const io = {
      invoke: async (cmd: string, _args?: Record<string, unknown>, onPart?: (t: string) => void) => {
        if (cmd !== "history_read") return null;
        onPart!(text.slice(0, 700000));
        return text.slice(700000);
      },
    };
    // Another task of the page, queued before the load: it runs between the load's stretches.
    const turns: number[] = [];
    let loading = true;
    const other = () => {
      turns.push(looks);
      if (loading) setTimeout(other, 0);
    };
    setTimeout(other, 0);
    const store = await loadHistory(io, new HistoryWriter(io, () => undefined), NOW, [], clock);
    loading = false;
    expect(store.size).toBe(20000);
    expect(turns[0]).toBeGreaterThan(0);
    expect(turns.length).toBeGreaterThan(10);
    const held = turns.slice(1).map((at, i) => at - turns[i]!);
    expect(Math.max(...held)).toBeLessThanOrEqual(HISTORY_SLICE_MS + 1);
  });
});

describe("the pieces of the history on the wire", () => {
  // Six pieces of a thousand lines: a stretch of the clock below reads less than one.
  const pieces = Array.from(
    { length: 6 },
    (_, p) => Array.from({ length: 1000 }, (_, i) => line(NOW - (6000 - 1000 * p - i) * MIN, "c:5h", i % 101)).join("\n") + "\n",
  );

  it.each([
    ["the answer ends", false],
    ["the answer fails before the page has drawn", true],
  ])("each piece is let go of once it is begun, in order, none before the page has drawn, and every one by the end: %s", async (_what, fails) => {
    let looks = 0;
    /** The pieces let go of, in order, and what had been let go of at each look at the clock. */
    const letGo: number[] = [];
    const seenAtLooks: number[][] = [];
    const clock = () => {
      seenAtLooks.push([...letGo]);
      return looks++;
    };
    let end: (last: string) => void = () => undefined;
    let fail: (e: Error) => void = () => undefined;
    const io = {
      invoke: (cmd: string, _args?: Record<string, unknown>, onPart?: (t: string) => unknown) => {
        if (cmd !== "history_read") return Promise.resolve(null);
        pieces.forEach((p, i) => void (onPart!(p) as Promise<void>).then(() => letGo.push(i)));
        return new Promise<unknown>((ok, no) => {
          end = ok;
          fail = no;
        });
      },
    };
    let drawn: () => void = () => undefined;
    const loading = readHistory(io, NOW, clock, undefined, new Promise<void>((go) => (drawn = go)));
    for (let turn = 0; turn < 5; turn++) await new Promise((r) => setTimeout(r, 0));
    expect(letGo).toEqual([]);
    expect(looks).toBe(0);
    if (fails) fail(new Error("gone"));
    drawn();
    if (!fails) end("");
    const { history } = await loading;
    expect(letGo).toEqual([0, 1, 2, 3, 4, 5]);
    if (fails) {
      expect(history.size).toBe(0);
      return;
    }
    expect(history.size).toBe(6000);
    // Let go of as the reading went, not all at its end.
    expect(seenAtLooks.some((seen) => seen.length > 0 && seen.length < pieces.length)).toBe(true);
  });
});

describe("the history in memory", () => {
  const pts: HistoryPoint[] = [
    { at: NOW - 60 * MIN, id: "c:5h", left: 90 },
    { at: NOW - 30 * MIN, id: "x:codex:300", left: 80 },
    { at: NOW - 10 * MIN, id: "c:5h", left: 70 },
    // A snapshot a little behind the one before (the clock stepped back two minutes).
    { at: NOW - 12 * MIN, id: "c:5h", left: 69 },
    { at: NOW, id: "c:5h", left: 60 },
  ];

  it("finds a cell's points since a time in recorded order", () => {
    const store = new HistoryStore(pts);
    expect(store.since("c:5h", NOW - 11 * MIN).map((p) => p.left)).toEqual([70, 60]);
    expect(store.since("c:5h", NOW - 12 * MIN).map((p) => p.left)).toEqual([70, 69, 60]);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([90, 70, 69, 60]);
    expect(store.since("nope", 0)).toEqual([]);
    expect(store.ids().sort()).toEqual(["c:5h", "x:codex:300"]);
  });

  it("writes a long history back line for line in recorded order, and reads it back the same", () => {
    // Three cells that take turns unevenly, over more lines than one block of the writer.
    const ids = ["c:5h", "c:w", "x:codex:300"];
    const many: HistoryPoint[] = Array.from({ length: 5000 }, (_, i) => ({
      at: NOW - (5000 - i) * 1000,
      id: ids[(i * 7) % 5 === 0 ? 2 : i % 2]!,
      left: i % 101,
    }));
    const store = new HistoryStore(many);
    const text = store.fileText();
    expect(text).toBe(many.map((p) => line(p.at, p.id, p.left)).join("\n") + "\n");
    const back = parseHistory(text, NOW);
    expect(back.rewrite).toBeNull();
    expect(back.history.points).toEqual(many);
    expect(back.history.since("x:codex:300", NOW - 100_000)).toEqual(
      many.filter((p) => p.id === "x:codex:300" && p.at >= NOW - 100_000),
    );
  });

  it("drops the points after a time and keeps its index in step", () => {
    const store = new HistoryStore(pts);
    expect(store.dropAfter(NOW - 11 * MIN)).toBe(true);
    expect(store.points.map((p) => p.left)).toEqual([90, 80, 69]);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([90, 69]);
    expect(store.dropAfter(NOW)).toBe(false);
    expect(store.fileText()).toBe(store.points.map((p) => JSON.stringify(p)).join("\n") + "\n");
  });
});

describe("writing the history file", () => {
  it("writes in the order asked, each after the one before has ended", async () => {
    const log: string[] = [];
    let release: () => void = () => undefined;
    const io = {
      invoke: (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        log.push(`start ${cmd} ${JSON.stringify(args)}`);
        if (cmd === "history_replace") {
          return new Promise<unknown>((ok) => {
            release = () => {
              log.push("end replace");
              ok(null);
            };
          });
        }
        return Promise.resolve(null);
      },
    };
    const w = new HistoryWriter(io, () => undefined);
    void w.replace("a\n");
    void w.append([
      { at: 1, id: "c:5h", left: 5 },
      { at: 1, id: "c:w", left: 6 },
    ]);
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(['start history_replace {"text":"a\\n"}']);
    release();
    await w.idle();
    expect(log.slice(1)).toEqual([
      "end replace",
      'start history_append {"line":"{\\"at\\":1,\\"id\\":\\"c:5h\\",\\"left\\":5}\\n{\\"at\\":1,\\"id\\":\\"c:w\\",\\"left\\":6}"}',
    ]);
  });

  it("reports the first failed write once, does not send points again, and goes on writing", async () => {
    const sent: string[] = [];
    const reports: unknown[] = [];
    const io = {
      invoke: async (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        sent.push(String(args?.line));
        if (sent.length <= 2) throw new Error("disk full");
        return null;
      },
    };
    const w = new HistoryWriter(io, (e) => reports.push(e));
    await w.append([{ at: 1, id: "a", left: 1 }]);
    await w.append([{ at: 2, id: "a", left: 2 }]);
    await w.append([{ at: 3, id: "a", left: 3 }]);
    await w.append([]);
    expect(reports.map((e) => (e as Error).message)).toEqual(["disk full"]);
    expect(sent.map((s) => JSON.parse(s).at)).toEqual([1, 2, 3]);
  });
});

describe("points of a snapshot", () => {
  it("one per live cell of every group that is not old, hidden groups included", () => {
    const s = realisticSnapshot(NOW);
    const all = snapshotPoints(s, {}, NOW);
    const hidden = snapshotPoints(s, { hidden: ["c:main"] }, NOW);
    expect(hidden).toEqual(all);
    expect(all.every((p) => p.at === NOW)).toBe(true);
    expect(all.map((p) => p.id)).toContain("c:5h");

    expect(snapshotPoints({ ...s, demo: true }, {}, NOW)).toEqual([]);

    const old = { ...s, claude: { ...(s.claude as object), ageSeconds: 3600 } };
    expect(snapshotPoints(old, {}, NOW).some((p) => p.id.startsWith("c:"))).toBe(false);

    // The Claude 5-hour window reset a minute ago: its cell waits for a new reading.
    const claude = s.claude as Record<string, Record<string, unknown>>;
    const pending = {
      ...s,
      claude: { ...claude, fiveHour: { ...claude.fiveHour, resets_at: Math.round((NOW - MIN) / 1000) } },
    };
    const ids = snapshotPoints(pending, {}, NOW).map((p) => p.id);
    expect(ids).not.toContain("c:5h");
    expect(ids).toContain("c:w");
  });
});

describe("the history view", () => {
  const store = new HistoryStore([
    { at: NOW - 20 * 60 * MIN, id: "c:5h", left: 90 },
    { at: NOW - 60 * MIN, id: "c:5h", left: 80 },
    { at: NOW, id: "c:5h", left: 60 },
    { at: NOW, id: "c:w", left: 40 },
  ]);

  it("a single point says there are not enough readings; two draw a line", () => {
    expect(dom(historyChart("c:w", 7, store, {}, NOW).text).textContent).toBe("Not enough readings yet.");
    const chart = dom(historyChart("c:5h", 7, store, {}, NOW).text);
    expect(chart.querySelector("[data-chart] svg path")).not.toBeNull();
    expect([...chart.querySelectorAll(".ax")].map((a) => a.textContent)).toEqual(["100", "50", "0"]);
    expect(chart.querySelector("[data-axis]")!.textContent).toBe("The line shows what is left, in %.");
  });

  it("the time axis is the whole range ending now", () => {
    const d = dom(historyChart("c:5h", 30, store, {}, NOW).text).querySelector("path")!.getAttribute("d")!;
    const xs = [...d.matchAll(/[ML](\S+) /g)].map((m) => Number(m[1]));
    expect(xs).toHaveLength(3);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(290);
    expect(xs[2]).toBe(300);
  });

  it("points that land on the same spot draw one segment", () => {
    const flat = new HistoryStore(
      Array.from({ length: 600 }, (_, i) => ({ at: NOW - (600 - i) * MIN, id: "c:5h", left: i < 300 ? 80 : 40 })),
    );
    const d = dom(historyChart("c:5h", 90, flat, {}, NOW).text).querySelector("path")!.getAttribute("d")!;
    // Ten hours take 1.4 of the chart's 300 units: 600 points fall into 15 tenths at most.
    expect(d.split(" L").length).toBeLessThanOrEqual(16);
    expect(d).toMatch(/^M29\d\.\d 24\.8( L\S+ \S+)* L300\.0 58\.4$/);
  });

  it("in used mode draws what is used and says so", () => {
    const one = new HistoryStore([
      { at: NOW - 60 * MIN, id: "c:5h", left: 80 },
      { at: NOW, id: "c:5h", left: 80 },
    ]);
    const chart = dom(historyChart("c:5h", 7, one, { used: ["c"] }, NOW).text);
    expect(chart.querySelector("path")!.getAttribute("d")).toMatch(/^M\S+ 75\.2 L300\.0 75\.2$/);
    expect(chart.querySelector("[data-axis]")!.textContent).toBe("The line shows what is used, in %.");
  });

  const group = (id: string, short: string, kinds: string[]): LimitGroup => ({
    id,
    tool: "Claude Code",
    toolKey: "c",
    name: "",
    short,
    cells: kinds.map((k) => ({ id: `c:${k}`, kind: k, left: 50 })),
    warn: [],
  });

  it("offers the groups and ranges and charts the chosen group, falling back to the first", () => {
    const groups = [group("c:main", "Claude", ["5h", "w"]), group("c:opus", "Opus", ["w"])];
    const view = (groupId: string) =>
      dom(historyBody({ groups, groupId, days: 30, history: store, settings: {}, now: NOW }).text);
    const v = view("c:gone");
    expect([...v.querySelectorAll('[data-do="hist-group"]')].map((b) => [b.textContent, b.classList.contains("on")])).toEqual([
      ["Claude", true],
      ["Opus", false],
    ]);
    expect([...v.querySelectorAll('[data-do="hist-days"].on')].map((b) => b.getAttribute("data-days"))).toEqual(["30"]);
    expect([...v.querySelectorAll(".seth")].map((h) => h.textContent)).toEqual(["5-hour limit", "Weekly limit"]);
    expect(view("c:opus").querySelectorAll(".seth")).toHaveLength(1);
    const empty = dom(historyBody({ groups: [], groupId: "", days: 7, history: store, settings: {}, now: NOW }).text);
    expect(empty.querySelector('[data-do="hist-group"]')).toBeNull();
    expect(empty.querySelector('[data-do="hist-days"]')).not.toBeNull();
    expect(empty.querySelector('[data-do="back"]')).not.toBeNull();
  });
});
