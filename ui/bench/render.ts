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
  /** Of the render: the style of the new nodes, then their layout. */
  styleMs: number | null;
  layoutMs: number | null;
  groups: number;
  bytes: number;
}

/**
 * Times `BATCH` runs of `f` together and answers the time per run: some engines (WebKit) give
 * pages a clock in whole milliseconds, too coarse for one render.
 */
const BATCH = 10;
function perRun(f: () => void): number {
  const t0 = performance.now();
  for (let k = 0; k < BATCH; k++) f();
  return (performance.now() - t0) / BATCH;
}

export function runBench(rounds: number): BenchResult {
  const snapshot = fullSnapshot(Date.now());
  const settings = { cardOrder: ["c", "x"], used: ["x"] };
  const app = typeof document !== "undefined" ? document.getElementById("app") : null;
  const g: number[] = [];
  const m: number[] = [];
  const r: number[] = [];
  const d: number[] = [];
  const st: number[] = [];
  let bytes = 0;
  let groups = 0;
  const samples = Math.max(1, Math.round(rounds / BATCH));
  for (let i = 0; i < samples + WARM_UP / BATCH; i++) {
    const gs = perRun(() => {
      groups = allGroups(snapshot, { settings, now: Date.now() }).length;
    });
    const ms = perRun(() => {
      bytes = markup(snapshot, settings).length;
    });
    let rs = 0;
    let ds = 0;
    let ss = 0;
    if (app) {
      // Markup and the assignment, without layout: a later assignment drops the layout due.
      ds = perRun(() => {
        app.innerHTML = markup(snapshot, settings);
      }) - ms;
      // A computed style brings every element's style up to date, without layout.
      ss = perRun(() => {
        app.innerHTML = markup(snapshot, settings);
        void getComputedStyle(app.lastElementChild ?? app).color;
      }) - ms - ds;
      rs = perRun(() => {
        app.innerHTML = markup(snapshot, settings);
        void app.offsetHeight; // include style and layout
      });
    }
    if (i < WARM_UP / BATCH) continue;
    g.push(gs);
    m.push(ms);
    r.push(rs);
    d.push(ds);
    st.push(ss);
  }
  const styleMs = app ? median(st) : null;
  const renderMs = app ? median(r) : null;
  const domMs = app ? median(d) : null;
  const layoutMs = app ? median(r.map((x, k) => x - m[k]! - d[k]! - st[k]!)) : null;
  return { groupsMs: median(g), markupMs: median(m), renderMs, domMs, styleMs, layoutMs, groups, bytes };
}

(globalThis as Record<string, unknown>).runBench = runBench;
