import { describe, expect, it, vi } from "vitest";
import type { LimitGroup } from "../src/groups";
import {
  FUTURE_MS,
  historyBody,
  HISTORY_DAY_MS,
  historyChart,
  HISTORY_SLICE_MS,
  HistoryDecoder,
  HistoryStore,
  HistoryWriter,
  historyClock,
  loadHistory,
  readHistory,
  snapshotPoints,
  type ArrivedPoints,
  type HistoryPoint,
} from "../src/history";
import { spark } from "../src/pace";
import { byCell, historyAnswer, timeOrder, type AnsweredPoint } from "./fixtures/historyAnswer";
import { realisticSnapshot } from "./fixtures/snapshots";

const NOW = Date.UTC(2025, 5, 1, 12);
const MIN = 60000;


function dom(markup: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = markup;
  return root;
}

/** Decodes an answer given in these pieces, read through without stops. */
function decode(pieces: readonly string[]) {
  const decoder = new HistoryDecoder();
  let held = 0;
  for (const piece of pieces) {
    decoder.take(piece);
    decoder.read(() => false);
    held = Math.max(held, decoder.held);
  }
  const done = decoder.finish();
  return { points: done?.history.points ?? null, rewrite: done?.rewrite ?? null, held };
}

/**
 * A native side that answers history_read with `answer`, history_judge with what `judge` gives
 * (which may throw, or answer late), and records every command.
 */
function nativeAnswering(answer: string, judge?: (args: Record<string, unknown>) => unknown) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const io = {
    invoke: async (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
      calls.push([cmd, args]);
      if (cmd === "history_judge" && judge) return await judge(args!);
      return cmd === "history_read" ? answer : null;
    },
  };
  /** Loads, and waits for the writes the load asked for. */
  const load = async (arrived: ArrivedPoints[] = []) => {
    const writer = new HistoryWriter(io, () => undefined);
    const { history } = await loadHistory(io, writer, NOW, arrived);
    await writer.idle();
    return history;
  };
  return { io, calls, load };
}

// The example both sides of the answer hold to: a second cell with an escaped id, a point that
// is not of whole numbers, and a time behind the one before.
const GOLDEN_POINTS: HistoryPoint[] = [
  { at: 1748779140000, id: "c:5h", left: 40 },
  { at: 1748779140000, id: 'a:Gé"x', left: 7 },
  { at: 1748779200000, id: "c:5h", left: 100 },
  { at: 1748779200000.5, id: "c:5h", left: 50.25 },
  { at: 1748779190000, id: 'a:Gé"x', left: 0 },
];
const GOLDEN = "a\"c:5h\"`@ZAPKKYEcHaa\"a:G\\u00e9\\\"x\"d`g`@FUcDce1748779200000.5,50.25;d_Ps`g";

describe("decoding the history the native side reads", () => {
  it("the shared example is what the fakes of the native side answer for its points", () => {
    expect(historyAnswer(GOLDEN_POINTS, true)).toBe(GOLDEN);
  });

  it.each([
    ["the shared example", GOLDEN, GOLDEN_POINTS, true],
    ["an empty history", "c", [], false],
    ["an empty history that must be written", "g", [], true],
    [
      "ids with escapes, times beyond 2^32 apart, and numbers JavaScript writes in exponents",
      historyAnswer(
        [
          { at: 0, id: "t\\a\tb\n\u0001\u007f/", left: 100 },
          { at: 2 ** 42 + 1, id: "😀 ü", left: 0 },
          { at: 1e21, id: "t\\a\tb\n\u0001\u007f/", left: 1e-7 },
          { at: 5, id: "😀 ü", left: 99 },
        ],
        false,
      ),
      [
        { at: 0, id: "t\\a\tb\n\u0001\u007f/", left: 100 },
        { at: 2 ** 42 + 1, id: "😀 ü", left: 0 },
        { at: 1e21, id: "t\\a\tb\n\u0001\u007f/", left: 1e-7 },
        { at: 5, id: "😀 ü", left: 99 },
      ],
      false,
    ],
  ] as const)("%s loads its points in time order, and the file is written again when it says so", async (_what, answer, points, written) => {
    const native = nativeAnswering(answer);
    const store = await native.load();
    expect(byCell(store.points)).toEqual(byCell(timeOrder(points)));
    // The native side writes the file with what its reader keeps as of the read's clock.
    expect(native.calls).toEqual([["history_read", { now: NOW }], ...(written ? [["history_rewrite", { now: NOW }]] : [])]);
  });

  it("decodes the same store wherever the pieces are cut, holding no more than the record left open", () => {
    const points: HistoryPoint[] = [
      ...GOLDEN_POINTS,
      { at: 1748779260000, id: "x:codex:300", left: 12 },
      { at: 1748779260000, id: 'a:Gé"x\u0002😀', left: 33.5 },
      { at: 1748779200000, id: "c:5h", left: 1 },
    ];
    const answer = historyAnswer(points, true);
    // The longest record: the id of the last new cell, with its escapes.
    const longest = '`b"a:G\\u00e9\\"x\\u0002\\ud83d\\ude00"'.length;
    const cuts = [
      ...Array.from({ length: answer.length + 1 }, (_, i) => [answer.slice(0, i), answer.slice(i)]),
      [...answer],
    ];
    for (const pieces of cuts) {
      const got = decode(pieces);
      expect(byCell(got.points!), pieces.join("|")).toEqual(byCell(timeOrder(points)));
      expect(got.rewrite, pieces.join("|")).toBe(true);
      expect(got.held, pieces.join("|")).toBeLessThan(longest);
    }
  });

  it("stops at every look it is asked to and goes on from there", () => {
    const ids = ["c:5h", "c:w", "a:Gémini"];
    const points = Array.from({ length: 1000 }, (_, i) => ({
      at: NOW - (1000 - i) * MIN + (i % 7 === 0 ? 0.5 : 0),
      id: ids[i % 3]!,
      left: i % 101,
    }));
    const answer = historyAnswer(points, false);
    for (const size of [5, 1000, answer.length]) {
      const decoder = new HistoryDecoder();
      let stops = 0;
      for (let i = 0; i < answer.length; i += size) {
        decoder.take(answer.slice(i, i + size));
        // Every look says stop: the reading goes on a few records at a time.
        while (!decoder.read(() => true)) stops++;
      }
      const got = decoder.finish();
      // A look comes every few dozen records of a piece.
      expect(stops, `pieces of ${size}`).toBeGreaterThanOrEqual(size === answer.length ? 10 : 0);
      expect(got?.history.points, `pieces of ${size}`).toEqual(points);
      expect(got?.rewrite, `pieces of ${size}`).toBe(false);
    }
  });

  // Each answer below is a good one spoiled in one place; whole, it loads two points and writes.
  const GOOD = historyAnswer(
    [
      { at: NOW - MIN, id: "c:5h", left: 40 },
      { at: NOW, id: "c:w", left: 70 },
    ],
    true,
  );
  const body = GOOD.slice(0, -1);
  /** A point of the first cell: its time the last one's, its level 0. */
  const POINT = "```";
  const cells = (n: number) =>
    historyAnswer(
      Array.from({ length: n }, (_, i) => ({ at: NOW, id: `c${i}`, left: 5 })),
      true,
    );

  it("a good answer, and one of as many cells as a store holds, load and are written", async () => {
    for (const answer of [GOOD, cells(0xffff)]) {
      const native = nativeAnswering(answer);
      const store = await native.load();
      expect(store.size).toBeGreaterThanOrEqual(2);
      expect(native.calls.map(([cmd]) => cmd)).toEqual(["history_read", "history_rewrite"]);
    }
  });

  it.each([
    ["no end", body],
    ["a number cut short", `${body}@`],
    ["an end and more", `${GOOD}c`],
    ["a line feed after the end", `${GOOD}\n`],
    ["a character that is no number", `#${GOOD}`],
    ["a point held aside whose time is no number", `${body}ix,5;g`],
    ["a point held aside of a cell not introduced", `${body}j\`\`g`],
    ["a written-out point held aside of a cell not introduced", `${body}y1,5;g`],
    ["an end with an argument above 1", `${body}k`],
    ["a point before any cell", "```g"],
    ["a point of a cell not introduced", `${body}h\`\`g`],
    ["a written-out point of a cell not introduced", `${body}u1,5;g`],
    ["a level above 100", `${body}\`\`Ecg`],
    ["a written-out level above 100", `${body}e1,100.5;g`],
    ["a written-out level below 0", `${body}e1,-1;g`],
    ["a time below 0", 'a"c:5h"`a`g'],
    ["a number beyond 2^53 - 1", `${body}\`@@@@@@@@@@h\`g`],
    ["a number of more than eleven groups", `${body}\`@@@@@@@@@@@a\`g`],
    ...(
      [
        ["a trailing zero", "1.50"],
        ["a plus", "+1"],
        ["a capital E", "1E3"],
        ["an exponent JavaScript does not write", "1e3"],
        ["minus zero", "-0"],
        ["a leading zero", "05"],
        ["nothing", ""],
        ["hex", "0x1"],
        ["Infinity", "Infinity"],
        ["a blank", "1 "],
      ] as const
    ).map(([what, text]) => [`a time written with ${what}`, `${body}e${text},5;g`]),
    ["a written-out point without its semicolon", `${body}e1,5,g`],
    ["a raw character beyond ASCII in an id", `${body}a"é"${POINT}g`],
    ["a raw control in an id", `${body}a"a\tb"${POINT}g`],
    ["an escaped slash", `${body}a"a\\/b"${POINT}g`],
    ["an unknown escape", `${body}a"a\\xb"${POINT}g`],
    ["upper-case hex", `${body}a"\\u00E9"${POINT}g`],
    ["hex for a character of ASCII", `${body}a"\\u0041"${POINT}g`],
    ["hex for a control with a letter", `${body}a"\\u0009"${POINT}g`],
    ["an id never closed", `${body}a"c:5h`],
    ["a new cell without its id", `${body}a${POINT}g`],
    ["a cell introduced again", `${body}a"c:5h"${POINT}g`],
    ["one cell more than a store holds", cells(0x10000)],
  ])("an answer with %s loads nothing and writes nothing", async (_what, answer) => {
    const native = nativeAnswering(answer);
    const store = await native.load();
    expect(store.size).toBe(0);
    expect(native.calls.map(([cmd]) => cmd)).toEqual(["history_read"]);
  });

  it("start-up reads the answer as it comes in pieces, and a failed read loads nothing", async () => {
    const points = [
      { at: NOW - MIN, id: "c:5h", left: 40 },
      { at: NOW, id: "c:w", left: 70 },
    ];
    const answer = historyAnswer(points, false);
    const parts = [answer.slice(0, 3), answer.slice(3, 9)];
    const io = (fails: boolean) => ({
      invoke: async (cmd: string, _args?: Record<string, unknown>, onPart?: (t: string) => void) => {
        if (cmd !== "history_read") return null;
        for (const p of parts) onPart!(p);
        if (fails) throw new Error("gone");
        return answer.slice(9);
      },
    });
    const loaded = await loadHistory(io(false), new HistoryWriter(io(false), () => undefined), NOW);
    expect(loaded).toEqual({ history: expect.anything(), unread: null });
    expect(loaded.history.points).toEqual(points);
    const none = await loadHistory(io(true), new HistoryWriter(io(true), () => undefined), NOW);
    expect(none.history.size).toBe(0);
    expect(none.unread).toBe("gone");
  });

  it.each([
    ["a clean file", false, [], ["history_append"]],
    ["a file to write again", true, [], ["history_rewrite", "history_append"]],
    ["a snapshot from a clock set back", false, [NOW - 10 * MIN], ["history_append"]],
    ["a file to write again and a clock set back", true, [NOW - 10 * MIN], ["history_rewrite", "history_append"]],
  ] as const)(
    "%s: the snapshots that came while loading are appended after the file's writes, in the order they came, as points",
    async (_what, rewrite, back, sent) => {
      const points = [
        { at: NOW - 20 * MIN, id: "c:5h", left: 75 },
        { at: NOW - MIN, id: "c:5h", left: 70 },
      ];
      const native = nativeAnswering(historyAnswer(points, rewrite));
      const at = back[0] ?? NOW;
      const store = await native.load([{ at, points: [{ at, id: "c:5h", left: 63 }] }]);
      expect(native.calls.slice(1).map(([cmd]) => cmd)).toEqual(sent);
      const args = Object.fromEntries(native.calls.slice(1));
      if (rewrite) expect(args.history_rewrite).toEqual({ now: NOW });
      expect(args.history_append).toEqual({ points: [{ at, id: "c:5h", left: 63 }] });
      // The points after the set-back snapshot are held aside, not charted...
      expect(store.since("c:5h", 0).map((p) => p.left)).toEqual(back.length > 0 ? [75, 63] : [75, 70, 63]);
      // ...and there again, after the ones of the spell, once the clock has reached them.
      store.hold(NOW + FUTURE_MS);
      expect(store.since("c:5h", 0).map((p) => p.left)).toEqual(back.length > 0 ? [75, 63, 70] : [75, 70, 63]);
    },
  );

  it.each([
    ["refused for want of a copy: the read after it says why, and nothing is written", true],
    ["failed otherwise: the read after it takes the file, and the points are written", false],
  ] as const)("a rewrite %s", async (_what, withheld) => {
    const why = "history.jsonl holds no point of a usage history and could not be kept as history.jsonl.bad (Is a directory)";
    const calls: string[] = [];
    let refused = false;
    const io = {
      invoke: async (cmd: string, _args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        calls.push(cmd);
        if (cmd === "history_read" && refused && withheld) throw new Error(why);
        if (cmd === "history_read") return historyAnswer([], true);
        if (cmd === "history_rewrite") {
          refused = true;
          throw new Error(withheld ? why : "No space left on device");
        }
        return null;
      },
    };
    const writer = new HistoryWriter(io, () => undefined);
    const point = { at: NOW, id: "c:5h", left: 8 };
    const arrived = [{ at: NOW, points: [point] }];
    const loaded = await loadHistory(io, writer, NOW, arrived);
    await writer.idle();
    expect(loaded.unread).toBe(withheld ? why : null);
    expect(loaded.history.points).toEqual([point]);
    expect(calls).toEqual(["history_read", "history_rewrite", "history_read", ...(withheld ? [] : ["history_append"])]);
    // Kept for the load that reads the file, or written.
    expect(arrived.length).toBe(withheld ? 1 : 0);
    await writer.append([{ at: NOW + MIN, id: "c:5h", left: 7 }]);
    expect(calls.filter((c) => c === "history_append").length).toBe(withheld ? 0 : 2);
  });

  it.each([
    ["six hours", 6 * 60],
    ["four hundred days", 400 * 24 * 60],
  ] as const)("a start with the clock %s behind charts none of the points ahead of it, writes none away, and charts them all once it is right", async (_what, behindMin) => {
    const clock = NOW - behindMin * MIN;
    // Two days of real points; the native side holds those ahead of the clock aside.
    const real: HistoryPoint[] = Array.from({ length: 48 * 6 + 1 }, (_, i) => ({ at: NOW - (48 * 60 - i * 10) * MIN, id: "c:5h", left: i % 101 }));
    const native = nativeAnswering(historyAnswer(real.map((p) => ({ ...p, ahead: p.at > clock + FUTURE_MS })), false));
    const spell = { at: clock, id: "c:5h", left: 33 };
    const writer = new HistoryWriter(native.io, () => undefined);
    const { history } = await loadHistory(native.io, writer, clock, [{ at: clock, points: [spell] }]);
    await writer.idle();
    const shown = real.filter((p) => p.at <= clock + FUTURE_MS);
    expect(history.points).toEqual([...shown, spell]);
    expect(historyChart("c:5h", 90, history, {}, clock).toString()).toBe(
      historyChart("c:5h", 90, new HistoryStore([...shown, spell]), {}, clock).toString(),
    );
    // Nothing is written but the spell's point: no rewrite, no cut.
    expect(native.calls.map(([cmd]) => cmd)).toEqual(["history_read", "history_append"]);
    // The clock right again: every real point is there, after the spell's, in time order.
    history.hold(NOW + MIN + FUTURE_MS);
    const all = [...shown, spell, ...real.filter((p) => p.at > clock + FUTURE_MS)];
    expect(history.points).toEqual(all);
    expect(history.since("c:5h", NOW - 24 * 60 * MIN)).toEqual(all.filter((p) => p.at >= NOW - 24 * 60 * MIN));
  });

  it("a file that still cannot be read leaves the history kept meanwhile as it is, and keeps no snapshot older than the history keeps", async () => {
    const io = {
      invoke: async (cmd: string, _args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        if (cmd === "history_read") throw new Error("gone");
        return null;
      },
    };
    const writer = new HistoryWriter(io, () => undefined);
    const arrived: ArrivedPoints[] = [];
    const first = await loadHistory(io, writer, NOW, arrived);
    const kept = first.history;
    // Each retry comes with one snapshot more, whose points the page added to what it kept.
    const snapshots = 300;
    for (let k = 0; k < snapshots; k++) {
      const at = NOW + k * MIN;
      const points = [
        { at, id: "c:5h", left: 50 },
        { at, id: "c:w", left: 70 },
      ];
      arrived.push({ at, points });
      kept.add(points);
      const retry = await loadHistory(io, writer, at, arrived, undefined, undefined, undefined, kept);
      expect(retry.history).toBe(kept);
      expect(retry.unread).toBe("gone");
    }
    expect(kept.size).toBe(2 * snapshots);
    expect(arrived).toHaveLength(snapshots);
    // Ninety days on, the reader would drop the snapshots older than that: the queue lets them go.
    const later = NOW + HISTORY_DAY_MS * 90 + 100.5 * MIN;
    await loadHistory(io, writer, later, arrived, undefined, undefined, undefined, kept);
    expect(arrived.map((a) => a.at)).toEqual(Array.from({ length: snapshots - 101 }, (_, k) => NOW + (k + 101) * MIN));
  });

  it("a file that cannot be read loads as an empty history, says why, and is never written", async () => {
    const calls: string[] = [];
    const io = {
      invoke: async (cmd: string, _args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        calls.push(cmd);
        if (cmd === "history_read") throw new Error("history.jsonl is larger than 8 GiB and could not be kept as history.jsonl.bad (Is a directory)");
        return null;
      },
    };
    const writer = new HistoryWriter(io, () => undefined);
    const point = { at: NOW - 10 * MIN, id: "c:5h", left: 9 };
    const loaded = await loadHistory(io, writer, NOW, [{ at: NOW, points: [{ at: NOW, id: "c:5h", left: 8 }] }, { at: point.at, points: [point] }]);
    expect(loaded.unread).toBe("history.jsonl is larger than 8 GiB and could not be kept as history.jsonl.bad (Is a directory)");
    // The snapshots' points are kept in memory (the later one held aside by the clock set back).
    expect(loaded.history.points).toEqual([point]);
    await writer.append([{ at: NOW + MIN, id: "c:5h", left: 7 }]);
    await writer.rewrite(NOW);
    expect(calls).toEqual(["history_read"]);
  });
});

describe("reading the history in stretches", () => {
  const points = (n: number) =>
    historyAnswer(
      Array.from({ length: n }, (_, i) => ({ at: NOW - (n - i) * MIN, id: i % 2 ? "c:5h" : "c:w", left: i % 101 })),
      false,
    );

  it("a long history is read over many turns of the event loop, none of them longer than a stretch", async () => {
    // A clock that moves a millisecond each time it is read: a stretch allows that many looks.
    let looks = 0;
    const clock = () => looks++;
    const text = points(20000);
    const io = {
      invoke: async (cmd: string, _args?: Record<string, unknown>, onPart?: (t: string) => void) => {
        if (cmd !== "history_read") return null;
        onPart!(text.slice(0, text.length >> 1));
        return text.slice(text.length >> 1);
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
    const store = (await loadHistory(io, new HistoryWriter(io, () => undefined), NOW, [], clock)).history;
    loading = false;
    expect(store.size).toBe(20000);
    expect(turns[0]).toBeGreaterThan(0);
    expect(turns.length).toBeGreaterThan(10);
    const held = turns.slice(1).map((at, i) => at - turns[i]!);
    expect(Math.max(...held)).toBeLessThanOrEqual(HISTORY_SLICE_MS + 1);
  });
});

describe("the pieces of the history on the wire", () => {
  // Six pieces of a thousand points: a stretch of the clock below reads less than one.
  const answer = historyAnswer(
    Array.from({ length: 6000 }, (_, i) => ({ at: NOW - (6000 - i) * MIN, id: "c:5h", left: i % 101 })),
    false,
  );
  const size = Math.ceil(answer.length / 6);
  const pieces = Array.from({ length: 6 }, (_, p) => answer.slice(p * size, (p + 1) * size));

  it.each([
    ["the answer ends", false, false],
    ["the answer fails before the page has drawn", true, false],
    ["the answer is no history from its second piece on", false, true],
  ])("each piece is let go of once it is begun, in order, none before the page has drawn, and every one by the end: %s", async (_what, fails, spoiled) => {
    const sent = spoiled ? pieces.map((p, i) => (i === 1 ? `#${p}` : p)) : pieces;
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
        sent.forEach((p, i) => void (onPart!(p) as Promise<void>).then(() => letGo.push(i)));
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
    if (fails || spoiled) {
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

  it("finds a cell's points since a time in time order", () => {
    const store = new HistoryStore(pts);
    expect(store.since("c:5h", NOW - 11 * MIN).map((p) => p.left)).toEqual([70, 60]);
    expect(store.since("c:5h", NOW - 12 * MIN).map((p) => p.left)).toEqual([69, 70, 60]);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([90, 69, 70, 60]);
    expect(store.since("nope", 0)).toEqual([]);
    expect(store.ids().sort()).toEqual(["c:5h", "x:codex:300"]);
  });

  it("keeps a long history in time order", () => {
    // Three cells that take turns unevenly, over more lines than one block of the writer.
    const ids = ["c:5h", "c:w", "x:codex:300"];
    const many: HistoryPoint[] = Array.from({ length: 5000 }, (_, i) => ({
      at: NOW - (5000 - i) * 1000,
      id: ids[(i * 7) % 5 === 0 ? 2 : i % 2]!,
      left: i % 101,
    }));
    const store = new HistoryStore(many);
    expect(store.points).toEqual(many);
    expect(store.since("x:codex:300", NOW - 100_000)).toEqual(
      many.filter((p) => p.id === "x:codex:300" && p.at >= NOW - 100_000),
    );
  });

  it("holds the points after a time aside, keeps its index in step, and brings them back once the time passes them", () => {
    const store = new HistoryStore(pts);
    expect(store.hold(NOW - 11 * MIN)).toBe(true);
    expect(store.points.map((p) => p.left)).toEqual([90, 80, 69]);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([90, 69]);
    expect(store.hold(NOW - 11 * MIN)).toBe(false);
    // Points of the spell, then the time passes part of the held points, then all of them.
    store.add([{ at: NOW - 11 * MIN, id: "c:5h", left: 68 }]);
    expect(store.hold(NOW - 5 * MIN)).toBe(true);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([90, 69, 68, 70]);
    expect(store.hold(NOW)).toBe(true);
    expect(store.points.map((p) => p.left)).toEqual([90, 80, 69, 68, 70, 60]);
    expect(store.hold(NOW)).toBe(false);
  });
});

describe("writing the history file", () => {
  it("writes in the order asked, each after the one before has ended", async () => {
    const log: string[] = [];
    let release: () => void = () => undefined;
    const io = {
      invoke: (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        log.push(`start ${cmd} ${JSON.stringify(args)}`);
        if (cmd === "history_rewrite") {
          return new Promise<unknown>((ok) => {
            release = () => {
              log.push("end cut");
              ok(null);
            };
          });
        }
        return Promise.resolve(null);
      },
    };
    const w = new HistoryWriter(io, () => undefined);
    void w.rewrite(5);
    void w.append([
      { at: 1, id: "c:5h", left: 5 },
      { at: 1, id: "c:w", left: 6 },
    ]);
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(['start history_rewrite {"now":5}']);
    release();
    await w.idle();
    expect(log.slice(1)).toEqual([
      "end cut",
      'start history_append {"points":[{"at":1,"id":"c:5h","left":5},{"at":1,"id":"c:w","left":6}]}',
    ]);
  });

  it("reports the first failed write once, does not send points again, and goes on writing", async () => {
    const sent: string[] = [];
    const reports: unknown[] = [];
    const io = {
      invoke: async (cmd: string, args?: Record<string, unknown>, _onPart?: (t: string) => void) => {
        sent.push(JSON.stringify(args?.points));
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
    expect(sent.map((s) => JSON.parse(s)[0].at)).toEqual([1, 2, 3]);
  });
});

describe("a clock that goes back during a run", () => {
  const HOUR = 60 * MIN;
  /** A run that loads `file` with its clock at `now`, and takes snapshots of one cell. */
  async function run(file: string, now: number) {
    const native = nativeAnswering(file);
    const writer = new HistoryWriter(native.io, () => undefined);
    const { history } = await loadHistory(native.io, writer, now, []);
    /** A snapshot: resolves once the held points it reached, if any, are back. */
    const snapshot = async (at: number, left: number) => {
      const back = historyClock(history, writer, at);
      const points = [{ at, id: "c:5h", left }];
      history.add(points);
      void writer.append(points);
      await back;
    };
    const lefts = () => history.since("c:5h", 0).map((p) => p.left);
    return { native, writer, history, snapshot, lefts };
  }

  it("drops the points this run wrote that a later snapshot finds ahead of its clock, from the history and the file, and holds the file's", async () => {
    // A start 2 h ahead: the file's points before it, and one held aside that a clock even
    // further ahead wrote once.
    const file = historyAnswer(
      [
        { at: NOW - 30 * MIN, id: "c:5h", left: 80 },
        { at: NOW - 25 * MIN, id: "c:5h", left: 79 },
        { at: NOW + 4 * HOUR, id: "c:5h", left: 5, ahead: true },
      ],
      false,
    );
    const r = await run(file, NOW + 2 * HOUR);
    r.snapshot(NOW + 2 * HOUR, 60);
    r.snapshot(NOW + 2 * HOUR + MIN, 59);
    // The time service sets the clock right.
    r.snapshot(NOW + 2 * MIN, 58);
    r.snapshot(NOW + 3 * MIN, 57);
    await r.writer.idle();
    expect(r.native.calls.slice(1)).toEqual([
      ["history_append", { points: [{ at: NOW + 2 * HOUR, id: "c:5h", left: 60 }] }],
      ["history_append", { points: [{ at: NOW + 2 * HOUR + MIN, id: "c:5h", left: 59 }] }],
      ["history_drop", { now: NOW + 2 * MIN, times: [NOW + 2 * HOUR, NOW + 2 * HOUR + MIN] }],
      ["history_append", { points: [{ at: NOW + 2 * MIN, id: "c:5h", left: 58 }] }],
      ["history_append", { points: [{ at: NOW + 3 * MIN, id: "c:5h", left: 57 }] }],
    ]);
    expect(r.lefts()).toEqual([80, 79, 58, 57]);
    // Once the clock has passed the spell's times, only the file's point held aside comes back.
    await r.snapshot(NOW + 5 * HOUR, 56);
    expect(r.lefts()).toEqual([80, 79, 58, 57, 5, 56]);
    await r.writer.idle();
    expect(r.native.calls.filter(([cmd]) => cmd === "history_drop").length).toBe(1);
    // The file's point came back once the file's reader was asked about it, over the stretch
    // of this run's points that are still in the file.
    expect(r.native.calls.filter(([cmd]) => cmd === "history_judge")).toEqual([
      ["history_judge", { now: NOW + 5 * HOUR, from: NOW + 2 * MIN - 1, to: NOW + 5 * HOUR }],
    ]);
  });

  it("drops nothing for a step back within five minutes, and of a longer one only this run's points: the file's are held", async () => {
    const file = historyAnswer([{ at: NOW + HOUR, id: "c:5h", left: 70 }], false);
    const r = await run(file, NOW + 2 * HOUR);
    r.snapshot(NOW + 2 * HOUR, 60);
    r.snapshot(NOW + 2 * HOUR - 4 * MIN, 59);
    // Set back past the file's point: it is held aside, not dropped.
    r.snapshot(NOW + 4 * MIN, 58);
    await r.writer.idle();
    expect(r.native.calls.map(([cmd]) => cmd)).toEqual([
      "history_read",
      "history_append",
      "history_append",
      "history_drop",
      "history_append",
    ]);
    expect(r.native.calls[3]![1]).toEqual({ now: NOW + 4 * MIN, times: [NOW + 2 * HOUR - 4 * MIN, NOW + 2 * HOUR] });
    await r.snapshot(NOW + HOUR + MIN, 57);
    expect(r.lefts()).toEqual([58, 70, 57]);
  });
});

describe("points out of time order", () => {
  const HOUR = 60 * MIN;
  /** The times of a path's points, as `linePath` places them (x first). */
  const xsOf = (markup: string) => {
    const d = dom(markup).querySelector("path")!.getAttribute("d")!;
    return [...d.matchAll(/[ML](\S+) /g)].map((m) => Number(m[1]));
  };

  it("a long disagreement of two clocks charts both sides, each cell in time order, in the view and the sparklines", () => {
    // Real points up to T; then a run with its clock 2 h ahead for 3 h, and no time service;
    // then a start 1 h after that run's end with the clock right: its first hour lies before
    // the last hour the other run wrote. The file keeps the order of its appends.
    const T = NOW - 10 * HOUR;
    const ids = ["c:5h", "c:w"];
    const stretch = (from: number, to: number, step: number, level: (k: number) => number) => {
      const out: HistoryPoint[] = [];
      for (let at = from, k = 0; at < to; at += step, k++) for (const id of ids) out.push({ at, id, left: level(k) });
      return out;
    };
    const before = stretch(T - 2 * HOUR, T, 5 * MIN, (k) => 90 - (k % 5));
    const ahead = stretch(T + 2 * HOUR, T + 5 * HOUR, 5 * MIN, (k) => 60 - (k % 7));
    const after = stretch(T + 4 * HOUR, T + 8 * HOUR, 5 * MIN, (k) => 30 + (k % 3));
    const file = [...before, ...ahead, ...after];
    // Cut anywhere, the same store.
    const answer = historyAnswer(file, false);
    for (const pieces of [[answer], [answer.slice(0, 333), answer.slice(333)]]) {
      const decoder = new HistoryDecoder();
      for (const piece of pieces) {
        decoder.take(piece);
        decoder.read(() => false);
      }
      const store = decoder.finish()!.history;
      for (const id of ids) {
        const want = timeOrder(file.filter((p) => p.id === id));
        expect(store.since(id, 0)).toEqual(want);
        const s = store.series(id, T);
        expect(Array.from(s.at)).toEqual(want.filter((p) => p.at >= T).map((p) => p.at));
        // The chart of the day and the sparkline go forward in time: no line drawn back.
        for (const markup of [historyChart(id, 1, store, {}, NOW).text, spark(id, store, {}, NOW).text]) {
          const xs = xsOf(markup);
          expect(xs.length).toBeGreaterThan(50);
          expect(xs).toEqual([...xs].sort((a, b) => a - b));
        }
      }
    }
  });

  it("a snapshot a little behind the one before takes its place among the points in memory", () => {
    const store = new HistoryStore([
      { at: NOW - 10 * MIN, id: "c:5h", left: 70 },
      { at: NOW - 2 * MIN, id: "c:5h", left: 66 },
    ]);
    // Two minutes behind: within five minutes, so nothing is held aside.
    expect(store.hold(NOW - 4 * MIN + FUTURE_MS)).toBe(false);
    store.add([{ at: NOW - 4 * MIN, id: "c:5h", left: 68 }]);
    store.add([{ at: NOW - 3 * MIN, id: "c:5h", left: 67 }]);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([70, 68, 67, 66]);
    expect(store.since("c:5h", NOW - 3 * MIN).map((p) => p.left)).toEqual([67, 66]);
  });
});

describe("held points of an earlier run that the clock reaches", () => {
  const HOUR = 60 * MIN;
  // The page starts at NOW with the file's last points in place; an earlier run left ten
  // snapshots of a clock 2 h ahead, and after them a point the file's reader keeps (the
  // points of a run whose clock was right). Both lie ahead of the page's clock: held aside.
  const inPlace: HistoryPoint[] = [0, 1, 2].map((k) => ({ at: NOW - (30 - 10 * k) * MIN, id: "c:5h", left: 80 - k }));
  const spell: HistoryPoint[] = Array.from({ length: 10 }, (_, k) => ({ at: NOW + 2 * HOUR + k * MIN, id: "c:5h", left: 20 }));
  const kept: HistoryPoint = { at: NOW + 2 * HOUR + 30 * MIN, id: "c:5h", left: 50 };
  const file: AnsweredPoint[] = [...inPlace, ...spell.map((p) => ({ ...p, ahead: true })), { ...kept, ahead: true }];
  const hiddenSpell = { hidden: spell.map((p) => [p.id, p.at]), open: false };

  it.each([
    ["the reader hides the spell: only the rest comes back", () => hiddenSpell, [kept]],
    ["the question fails: all come back", () => { throw new Error("the file is gone"); }, [...spell, kept]],
    ["the answer is no answer: all come back", () => ({ hidden: [["c:5h", "soon"]], open: false }), [...spell, kept]],
    ["the answer says nothing of what follows: all come back", () => ({ hidden: hiddenSpell.hidden }), [...spell, kept]],
    ["the reader hides none: all come back", () => ({ hidden: [], open: false }), [...spell, kept]],
  ] as const)("%s", async (_what, judged, back) => {
    let answer: (v: unknown) => void = () => undefined;
    const native = nativeAnswering(historyAnswer(file, false), () => new Promise((go) => (answer = go)));
    const writer = new HistoryWriter(native.io, () => undefined);
    const { history } = await loadHistory(native.io, writer, NOW, []);
    const lefts = () => history.since("c:5h", 0);
    expect(lefts()).toEqual(inPlace);
    // The page's clock reaches them (the machine slept), and its snapshot's point comes.
    const at = NOW + 2 * HOUR + 40 * MIN;
    const now = { at, id: "c:5h", left: 45 };
    let drawn = 0;
    const done = historyClock(history, writer, at, () => drawn++);
    history.add([now]);
    void writer.append([now]);
    // Held until the file's reader has said which it hides, asked after the snapshot's point.
    await vi.waitFor(() => expect(native.calls.at(-1)![0]).toBe("history_judge"));
    // Over the stretch of those and of this run's own point.
    expect(native.calls.slice(1)).toEqual([
      ["history_append", { points: [now] }],
      ["history_judge", { now: at, from: NOW + 2 * HOUR - 1, to: at }],
    ]);
    expect(lefts()).toEqual([...inPlace, now]);
    expect(drawn).toBe(0);
    try {
      answer(judged());
    } catch (e) {
      answer(Promise.reject(e));
    }
    await done;
    expect(drawn).toBe(1);
    expect(lefts()).toEqual([...inPlace, ...back, now]);
    // The page leaves the file to its reader: nothing is dropped from it or written again.
    expect(native.calls.map(([cmd]) => cmd)).toEqual(["history_read", "history_append", "history_judge"]);
    // A settled verdict: a later snapshot asks nothing and brings nothing back.
    expect(historyClock(history, writer, at + 2 * HOUR)).toBeNull();
    expect(lefts()).toEqual([...inPlace, ...back, now]);
  });

  it("reached while the clock goes back again, they come back only as far as it then is", async () => {
    const answers: ((v: unknown) => void)[] = [];
    const native = nativeAnswering(historyAnswer(file, false), () => new Promise((go) => answers.push(go)));
    const judged = () => native.calls.filter(([cmd]) => cmd === "history_judge");
    const writer = new HistoryWriter(native.io, () => undefined);
    const { history } = await loadHistory(native.io, writer, NOW, []);
    const done = historyClock(history, writer, NOW + 2 * HOUR + 40 * MIN);
    await vi.waitFor(() => expect(judged()).toHaveLength(1));
    // Set back before the answer comes: the points after it are held again. Nothing was
    // appended since the question: the reader is not asked again.
    const setBack = historyClock(history, writer, NOW + 2 * HOUR);
    answers.shift()!({ hidden: [], open: false });
    await Promise.all([done, setBack]);
    expect(judged()).toHaveLength(1);
    expect(history.since("c:5h", 0)).toEqual([...inPlace, ...spell.slice(0, 6)]);
    // Right again: the rest are asked about once more, over every stretch asked about before.
    const again = historyClock(history, writer, NOW + 3 * HOUR);
    await vi.waitFor(() => expect(judged()).toHaveLength(2));
    expect(native.calls.at(-1)).toEqual(["history_judge", { now: NOW + 3 * HOUR, from: NOW + 2 * HOUR - 1, to: kept.at }]);
    answers.shift()!({ hidden: [], open: false });
    await again;
    expect(history.since("c:5h", 0)).toEqual([...inPlace, ...spell, kept]);
  });

  it("charts what the reader's verdict over the run's own points and the reached ones hands out, and asks again while it is open", async () => {
    // A start 6 h behind: a 10-minute session of an earlier run lies ahead of the clock, held
    // aside; this run writes two snapshots, then the time service sets the clock.
    const session: HistoryPoint[] = Array.from({ length: 10 }, (_, k) => ({ at: NOW + 6 * HOUR + k * MIN, id: "c:5h", left: 70 - k }));
    const verdicts: unknown[] = [];
    const native = nativeAnswering(
      historyAnswer([...inPlace, ...session.map((p) => ({ ...p, ahead: true }))], false),
      () => verdicts.shift(),
    );
    const judged = () => native.calls.filter(([cmd]) => cmd === "history_judge");
    const writer = new HistoryWriter(native.io, () => undefined);
    const { history } = await loadHistory(native.io, writer, NOW, []);
    const snapshot = async (at: number, left: number) => {
      const settled = historyClock(history, writer, at);
      const points = [{ at, id: "c:5h", left }];
      history.add(points);
      void writer.append(points);
      await settled;
      await writer.idle();
    };
    const own = [{ at: NOW, id: "c:5h", left: 40 }, { at: NOW + MIN, id: "c:5h", left: 39 }];
    for (const p of own) await snapshot(p.at, p.left);
    expect(judged()).toEqual([]);
    const set = NOW + 6 * HOUR + 12 * MIN;
    // Of the session and this run's two, the reader hides the two; the file ends inside its step back.
    verdicts.push({ hidden: own.map((p) => [p.id, p.at]), open: true });
    await snapshot(set, 30);
    expect(judged()).toEqual([["history_judge", { now: set, from: NOW - 1, to: set }]]);
    expect(history.since("c:5h", 0)).toEqual([...inPlace, ...session, { at: set, id: "c:5h", left: 30 }]);
    // Open: a snapshot that appends nothing asks nothing (the file is as it was), the next one
    // with a point asks again, over the same stretch and its point; this time the reader hands
    // out one of the two after all, and the verdict is settled.
    await historyClock(history, writer, set + MIN / 2);
    expect(judged()).toHaveLength(1);
    verdicts.push({ hidden: [["c:5h", NOW]], open: false });
    await snapshot(set + MIN, 29);
    expect(judged().at(-1)).toEqual(["history_judge", { now: set + MIN, from: NOW - 1, to: set + MIN }]);
    const charted = [...inPlace, own[1]!, ...session, { at: set, id: "c:5h", left: 30 }, { at: set + MIN, id: "c:5h", left: 29 }];
    expect(history.since("c:5h", 0)).toEqual(charted);
    // Settled: no more questions.
    await snapshot(set + 2 * MIN, 28);
    expect(judged()).toHaveLength(2);
    expect(history.since("c:5h", 0)).toEqual([...charted, { at: set + 2 * MIN, id: "c:5h", left: 28 }]);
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
