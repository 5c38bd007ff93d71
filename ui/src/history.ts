// The usage history: one point per live limit cell per snapshot, kept as JSON lines in the data
// folder and in memory, where it is indexed by cell id for the sparklines, the forecast and the
// history view's charts.
import { fullKind, shownPct, showsUsed } from "./display";
import { allGroups, groupOld, live, type LimitGroup } from "./groups";
import { html, NOTHING, type Html } from "./html";
import { toolKeyOf } from "./providers/registry";
import type { CommandArgs } from "./commands";
import type { Settings } from "./settings";
import { t } from "./strings";

export interface HistoryPoint {
  at: number;
  id: string;
  left: number;
}

export const HISTORY_KEEP_DAYS = 90;
export const FUTURE_MS = 300000;
export const HISTORY_DAY_MS = 86400000;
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
  // Adding zero turns a minus zero into zero, as the file will hold it.
  return { at: o.at + 0, id: o.id, left: o.left + 0 };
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

const HEAD = '{"at":';
const ID_SEP = ',"id":"';
const LEFT_SEP = '","left":';
const CLOSE = 125; // "}"
/** Ids that JSON writes as they are: printable ASCII without the quote and the backslash. */
const PLAIN_ID = /^[\x20\x21\x23-\x5b\x5d-\x7e]*$/;
const KNOWN_IDS_MAX = 256;
const MAX_DIGITS = 15;

/** A whole number written as JSON writes it ("0" or no leading zero), from `from` on. */
function digitsAt(text: string, from: number, end: number): { n: number; next: number } | null {
  let n = 0;
  let i = from;
  while (i < end && i - from <= MAX_DIGITS) {
    const c = text.charCodeAt(i);
    if (c < 48 || c > 57) break;
    n = n * 10 + (c - 48);
    i++;
  }
  const count = i - from;
  if (count === 0 || count > MAX_DIGITS || (count > 1 && text.charCodeAt(from) === 48)) return null;
  return { n, next: i };
}

/**
 * Reads the line text[from, end) when it is exactly what `pointLine` writes for whole numbers,
 * without the JSON parser and without cutting the line out (a history holds about a million
 * lines); null for any other line, which then takes the slow way. Ids seen before are shared.
 */
interface KnownIds {
  ids: string[];
  next: number;
}

function compactPointAt(text: string, from: number, end: number, known: KnownIds): HistoryPoint | null {
  if (!text.startsWith(HEAD, from)) return null;
  const at = digitsAt(text, from + HEAD.length, end);
  if (!at || !text.startsWith(ID_SEP, at.next)) return null;
  const idFrom = at.next + ID_SEP.length;
  let id: string | null = null;
  // Snapshots write their cells in the same order each time: try the one after the last first.
  for (let i = 0, k = known.next; i < known.ids.length; i++, k = (k + 1) % known.ids.length) {
    const cand = known.ids[k]!;
    if (text.startsWith(cand, idFrom) && text.startsWith(LEFT_SEP, idFrom + cand.length)) {
      id = cand;
      known.next = (k + 1) % known.ids.length;
      break;
    }
  }
  if (id === null) {
    const idEnd = text.indexOf(LEFT_SEP, idFrom);
    if (idEnd < 0 || idEnd > end) return null;
    id = text.slice(idFrom, idEnd);
    if (!PLAIN_ID.test(id)) return null;
    if (known.ids.length < KNOWN_IDS_MAX) known.ids.push(id);
  }
  const left = digitsAt(text, idFrom + id.length + LEFT_SEP.length, end);
  if (!left || left.next !== end - 1 || text.charCodeAt(left.next) !== CLOSE) return null;
  return { at: at.n, id, left: left.n };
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
  const cut = now - HISTORY_KEEP_DAYS * HISTORY_DAY_MS;
  const ahead = now + FUTURE_MS;
  const points: HistoryPoint[] = [];
  let keptLength = 0;
  let same = true;
  const known: KnownIds = { ids: [], next: 0 };
  for (let from = 0; from < text.length; ) {
    let end = text.indexOf("\n", from);
    if (end < 0) end = text.length;
    const start = from;
    from = end + 1;
    if (end === start) continue;
    let p = compactPointAt(text, start, end, known);
    let length = end - start;
    if (p === null) {
      const line = text.slice(start, end);
      try {
        p = asPoint(JSON.parse(line));
      } catch {
        p = null;
      }
      if (p) {
        const written = pointLine(p);
        if (written !== line) same = false;
        length = written.length;
      }
    } else if (p.left > 100) {
      p = null;
    }
    if (!p || p.at < cut || p.at > ahead) {
      same = false;
      continue;
    }
    keptLength += length + 1;
    points.push(p);
  }
  const whole = same && keptLength === text.length && (text === "" || text.endsWith("\n"));
  return { points, rewrite: whole ? null : fileTextOf(points) };
}

/** The commands that store the history. */
export type HistoryCommand = "history_read" | "history_append" | "history_replace";
export interface HistoryIo {
  invoke<K extends HistoryCommand>(cmd: K, ...args: CommandArgs<K>): Promise<unknown>;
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

/**
 * An SVG path through the points, written with one decimal: "M" before the first, "L" before
 * every other. A point that lands where the one before it did adds nothing to the line and is
 * left out (a 90-day chart has thousands of minutes to each tenth of its width).
 */
export function linePath(points: readonly (readonly [number, number])[]): string {
  const parts: string[] = [];
  let last = "";
  for (const [x, y] of points) {
    const at = `${one(x)} ${one(y)}`;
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
  const pts = history.since(id, cut);
  if (pts.length < 2) return html`<div class="note" data-chart-empty>${t("historyEmpty")}</div>`;
  const d = linePath(
    pts.map((p) => [((p.at - cut) / span) * 300, 92 - shownPct(settings, p.left, id) * 0.84] as const),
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
