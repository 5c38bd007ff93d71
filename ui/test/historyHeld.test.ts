import { describe, expect, it } from "vitest";
import { FUTURE_MS, HISTORY_DAY_MS, HistoryDecoder, HistoryStore, type HistoryPoint } from "../src/history";
import { byCell, historyAnswer, timeOrder, type AnsweredPoint } from "./fixtures/historyAnswer";

const NOW = Date.UTC(2025, 5, 1, 12);
const MIN = 60000;
const HOUR = 60 * MIN;

/** The store of a decoded answer, read through in pieces of `size`. */
function decoded(points: AnsweredPoint[], size = 1 << 20): HistoryStore {
  const answer = historyAnswer(points, false);
  const decoder = new HistoryDecoder();
  for (let i = 0; i < answer.length; i += size) {
    decoder.take(answer.slice(i, i + size));
    decoder.read(() => false);
  }
  const done = decoder.finish();
  if (done === null) throw new Error("no history");
  return done.history;
}

/**
 * What `hold` means, on plain lists: the points after the limit go aside in the order they were
 * recorded; the held points at or before it come back after the points there, in time order,
 * those of the same time in the order they were held.
 */
class Meaning {
  held: HistoryPoint[] = [];
  constructor(public points: HistoryPoint[]) {}

  hold(limit: number): boolean {
    const out = this.points.filter((p) => p.at > limit);
    this.points = this.points.filter((p) => p.at <= limit);
    this.held = [...this.held, ...out].sort((a, b) => a.at - b.at);
    const back = this.held.filter((p) => p.at <= limit);
    this.held = this.held.filter((p) => p.at > limit);
    this.points.push(...back);
    return out.length + back.length > 0;
  }
}

/** A generator of numbers from 0 to 1 that gives the same run for the same seed. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const IDS = ["c:5h", "c:w", "x:codex:300", "g:5h"];

describe("points held aside for lying ahead of the clock", () => {
  it("go on the wire as points in place of their own kind, as the native side writes them", () => {
    // The example of held points both sides of the answer hold to: held points of two cells
    // among points in place, one of them not of whole numbers.
    const answer = "a\"c:5h\"`@ZAPKKYEcHab@FUcIaa\"c:w\"f`gd_EUcii1748779200000.5,50.25;c";
    const points: AnsweredPoint[] = [
      { at: 1748779140000, id: "c:5h", left: 40 },
      { at: 1748779200000, id: "c:5h", left: 41, ahead: true },
      { at: 1748779200000, id: "c:w", left: 7, ahead: true },
      { at: 1748779140000, id: "c:w", left: 9 },
      { at: 1748779200000.5, id: "c:5h", left: 50.25, ahead: true },
    ];
    expect(historyAnswer(points, false)).toBe(answer);
    const store = decoded(points);
    expect(byCell(store.points)).toEqual(byCell(timeOrder([points[0]!, points[3]!])));
    expect(store.hold(1748779200000)).toBe(true);
    expect(byCell(store.points)).toEqual(byCell(timeOrder([points[0]!, points[3]!, ...points.slice(1, 3)].map(({ at, id, left }) => ({ at, id, left })))));
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([40, 41]);
    expect(store.hold(1748779200000.5)).toBe(true);
    expect(store.since("c:5h", 0).map((p) => p.left)).toEqual([40, 41, 50.25]);
  });

  it("decode into the held store in time order, whatever order they come in, and come back as the clock reaches them", () => {
    // In place: two days up to a clock 6 hours behind. Held: the 6 hours after it, of cells
    // that take turns unevenly, in the order a file written by clocks that went back and
    // forth holds them (a later stretch before an earlier one), and a point not of whole
    // numbers.
    const clock = NOW - 6 * HOUR;
    const inPlace: HistoryPoint[] = [];
    for (let at = clock - 2 * HISTORY_DAY_MS; at <= clock; at += 10 * MIN) {
      inPlace.push({ at, id: IDS[(at / MIN) % 3]!, left: (at / MIN) % 101 });
    }
    const stretch = (from: number, to: number) => {
      const out: HistoryPoint[] = [];
      for (let at = from; at < to; at += MIN) {
        for (const id of IDS) if ((at / MIN + id.length) % 3 !== 0) out.push({ at, id, left: (at / MIN + id.length) % 101 });
      }
      return out;
    };
    const held = [...stretch(NOW - 3 * HOUR, NOW), ...stretch(clock + 10 * MIN, NOW - 3 * HOUR)];
    held.splice(100, 0, { at: NOW - 2 * HOUR + 0.5, id: "c:w", left: 33.25 });
    const file: AnsweredPoint[] = [...inPlace.slice(0, 50), ...held.map((p) => ({ ...p, ahead: true })), ...inPlace.slice(50)];
    // Cut into pieces of every size from a record to the whole, the same store.
    for (const size of [1, 7, 1 << 20]) {
      const store = decoded(file, size);
      const meaning = new Meaning([...inPlace]);
      meaning.held = [...held].sort((a, b) => a.at - b.at);
      expect(byCell(store.points)).toEqual(byCell(timeOrder(meaning.points)));
      // The clock steps on a minute at a time, then right.
      for (const limit of [clock + FUTURE_MS, clock + 20 * MIN, NOW - 3 * HOUR + 1, NOW - 2 * HOUR + 0.5, NOW + FUTURE_MS]) {
        expect(store.hold(limit), `${size} ${limit}`).toBe(meaning.hold(limit));
        expect(byCell(store.points), `${size} ${limit}`).toEqual(byCell(timeOrder(meaning.points)));
      }
      expect(meaning.held).toEqual([]);
      expect(store.size).toBe(inPlace.length + held.length);
    }
  });

  it("keep every point, in order, across snapshots of a clock that goes back and forth", () => {
    for (const seed of [1, 2, 3]) {
      const next = random(seed);
      // The file's points: a day up to NOW, with the hours after the first clock held aside.
      let clock = NOW - [6 * HOUR, 400 * HISTORY_DAY_MS, 0][seed - 1]!;
      const file: AnsweredPoint[] = [];
      for (let at = NOW - HISTORY_DAY_MS; at <= NOW; at += 5 * MIN) {
        for (const id of IDS) if (next() < 0.7) file.push({ at, id, left: Math.floor(next() * 101), ahead: at > clock + FUTURE_MS });
      }
      const store = decoded(file);
      const meaning = new Meaning(file.filter((p) => !p.ahead).map(({ at, id, left }) => ({ at, id, left })));
      meaning.held = file.filter((p) => p.ahead).map(({ at, id, left }) => ({ at, id, left }));
      for (let step = 0; step < 600; step++) {
        // Snapshots a minute apart; now and then the clock is set back by minutes to days, or on.
        const r = next();
        if (r < 0.05) clock -= Math.floor(next() * 3 * HISTORY_DAY_MS);
        else if (r < 0.1) clock -= Math.floor(next() * 3 * HOUR);
        else if (r < 0.15) clock += Math.floor(next() * 2 * HISTORY_DAY_MS);
        else clock += MIN + Math.floor(next() * 1000);
        const limit = clock + FUTURE_MS;
        expect(store.hold(limit), `seed ${seed} step ${step}`).toBe(meaning.hold(limit));
        const points: HistoryPoint[] = [];
        for (const id of IDS) if (next() < 0.6) points.push({ at: clock, id, left: next() < 0.1 ? 12.5 : Math.floor(next() * 101) });
        store.add(points);
        meaning.points.push(...points);
        if (step % 50 === 0) store.trim();
        expect(byCell(store.points), `seed ${seed} step ${step}`).toEqual(byCell(timeOrder(meaning.points)));
        const cut = clock - Math.floor(next() * HISTORY_DAY_MS);
        for (const id of IDS) {
          expect(store.since(id, cut), `seed ${seed} step ${step} ${id}`).toEqual(timeOrder(meaning.points.filter((p) => p.id === id && p.at >= cut)));
        }
      }
      // Right again at last: every point there.
      const end = Math.max(clock, NOW + 10 * HISTORY_DAY_MS) + FUTURE_MS;
      store.hold(end);
      meaning.hold(end);
      expect(byCell(store.points)).toEqual(byCell(timeOrder(meaning.points)));
      expect(store.size).toBe(meaning.points.length);
    }
  });

  it.each([
    ["whole levels", 50, 60],
    ["a level of the spell not whole", 50.5, 60],
    ["a held level not whole", 50, 60.5],
  ] as const)("a clock right again after a start far behind brings every held point back after the spell's points (%s)", (_what, spellLeft, heldLeft) => {
    // Every point held: a day of them, of cells that take turns.
    const clock = NOW - 400 * HISTORY_DAY_MS;
    const held: HistoryPoint[] = [];
    for (let at = NOW - HISTORY_DAY_MS; at <= NOW; at += MIN) {
      for (const id of IDS) if ((at / MIN + id.length) % 4 !== 0) held.push({ at, id, left: at === NOW ? heldLeft : (at / MIN) % 101 });
    }
    const store = decoded(held.map((p) => ({ ...p, ahead: true })));
    expect(store.size).toBe(0);
    // Snapshots of the clock behind, then one of the clock right again.
    const spell: HistoryPoint[] = [];
    for (let k = 0; k < 3; k++) {
      const at = clock + k * MIN;
      expect(store.hold(at + FUTURE_MS)).toBe(false);
      const points = IDS.map((id) => ({ at, id, left: k === 1 ? spellLeft : 40 }));
      store.add(points);
      spell.push(...points);
    }
    expect(store.hold(NOW + MIN + FUTURE_MS)).toBe(true);
    expect(byCell(store.points)).toEqual(byCell(timeOrder([...spell, ...held])));
    for (const id of IDS) expect(store.since(id, 0)).toEqual([...spell, ...held].filter((p) => p.id === id));
    // And on from there as ever.
    store.add([{ at: NOW + MIN, id: "c:w", left: 1 }]);
    store.hold(NOW + 2 * MIN + FUTURE_MS);
    expect(byCell(store.points)).toEqual(byCell(timeOrder([...spell, ...held, { at: NOW + MIN, id: "c:w", left: 1 }])));
  });

  it("brings back only the head the clock reached, and a set-back moves aside only the tail after it", () => {
    // A day in place, interleaved cells, and three hours held.
    const points: AnsweredPoint[] = [];
    for (let at = NOW - HISTORY_DAY_MS; at <= NOW + 3 * HOUR; at += MIN) {
      for (const id of IDS) points.push({ at, id, left: (at / MIN) % 101, ahead: at > NOW + FUTURE_MS });
    }
    const store = decoded(points);
    const inPlace = points.filter((p) => !p.ahead).map(({ at, id, left }) => ({ at, id, left }));
    // The clock an hour on: the first hour of the held points comes back, in order, after the
    // points there; the rest stay held.
    expect(store.hold(NOW + HOUR)).toBe(true);
    const firstHour = points.filter((p) => p.ahead && p.at <= NOW + HOUR).map(({ at, id, left }) => ({ at, id, left }));
    expect(byCell(store.points)).toEqual(byCell(timeOrder([...inPlace, ...firstHour])));
    // A clock set back two hours: the points after it go aside, the rest stay as they were.
    expect(store.hold(NOW - HOUR)).toBe(true);
    expect(byCell(store.points)).toEqual(byCell(timeOrder(inPlace.filter((p) => p.at <= NOW - HOUR))));
    expect(store.hold(NOW - HOUR)).toBe(false);
    // Right again: all of them, in time order.
    expect(store.hold(NOW + 3 * HOUR)).toBe(true);
    expect(byCell(store.points)).toEqual(byCell(timeOrder(points.map(({ at, id, left }) => ({ at, id, left })))));
    expect(store.hold(NOW + 3 * HOUR)).toBe(false);
  });
});
