// The usage history: one point per live limit cell per snapshot, kept as JSON lines in the data
// folder and in memory, where it is indexed by cell id for the sparklines, the forecast and the
// history view's charts.
import { fullKind, shownPct, showsUsed } from "./display";
import { allGroups, groupOld, live, type LimitGroup } from "./groups";
import { html, NOTHING, type Html } from "./html";
import type { CommandArgs } from "./commands";
import type { Settings } from "./settings";
import { t } from "./strings";
import {
  finite,
  HistoryReader,
  HistoryStore,
  pointLine,
  HISTORY_DAY_MS,
  HISTORY_RANGES,
  type HistoryPoint,
  type LoadedHistory,
  type Series,
} from "./historyStore";

export * from "./historyStore";

/**
 * The commands that store the history. `onPart`, when the bridge takes it, receives the pieces
 * of a long answer as they arrive, and the answer is then only the last piece.
 */
export type HistoryCommand = "history_read" | "history_append" | "history_replace";
export interface HistoryIo {
  invoke<K extends HistoryCommand>(cmd: K, ...rest: CommandArgs<K>): Promise<unknown>;
}

/**
 * Writes the history file in the order the page asks: each write starts when the one before it
 * has ended. A failed write is reported once per run and not sent again; the points stay in
 * memory, and the promises it gives never reject.
 */
export class HistoryWriter {
  private tail: Promise<void> = Promise.resolve();
  private told = false;

  constructor(
    private io: HistoryIo,
    private report: (e: unknown) => void,
  ) {}

  replace(text: string): Promise<void> {
    return this.queue(() => this.io.invoke("history_replace", { text }));
  }

  append(points: readonly HistoryPoint[]): Promise<void> {
    if (points.length === 0) return this.tail;
    const line = points.map(pointLine).join("\n");
    return this.queue(() => this.io.invoke("history_append", { line }));
  }

  /** Resolves when every write asked for so far has ended. */
  idle(): Promise<void> {
    return this.tail;
  }

  private queue(write: () => Promise<unknown>): Promise<void> {
    const run = this.tail
      .then(write)
      .then(
        () => undefined,
        (e: unknown) => {
          if (this.told) return;
          this.told = true;
          this.report(e);
        },
      );
    this.tail = run;
    return run;
  }
}

/**
 * Reads, prunes and (when needed) rewrites the history file at start-up. A read or a parse
 * that fails on the way loads nothing, so that no rewrite makes a cut history permanent.
 */
export async function loadHistory(io: HistoryIo, writer: HistoryWriter, now: number): Promise<HistoryStore> {
  // The file's text is read as it comes in, so the page never holds all of it at once. Each
  // piece is parsed as it arrives, on the page's own thread: handing the pieces to a worker
  // copies every one of them again, which costs more than their parse.
  const reader = new HistoryReader(now);
  let loaded: LoadedHistory;
  try {
    // The marks are for the start-up benchmark, which splits the load's time by them.
    let first = true;
    const last = await io.invoke("history_read", undefined, (part) => {
      if (first) performance.mark("history-first-piece");
      first = false;
      reader.feed(part);
    });
    performance.mark("history-last-piece");
    reader.feed(typeof last === "string" ? last : "");
    loaded = reader.end();
  } catch {
    loaded = { history: new HistoryStore(), rewrite: null };
  }
  if (loaded.rewrite !== null) await writer.replace(loaded.rewrite);
  return loaded.history;
}

/** The points a snapshot adds: its live cells of every group that is not old, hidden or not. */
export function snapshotPoints(snapshot: Record<string, unknown>, settings: Settings, now: number): HistoryPoint[] {
  if (snapshot.demo === true || !finite(snapshot.at)) return [];
  const at = snapshot.at;
  const out: HistoryPoint[] = [];
  for (const g of allGroups(snapshot, { settings, now })) {
    if (groupOld(g, snapshot)) continue;
    for (const c of live(g)) out.push({ at, id: c.id, left: c.left });
  }
  return out;
}

// ---- the history view ----

const one = (n: number) => n.toFixed(1);

/**
 * An SVG path through the points of a series, placed by `x` of their times and `y` of their
 * levels and written with one decimal: "M" before the first, "L" before every other. A point
 * that lands where the one before it did adds nothing to the line and is left out (a 90-day
 * chart has thousands of minutes to each tenth of its width).
 */
export function linePath(s: Series, x: (at: number) => number, y: (left: number) => number): string {
  const parts: string[] = [];
  let last = "";
  for (let k = 0; k < s.length; k++) {
    const at = `${one(x(s.at[k]!))} ${one(y(s.left[k]!))}`;
    if (at === last) continue;
    parts.push(`${parts.length === 0 ? "M" : "L"}${at}`);
    last = at;
  }
  return parts.join(" ");
}

/** The chart of one cell over the last `days` days, or a note without enough readings. */
export function historyChart(
  id: string,
  days: number,
  history: HistoryStore,
  settings: Settings,
  now: number,
): Html {
  const span = days * HISTORY_DAY_MS;
  const cut = now - span;
  const pts = history.series(id, cut);
  if (pts.length < 2) return html`<div class="note" data-chart-empty>${t("historyEmpty")}</div>`;
  const d = linePath(
    pts,
    (at) => ((at - cut) / span) * 300,
    (left) => 92 - shownPct(settings, left, id) * 0.84,
  );
  const axis = (top: number, label: number) => html`<span class="ax" style="top:${top}%">${label}</span>`;
  const grid = [8, 50, 92].map((y) => html`<line class="gl" x1="0" y1="${y}" x2="300" y2="${y}"/>`);
  const used = showsUsed(settings, id);
  return html`<div class="chartw" data-chart>${axis(8, 100)}${axis(50, 50)}${axis(92, 0)}<svg class="chart" viewBox="0 0 300 100" preserveAspectRatio="none" role="img">${grid}<path class="ln" d="${d}" vector-effect="non-scaling-stroke"/></svg></div><div class="info" data-axis>${t(used ? "historyAxisUsed" : "historyAxisLeft")}</div>`;
}

export interface HistoryViewCtx {
  groups: LimitGroup[];
  groupId: string;
  days: number;
  history: HistoryStore;
  settings: Settings;
  now: number;
}

/** The chosen group, else the first. */
export function chosenGroup(groups: LimitGroup[], id: string): LimitGroup | undefined {
  return groups.find((g) => g.id === id) ?? groups[0];
}

/** The scroll area and footer of the history view, after the drag bar. */
export function historyBody(ctx: HistoryViewCtx): Html {
  const chosen = chosenGroup(ctx.groups, ctx.groupId);
  const groupChips =
    ctx.groups.length > 0
      ? html`<div class="chips" data-hist-groups>${ctx.groups.map(
          (g) =>
            html`<button class="chip${g === chosen ? " on" : ""}" data-do="hist-group" data-group="${g.id}">${g.short}</button>`,
        )}</div>`
      : NOTHING;
  const dayChips = html`<div class="chips" data-hist-days>${HISTORY_RANGES.map(
    (n) =>
      html`<button class="chip${n === ctx.days ? " on" : ""}" data-do="hist-days" data-days="${n}">${t("historyDays", { n })}</button>`,
  )}</div>`;
  const charts = chosen
    ? chosen.cells.map(
        (c) =>
          html`<div class="seth">${fullKind(c.kind)}</div>${historyChart(c.id, ctx.days, ctx.history, ctx.settings, ctx.now)}`,
      )
    : NOTHING;
  return html`<div class="scroll"><section class="tool" data-history><h2>${t("historyTitle")}</h2>${groupChips}${dayChips}${charts}</section></div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button></footer>`;
}
