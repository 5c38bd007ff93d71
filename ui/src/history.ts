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
  FUTURE_MS,
  HistoryDecoder,
  HISTORY_KEEP_MS,
  HistoryStore,
  HISTORY_DAY_MS,
  HISTORY_RANGES,
  type HistoryPoint,
  type Series,
  type Verdict,
} from "./historyStore";

export * from "./historyStore";

/**
 * The commands that keep the history. `onPart`, when the bridge takes it, receives the pieces
 * of a long answer as they arrive, and the answer is then only the last piece. The native side
 * writes the file: the page sends it points and times, never the file's text.
 */
export type HistoryCommand = "history_read" | "history_append" | "history_rewrite" | "history_drop" | "history_judge";
export interface HistoryIo {
  invoke<K extends HistoryCommand>(cmd: K, ...rest: CommandArgs<K>): Promise<unknown>;
}

/**
 * Asks for the history file's writes in the order the page wants them: each is sent when the
 * one before it has ended. A failed write is reported once per run and not sent again; the
 * points stay in memory, and the promises it gives never reject: they tell whether the write
 * went through. While closed (the file could not be read) it sends nothing; a load that reads
 * the file opens it again.
 */
export class HistoryWriter {
  private tail: Promise<boolean> = Promise.resolve(true);
  private told = false;
  private closed = false;
  /** The times of the points this run has sent, in time order, from 0 to `ownCount`. */
  private own = new Float64Array(64);
  private ownCount = 0;
  /** The stretch every question to the history's reader has spanned so far (see `judge`). */
  private judgedFrom = Infinity;
  private judgedTo = -Infinity;
  /** How many questions to the reader wait for their answer, and whether the last answer said
   * that its verdict may still change with the points that follow. */
  private judging = 0;
  private lastOpen = false;
  /** How many appends this run has sent, and how many of them the last question followed. */
  private appends = 0;
  private appendsJudged = 0;

  constructor(
    private io: HistoryIo,
    private report: (e: unknown) => void,
  ) {}

  /** Has the native side write the file again with the points its reader keeps as of `now`. */
  rewrite(now: number): Promise<boolean> {
    return this.queue(() => this.io.invoke("history_rewrite", { now }));
  }

  append(points: readonly HistoryPoint[]): Promise<boolean> {
    if (points.length === 0) return this.tail.then(() => true);
    const sent = points.map((p) => ({ at: p.at, id: p.id, left: p.left }));
    if (!this.closed) {
      for (const p of points) this.ownAdd(p.at);
      this.appends++;
    }
    return this.queue(() => this.io.invoke("history_append", { points: sent }));
  }

  /**
   * The times of the points this run has sent that lie after `limit` (a snapshot's time and
   * five minutes): written with a clock that has gone back since. They are no longer this run's
   * to drop again, and the file's rewrite as of `now` leaves them out, after the appends that
   * wrote them. Null when there are none, the common case, found in one look, and while
   * closed.
   */
  dropAfter(limit: number, now: number): Set<number> | null {
    // While closed nothing is written: they are dropped once it is open again.
    if (this.closed) return null;
    let k = this.ownCount;
    while (k > 0 && this.own[k - 1]! > limit) k--;
    if (k === this.ownCount) return null;
    const times = new Set(this.own.subarray(k, this.ownCount));
    this.ownCount = k;
    const sent = [...times];
    void this.queue(() => this.io.invoke("history_drop", { now, times: sent }));
    return times;
  }

  /**
   * Asks the history's reader, as of `now`, for its verdict over the stretch the next start
   * would judge, once the writes asked for so far have been sent (the file's own queue runs it
   * after them): the times after `from` and at or before `to` (those of the held points the
   * clock reached), with this run's own points and every stretch asked about before (whose
   * points it may hide or hand out otherwise now). Null when the question fails or its answer
   * is not one: nothing is then known to be hidden. Undefined, and nothing asked, when no held
   * point was reached (`from` after `to`) and nothing was appended since the last question:
   * the file, and so the verdict, is as it was.
   */
  async judge(now: number, from: number, to: number): Promise<Verdict | null | undefined> {
    this.judging++;
    let open = this.lastOpen;
    try {
      // The points of the snapshot that asks, queued right after it asks, go first: the reader
      // judges with them in view, and the stretch takes them in.
      await Promise.resolve();
      if (!(from <= to) && this.appends === this.appendsJudged) return undefined;
      this.appendsJudged = this.appends;
      open = false;
      if (this.ownCount > 0) {
        from = Math.min(from, Math.floor(this.own[0]!) - 1);
        to = Math.max(to, Math.ceil(this.own[this.ownCount - 1]!));
      }
      this.judgedFrom = from = Math.min(from, this.judgedFrom);
      this.judgedTo = to = Math.max(to, this.judgedTo);
      // No stretch yet (no point reached, none of this run's): nothing to judge.
      if (!(from < to)) return { hidden: new Map(), from, to };
      await this.tail;
      const verdict = verdictOf(await this.io.invoke("history_judge", { now, from, to }), from, to);
      open = verdict?.open ?? false;
      return verdict;
    } catch {
      return null;
    } finally {
      if (--this.judging === 0) this.lastOpen = open;
    }
  }

  /**
   * Whether the reader's verdict may change with the next snapshot's points: its last answer
   * said so, or a question still waits for its answer. The next snapshot then asks again, if
   * it appends points.
   */
  get judgeOpen(): boolean {
    return this.judging > 0 || this.lastOpen;
  }

  /** Whether it sends nothing now (the file could not be read). */
  get isClosed(): boolean {
    return this.closed;
  }

  /** Sends nothing until opened again: the file stays as it is. */
  close(): void {
    this.closed = true;
  }

  /** Sends the writes asked for from now on. */
  open(): void {
    this.closed = false;
  }

  /** Resolves when every write asked for so far has ended. */
  idle(): Promise<void> {
    return this.tail.then(() => undefined);
  }

  /** Notes the time of a point sent, in its place in time order (nearly always the end). */
  private ownAdd(at: number): void {
    if (this.ownCount > 0 && this.own[this.ownCount - 1] === at) return;
    if (this.ownCount === this.own.length) {
      const grown = new Float64Array(this.own.length * 2);
      grown.set(this.own);
      this.own = grown;
    }
    let k = this.ownCount++;
    while (k > 0 && this.own[k - 1]! > at) {
      this.own[k] = this.own[k - 1]!;
      k--;
    }
    this.own[k] = at;
  }

  private queue(write: () => Promise<unknown>): Promise<boolean> {
    if (this.closed) return this.tail.then(() => false);
    const run = this.tail
      .then(write)
      .then(
        () => true,
        (e: unknown) => {
          if (!this.told) {
            this.told = true;
            this.report(e);
          }
          return false;
        },
      );
    this.tail = run;
    return run;
  }
}

/** The most points the history's reader names as hidden in one answer. */
const HIDDEN_MAX = 65536;

/**
 * The reader's answer over the stretch from `from` to `to`, `{"hidden": [[id, at], ...],
 * "open": bool}`: which points it hides, and whether the points that follow may judge them
 * otherwise; null for anything else.
 */
function verdictOf(answer: unknown, from: number, to: number): (Verdict & { open: boolean }) | null {
  if (typeof answer !== "object" || answer === null) return null;
  const { hidden: list, open } = answer as { hidden?: unknown; open?: unknown };
  if (!Array.isArray(list) || list.length > HIDDEN_MAX || typeof open !== "boolean") return null;
  const hidden = new Map<string, Set<number>>();
  for (const item of list) {
    if (!Array.isArray(item) || item.length !== 2) return null;
    const [id, at] = item as unknown[];
    if (typeof id !== "string" || !finite(at)) return null;
    let times = hidden.get(id);
    if (times === undefined) hidden.set(id, (times = new Set()));
    times.add(at);
  }
  return { hidden, from, to, open };
}

/**
 * The longest stretch, in milliseconds, for which reading the history holds the page's thread:
 * between two stretches the page draws, takes snapshots and answers clicks.
 */
export const HISTORY_SLICE_MS = 12;

/** The page's clock for the stretches of the history's reading (tests give their own). */
export type SliceClock = () => number;
const pageClock: SliceClock = () => performance.now();

/** The waits of `nextTask`, in order, and the channel whose messages end them. */
const waits: (() => void)[] = [];
let turns: MessagePort | null = null;

/**
 * Lets the page's other tasks run: resolves in a task of its own. The wait goes through a
 * message to a channel of the page's own, whose task sets a timer: a timer set from a timer's
 * task waits at least 4 ms once such timers nest five deep, and a second while the page is
 * hidden (as the panel is, most of the time), where one set from a message's task waits for
 * nothing; and the timer lets the page's own timers take their turns between the waits, which
 * a chain of messages alone does not in every engine.
 */
function nextTask(): Promise<void> {
  if (turns === null) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => setTimeout(waits.shift()!, 0);
    turns = channel.port2;
  }
  const port = turns;
  return new Promise((go) => {
    waits.push(go);
    port.postMessage(null);
  });
}

/**
 * Loads the history the native side reads from the file and prunes as of `now` (see
 * `HistoryDecoder`), in stretches of at most HISTORY_SLICE_MS: the pieces of its answer are
 * only queued as they arrive, and decoded a stretch at a time in tasks of their own, so a long
 * history never holds the page. A piece is kept off the wire until the decoder begins it (see
 * `PartHandler`), so only a few wait at a time. An answer that comes whole (no history, or one
 * short enough for one piece) is read as it comes; one in pieces waits for `begin` (the page's
 * first drawing) before its reading begins. A read that fails on the way loads nothing, and
 * `unread` says why (the native side's reason); an answer that is no history loads nothing
 * either. `rewrite` tells whether the file must be written again. `seen`, when given, hears of
 * the cells of the points read so far whenever there are more of them.
 */
export async function readHistory(
  io: HistoryIo,
  now: number,
  clock: SliceClock = pageClock,
  seen?: (ids: string[]) => void,
  begin: Promise<void> = Promise.resolve(),
): Promise<{ history: HistoryStore; rewrite: boolean; unread: string | null }> {
  const decoder = new HistoryDecoder();
  /** What keeps each piece taken and not yet begun, oldest first. */
  const held: (() => void)[] = [];
  const letGo = (all: boolean) => {
    while (held.length > (all ? 0 : decoder.waiting)) held.shift()!();
  };
  let arrived: () => void = () => undefined;
  const arrival = () => new Promise<void>((go) => (arrived = go));
  let parts = 0;
  let over = false;
  let failed = false;
  let unread = "";
  // The marks are for the start-up benchmark, which splits the load's time by them.
  void io
    .invoke("history_read", { now }, (part) => {
      if (parts++ === 0) performance.mark("history-first-piece");
      decoder.take(part);
      arrived();
      return new Promise<void>((go) => held.push(go));
    })
    .then(
      (last) => {
        performance.mark("history-last-piece");
        decoder.take(typeof last === "string" ? last : "");
      },
      (e: unknown) => {
        failed = true;
        unread = e instanceof Error ? e.message : String(e);
      },
    )
    .finally(() => {
      over = true;
      arrived();
    });
  try {
    if (parts === 0 && !over) await arrival();
    if (parts > 0) await begin;
    let cells = 0;
    for (;;) {
      if (failed) break;
      const until = clock() + HISTORY_SLICE_MS;
      const all = decoder.read(() => clock() >= until);
      letGo(false);
      const ids = seen ? decoder.ids() : [];
      if (ids.length > cells) {
        cells = ids.length;
        seen?.(ids);
      }
      if (!all) {
        await nextTask();
        continue;
      }
      if (over) break;
      await arrival();
      // The pieces come in tasks of the bridge, several back to back: reading them there would
      // add up to one long stretch. The reading goes on in a task of its own.
      await nextTask();
    }
  } finally {
    letGo(true);
  }
  if (failed) return { history: new HistoryStore(), rewrite: false, unread };
  const done = decoder.finish();
  performance.mark("history-decoded");
  return { history: done?.history ?? new HistoryStore(), rewrite: done?.rewrite ?? false, unread: null };
}

/**
 * What a snapshot's time (`at`) does to the history before its points join it, where a clock
 * set back would put them before points already there: the points after it and five minutes
 * are held aside until the clock reaches them, but those this run wrote are dropped from the
 * history and the file (written with the clock before it went back: the spell of a clock ahead,
 * which the time service ends). The points held that the clock has reached were written by an
 * earlier run (this run's own are dropped, not held, while the file reads): they stay out of
 * the history until the history's reader, as of this snapshot's time, has given its verdict
 * over the stretch the next start would judge (see `HistoryWriter.judge`: a spell of a wrong
 * clock, judged by the points on both sides of it, this run's included). The history then
 * charts what the reader hands out, of those points and of this run's, and keeps apart those
 * it hides (see `HistoryStore.judged`), and `back` hears of it. While the verdict may still
 * change with the points that follow, the next snapshot asks again. When the question fails
 * none is hidden. Answers what settles once the verdict is in; null when there was no question.
 */
export function historyClock(history: HistoryStore, writer: HistoryWriter, at: unknown, back?: () => void): Promise<void> | null {
  if (!finite(at)) return null;
  const limit = at + FUTURE_MS;
  const own = writer.dropAfter(limit, at);
  history.holdAside(limit, own === null ? undefined : (t) => own.has(t));
  const reached = history.reach(limit);
  if (reached === null && !writer.judgeOpen) return null;
  // While the file cannot be read there is no reader to ask, and the points held are this
  // run's own, which it does not drop meanwhile.
  if (writer.isClosed) {
    if (reached !== null) history.bringBack(reached, null);
    return null;
  }
  return writer.judge(at, reached?.from ?? Infinity, reached?.to ?? -Infinity).then((verdict) => {
    if (verdict === undefined) return;
    history.judged(reached, verdict);
    back?.();
  });
}

/** The points of a snapshot that came while the history was loading, and the snapshot's time. */
export interface ArrivedPoints {
  at: unknown;
  points: HistoryPoint[];
}

/** The history as loaded: its points, and why the file could not be read (null when it was). */
export interface LoadedHistory {
  history: HistoryStore;
  unread: string | null;
}

/**
 * Loads the history at start-up, in stretches (see `readHistory`), and has the native side write
 * the file again when its reading of it says so. A rewrite that fails has the file read again:
 * where the native side refused it for want of a copy of what the file holds, it writes the
 * file no more, and that read fails with the reason, as for a file that cannot be read; the
 * later loads try it again. The points of snapshots that come meanwhile
 * are queued in `arrived` by the caller, which neither writes them nor adds them anywhere: they
 * join the history here as each snapshot would have added them (first holding aside the points
 * after a snapshot from a clock set back, see `historyClock`), and are appended to the file
 * after any rewrite: the native side takes the writes in the order they are sent. A file that cannot be read is not
 * written at all: the writer is closed, and the queued points stay queued for a later load,
 * which writes them once the file reads; the queue keeps no snapshot older than the history
 * keeps its points. The history it gives is then `kept` as it is, when given (the history of
 * the loads before, to which the caller added the queued points as they came), else the queued
 * points alone. Once the file reads, the history it gives is the file's, with every queued
 * point; the queue is then empty. `seen` and `begin` are as for `readHistory`; `back` as for
 * `historyClock`.
 */
export async function loadHistory(
  io: HistoryIo,
  writer: HistoryWriter,
  now: number,
  arrived: ArrivedPoints[] = [],
  clock: SliceClock = pageClock,
  seen?: (ids: string[]) => void,
  begin?: Promise<void>,
  kept?: HistoryStore,
  back?: () => void,
): Promise<LoadedHistory> {
  const read = await readHistory(io, now, clock, seen, begin);
  let { history, unread } = read;
  // A closed writer sends nothing: the points stay queued for the load that reads the file.
  if (unread === null) writer.open();
  else writer.close();
  if (read.rewrite && !(await writer.rewrite(now))) {
    ({ history, unread } = await readHistory(io, now, clock));
    if (unread !== null) writer.close();
  }
  // What the history's reader would drop at once is not worth keeping for it.
  const cut = now - HISTORY_KEEP_MS;
  let k = 0;
  for (const snapshot of arrived) if (!(finite(snapshot.at) && snapshot.at < cut)) arrived[k++] = snapshot;
  arrived.length = k;
  if (unread !== null && kept) return { history: kept, unread };
  for (const { at, points } of arrived) {
    void historyClock(history, writer, at, back);
    history.add(points);
    void writer.append(points);
  }
  if (unread === null) arrived.length = 0;
  return { history, unread };
}

/**
 * What says that the history file cannot be read now, with the native side's reason: nothing is
 * written to it until a later snapshot's load reads it.
 */
export function historyUnreadNote(why: string | null): Html {
  if (why === null) return NOTHING;
  return html`<div class="saveno" data-history-unread role="alert"><div class="warnline">${t("historyUnreadable")}</div><div class="detail" data-history-why>${why}</div></div>`;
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
  /** Whether the history is still loading: no chart and no note about it until it is there. */
  loading?: boolean;
  /** Why the history file cannot be read, when it cannot. */
  unread?: string | null;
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
  const chart = (id: string) =>
    ctx.loading ? NOTHING : historyChart(id, ctx.days, ctx.history, ctx.settings, ctx.now);
  const charts = chosen
    ? chosen.cells.map((c) => html`<div class="seth">${fullKind(c.kind)}</div>${chart(c.id)}`)
    : NOTHING;
  return html`<div class="scroll"><section class="tool" data-history><h2>${t("historyTitle")}</h2>${historyUnreadNote(ctx.unread ?? null)}${groupChips}${dayChips}${charts}</section></div><footer><span class="sub"></span><button class="iconb" data-do="back">${t("back")}</button></footer>`;
}
