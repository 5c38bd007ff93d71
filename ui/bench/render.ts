// The render of the main view for a snapshot with all 14 sources: groups, markup, and (in the
// browser) the assignment to the page. Exposes `runBench(rounds)` answering the median times.
import { dragBar } from "../src/frame";
import { allGroups } from "../src/groups";
import { mainBody } from "../src/mainView";
import "./history";
import { mainCtxOf } from "../test/fixtures/mainCtx";
import { fullSnapshot } from "../test/fixtures/snapshots";

const WARM_UP = 100;

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

function markup(snapshot: Record<string, unknown>, settings: Record<string, unknown>): string {
  const now = Date.now();
  const ctx = mainCtxOf(snapshot, settings, now);
  return dragBar({ settings, pinned: false }).text + mainBody(ctx).text;
}

export interface BenchResult {
  groupsMs: number;
  markupMs: number;
  renderMs: number | null;
  domMs: number | null;
  groups: number;
  bytes: number;
}

export function runBench(rounds: number): BenchResult {
  const snapshot = fullSnapshot(Date.now());
  const settings = { cardOrder: ["c", "x"], used: ["x"] };
  const app = typeof document !== "undefined" ? document.getElementById("app") : null;
  const g: number[] = [];
  const m: number[] = [];
  const r: number[] = [];
  const d: number[] = [];
  let bytes = 0;
  let groups = 0;
  for (let i = 0; i < rounds + WARM_UP; i++) {
    const t0 = performance.now();
    groups = allGroups(snapshot, { settings, now: Date.now() }).length;
    const t1 = performance.now();
    const text = markup(snapshot, settings);
    const t2 = performance.now();
    let tDom = t2;
    if (app) {
      app.innerHTML = text;
      tDom = performance.now();
      void app.offsetHeight; // include style and layout
    }
    const t3 = performance.now();
    bytes = text.length;
    if (i < WARM_UP) continue;
    g.push(t1 - t0);
    m.push(t2 - t1);
    r.push(t3 - t1);
    d.push(tDom - t2);
  }
  return { groupsMs: median(g), markupMs: median(m), renderMs: app ? median(r) : null, domMs: app ? median(d) : null, groups, bytes };
}

(globalThis as Record<string, unknown>).runBench = runBench;
