// The history benchmark: loading a 90-day history of 10 cells at one point a minute (about 1.3
// million points) from the native side's answer, in pieces as it sends them, and adding one
// snapshot's points. Exposes `runHistoryBench(rounds)`.
import { HISTORY_DAY_MS, HistoryDecoder, HistoryStore, snapshotPoints, type HistoryPoint } from "../src/history";
import { historyAnswer } from "../test/fixtures/historyAnswer";
import { fullSnapshot } from "../test/fixtures/snapshots";

export const CELLS = 10;
/** The native side's pieces: a first of 64 KiB, then 1 MiB each. */
const FIRST_PIECE = 1 << 16;
const PIECE = 1 << 20;

export function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

/** An answer cut into the pieces the native side sends. */
export function piecesOf(answer: string): string[] {
  const pieces = [answer.slice(0, FIRST_PIECE)];
  for (let i = FIRST_PIECE; i < answer.length; i += PIECE) pieces.push(answer.slice(i, i + PIECE));
  return pieces;
}

/** Decodes the pieces of an answer as the page does: the store, and the time it took. */
export function decodePieces(pieces: readonly string[]): { store: HistoryStore; ms: number } {
  const t0 = performance.now();
  const decoder = new HistoryDecoder();
  for (const piece of pieces) {
    decoder.take(piece);
    decoder.read(() => false);
  }
  const done = decoder.finish();
  const ms = performance.now() - t0;
  if (done === null) throw new Error("the answer is no history");
  return { store: done.history, ms };
}

/** The answer for a history as the page writes it: one point per cell per minute, oldest first. */
export function historyAnswerOf(now: number, days: number): string {
  const last = now - (now % 60000);
  // Made one at a time: a million points held at once would leave the heap full of garbage
  // for the engine to collect while the decoding is timed.
  function* points(): Generator<HistoryPoint> {
    for (let at = last - days * HISTORY_DAY_MS + 60000; at <= last; at += 60000) {
      for (let c = 0; c < CELLS; c++) yield { at, id: `c:cell${c}`, left: (at / 60000 + c) % 101 };
    }
  }
  return historyAnswer(points(), false);
}

export interface HistoryBenchResult {
  lines: number;
  /** The answer's length. */
  bytes: number;
  loadMs: number;
  /** The mean over a run of snapshots. */
  appendMs: number;
  appendPoints: number;
}

export function runHistoryBench(rounds: number): HistoryBenchResult {
  const now = Date.now();
  const answer = historyAnswerOf(now, 90);
  const pieces = piecesOf(answer);
  const load: number[] = [];
  let store = new HistoryStore();
  let lines = 0;
  for (let i = 0; i < rounds; i++) {
    const loaded = decodePieces(pieces);
    load.push(loaded.ms);
    store = loaded.store;
    lines = store.size;
  }
  const snapshot = fullSnapshot(now);
  // One snapshot's points take less than the browser's timer step: time a run of them.
  const APPENDS = 2000;
  let appendPoints = 0;
  const t0 = performance.now();
  for (let i = 0; i < APPENDS; i++) {
    const points = snapshotPoints({ ...snapshot, at: now + i * 60000 }, {}, now + i * 60000);
    store.add(points);
    // What the bridge sends for the append: the points as JSON.
    const sent = JSON.stringify({ points: points.map((p) => ({ at: p.at, id: p.id, left: p.left })) });
    appendPoints = points.length;
    if (sent.length === 0) throw new Error("no points");
  }
  return { lines, bytes: answer.length, loadMs: median(load), appendMs: (performance.now() - t0) / APPENDS, appendPoints };
}

(globalThis as Record<string, unknown>).runHistoryBench = runHistoryBench;
