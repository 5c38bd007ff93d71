// The usage history: one point per live limit cell per snapshot, kept as JSON lines in the data
// folder and in memory, where it is indexed by cell id for the sparklines, the forecast and the
// history view's charts.
import { fullKind, shownPct, showsUsed } from "./display";
import { allGroups, groupOld, live, type LimitGroup } from "./groups";
import { html, NOTHING, type Html } from "./html";
import { toolKeyOf } from "./providers/registry";
import type { Settings } from "./settings";
import { t } from "./strings";

export interface HistoryPoint {
  at: number;
  id: string;
  left: number;
}

export const HISTORY_KEEP_DAYS = 90;
export const FUTURE_MS = 300000;
const DAY_MS = 86400000;
export const HISTORY_RANGES = [7, 30, 90] as const;

function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A parsed line as a point, when it is one: an object with a time, an id and a level. */
export function asPoint(v: unknown): HistoryPoint | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (!finite(o.at) || typeof o.id !== "string" || !finite(o.left)) return null;
  if (o.left < 0 || o.left > 100) return null;
  return { at: o.at, id: o.id, left: o.left };
}

export function pointLine(p: HistoryPoint): string {
  return JSON.stringify({ at: p.at, id: p.id, left: p.left });
}

/**
 * The points in the order they were recorded, and the same points by cell id. Recording keeps
 * the list close to time order: no point lies more than five minutes after a later one, because
 * a snapshot from a clock set back first drops every point more than five minutes after it.
 */
export class HistoryStore {
  private list: HistoryPoint[] = [];
  private byId = new Map<string, HistoryPoint[]>();

  constructor(points: readonly HistoryPoint[] = []) {
    this.add(points);
  }

  get points(): readonly HistoryPoint[] {
    return this.list;
  }

  get size(): number {
    return this.list.length;
  }

  add(points: readonly HistoryPoint[]): void {
    for (const p of points) {
      this.list.push(p);
      let own = this.byId.get(p.id);
      if (!own) this.byId.set(p.id, (own = []));
      own.push(p);
    }
  }

  /** The points of a cell with `at` at or after `cut`, in recorded order. */
  since(id: string, cut: number): HistoryPoint[] {
    const own = this.byId.get(id);
    if (!own) return [];
    let i = own.length;
    // Walking back, a point more than five minutes before the cut ends the search: every
    // earlier point lies at most five minutes after it.
    while (i > 0 && own[i - 1]!.at >= cut - FUTURE_MS) i--;
    return own.slice(i).filter((p) => p.at >= cut);
  }

  /** Whether some point lies after `limit`. */
  hasAfter(limit: number): boolean {
    for (let i = this.list.length - 1; i >= 0; i--) {
      const at = this.list[i]!.at;
      if (at > limit) return true;
      if (at < limit - FUTURE_MS) return false;
    }
    return false;
  }

  /** Drops every point after `limit`; answers whether any went. */
  dropAfter(limit: number): boolean {
    if (!this.hasAfter(limit)) return false;
    const kept = this.list.filter((p) => p.at <= limit);
    this.list = [];
    this.byId.clear();
    this.add(kept);
    return true;
  }

  /** The tool keys that have points. */
  toolKeys(): Set<string> {
    return new Set([...this.byId.keys()].map(toolKeyOf));
  }

  /** The file's text: one line per point, each ended by a line feed; "" without points. */
  fileText(): string {
    return fileTextOf(this.list);
  }
}

function fileTextOf(points: readonly HistoryPoint[]): string {
  if (points.length === 0) return "";
  return points.map(pointLine).join("\n") + "\n";
}

export interface LoadedHistory {
  points: HistoryPoint[];
  /** The text to write back when the file must be rewritten. */
  rewrite: string | null;
}

/**
 * Reads the file's text: keeps the points from the last 90 days that are not more than five
 * minutes ahead, and asks for a rewrite when something was dropped, a line was not written
 * compactly, or the last line lacks its line feed (the next append would glue onto it).
 */
export function parseHistory(text: string, now: number): LoadedHistory {
  const cut = now - HISTORY_KEEP_DAYS * DAY_MS;
  const ahead = now + FUTURE_MS;
  const points: HistoryPoint[] = [];
  let keptLength = 0;
  let same = true;
  for (const line of text.split("\n")) {
    if (line === "") continue;
    let p: HistoryPoint | null = null;
    try {
      p = asPoint(JSON.parse(line));
    } catch {
      p = null;
    }
    if (!p || p.at < cut || p.at > ahead) {
      same = false;
      continue;
    }
    const compact = pointLine(p);
    if (compact !== line) same = false;
    keptLength += compact.length + 1;
    points.push(p);
  }
  const whole = same && keptLength === text.length && (text === "" || text.endsWith("\n"));
  return { points, rewrite: whole ? null : fileTextOf(points) };
}

/** The commands that store the history. */
export interface HistoryIo {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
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
    return this.queue("history_replace", { text });
  }

  append(points: readonly HistoryPoint[]): Promise<void> {
    if (points.length === 0) return this.tail;
    return this.queue("history_append", { line: points.map(pointLine).join("\n") });
  }

  /** Resolves when every write asked for so far has ended. */
  idle(): Promise<void> {
    return this.tail;
  }

  private queue(cmd: string, args: Record<string, unknown>): Promise<void> {
    const run = this.tail
      .then(() => this.io.invoke(cmd, args))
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

/** Reads, prunes and (when needed) rewrites the history file at start-up. */
export async function loadHistory(io: HistoryIo, writer: HistoryWriter, now: number): Promise<HistoryStore> {
  let text: unknown = "";
  try {
    text = await io.invoke("history_read");
  } catch {
    text = "";
  }
  const loaded = parseHistory(typeof text === "string" ? text : "", now);
  if (loaded.rewrite !== null) await writer.replace(loaded.rewrite);
  return new HistoryStore(loaded.points);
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

/** The chart of one cell over the last `days` days, or a note without enough readings. */
export function historyChart(
  id: string,
  days: number,
  history: HistoryStore,
  settings: Settings,
  now: number,
): Html {
  const span = days * DAY_MS;
  const cut = now - span;
  const pts = history.since(id, cut);
  if (pts.length < 2) return html`<div class="note" data-chart-empty>${t("historyEmpty")}</div>`;
  const d = pts
    .map((p, i) => {
      const x = ((p.at - cut) / span) * 300;
      const y = 92 - shownPct(settings, p.left, id) * 0.84;
      return `${i === 0 ? "M" : "L"}${one(x)} ${one(y)}`;
    })
    .join(" ");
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
