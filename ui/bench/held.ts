// The held-points benchmark: what a clock behind costs the page's history. A 90-day history of
// 10 cells at one point a minute (about 1.3 million points), decoded from the native side's
// answer with the page's clock right, 6 hours behind and 400 days behind (the points after the
// clock are held aside), then what the snapshots cost: the one that finds the clock right
// again, those of a clock left 30 days behind (each reaches another minute of held points),
// and a clock set back 2 hours mid-run and right again; and the same 90 days with the clock right
// but 1 % of the points later in the file than their times. Exposes `runHeldBench(rounds)`; every
// figure is the median of the rounds.
import { FUTURE_MS, HISTORY_DAY_MS, HistoryStore, type HistoryPoint } from "../src/history";
import { historyAnswer, type AnsweredPoint } from "../test/fixtures/historyAnswer";
import { CELLS, decodePieces, median, piecesOf } from "./history";

const DAYS = 90;
const MIN = 60000;
const HOUR = 60 * MIN;

/** The answer for 90 days up to `last` read with the page's clock at `clock`. */
function answerAt(last: number, clock: number): string {
  function* points(): Generator<AnsweredPoint> {
    for (let at = last - DAYS * HISTORY_DAY_MS + MIN; at <= last; at += MIN) {
      for (let c = 0; c < CELLS; c++) {
        yield { at, id: `c:cell${c}`, left: (at / MIN + c) % 101, ahead: at > clock + FUTURE_MS };
      }
    }
  }
  return historyAnswer(points(), false);
}

/**
 * The answer for the 90 days up to `last` with the clock right, but one point in a hundred
 * written later in the file than its time (up to 2,000 lines on, about two hours of points):
 * the points the reader keeps wherever they stand, as after clocks that disagreed.
 */
function answerOutOfOrder(last: number): string {
  function* points(): Generator<AnsweredPoint> {
    // The points put off, by the line they go after; a generator of its own for the same file
    // each time.
    let seed = 1;
    const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const later = new Map<number, AnsweredPoint[]>();
    let line = 0;
    for (let at = last - DAYS * HISTORY_DAY_MS + MIN; at <= last; at += MIN) {
      for (let c = 0; c < CELLS; c++) {
        const p = { at, id: `c:cell${c}`, left: (at / MIN + c) % 101 };
        if (next() < 0.01) {
          const to = line + 1 + Math.floor(next() * 2000);
          later.set(to, [...(later.get(to) ?? []), p]);
        } else yield p;
        for (const q of later.get(line) ?? []) yield q;
        later.delete(line++);
      }
    }
    for (const rest of later.values()) yield* rest;
  }
  return historyAnswer(points(), false);
}

/** Decodes an answer in the pieces the native side sends: the store, and the time it took. */
function decode(answer: string): { store: HistoryStore; ms: number } {
  return decodePieces(piecesOf(answer));
}

/** A snapshot's points at `at`. */
function snapshot(at: number): HistoryPoint[] {
  return Array.from({ length: CELLS }, (_, c) => ({ at, id: `c:cell${c}`, left: 50 }));
}

/** What a snapshot does to the history: holds by its time, then adds its points. */
function timed(store: HistoryStore, at: number): number {
  const t0 = performance.now();
  store.hold(at + FUTURE_MS);
  store.add(snapshot(at));
  return performance.now() - t0;
}

export interface HeldBenchResult {
  points: number;
  bytes: { right: number; behind6h: number; behind400d: number };
  decodeMs: { right: number; behind6h: number; behind400d: number; outOfOrder: number };
  /** The snapshot that finds the clock right again after a start 400 days and 6 hours behind. */
  rightAgainMs: { behind6h: number; behind400d: number };
  /** The longest and the median snapshot of a clock left 30 days behind. */
  behind30dMs: { longest: number; median: number };
  /** A snapshot 2 hours back mid-run, then one with the clock right again. */
  setBackMs: { back: number; right: number };
  /** Whether every point was there in the end, in time order. */
  whole: boolean;
}

export function runHeldBench(rounds: number): HeldBenchResult {
  const now = Date.UTC(2026, 11, 17, 12);
  const answers = {
    right: answerAt(now, now),
    behind6h: answerAt(now, now - 6 * HOUR),
    behind400d: answerAt(now, now - 400 * HISTORY_DAY_MS),
  };
  const outOfOrder = answerOutOfOrder(now);
  const decodeMs = { right: [] as number[], behind6h: [] as number[], behind400d: [] as number[], outOfOrder: [] as number[] };
  const rightAgain = { behind6h: [] as number[], behind400d: [] as number[] };
  const longest30: number[] = [];
  const median30: number[] = [];
  const back: number[] = [];
  const right: number[] = [];
  let points = 0;
  let whole = true;
  // Every point back, in time order.
  const check = (store: HistoryStore) => {
    const all = store.series("c:cell0", 0);
    for (let k = 1; k < all.length; k++) if (all.at[k]! < all.at[k - 1]!) whole = false;
    whole &&= all.length >= DAYS * 1440;
  };
  for (let r = 0; r < rounds; r++) {
    const clockRight = decode(answers.right);
    decodeMs.right.push(clockRight.ms);
    points = clockRight.store.size;
    // A clock set back 2 hours mid-run, then right again.
    back.push(timed(clockRight.store, now - 2 * HOUR + MIN));
    right.push(timed(clockRight.store, now + 2 * MIN));
    check(clockRight.store);
    const late = decode(outOfOrder);
    decodeMs.outOfOrder.push(late.ms);
    check(late.store);
    for (const key of ["behind6h", "behind400d"] as const) {
      const behind = decode(answers[key]);
      decodeMs[key].push(behind.ms);
      const clock = key === "behind6h" ? now - 6 * HOUR : now - 400 * HISTORY_DAY_MS;
      timed(behind.store, clock + MIN);
      rightAgain[key].push(timed(behind.store, now + MIN));
      check(behind.store);
    }
  }
  // A clock left 30 days behind: every snapshot reaches another minute of held points.
  const slow = decode(answerAt(now, now - 30 * HISTORY_DAY_MS)).store;
  for (let r = 0; r < rounds; r++) {
    const each: number[] = [];
    for (let k = 1; k <= 60; k++) each.push(timed(slow, now - 30 * HISTORY_DAY_MS + (r * 60 + k) * MIN));
    longest30.push(Math.max(...each));
    median30.push(median(each));
  }
  return {
    points,
    bytes: { right: answers.right.length, behind6h: answers.behind6h.length, behind400d: answers.behind400d.length },
    decodeMs: {
      right: median(decodeMs.right),
      behind6h: median(decodeMs.behind6h),
      behind400d: median(decodeMs.behind400d),
      outOfOrder: median(decodeMs.outOfOrder),
    },
    rightAgainMs: { behind6h: median(rightAgain.behind6h), behind400d: median(rightAgain.behind400d) },
    behind30dMs: { longest: median(longest30), median: median(median30) },
    setBackMs: { back: median(back), right: median(right) },
    whole,
  };
}

(globalThis as Record<string, unknown>).runHeldBench = runHeldBench;
