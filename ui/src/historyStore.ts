// The usage history's points in memory and the decoder of the history the native side reads.

export interface HistoryPoint {
  at: number;
  id: string;
  left: number;
}

export const FUTURE_MS = 300000;
export const HISTORY_DAY_MS = 86400000;
/** How long a point is kept: the history's reader drops the points older than this. */
export const HISTORY_KEEP_MS = 90 * HISTORY_DAY_MS;
export const HISTORY_RANGES = [7, 30, 90] as const;

/** Whether a value is a finite number. */
export function finite(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** A cell's levels: one byte each while every level is a whole number, doubles otherwise. */
export type Levels = Uint8Array | Float64Array;

const FIRST_ROOM = 16;

/** Whether more than a quarter of an array's room is unused: worth a copy to give it back. */
function mostlyUnused(used: number, room: number): boolean {
  return room - used > room / 4;
}

/**
 * The room an array of `room` grows to for `size`: twice as much, or a quarter more than asked
 * when that is more (many points at once: the points that come next need no copy of them all
 * again).
 */
function roomFor(room: number, size: number): number {
  return Math.max(FIRST_ROOM, room * 2, size + (size >> 2));
}

/** The index of the first of the times from `lo` to `hi` (in time order) after `limit`. */
function afterIn(at: Float64Array, lo: number, hi: number, limit: number): number {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (at[mid]! <= limit) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Sorts the times from `lo` to `hi`, and the levels with them, by merging the stretches already
 * in time order pair by pair; points of the same time keep their order.
 */
function sortRuns(at: Float64Array, left: Levels, lo: number, hi: number): void {
  let runs: number[] = [lo];
  for (let k = lo + 1; k < hi; k++) if (at[k]! < at[k - 1]!) runs.push(k);
  runs.push(hi);
  const spareAt = new Float64Array(hi - lo);
  const spareLeft = left instanceof Uint8Array ? new Uint8Array(hi - lo) : new Float64Array(hi - lo);
  while (runs.length > 2) {
    const next: number[] = [];
    for (let r = 0; r + 1 < runs.length; r += 2) {
      next.push(runs[r]!);
      if (r + 2 < runs.length) mergeRuns(at, left, runs[r]!, runs[r + 1]!, runs[r + 2]!, spareAt, spareLeft, lo);
    }
    next.push(hi);
    runs = next;
  }
}

/** Merges the stretches in time order from `a` to `m` and from `m` to `b` into one, in place,
 * with the first copied out to the spare arrays (from `base` on) meanwhile. */
function mergeRuns(at: Float64Array, left: Levels, a: number, m: number, b: number, spareAt: Float64Array, spareLeft: Levels, base: number): void {
  // Already in order where they meet: nothing to do.
  if (at[m - 1]! <= at[m]!) return;
  const s = a - base;
  spareAt.set(at.subarray(a, m), s);
  spareLeft.set(left.subarray(a, m), s);
  let i = s;
  const iEnd = s + (m - a);
  let j = m;
  let k = a;
  while (i < iEnd && j < b) {
    // Of the same time, the one of the first stretch first: it came first.
    if (spareAt[i]! <= at[j]!) {
      at[k] = spareAt[i]!;
      left[k++] = spareLeft[i++]!;
    } else {
      at[k] = at[j]!;
      left[k++] = left[j++]!;
    }
  }
  while (i < iEnd) {
    at[k] = spareAt[i]!;
    left[k++] = spareLeft[i++]!;
  }
}

/**
 * Growable storage of one cell's points: times and levels side by side, no object per point,
 * in time order (points of the same time in the order they came). A point may come before
 * points already there (a file whose appends were made by clocks that disagreed, a snapshot of
 * a clock set back a little, held points coming back): it is put at the end and the cell notes
 * where its order breaks; `settle` puts every such point in its place in one pass, before
 * anything reads the cell.
 */
class CellSeries {
  at = new Float64Array(FIRST_ROOM);
  // Snapshots write whole levels, so a byte holds each; the first level that is not whole
  // widens the cell to doubles, so that every level is kept exactly as it was read.
  left: Levels = new Uint8Array(FIRST_ROOM);
  n = 0;
  /** Where the points still there begin: those before it were taken from the head (the held
   * points that came back); always 0 in the store proper, which only loses its tail. */
  head = 0;
  /** The first point that lies before the one ahead of it, -1 while the cell is in time
   * order. */
  broken = -1;

  constructor(readonly id: string) {}

  push(at: number, left: number): void {
    if (this.n === this.at.length) this.resize(roomFor(this.n - this.head, this.n - this.head + 1));
    if (this.left instanceof Uint8Array && !Number.isInteger(left)) this.widen();
    const n = this.n;
    if (n > this.head && at < this.at[n - 1]! && this.broken < 0) this.broken = n;
    this.at[n] = at;
    this.left[n] = left;
    this.n = n + 1;
  }

  /** Adds the points from `from` to `to` of these arrays, in time order, in one copy. */
  append(at: Float64Array, left: Levels, from: number, to: number): void {
    const count = to - from;
    if (count <= 0) return;
    if (this.n + count > this.at.length) this.resize(roomFor(this.n - this.head, this.n - this.head + count));
    if (this.left instanceof Uint8Array && !(left instanceof Uint8Array)) this.widen();
    if (this.n > this.head && at[from]! < this.at[this.n - 1]! && this.broken < 0) this.broken = this.n;
    this.at.set(at.subarray(from, to), this.n);
    this.left.set(left.subarray(from, to), this.n);
    this.n += count;
  }

  /**
   * Puts the points that came before points already there in their places, in one pass over
   * the part they touch (the points from the first of them on, with those before it that lie
   * after the earliest of them): the points that lie at or after every point before them stay,
   * closed up; the others (the late ones) are taken out, put in order themselves, and merged
   * back. Points of the same time keep the order they came in. Points that came in order cost
   * nothing; a few late ones, or a stretch of them, cost a pass over that part and the sorting
   * of the late ones alone.
   */
  settle(): void {
    const first = this.broken;
    if (first < 0) return;
    this.broken = -1;
    const at = this.at;
    const left = this.left;
    const n = this.n;
    let earliest = Infinity;
    for (let k = first; k < n; k++) if (at[k]! < earliest) earliest = at[k]!;
    // The points before the break are in order: those up to the earliest later one stay.
    const lo = afterIn(at, this.head, first, earliest);
    const size = n - lo;
    const late = new CellSeries(this.id);
    late.at = new Float64Array(size);
    late.left = left instanceof Uint8Array ? new Uint8Array(size) : new Float64Array(size);
    let kept = lo;
    let last = -Infinity;
    for (let k = lo; k < n; k++) {
      const t = at[k]!;
      if (t >= last) {
        at[kept] = t;
        left[kept++] = left[k]!;
        last = t;
      } else late.push(t, left[k]!);
    }
    // The late ones in order: as these are when few (nearly always), else by their stretches.
    if (late.broken >= 0) {
      if (late.n > size >> 1) {
        late.broken = -1;
        sortRuns(late.at, late.left, 0, late.n);
      } else late.settle();
    }
    // Merged from the end, where the late ones left room: of the same time, the one kept first.
    let i = kept - 1;
    let j = late.n - 1;
    for (let k = n - 1; j >= 0; k--) {
      if (i >= lo && at[i]! > late.at[j]!) {
        at[k] = at[i]!;
        left[k] = left[i--]!;
      } else {
        at[k] = late.at[j]!;
        left[k] = late.left[j--]!;
      }
    }
  }

  /** Gives back the room no point uses (the points taken from the head included), when it is a
   * good part of it. */
  trim(): void {
    this.settle();
    if (this.head > 0) {
      this.at.copyWithin(0, this.head, this.n);
      this.left.copyWithin(0, this.head, this.n);
      this.n -= this.head;
      this.head = 0;
    }
    if (mostlyUnused(this.n, this.at.length)) this.resize(this.n);
  }

  /** The index of the first point from `head` on that lies after `limit` (the cell settled). */
  after(limit: number): number {
    return afterIn(this.at, this.head, this.n, limit);
  }

  /** The index of the first point from `head` on at or after `cut` (the cell settled). */
  from(cut: number): number {
    let lo = this.head;
    let hi = this.n;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.at[mid]! < cut) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  widen(): void {
    const wide = new Float64Array(this.at.length);
    wide.set(this.left);
    this.left = wide;
  }

  resize(size: number): void {
    const broken = this.broken < 0 ? -1 : this.broken - this.head;
    const at = new Float64Array(size);
    at.set(this.at.subarray(this.head, this.n));
    this.at = at;
    const left = this.left instanceof Uint8Array ? new Uint8Array(size) : new Float64Array(size);
    left.set(this.left.subarray(this.head, this.n));
    this.left = left;
    this.n -= this.head;
    this.head = 0;
    this.broken = broken;
  }
}

/**
 * Points taken from those held aside, as the clock reached them, waiting to come back to the
 * store that held them (see `HistoryStore.reach`): per cell, its points in time order.
 * `from` and `to` span their times: every one lies after `from` and at or before `to`.
 */
export class ReachedPoints {
  readonly cells: { c: number; at: Float64Array; left: Levels }[] = [];
  from = Infinity;
  to = -Infinity;
}

/**
 * Which points of their cells the history's reader hides (by cell id, their times): the
 * points of a spell of a wrong clock, which the page does not chart.
 */
export type HiddenPoints = ReadonlyMap<string, ReadonlySet<number>>;

/**
 * The reader's verdict over a stretch of time: of the points whose times lie after `from` and
 * at or before `to`, it hides those `hidden` names and hands out the rest.
 */
export interface Verdict {
  hidden: HiddenPoints;
  from: number;
  to: number;
}

/** A cell's points over a stretch of time: times and levels in time order. */
export interface Series {
  at: Float64Array;
  left: Levels;
  length: number;
}

const EMPTY_SERIES: Series = { at: new Float64Array(0), left: new Float64Array(0), length: 0 };
const MAX_CELLS = 0xffff;

/**
 * The points, kept by cell id: per cell its times and levels in typed arrays, in time order
 * (see `CellSeries`), whatever order they came in. Points that lie ahead of the clock are held
 * aside (see `hold`): kept, but nothing that reads the store sees them until the clock reaches
 * them.
 */
export class HistoryStore {
  private cells: CellSeries[] = [];
  private byId = new Map<string, number>();
  /** The points held aside for lying ahead of the clock, by the same cell numbers. */
  private held: (CellSeries | undefined)[] = [];
  /** The points the history's reader hides, by the same cell numbers: kept apart, as a later
   * verdict over their stretch may hand them out after all. */
  private hidden: (CellSeries | undefined)[] = [];
  /** The latest limit the points were held aside by: points after it come back only once a
   * later limit reaches them. */
  private limit = Infinity;

  constructor(points: readonly HistoryPoint[] = []) {
    this.add(points);
  }

  /** Every point, as objects (a copy): each cell's in its order, which is time order, and the
   * cells' merged by time (those of the same time in the order the cells came first). */
  get points(): HistoryPoint[] {
    const out: HistoryPoint[] = [];
    const next = this.cells.map(() => 0);
    for (const cell of this.cells) cell.settle();
    for (;;) {
      let first = -1;
      for (let c = 0; c < this.cells.length; c++) {
        const cell = this.cells[c]!;
        if (next[c]! < cell.n && (first < 0 || cell.at[next[c]!]! < this.cells[first]!.at[next[first]!]!)) first = c;
      }
      if (first < 0) return out;
      const cell = this.cells[first]!;
      const k = next[first]!++;
      out.push({ at: cell.at[k]!, id: cell.id, left: cell.left[k]! });
    }
  }

  get size(): number {
    let size = 0;
    for (const cell of this.cells) size += cell.n;
    return size;
  }

  /** Adds points, each in its place in time order. */
  add(points: readonly HistoryPoint[]): void {
    for (const p of points) this.push(p.at, p.id, p.left);
    for (const cell of this.cells) cell.settle();
  }

  /** Adds one point; false (and nothing added) past the number of cells a store can tell apart. */
  push(at: number, id: string, left: number): boolean {
    const c = this.cellOf(id);
    if (c < 0) return false;
    this.pushTo(c, at, left);
    return true;
  }

  /** The index of a cell, made when new; -1 past the number of cells a store can tell apart. */
  cellOf(id: string): number {
    let c = this.byId.get(id);
    if (c === undefined) {
      if (this.cells.length >= MAX_CELLS) return -1;
      c = this.cells.length;
      this.cells.push(new CellSeries(id));
      this.byId.set(id, c);
    }
    return c;
  }

  /** Adds one point to the cell of that index (from `cellOf`); it takes its place in time order
   * before the cell is read next. */
  pushTo(c: number, at: number, left: number): void {
    this.cells[c]!.push(at, left);
  }

  /** Holds a point of the cell of that index (from `cellOf`) aside: it lies ahead of the clock. */
  pushAhead(c: number, at: number, left: number): void {
    (this.held[c] ??= new CellSeries(this.cells[c]!.id)).push(at, left);
  }

  /**
   * Holds aside every point after `limit` (the snapshot's time and five minutes, when the clock
   * went back) and brings back those held at or before it (the clock has reached them), each in
   * its place in time order. A point is never dropped for lying ahead: the clock may be what
   * is wrong (a hardware clock in local time before the time service sets it), and once it is
   * right they are all there again; but the points after `limit` whose times `drop` names are
   * dropped instead (the page's own, written with a clock that went back since). Only the
   * tails after `limit` and the held points it reaches are touched. Answers whether any point
   * moved. The points the reader hides that lie after `limit` are held aside too, to be judged
   * again once the clock reaches them.
   */
  hold(limit: number, drop?: (at: number) => boolean): boolean {
    const out = this.holdAside(limit, drop);
    const reached = this.reach(limit);
    if (reached === null) return out;
    this.bringBack(reached, null);
    return true;
  }

  /** As `hold`, but the held points the limit reaches are only taken out (see `reach`). */
  holdAside(limit: number, drop?: (at: number) => boolean): boolean {
    this.limit = limit;
    let out = false;
    for (let c = 0; c < this.cells.length; c++) {
      const cell = this.cells[c]!;
      cell.settle();
      const end = cell.after(limit);
      if (end === cell.n) continue;
      out = true;
      const held = (this.held[c] ??= new CellSeries(cell.id));
      for (let k = end; k < cell.n; k++) {
        const at = cell.at[k]!;
        if (drop === undefined || !drop(at)) held.push(at, cell.left[k]!);
      }
      cell.n = end;
    }
    for (let c = 0; c < this.hidden.length; c++) {
      const hidden = this.hidden[c];
      if (hidden === undefined) continue;
      hidden.settle();
      const end = hidden.after(limit);
      if (end === hidden.n) continue;
      out = true;
      const held = (this.held[c] ??= new CellSeries(hidden.id));
      for (let k = end; k < hidden.n; k++) {
        const at = hidden.at[k]!;
        if (drop === undefined || !drop(at)) held.push(at, hidden.left[k]!);
      }
      hidden.n = end;
    }
    return out;
  }

  /**
   * Takes the held points at or before `limit` out of those held aside: they stay out of what
   * reads the store until `bringBack` has them come back. Null when there are none.
   */
  reach(limit: number): ReachedPoints | null {
    let reached: ReachedPoints | null = null;
    for (let c = 0; c < this.held.length; c++) {
      const held = this.held[c];
      if (held === undefined || held.n === held.head) continue;
      held.settle();
      const end = held.after(limit);
      if (end === held.head) continue;
      reached ??= new ReachedPoints();
      reached.from = Math.min(reached.from, Math.floor(held.at[held.head]!) - 1);
      reached.to = Math.max(reached.to, Math.ceil(held.at[end - 1]!));
      if (end === held.n) {
        // All of them: the held arrays are no one else's now, and their views serve.
        reached.cells.push({ c, at: held.at.subarray(held.head, end), left: held.left.subarray(held.head, end) });
        this.held[c] = undefined;
        continue;
      }
      reached.cells.push({ c, at: held.at.slice(held.head, end), left: held.left.slice(held.head, end) });
      held.head = end;
      if (held.head > held.n >> 1) held.trim();
    }
    return reached;
  }

  /**
   * Brings back the points taken out by `reach`, but those `hidden` names, which are kept apart
   * with the points the reader hides: each in its place in time order. Those that lie after the
   * latest limit (the clock went back meanwhile) are held aside again.
   */
  bringBack(reached: ReachedPoints, hidden: HiddenPoints | null): void {
    for (const { c, at, left } of reached.cells) {
      const cell = this.cells[c]!;
      const gone = hidden?.get(cell.id);
      let end = at.length;
      if (at[end - 1]! > this.limit) end = afterIn(at, 0, end, this.limit);
      if (gone === undefined || gone.size === 0) cell.append(at, left, 0, end);
      else {
        for (let k = 0; k < end; k++) {
          if (!gone.has(at[k]!)) cell.push(at[k]!, left[k]!);
          else (this.hidden[c] ??= new CellSeries(cell.id)).push(at[k]!, left[k]!);
        }
      }
      cell.settle();
      for (let k = end; k < at.length; k++) (this.held[c] ??= new CellSeries(cell.id)).push(at[k]!, left[k]!);
    }
  }

  /**
   * Takes the reader's verdict over a stretch: brings back the points taken out by `reach`
   * (see `bringBack`), and of every other point of the stretch, in the store or kept apart as
   * hidden, charts those the verdict hands out and keeps apart those it hides. Null (no
   * verdict) hides none of them.
   */
  judged(reached: ReachedPoints | null, verdict: Verdict | null): void {
    const hidden = verdict?.hidden ?? null;
    const from = verdict?.from ?? -Infinity;
    const to = verdict?.to ?? Infinity;
    // The hidden points of the stretch are judged again with those reached.
    const again = new ReachedPoints();
    for (let c = 0; c < this.hidden.length; c++) {
      const kept = this.hidden[c];
      if (kept === undefined || kept.n === 0) continue;
      kept.settle();
      const lo = kept.after(from);
      const hi = kept.after(to);
      if (lo === hi) continue;
      again.cells.push({ c, at: kept.at.slice(lo, hi), left: kept.left.slice(lo, hi) });
      kept.at.copyWithin(lo, hi, kept.n);
      kept.left.copyWithin(lo, hi, kept.n);
      kept.n -= hi - lo;
    }
    this.bringBack(again, hidden);
    if (reached !== null) this.bringBack(reached, hidden);
    if (hidden === null) return;
    for (const [id, times] of hidden) {
      const c = this.byId.get(id);
      if (c === undefined || times.size === 0) continue;
      const cell = this.cells[c]!;
      cell.settle();
      const lo = cell.after(from);
      const hi = cell.after(to);
      let kept = lo;
      for (let k = lo; k < hi; k++) {
        const at = cell.at[k]!;
        if (times.has(at)) {
          (this.hidden[c] ??= new CellSeries(cell.id)).push(at, cell.left[k]!);
          continue;
        }
        cell.at[kept] = at;
        cell.left[kept++] = cell.left[k]!;
      }
      if (kept === hi) continue;
      cell.at.copyWithin(kept, hi, cell.n);
      cell.left.copyWithin(kept, hi, cell.n);
      cell.n -= hi - kept;
    }
  }

  /** Puts every point in its place and gives back the room the arrays hold beyond their
   * points where it is a good part of them (a long history loads into arrays that double as
   * they fill). */
  trim(): void {
    for (const cell of this.held) cell?.trim();
    for (const cell of this.hidden) cell?.trim();
    for (const cell of this.cells) cell.trim();
  }

  /**
   * A cell's points with `at` at or after `cut`, in time order: views of the stored arrays.
   */
  series(id: string, cut: number): Series {
    const c = this.byId.get(id);
    if (c === undefined) return EMPTY_SERIES;
    const cell = this.cells[c]!;
    cell.settle();
    const i = cell.from(cut);
    return { at: cell.at.subarray(i, cell.n), left: cell.left.subarray(i, cell.n), length: cell.n - i };
  }

  /** The points of a cell with `at` at or after `cut`, in time order, as objects. */
  since(id: string, cut: number): HistoryPoint[] {
    const s = this.series(id, cut);
    const out: HistoryPoint[] = [];
    for (let k = 0; k < s.length; k++) out.push({ at: s.at[k]!, id, left: s.left[k]! });
    return out;
  }

  /** The ids of the cells that have points. */
  ids(): string[] {
    return [...this.byId.keys()];
  }
}

/*
 * The history as the native side answers it: it reads the file, keeps the points the page
 * keeps and says whether the file must be written again, and sends them as ASCII records.
 * Numbers are unsigned, in groups of 5 bits, lowest first: '@'..'_' for every group but the
 * last, '`'..DEL for the last. A record begins with a number h; h % 4 is its kind and
 * floor(h / 4) its argument. A point held aside for lying ahead of the clock costs what a
 * point in place costs:
 *   0  a point of whole numbers in cell `arg`: the zigzag of its time less the time of the
 *      last such point, held or not (0 at first), then its level;
 *   2  the same for a point of cell `arg` held aside;
 *   1  with `arg` 0, a new cell with its id as a JSON string of ASCII; cells are numbered from
 *      0 in the order they come, each before its first point. With `arg` 2c + 1, any other
 *      point of cell c: its time and level as JavaScript writes them, "," and ";" after each;
 *      with 2c + 2, the same for a point held aside;
 *   3  the end, `arg` 1 when the file must be written again, 0 when not; nothing follows it.
 */

/** A record that goes on past the end of the text at hand. */
const CUT = -1;
/** Text that is no record of the answer. */
const BAD = -2;

const GROUP = 0x40;
const LAST_GROUP = 0x60;
/** Eleven groups hold 55 bits: every number up to 2^53 - 1. */
const GROUPS_MAX = 11;
const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const SEMICOLON = 59;
const LEVEL_MAX = 100;

/** Where the number `numberAt` read last ends, or CUT or BAD. A position is a small integer,
 * which the engine keeps without making an object; the number itself is the function's value. */
let numberEnd = 0;

/** Reads the number at `i`: its value, with `numberEnd` put after it (CUT or BAD, and 0, when
 * there is none). */
function numberAt(s: string, i: number): number {
  let value = 0;
  let scale = 1;
  // Never read past the end: a read there costs every later read its speed.
  const end = Math.min(s.length, i + GROUPS_MAX);
  for (let k = i; k < end; k++) {
    const c = s.charCodeAt(k);
    if (c >= LAST_GROUP && c <= 0x7f) {
      // Arithmetic, not bit operations: times go beyond 2^31.
      value += (c - LAST_GROUP) * scale;
      numberEnd = value > Number.MAX_SAFE_INTEGER ? BAD : k + 1;
      return value;
    }
    if (!(c >= GROUP && c < LAST_GROUP)) {
      numberEnd = BAD;
      return 0;
    }
    value += (c - GROUP) * scale;
    scale *= 32;
  }
  numberEnd = end - i < GROUPS_MAX ? CUT : BAD;
  return 0;
}

/** Where a number written out by JavaScript, starting at `i`, meets `end`; or CUT or BAD. */
function writtenEnd(s: string, i: number, end: number): number {
  for (let k = i; ; k++) {
    const c = s.charCodeAt(k);
    if (c === end) return k;
    // Digits, ".", "e", "+" and "-": what JavaScript writes a finite number with.
    if (!((c >= 48 && c <= 57) || c === 46 || c === 101 || c === 43 || c === 45)) return c === c ? BAD : CUT;
  }
}

/** The number written from `from` to `to` when it is written as JavaScript writes it; NaN if not. */
function writtenNumber(s: string, from: number, to: number): number {
  const text = s.slice(from, to);
  const n = Number(text);
  return Number.isFinite(n) && String(n) === text ? n : NaN;
}

/** The characters escaped by their own letter, by that letter. */
const SHORT_ESCAPES: Record<number, number> = { 34: 34, 92: 92, 98: 8, 102: 12, 110: 10, 114: 13, 116: 9 };

/** Whether a character of an id goes as "\u" and hex digits: a control without a letter of its
 * own, or anything beyond ASCII. */
function hexOnly(v: number): boolean {
  return v >= 0x80 || (v < 0x20 && v !== 8 && v !== 9 && v !== 10 && v !== 12 && v !== 13);
}

/** The value of the lower-case hex digit `c`, -1 for any other character. */
function hexDigit(c: number): number {
  if (c >= 48 && c <= 57) return c - 48;
  if (c >= 97 && c <= 102) return c - 87;
  return -1;
}

/** The record's look at whether to stop comes after this many records (or pieces begun). */
const RECORDS_PER_LOOK = 64;

/**
 * Decodes the native side's history answer as its pieces arrive (pieces may end inside a
 * record: only that record is held until the next piece) straight into a `HistoryStore`.
 * `take` only queues a piece; `read` decodes what is queued and can stop between records, so
 * that a long history is read in slices between which the page does other work. An answer
 * that holds anything but records, or anything after its end, or lacks its end, is no
 * history: `finish` then gives nothing.
 */
export class HistoryDecoder {
  private history = new HistoryStore();
  /** The cells introduced so far; the store numbers its cells alike. */
  private cells = 0;
  /** The time of the last point of whole numbers. */
  private prev = 0;
  private ended = false;
  private rewrite = false;
  private failed = false;
  /** The start of a record the last piece ended inside. */
  private carry = "";
  /** Pieces taken and not yet begun. */
  private queue: string[] = [];
  private queueHead = 0;
  /** The piece being read, and where in it the reading stands. */
  private piece = "";
  private from = 0;

  /** Queues a piece for `read`. */
  take(piece: string): void {
    if (piece.length > 0 && !this.failed) this.queue.push(piece);
  }

  /**
   * Decodes the pieces taken, in order, until all are read (true) or `enough`, asked every few
   * records, says to stop (false); the next call goes on from there.
   */
  read(enough: () => boolean): boolean {
    let records = 0;
    for (;;) {
      if (this.from === this.piece.length) {
        if (this.queueHead === this.queue.length) {
          this.queue = [];
          this.queueHead = 0;
          return true;
        }
        if (++records % RECORDS_PER_LOOK === 0 && enough()) return false;
        const piece = this.queue[this.queueHead]!;
        this.queue[this.queueHead++] = "";
        // Only a record the last piece left open is joined to the next one.
        this.piece = this.carry + piece;
        this.carry = "";
        this.from = 0;
      }
      const s = this.piece;
      let i = this.from;
      while (i < s.length) {
        if (++records % RECORDS_PER_LOOK === 0 && enough()) {
          this.from = i;
          return false;
        }
        const next = this.ended ? BAD : this.record(s, i);
        if (next === BAD) {
          this.fail();
          return true;
        }
        if (next === CUT) {
          this.carry = s.slice(i);
          break;
        }
        i = next;
      }
      this.piece = "";
      this.from = 0;
    }
  }

  /** How many pieces are taken and not yet begun. */
  get waiting(): number {
    return this.queue.length - this.queueHead;
  }

  /** The cells of the points read so far. */
  ids(): string[] {
    return this.history.ids();
  }

  /** How much of a record left open at the end of the last piece the decoder holds. */
  get held(): number {
    return this.carry.length;
  }

  /**
   * Ends the reading (of every piece taken): the points, and whether the file must be written
   * again with them; null when the answer is no history.
   */
  finish(): { history: HistoryStore; rewrite: boolean } | null {
    this.read(() => false);
    if (this.failed || !this.ended) return null;
    this.history.trim();
    return { history: this.history, rewrite: this.rewrite };
  }

  private fail(): void {
    this.failed = true;
    this.history = new HistoryStore();
    this.queue = [];
    this.queueHead = 0;
    this.piece = "";
    this.from = 0;
    this.carry = "";
  }

  /**
   * Decodes the record at `i`: where it ends, or CUT or BAD. Nothing changes before its end.
   * Points of whole numbers, nearly every record, are decoded here; the rest apart, so that
   * this stays short enough for the engine to take into the reading loop.
   */
  private record(s: string, i: number): number {
    const h = numberAt(s, i);
    let j = numberEnd;
    if (j < 0) return j;
    // The kind is the low two bits of the first group, and so of its character ('@' and '`'
    // are multiples of 4): no remainder of a double, which costs a call into the runtime.
    const kind = s.charCodeAt(i) & 3;
    const arg = (h - kind) / 4;
    if ((kind & 1) === 0) {
      if (arg >= this.cells) return BAD;
      const z = numberAt(s, j);
      const k = numberEnd;
      if (k < 0) return k;
      // Zigzag: odd for a step back (its parity is its first character's).
      const at = this.prev + ((s.charCodeAt(j) & 1) === 0 ? z / 2 : -(z + 1) / 2);
      const left = numberAt(s, k);
      j = numberEnd;
      if (j < 0) return j;
      if (at < 0 || at > Number.MAX_SAFE_INTEGER || left > LEVEL_MAX) return BAD;
      this.prev = at;
      if (kind === 0) this.history.pushTo(arg, at, left);
      else this.history.pushAhead(arg, at, left);
      return j;
    }
    return this.otherRecord(s, j, kind, arg);
  }

  /** Decodes the rest of a record of kind 1 or 3 from `j`: where it ends, or CUT or BAD. */
  private otherRecord(s: string, j: number, kind: number, arg: number): number {
    if (kind === 1 && arg === 0) return this.cell(s, j);
    if (kind === 1) {
      // Odd for a point in place, even for one held aside.
      const c = Math.floor((arg - 1) / 2);
      if (c >= this.cells) return BAD;
      const atEnd = writtenEnd(s, j, COMMA);
      if (atEnd < 0) return atEnd;
      const leftEnd = writtenEnd(s, atEnd + 1, SEMICOLON);
      if (leftEnd < 0) return leftEnd;
      const at = writtenNumber(s, j, atEnd);
      const left = writtenNumber(s, atEnd + 1, leftEnd);
      if (at !== at || !(left >= 0 && left <= LEVEL_MAX)) return BAD;
      if (arg % 2 === 1) this.history.pushTo(c, at, left);
      else this.history.pushAhead(c, at, left);
      return leftEnd + 1;
    }
    if (arg > 1) return BAD;
    this.ended = true;
    this.rewrite = arg === 1;
    return j;
  }

  /** Decodes the id of a new cell, a JSON string at `i`: where it ends, or CUT or BAD. */
  private cell(s: string, i: number): number {
    const open = s.charCodeAt(i);
    if (open !== QUOTE) return open === open ? BAD : CUT;
    let id = "";
    let from = i + 1;
    let k = from;
    for (;;) {
      const c = s.charCodeAt(k);
      if (c === QUOTE) break;
      if (c === BACKSLASH) {
        const e = s.charCodeAt(k + 1);
        let v = SHORT_ESCAPES[e] ?? -1;
        let length = 2;
        if (e === 117) {
          // "\u" and four lower-case hex digits.
          v = 0;
          for (let d = 2; d < 6; d++) {
            const h = s.charCodeAt(k + d);
            if (h !== h) return CUT;
            const x = hexDigit(h);
            if (x < 0) return BAD;
            v = v * 16 + x;
          }
          length = 6;
          if (!hexOnly(v)) return BAD;
        } else if (e !== e) return CUT;
        else if (v < 0) return BAD;
        id += s.slice(from, k) + String.fromCharCode(v);
        k += length;
        from = k;
        continue;
      }
      if (!(c >= 0x20 && c <= 0x7f)) return c === c ? BAD : CUT;
      k++;
    }
    id += s.slice(from, k);
    // An id introduced before, or one cell more than a store holds, is no answer.
    if (this.history.cellOf(id) !== this.cells) return BAD;
    this.cells++;
    return k + 1;
  }
}
