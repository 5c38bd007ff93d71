// The history benchmark: loading and pruning a 90-day history of 10 cells at one point a minute
// (about 1.3 million lines), and adding one snapshot's points. Exposes `runHistoryBench(rounds)`.
import { HISTORY_DAY_MS, HistoryStore, parseHistory, pointLine, snapshotPoints } from "../src/history";
import { fullSnapshot } from "../test/fixtures/snapshots";

const CELLS = 10;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

/** A file as the page writes it: one compact line per cell per minute, oldest first. */
export function historyFile(now: number, days: number): string {
  const lines: string[] = [];
  const last = now - (now % 60000);
  for (let at = last - days * HISTORY_DAY_MS + 60000; at <= last; at += 60000) {
    for (let c = 0; c < CELLS; c++) lines.push(pointLine({ at, id: `c:cell${c}`, left: (at / 60000 + c) % 101 }));
  }
  return lines.join("\n") + "\n";
}

export interface HistoryBenchResult {
  lines: number;
  bytes: number;
  loadMs: number;
  /** The mean over a run of snapshots. */
  appendMs: number;
  appendPoints: number;
}

export function runHistoryBench(rounds: number): HistoryBenchResult {
  const now = Date.now();
  // Half an hour of the oldest minutes fall out of the 90 days by the time the file is read.
  const text = historyFile(now, 90);
  const load: number[] = [];
  let store = new HistoryStore();
  let lines = 0;
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    const loaded = parseHistory(text, now + 30 * 60000);
    store = loaded.history;
    load.push(performance.now() - t0);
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
    const line = points.map(pointLine).join("\n");
    appendPoints = points.length;
    if (line.length === 0) throw new Error("no points");
  }
  return { lines, bytes: text.length, loadMs: median(load), appendMs: (performance.now() - t0) / APPENDS, appendPoints };
}

(globalThis as Record<string, unknown>).runHistoryBench = runHistoryBench;
